// Test entry: a Qt application object exists for the whole run, so tests
// can use what needs one (application paths, event loops, sockets).
#include <QCoreApplication>

#ifdef LUMI_TEST_GUI
#include <QApplication>
#endif

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    const char *defaults[][2] = {{"LUMI_BIN_DIR", LUMI_DEFAULT_BIN_DIR},
                                 {"LUMI_SOURCE_DIR", LUMI_DEFAULT_SOURCE_DIR},
                                 {"LUMI_TOOLS_DIR", LUMI_DEFAULT_TOOLS_DIR}};
    for (const auto &d : defaults) {
        if (qEnvironmentVariableIsEmpty(d[0]))
            qputenv(d[0], d[1]);
    }
    // Qt complains without a runtime folder; give each run its own.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid()) {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    ::testing::InitGoogleTest(&argc, argv);
#ifdef LUMI_TEST_GUI
    // Test discovery runs the program without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
