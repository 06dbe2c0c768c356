#include <client/common/user_config.h>

#include <support/test_support.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

class UserConfig : public ::testing::Test
{
protected:
    void store(const QByteArray &text)
    {
        QDir().mkpath(config.folder());
        QFile f(config.file_path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QTemporaryDir tmp;
    user_config config{tmp.path()};
};

} // namespace

TEST_F(UserConfig, NoFileReportsTheDefaults)
{
    const QJsonObject all = config.get_all();
    EXPECT_EQ(all.value("BackupPath").toString(), tmp.path() + "/backup");
    EXPECT_EQ(all.value("PicturePath").toString(), tmp.path() + "/picture");
    EXPECT_EQ(all.value("StreamTransProtocol"), QJsonValue(true));
    EXPECT_EQ(all.value("DefaultLiveWndNum"), QJsonValue(16));
    EXPECT_EQ(all.size(), 4);
    EXPECT_TRUE(config.load().isEmpty());
}

TEST_F(UserConfig, FolderIsReportedOnlyWhileItExists)
{
    const QString wanted = tmp.path() + "/elsewhere";
    config.save({{"BackupPath", wanted}, {"PicturePath", wanted}});
    EXPECT_EQ(config.backup_path(), tmp.path() + "/backup");
    ASSERT_TRUE(QDir().mkpath(wanted));
    EXPECT_EQ(config.backup_path(), wanted);
    EXPECT_EQ(config.picture_path(), wanted);
    ASSERT_TRUE(QDir(wanted).removeRecursively());
    EXPECT_EQ(config.picture_path(), tmp.path() + "/picture");
}

TEST_F(UserConfig, SaveMergesAndKeepsOtherKeys)
{
    const QString backup = tmp.path();
    config.save({{"BackupPath", backup}, {"Extra", "kept"}});
    config.save({{"DefaultLiveWndNum", 9}});
    const QJsonObject stored = config.load();
    EXPECT_EQ(stored.value("BackupPath").toString(), backup);
    EXPECT_EQ(stored.value("Extra").toString(), "kept");
    EXPECT_EQ(config.default_live_wnd_num(), 9);
    EXPECT_FALSE(config.get_all().contains("Extra"));
}

TEST_F(UserConfig, FirstSaveCreatesTheConfFolderAndWritesIndentedJson)
{
    EXPECT_FALSE(QDir(config.folder()).exists());
    config.save({{"DefaultLiveWndNum", 4}});
    EXPECT_TRUE(QDir(config.folder()).exists());
    EXPECT_EQ(config.file_path(), tmp.path() + "/conf/user.conf");
    EXPECT_EQ(test_support::read_file(config.file_path()),
              QJsonDocument(QJsonObject{{"DefaultLiveWndNum", 4}}).toJson(QJsonDocument::Indented));
    // Nothing is left beside the file.
    EXPECT_EQ(QDir(config.folder()).entryList(QDir::Files), QStringList{"user.conf"});
}

struct blocked_case
{
    const char *name;
    const char *blocker; // a file or folder in the way, below the base folder
    bool folder;
};

inline void PrintTo(const blocked_case &c, std::ostream *os)
{
    *os << c.name;
}

class UserConfigBlocked : public ::testing::TestWithParam<blocked_case>
{
};

TEST_P(UserConfigBlocked, SaveReportsFailureAndChangesNothing)
{
    QTemporaryDir tmp;
    user_config config(tmp.path());
    const QString blocker = tmp.path() + "/" + GetParam().blocker;
    if (GetParam().folder) {
        ASSERT_TRUE(QDir().mkpath(blocker));
    } else {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QJsonObject before = config.get_all();
    EXPECT_FALSE(config.save({{"DefaultLiveWndNum", 9}}));
    EXPECT_EQ(config.get_all(), before);
    EXPECT_TRUE(QFileInfo(blocker).isDir() == GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(Blockers, UserConfigBlocked,
                         ::testing::Values(blocked_case{"FileWhereTheFolderGoes", "conf", false},
                                           blocked_case{"FolderWhereTheFileGoes", "conf/user.conf",
                                                        true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(UserConfig, SaveReportsSuccess)
{
    EXPECT_TRUE(config.save({{"DefaultLiveWndNum", 9}}));
    EXPECT_EQ(config.default_live_wnd_num(), 9);
}

struct value_case
{
    const char *name;
    const char *file;
    bool trans;
    int wnd;
};

class UserConfigValues : public ::testing::TestWithParam<value_case>
{
};

TEST_P(UserConfigValues, ReportedAsTheRulesSay)
{
    QTemporaryDir tmp;
    user_config config(tmp.path());
    QDir().mkpath(config.folder());
    QFile f(config.file_path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GetParam().file);
    f.close();
    const QJsonObject all = config.get_all();
    EXPECT_EQ(all.value("StreamTransProtocol"), QJsonValue(GetParam().trans));
    EXPECT_EQ(all.value("DefaultLiveWndNum"), QJsonValue(GetParam().wnd));
    EXPECT_EQ(config.stream_trans_protocol(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UserConfigValues,
    ::testing::Values(value_case{"NumberZeroIsFalse", R"({"StreamTransProtocol":0})", false, 16},
                      value_case{"BooleanFalseIsTrue", R"({"StreamTransProtocol":false})", true,
                                 16},
                      value_case{"NumberOneIsTrue", R"({"StreamTransProtocol":1})", true, 16},
                      value_case{"TextZeroIsTrue", R"({"StreamTransProtocol":"0"})", true, 16},
                      value_case{"WndNumberTaken", R"({"DefaultLiveWndNum":36})", true, 36},
                      value_case{"WndNotLimited", R"({"DefaultLiveWndNum":1000})", true, 1000},
                      value_case{"WndTextIgnored", R"({"DefaultLiveWndNum":"9"})", true, 16},
                      value_case{"NotJson", "{{{", true, 16},
                      value_case{"NotAnObject", "[1,2]", true, 16},
                      value_case{"Empty", "", true, 16}),
    [](const auto &info) { return std::string(info.param.name); });
