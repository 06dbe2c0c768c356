/*
 * Runs user_config against throwaway folders and checks what it reports and what reaches the disk.
 * The tests put a file, a folder or nothing at the settings path, then compare get_all, load and
 * the single getters with the expected defaults or stored values. Saving is checked from both
 * sides: a good save merges into the file, while a failed or refused one leaves the earlier
 * settings readable. Log checks go through logged_lines, whose list is shared by its objects, so
 * only one may live at a time and it must exist before the call under test.
 */
#include <client/common/user_config.h>

#include <support/test_support.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The critical lines logged while it lives.
class logged_lines
{
public:
    // Clearing first keeps lines from an earlier test out of this one's counts; a second object
    // made while the first lives would empty the first one's list too.
    logged_lines()
    {
        QMutexLocker lock(&s_mutex);
        s_lines.clear();
        m_previous = qInstallMessageHandler(&logged_lines::keep);
    }
    // Puts back the handler that was active before, so later tests log as usual.
    ~logged_lines() { qInstallMessageHandler(m_previous); }

    // Matches a case-sensitive substring and returns copies, so the result does not change when
    // more lines arrive.
    QStringList containing(const QString &text) const
    {
        QMutexLocker lock(&s_mutex);
        return s_lines.filter(text);
    }

private:
    static void keep(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        // Lesser messages are dropped here and not passed on to the previous handler.
        if (type != QtCriticalMsg)
            return;
        QMutexLocker lock(&s_mutex);
        s_lines << message;
    }

    // Static because Qt takes a plain function as handler, which has no object to reach; the mutex
    // is there because messages may come from any thread.
    static QMutex s_mutex;
    static QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

QMutex logged_lines::s_mutex;
QStringList logged_lines::s_lines;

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

    // Must stay declared before config, which is built from its path; members are initialised in
    // order of declaration.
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
    // Exactly the four keys above, so a new reported setting has to be added to this test.
    EXPECT_EQ(all.size(), 4);
    // load gives only what is stored, without the defaults that get_all fills in.
    EXPECT_TRUE(config.load().isEmpty());
}

TEST_F(UserConfig, FolderIsReportedOnlyWhileItExists)
{
    const QString wanted = tmp.path() + "/elsewhere";
    // The folder does not exist yet: the value is stored all the same, and the getter falls back
    // to the default until the folder appears.
    config.save({{"BackupPath", wanted}, {"PicturePath", wanted}});
    EXPECT_EQ(config.backup_path(), tmp.path() + "/backup");
    ASSERT_TRUE(QDir().mkpath(wanted));
    EXPECT_EQ(config.backup_path(), wanted);
    EXPECT_EQ(config.picture_path(), wanted);
    // The file still names this folder, so the fallback is decided at the time of the call and not
    // when saving.
    ASSERT_TRUE(QDir(wanted).removeRecursively());
    EXPECT_EQ(config.picture_path(), tmp.path() + "/picture");
}

TEST_F(UserConfig, SaveMergesAndKeepsOtherKeys)
{
    const QString backup = tmp.path();
    config.save({{"BackupPath", backup}, {"Extra", "kept"}});
    // Passes one key only; BackupPath and Extra must survive from the save before.
    config.save({{"DefaultLiveWndNum", 9}});
    const QJsonObject stored = config.load();
    EXPECT_EQ(stored.value("BackupPath").toString(), backup);
    EXPECT_EQ(stored.value("Extra").toString(), "kept");
    EXPECT_EQ(config.default_live_wnd_num(), 9);
    // Unknown keys stay in the file but are not reported.
    EXPECT_FALSE(config.get_all().contains("Extra"));
}

TEST_F(UserConfig, FirstSaveCreatesTheConfFolderAndWritesIndentedJson)
{
    // Building the object must not touch the disk; the folder comes with the first save.
    EXPECT_FALSE(QDir(config.folder()).exists());
    config.save({{"DefaultLiveWndNum", 4}});
    EXPECT_TRUE(QDir(config.folder()).exists());
    EXPECT_EQ(config.file_path(), tmp.path() + "/conf/user.conf");
    // Compares whole bytes, which also shows that defaults are not written along with the one
    // given key.
    EXPECT_EQ(test_support::read_file(config.file_path()),
              QJsonDocument(QJsonObject{{"DefaultLiveWndNum", 4}}).toJson(QJsonDocument::Indented));
    // Nothing is left beside the file.
    EXPECT_EQ(QDir(config.folder()).entryList(QDir::Files), QStringList{"user.conf"});
}

