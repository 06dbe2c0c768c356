#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

class QObject;

// The time the follow goes by and its later turns. The program's runs on
// the event loop; a test's runs only when the test moves it on.
class follow_clock
{
public:
    virtual ~follow_clock() = default;
    virtual qint64 now_ms() = 0;
    // Runs `task` on the calling thread's event loop `ms` milliseconds from
    // now; never while the caller is still on the stack.
    virtual void after(int ms, std::function<void()> task) = 0;
};

// The machine's clock; tasks run while `context` lives.
std::unique_ptr<follow_clock> make_system_clock(QObject *context);
