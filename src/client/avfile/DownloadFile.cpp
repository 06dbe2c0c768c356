/*
 * Turns the page's JSON commands into calls on an avfile_backup. handleRequest looks the command
 * number up in a table; the start handler parses and validates the request's Data before the
 * export sees it, and the progress handler turns the export's state into JSON. The export itself
 * runs elsewhere, so a successful start means only that it was accepted.
 */
#include "DownloadFile.h"

#include <client/common/device_login.h>
#include <client/common/module_command.h>
#include <client/common/process_end.h>

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Channel number given to a "Chns" element that is no number.
constexpr int kBadChannel = 9999;
constexpr int kTrigAllMask = 0x8;
// A request with bit 0x8 set gets all these bits added: 0x9 becomes 0x7FFF7FF9, while 0x1 stays as
// it is.
constexpr int kTrigAllTypes = 0x7FFF7FF8;

PluginModule *createModule(int, QWidget **)
{
    return new DownloadFile;
}

QString indented(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

} // namespace

const module_descriptor kBackupModule = {MODULE_BACKUP, &createModule};

DownloadFile::DownloadFile(task_pool *pool, avfile_writer *writer, const user_config *config)
    : m_backup(pool, writer, config)
{}

QJsonObject DownloadFile::handleRequest(const QJsonObject &request)
{
    LUMI_ASSERT(request.value("Module").toInt(MODULE_UNKNOW) == MODULE_BACKUP);
    // The reply starts as a copy of the request, so its other fields go back to the page. Result 0
    // and an empty Data are the defaults, and a handler writes only what differs.
    QJsonObject reply = request;
    reply.insert("Result", 0);
    reply.insert("Data", QJsonObject());
    using row = module_command_row<DownloadFile>;
    static const row commands[] = {
        {CMD_START,
         [](DownloadFile &m, const QJsonObject &data, QJsonObject &reply) {
             reply.insert("Result", m.startBackup(data) ? 0 : -1);
         }},
        {CMD_STOP,
         [](DownloadFile &m, const QJsonObject &, QJsonObject &) {
             qDebug("User stop backup.");
             m.m_backup.stop();
         }},
        {CMD_GET_PROGRESS,
         [](DownloadFile &m, const QJsonObject &, QJsonObject &reply) {
             // A failed export answers -1 with where it stopped; a finished
             // one its last channel and 100.
             const avfile_backup::progress_info p = m.m_backup.progress();
             if (p.failed)
                 reply.insert("Result", -1);
             reply.insert("Data", progressJson(p));
         }},
    };
    const int command = moduleCommand(request);
    const row *found = module_command_table<DownloadFile>(commands).find(command);
    if (!found) {
        qDebug("Unknow cmd %d.", command);
        // An unknown command is answered with an empty object, without even the copied request
        // fields.
        return QJsonObject();
    }
    found->handle(*this, request.value("Data").toObject(), reply);
    return reply;
}

// Fills param even when it returns false, so its content counts only after true. A missing
// TrigType reads as 0 and refuses the request. With chn_num 4, Chns of [0, 2, "x", 5] leaves only
// channel 2: 0 is below the range, "x" becomes 9999, and 5 is above it. Order and duplicates are
// kept, so a channel listed twice is exported twice.
bool DownloadFile::read_start_data(const QJsonObject &data, int chn_num, backup_param *param)
{
    param->start = QDateTime::fromString(data.value("StartTime").toString(), "yyyyMMddhhmmss");
    param->stop = QDateTime::fromString(data.value("EndTime").toString(), "yyyyMMddhhmmss");
    int trig = data.value("TrigType").toInt(0);
    if (trig & kTrigAllMask)
        trig |= kTrigAllTypes;
    param->rec_inquiry_type = trig;
    param->chns.clear();
    for (const QJsonValue &v : data.value("Chns").toArray()) {
        // Channels are 1-based: 0 is no channel of the recorder.
        const int chn = v.toInt(kBadChannel);
        if (chn >= 1 && uint32_t(chn) <= uint32_t(chn_num))
            param->chns.append(chn);
    }
    // A time that does not parse is refused here, not left to a comparison
    // of invalid date-times.
    return trig != 0 && !param->chns.isEmpty() && param->start.isValid() && param->stop.isValid() &&
           param->start < param->stop;
}

bool DownloadFile::startBackup(const QJsonObject &data)
{
    qDebug().noquote() << "User start backup:\n" + indented(data);
    backup_param param;
    // The channel limit is the count in the current login, read anew for each start.
    if (!read_start_data(data, device_login::get().ChnNum, &param)) {
        qCritical().noquote() << "Invalid quiry info:\n" + indented(data);
        return false;
    }
    return m_backup.start(param);
}

QJsonObject DownloadFile::progressJson(const avfile_backup::progress_info &p)
{
    return QJsonObject{{"Chn", p.chn}, {"Progress", p.percent}};
}