struct blocked_case
{
    const char *name;
    const char *blocker; // a file or folder in the way, below the base folder
    // True puts a folder at blocker, false an empty file.
    bool folder;
};

// GoogleTest finds this by argument lookup and prints the case name in place of the raw bytes of
// the struct.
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
        // For conf/user.conf this makes the parent conf as well, so only the last step of the path
        // is blocked.
        ASSERT_TRUE(QDir().mkpath(blocker));
    } else {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QJsonObject before = config.get_all();
    EXPECT_FALSE(config.save({{"DefaultLiveWndNum", 9}}));
    EXPECT_EQ(config.get_all(), before);
    // The blocker must still be of its own kind: save may not delete or replace it to get its way.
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
    // The value get_all should report for StreamTransProtocol; wnd is the same for
    // DefaultLiveWndNum.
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
    // Flushes the buffered text to disk; without it the read below could find an empty file.
    f.close();
    const QJsonObject all = config.get_all();
    EXPECT_EQ(all.value("StreamTransProtocol"), QJsonValue(GetParam().trans));
    EXPECT_EQ(all.value("DefaultLiveWndNum"), QJsonValue(GetParam().wnd));
    // The getter gives 1 in each case, even for NumberZeroIsFalse, where get_all reports false.
    EXPECT_EQ(config.stream_trans_protocol(), 1);
}

// Only the number 0 turns the protocol off: false and "0" have another JSON type and leave it
// true. The window count must be a number too, so "9" gives 16, while 1000 passes without an upper
// limit.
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

// A corrupt file gives the defaults and one log line that says so, however
// often it is read; a good file again is read without a word.
struct corrupt_case
{
    const char *name;
    QByteArray file;
};

inline void PrintTo(const corrupt_case &c, std::ostream *os)
{
    *os << c.name;
}

class UserConfigCorrupt : public ::testing::TestWithParam<corrupt_case>
{
};

