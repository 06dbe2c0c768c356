#include "process_end.h"
#include "system_util.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    qDebug("Client process call.");
    if (argc < 2) {
        qCritical("argc %d, invalid!", argc);
        return -1;
    }
    system_util::instance()->system_init();

    qDebug("Construct Application");
    QApplication app(argc, argv);
    qDebug("Construct Application end");

    system_util::instance()->start_slink();

    qDebug("Start eventloop.");
    app.exec();
    assert_fail("!\"Exit QApplicaion.\"");
}
