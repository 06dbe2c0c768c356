// Entry of the tests on real X11 windows: a private Xvfb and a QApplication
// on the xcb platform. A test may set LUMI_X11_SCREEN to its screen size.
#include "support/x_server.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

#ifndef LUMI_X11_SCREEN
#define LUMI_X11_SCREEN "1024x768x24"
#endif

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid()) {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    int rc = 1;
    {
        test_support::x_server x(QStringLiteral(LUMI_X11_SCREEN));
        if (!x.ok()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 1;
        }
        qputenv("DISPLAY", x.display().toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    return rc;
}
