#pragma once

#include "page_viewport.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QString>

#include <memory>

class QDBusMessage;

namespace platform {

// The page's document found over AT-SPI: the accessibility bus (its
// address from $AT_SPI_BUS_ADDRESS or the session bus's org.a11y.Bus), the
// application whose frame is the browser's window (by title or by
// rectangle), below it the largest showing web document inside the window.
// Firefox exposes its documents once accessibility is on; Chromium only
// when its renderer accessibility is on (--force-renderer-accessibility or
// an assistive technology it detects).
class atspi_viewport : public page_viewport
{
public:
    atspi_viewport();
    ~atspi_viewport() override;
    atspi_viewport(const atspi_viewport &) = delete;
    atspi_viewport &operator=(const atspi_viewport &) = delete;

    bool locate(const std::string &title, const window_rect &window, window_rect *page) override;
    void refresh(const window_rect &window,
                 std::function<void(bool ok, const window_rect &page)> done) override;
    bool located() const override { return !m_doc_service.isEmpty(); }
    bool refreshing() const override { return m_pending; }
    bool searchable() const override { return m_bus && m_bus->isConnected(); }
    bool searched_all() const override { return m_searched_all; }

private:
    struct ref
    {
        QString service;
        QString path;
    };
    bool connect_bus();
    QDBusMessage call(const ref &r, const char *iface, const char *method,
                      const QList<QVariant> &args = {});
    bool children(const ref &r, std::vector<ref> *out);
    bool role(const ref &r, unsigned *out);
    bool showing(const ref &r);
    bool extents(const ref &r, window_rect *out);
    QString name(const ref &r);
    bool own_process(const QString &service);
    bool search_frame(const ref &frame, const window_rect &window, ref *doc, window_rect *page);
    bool out_of_time() const;
    int call_timeout_ms() const;
    void end_search(bool found);

    std::unique_ptr<QDBusConnection> m_bus;
    QString m_doc_service;
    QString m_doc_path;
    bool m_pending = false;
    // Screen pixels per pixel of the located document's answers.
    int m_scale = 1;
    QElapsedTimer m_search;
    // A browser that answered too slowly for a whole search is given twice
    // the time at the next one, up to four times; a search that finds the
    // page starts over from once.
    int m_patience = 1;
    bool m_slow = false;
    bool m_searched_all = true;
    // Answers that come after this object is gone find it gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace platform
