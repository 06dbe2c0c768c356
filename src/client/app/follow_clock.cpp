/*
 * Implements the clock with the machine's time and Qt single-shot timers bound to a context
 * object.
 */
#include "follow_clock.h"

#include <client/common/system_util.h>

#include <QPointer>
#include <QTimer>

namespace {

class system_clock final : public follow_clock
{
public:
    explicit system_clock(QObject *context) : m_context(context) {}
    qint64 now_ms() override { return qint64(system_util::now_ms()); }
    void after(int ms, std::function<void()> task) override
    {
        // A dead context drops the task here; one that dies later cancels the pending shot.
        if (m_context)
            QTimer::singleShot(ms, m_context.data(), std::move(task));
    }

private:
    QPointer<QObject> m_context;
};

} // namespace

std::unique_ptr<follow_clock> make_system_clock(QObject *context)
{
    return std::make_unique<system_clock>(context);
}
