#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

namespace test_support {

// The desktops the window tests run on: a bare X server, a reparenting
// manager without compositing, and a compositing one.
enum class wm_kind { none, openbox, xfwm4 };

const char *wm_name(wm_kind kind);

inline void PrintTo(wm_kind kind, std::ostream *os)
{
    *os << wm_name(kind);
}

// A window manager of the test's own on an X server of the test's own,
// ended with the object. With wm_kind::none nothing is started.
class window_manager
{
public:
    window_manager(const QString &display, wm_kind kind);
    ~window_manager();
    window_manager(const window_manager &) = delete;
    window_manager &operator=(const window_manager &) = delete;

    // The manager runs and has taken the screen (it names itself on the
    // root window; a compositing one also owns the compositing selection).
    bool ok() const { return m_ok; }
    wm_kind kind() const { return m_kind; }
    // Why it is not ok: the manager's state and what it printed.
    QString why() const;

private:
    wm_kind m_kind;
    bool m_ok = false;
    QString m_display;
    int m_starts = 0;
    QTemporaryDir m_home;
    // xfwm4 reads its settings over a session bus of its own.
    QProcess m_bus;
    QProcess m_process;
};

class x_server;

// A manager on the server's display. When it fails because the server
// itself ended at its start, another server and manager are started, once.
std::unique_ptr<window_manager> start_window_manager(x_server &x, wm_kind kind);

// What a person does to a top-level window through the manager; without a
// manager, what the manager would do (unmap and map).
void minimise(const QString &display, unsigned long window, wm_kind kind);
void restore(const QString &display, unsigned long window, wm_kind kind);
// Gives the window the keyboard as a click on its task-bar entry would.
void activate(const QString &display, unsigned long window, wm_kind kind);

// The manager's view of a window: _NET_ACTIVE_WINDOW, WM_STATE and
// _NET_WM_STATE atoms.
unsigned long active_window(const QString &display);
// 0 withdrawn (none), 1 normal, 3 iconic.
long wm_state(const QString &display, unsigned long window);
bool has_net_wm_state(const QString &display, unsigned long window, const char *state);
// The window that has the keyboard, or the top-level client it lies in.
unsigned long input_focus(const QString &display);
// The outermost window above `window` below the root: the manager's frame,
// or the window itself without a manager.
unsigned long frame_of(const QString &display, unsigned long window);

} // namespace test_support
