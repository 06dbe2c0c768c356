// The live view's recorder API calls: drive-away and the scan-code poller.
// Both run off the GUI thread: an API call may take seconds.
#include "LiveWidget.h"

#include "live_barcode_poll.h"

#include <client/device/slink.h>

#include <cmath>

#include <QCoreApplication>
#include <QJsonArray>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtGlobal>

namespace {

// One worker, so the drive-away requests of a channel keep their order.
QThreadPool &driveAwayPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

// "BarcodeRect" [x, y, width, height] as fractions of the picture.
ratio_rect barcodeRect(const QJsonArray &a)
{
    auto at = [&a](int i) {
        // The recorder's numbers are not trusted to fit.
        const double v = a.at(i).toDouble() * 1000;
        return ratio_value(std::isfinite(v) ? int32_t(qBound(-1e9, v, 1e9)) : 0, 1000);
    };
    return ratio_rect(at(0), at(1), at(2), at(3));
}

// The scan-code poller's own pool: a call that the recorder leaves hanging
// must not hold up the end of the process, which waits for the global pool.
QThreadPool &barcodePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // A stopped poller ends within one call's time: wait that long, and
        // no longer, when the application ends.
        qAddPostRoutine([] { barcodePool().waitForDone(5000); });
        return p;
    }();
    return *pool;
}

} // namespace

void LiveWidget::driveAway(int chn, bool start)
{
    slink_request req("frmDriveAway", 1, chn);
    req.data = QJsonObject{{"Start", start ? 1 : 0}};
    driveAwayPool().start([req, chn] {
        // The call leaves data alone when no reply arrived.
        QJsonObject data{{"\x01", true}};
        if (slink::instance()->request(req, data))
            return;
        const char *reason =
            data.contains("\x01") ? "no reply from the recorder" : "refused by the recorder";
        qCritical("frmDriveAway failed. (chn %d: %s)", chn, reason);
    });
}

void LiveWidget::startBarcodePoller()
{
    stopBarcodePoller();
    mBarcodePoll = std::make_shared<live_barcode_poll>();
    mBarcodePoll->view = this;
    publishShownChannels();
    mBarcodeFuture = QtConcurrent::run(&barcodePool(), &LiveWidget::pollBarcodes, mBarcodePoll);
    mBarcodeWatcher.setFuture(mBarcodeFuture);
}

void LiveWidget::stopBarcodePoller()
{
    // A Qt 5 run cannot be cancelled, and the call in progress must not hold
    // up the GUI thread: the poller ends by itself, its late results dropped.
    if (mBarcodePoll)
        mBarcodePoll->requestStop();
    mBarcodePoll.reset();
}

void LiveWidget::publishShownChannels()
{
    if (!mBarcodePoll)
        return;
    std::vector<int> shown;
    for (int chn = 0; chn < mChnNum; ++chn) {
        if (mLiveChannels[size_t(chn)].wndIdx.load() != -1)
            shown.push_back(chn);
    }
    mBarcodePoll->setChannels(shown);
}

void LiveWidget::pollBarcodes(std::shared_ptr<live_barcode_poll> poll)
{
    while (!poll->stopped()) {
        for (int chn : poll->channels()) {
            if (poll->stopped())
                return;
            QJsonObject data;
            if (!slink::instance()->request(slink_request("frmBarcodePara", 0, chn), data))
                continue;
            const bool enabled =
                data.value("EnableRule").toInt(0) != 0 && data.value("SupportZoom").toInt(0) != 0;
            const ratio_rect rect = barcodeRect(data.value("BarcodeRect").toArray());
            // The view is checked on the GUI thread: it may be stopped or gone.
            const QPointer<LiveWidget> view = poll->view;
            QMetaObject::invokeMethod(
                qApp,
                [view, poll, chn, enabled, rect] {
                    if (view && view->mBarcodePoll == poll)
                        view->setBarcode(chn, enabled, rect);
                },
                Qt::QueuedConnection);
        }
        if (!poll->wait(1000))
            return;
    }
}