TEST_P(UserConfigCorrupt, GivesTheDefaultsAndSaysSoOnce)
{
    QTemporaryDir tmp;
    user_config config(tmp.path());
    logged_lines log;
    QDir().mkpath(config.folder());
    {
        // The inner scope closes the file, so its content is on disk before the first read.
        QFile f(config.file_path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(GetParam().file);
    }
    for (int i = 0; i < 3; ++i) {
        const QJsonObject all = config.get_all();
        EXPECT_EQ(all.value("BackupPath").toString(), tmp.path() + "/backup");
        EXPECT_EQ(all.value("DefaultLiveWndNum"), QJsonValue(16));
    }
    const QStringList lines = log.containing("could not be read");
    // Stops the test on a wrong count, because first() below needs a line to exist.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(config.file_path())) << lines.first().toStdString();
    EXPECT_TRUE(lines.first().contains("the defaults are used")) << lines.first().toStdString();
    // Holds for the twenty-megabyte case too, so the line cannot carry the file's content.
    EXPECT_LT(lines.first().size(), 400);

    ASSERT_TRUE(config.save({{"DefaultLiveWndNum", 9}}));
    EXPECT_EQ(config.default_live_wnd_num(), 9);
    // Still the one line from the loop: neither saving over the corrupt file nor reading the good
    // one adds another.
    EXPECT_EQ(log.containing("could not be read").size(), 1);
}

// A byte order mark and then two bytes per character: 24 characters give 2 + 48 = 50 bytes. The
// length is passed explicitly because each of these characters has a zero byte, which would
// otherwise end the array early.
QByteArray utf16_file()
{
    const QString text = QStringLiteral("{\"DefaultLiveWndNum\": 9}");
    return QByteArray("\xff\xfe") +
           QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// A string that is never closed: 15 bytes of opening text and 20,971,520 of filler.
QByteArray big_garbage()
{
    return "{\"BackupPath\":\"" + QByteArray(20 * 1024 * 1024, 'z');
}

INSTANTIATE_TEST_SUITE_P(
    Files, UserConfigCorrupt,
    ::testing::Values(corrupt_case{"Garbage", "\x01\x02 not json at all \xff"},
                      corrupt_case{"TruncatedJson", "{\n    \"DefaultLiveWndNum\": 9,\n    \"Ba"},
                      corrupt_case{"Array", "[{\"DefaultLiveWndNum\": 9}]"},
                      corrupt_case{"Utf16", utf16_file()}, corrupt_case{"Empty", ""},
                      corrupt_case{"TwentyMegabytes", big_garbage()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(UserConfigQuiet, MissingOrGoodFileIsReadWithoutAWord)
{
    QTemporaryDir tmp;
    user_config config(tmp.path());
    logged_lines log;
    // No file exists at this point, which must not count as a corrupt one.
    config.get_all();
    ASSERT_TRUE(config.save({{"DefaultLiveWndNum", 9}}));
    config.get_all();
    EXPECT_TRUE(log.containing("could not be read").isEmpty());
}

// A folder setting that names no folder that could ever be used is refused
// when it is stored, and the stored settings stay whole; one that may still
// be made, or leads through ".." to a folder, is taken.
enum class folder_verdict { refused, taken };

// The value is a function because the temporary base folder is known only when the test runs, and
// some cases must first create something there.
struct folder_case
{
    const char *name;
    // The value, made below the base folder (which it may create things in).
    std::function<QString(const QString &base)> value;
    folder_verdict verdict;
};

inline void PrintTo(const folder_case &c, std::ostream *os)
{
    *os << c.name;
}

// A folder whose path is longer than the system takes, made one step at a
// time below base.
QString deep_folder(const QString &base)
{
    const QByteArray step(200, 'd');
    QByteArray path = QFile::encodeName(base);
    int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY);
    // Each call passes only the 200-byte step relative to an open folder, so the system's path
    // limit is never hit. With PATH_MAX at 4096 and a base of 20 bytes, 20 steps give 4040, so one
    // more is made and the loop ends at 4241.
    while (fd >= 0 && path.size() <= PATH_MAX + 100) {
        ::mkdirat(fd, step.constData(), 0700);
        const int next = ::openat(fd, step.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        // A failed open leaves a negative descriptor here, which ends the loop.
        fd = next;
        path += "/" + step;
    }
    if (fd >= 0)
        ::close(fd);
    return QFile::decodeName(path);
}

// QTemporaryDir cannot remove what it cannot name: the chain goes from its
// deepest folder up.
void remove_deep_folder(const QString &base)
{
    // Must equal the step in deep_folder, or the chain is not found.
    const QByteArray step(200, 'd');
    std::vector<int> fds{::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY)};
    while (fds.back() >= 0) {
        // Failing to open the next step marks the end of the chain. Without a chain only base is
        // open, and nothing is removed.
        const int next = ::openat(fds.back(), step.constData(), O_RDONLY | O_DIRECTORY);
        if (next < 0)
            break;
        fds.push_back(next);
    }
    ::close(fds.back());
    // The deepest folder is dropped from the list so that back() is its parent, the one that must
    // unlink it.
    fds.pop_back();
    // Goes upwards because a folder can be removed only when empty; base itself is left to
    // QTemporaryDir.
    while (!fds.empty()) {
        ::unlinkat(fds.back(), step.constData(), AT_REMOVEDIR);
        ::close(fds.back());
        fds.pop_back();
    }
}

class UserConfigFolders : public ::testing::TestWithParam<std::tuple<const char *, folder_case>>
{
};

TEST_P(UserConfigFolders, ValueIsTakenOnlyWhenItCanNameAFolder)
{
    const char *key = std::get<0>(GetParam());
    const folder_case &c = std::get<1>(GetParam());
    QTemporaryDir tmp;
    // Keeps the settings file under exe, apart from what the cases create directly in the
    // temporary folder.
    user_config config(tmp.path() + "/exe");
    const QString old_folder = tmp.path() + "/old";
    ASSERT_TRUE(QDir().mkpath(old_folder));
    // A known good state, which a refused save must leave untouched.
    ASSERT_TRUE(config.save({{key, old_folder}, {"DefaultLiveWndNum", 4}}));
    const QByteArray before = test_support::read_file(config.file_path());

    const QString value = c.value(tmp.path());
    logged_lines log;
    // The valid 9 travels with the value under test, to show that a refusal drops the whole save
    // and not just the bad key.
    const bool saved = config.save({{key, value}, {"DefaultLiveWndNum", 9}});
    const QJsonObject all = config.get_all();
    if (c.verdict == folder_verdict::refused) {
        EXPECT_FALSE(saved);
        EXPECT_EQ(test_support::read_file(config.file_path()), before);
        EXPECT_EQ(all.value(key).toString(), old_folder);
        EXPECT_EQ(all.value("DefaultLiveWndNum"), QJsonValue(4));
        EXPECT_EQ(log.containing("Refused user config").size(), 1);
        // value(0) gives an empty string when no line was logged, so a miss fails the count above
        // and does not crash here. The limit holds although some values exceed 4000 characters.
        EXPECT_LT(log.containing("Refused user config").value(0).size(), 400);
    } else {
        EXPECT_TRUE(saved);
        // Reads through load because get_all would show the default for a folder not made yet; the
        // text must come back unchanged, ".." included.
        EXPECT_EQ(config.load().value(key).toString(), value);
        EXPECT_EQ(all.value("DefaultLiveWndNum"), QJsonValue(9));
        EXPECT_TRUE(log.containing("Refused user config").isEmpty());
    }
    // Nothing is left beside the file.
    EXPECT_EQ(QDir(config.folder()).entryList(QDir::Files), QStringList{"user.conf"});
    // Does nothing where no deep chain was made. It is reached on failures too, since only EXPECT
    // checks follow the making of the value.
    remove_deep_folder(tmp.path());
}

const folder_case kFolderCases[] = {
    {"AFile",
     [](const QString &base) {
         QFile f(base + "/a-file");
         // Opening for writing is what creates the file.
         f.open(QIODevice::WriteOnly);
         return f.fileName();
     },
     folder_verdict::refused},
    {"BelowAFile",
     [](const QString &base) {
         QFile f(base + "/a-file");
         f.open(QIODevice::WriteOnly);
         return f.fileName() + "/sub";
     },
     folder_verdict::refused},
    {"MissingPathOf4096Bytes",
     [](const QString &base) {
         QString path = base + "/missing/";
         // Pads to 4096 characters in all: a base of 20 makes path 29 long, so 4067 are added.
         return path + QString(4096 - path.size(), 'm');
     },
     folder_verdict::refused},
    {"NameOf300Bytes", [](const QString &base) { return base + "/" + QString(300, 'n'); },
     folder_verdict::refused},
    {"ExistingPathLongerThan4096Bytes", deep_folder, folder_verdict::refused},
    {"InvalidUtf8ReadAsReplacement",
     [](const QString &base) { return base + "/" + QString::fromUtf8("bad\xff\xfe"); },
     folder_verdict::refused},
    {"LoneSurrogate", [](const QString &base) { return base + "/x" + QChar(0xdc80); },
     folder_verdict::refused},
    {"NulCharacter", [](const QString &base) { return base + "/old" + QChar(0) + "x"; },
     folder_verdict::refused},
    {"ExistingFolder",
     [](const QString &base) {
         QDir().mkpath(base + "/new");
         return base + "/new";
     },
     folder_verdict::taken},
    {"ThroughDotDotToAFolder",
     [](const QString &base) {
         // Both a and b must exist, since the system resolves each ".." through real folders; the
         // path then ends at new below base.
         QDir().mkpath(base + "/a/b");
         QDir().mkpath(base + "/new");
         return base + "/a/b/../../new";
     },
     folder_verdict::taken},
    {"NotMadeYet", [](const QString &base) { return base + "/later"; }, folder_verdict::taken},
    {"EmptyForTheDefault", [](const QString &) { return QString(); }, folder_verdict::taken},
    {"NonAsciiFolder",
     [](const QString &base) {
         QDir().mkpath(base + QString::fromUtf8("/Aufnahmen \xc3\xbc\xe5\xbd\x95"));
         return base + QString::fromUtf8("/Aufnahmen \xc3\xbc\xe5\xbd\x95");
     },
     folder_verdict::taken},
};

INSTANTIATE_TEST_SUITE_P(Values, UserConfigFolders,
                         ::testing::Combine(::testing::Values("BackupPath", "PicturePath"),
                                            ::testing::ValuesIn(kFolderCases)),
                         [](const auto &info) {
                             // Joins key and case, as in BackupPath_AFile, so that each case gets
                             // a distinct name under both keys.
                             return std::string(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });
