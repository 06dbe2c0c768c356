// Entry of the X11 drawing tests: a private Xvfb and a QApplication on the
// xcb platform, so pictures go into real native windows. With
// --xvfb-without-shm the server offers no MIT-SHM extension.
#include <support/x_server.h>

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    bool without_shm = false;
    for (int i = 1; i < argc; ++i)
        without_shm = without_shm || std::strcmp(argv[i], "--xvfb-without-shm") == 0;
    int rc = 1;
    {
        const QStringList extra =
            without_shm ? QStringList{"-extension", "MIT-SHM"} : QStringList();
        test_support::x_server x(QStringLiteral("640x480x24"), extra);
        if (!x.ok()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 1;
        }
        qputenv("DISPLAY", x.display().toUtf8());
        qputenv("LUMI_TEST_XVFB_WITHOUT_SHM", without_shm ? "1" : "0");
        qputenv("QT_QPA_PLATFORM", "xcb");
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    return rc;
}
