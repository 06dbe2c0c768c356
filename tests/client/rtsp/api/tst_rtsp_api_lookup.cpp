// A slow name lookup of one open holds up no other handle: the check program
// runs in a private network and mount namespace with a resolver of its own.
#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

TEST(RtspApiLookup, ControlOnAnotherHandleIsAnsweredDuringASlowLookup)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString conf = dir.filePath("resolv.conf");
    {
        FILE *f = fopen(conf.toUtf8().constData(), "w");
        ASSERT_NE(f, nullptr);
        fputs("nameserver 127.0.0.1\noptions timeout:10 attempts:1\n", f);
        fclose(f);
    }
    // Root makes the namespaces itself; anyone else through a user namespace.
    const QString ns = geteuid() == 0 ? "-mn" : "-rmn";
    const QString script = "mount --make-rprivate / && ip link set lo up && "
                           "mount --bind '" +
                           conf + "' /etc/resolv.conf && exec '" + RTSP_SLOW_LOOKUP_CHECK + "'";
    QProcess p;
    p.start("unshare", {ns, "sh", "-c", script});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray out = p.readAllStandardOutput() + p.readAllStandardError();
    std::printf("%s", out.constData());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << out.constData();
}

} // namespace
