#include <client/common/system_util.h>

#include <support/message_capture.h>
#include <support/test_support.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

struct host_case
{
    const char *name;
    const char *text;
    const char *expected; // empty: a null address
};

class ResolveHost : public ::testing::TestWithParam<host_case>
{
};

TEST_P(ResolveHost, GivesTheAddress)
{
    const QHostAddress a = system_util::instance()->resolve_host(GetParam().text);
    if (*GetParam().expected == '\0')
        EXPECT_TRUE(a.isNull()) << a.toString().toStdString();
    else
        EXPECT_EQ(a, QHostAddress(QString(GetParam().expected)));
}

INSTANTIATE_TEST_SUITE_P(Texts, ResolveHost,
                         ::testing::Values(host_case{"BracketedIpv6", "[::1]", "::1"},
                                           host_case{"BracketedFullIpv6", "[fe80::1:2]",
                                                     "fe80::1:2"},
                                           host_case{"Ipv4Literal", "192.168.1.64", "192.168.1.64"},
                                           host_case{"PlainIpv6", "::1", "::1"},
                                           host_case{"BracketedIpv4IsNoLiteral", "[127.0.0.1]", ""},
                                           host_case{"UnknownName", "no-such-host.invalid", ""},
                                           host_case{"Empty", "", ""}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ResolveHostLookup, LocalhostIsLookedUp)
{
    const QHostAddress a = system_util::instance()->resolve_host("localhost");
    EXPECT_TRUE(a.isLoopback()) << a.toString().toStdString();
}

TEST(SystemUtilClock, SecondsFollowMilliseconds)
{
    uint64_t last_ms = system_util::now_ms();
    for (int i = 0; i < 2000; ++i) {
        const uint64_t ms = system_util::now_ms();
        const uint64_t sec = system_util::now_sec();
        ASSERT_GE(ms, last_ms);
        ASSERT_GE(sec, ms / 1000);
        ASSERT_LE(sec, system_util::now_ms() / 1000);
        last_ms = ms;
    }
}

TEST(SystemUtilExe, FolderAndNameOfThisProgram)
{
    EXPECT_EQ(system_util::instance()->exe_dir(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(system_util::instance()->exe_file_name(), "tst_client_app");
    EXPECT_FALSE(system_util::instance()->exe_dir().endsWith('/'));
}

TEST(SystemUtilExe, LongFolderIsNotCut)
{
    QTemporaryDir tmp;
    QString deep = tmp.path();
    while (deep.toUtf8().size() < 400)
        deep += "/folder_with_a_rather_long_name_0123456789";
    ASSERT_TRUE(QDir().mkpath(deep));
    ASSERT_TRUE(QFile::copy(test_support::program_path("app_probe"), deep + "/app_probe"));
    const auto r = test_support::run(deep + "/app_probe", {"exe-dir"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(QString::fromUtf8(r.out), deep + "\napp_probe\n");
}

TEST(SystemUtilFirewall, RuleArgumentsNameTheProgram)
{
    EXPECT_EQ(system_util::firewall_rule_arguments("LumiscopeClient", "/opt/l/bin/LumiscopeClient"),
              (QStringList{"advfirewall", "firewall", "add", "rule", "name=LumiscopeClient",
                           "dir=in", "action=allow", "protocol=UDP", "localport=0-65535",
                           "program=/opt/l/bin/LumiscopeClient"}));
}

TEST(SystemUtilFirewall, CommandLineIsLoggedAndStartUpGoesOn)
{
    QStringList messages;
    {
        test_support::message_capture log;
        EXPECT_TRUE(system_util::instance()->add_firewall_rule());
        messages = log.lines();
    }
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith("Exec "));
    EXPECT_TRUE(messages.first().contains("name=tst_client_app"));
    EXPECT_TRUE(messages.first().contains("program=" + QCoreApplication::applicationFilePath()));
}

class InitWinsock : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(InitWinsock, SucceedsOnThisSystem)
{
    EXPECT_TRUE(system_util::instance()->init_winsock());
}

TEST_F(InitWinsock, StartUpFailureEndsWithCodeZero)
{
    EXPECT_EXIT(system_util::instance()->init_winsock(
                    [](int, int, platform::net_version *) { return 10091; }),
                ::testing::ExitedWithCode(0), "status 10091 invalid\\.(.|\n)*Condition: 0");
}

TEST_F(InitWinsock, WrongVersionEndsWithCodeZero)
{
    EXPECT_EXIT(system_util::instance()->init_winsock([](int, int, platform::net_version *v) {
        v->major = 1;
        v->minor = 1;
        return 0;
    }),
                ::testing::ExitedWithCode(0), "Invalid version 1\\.1\\.(.|\n)*Condition: 0");
}
