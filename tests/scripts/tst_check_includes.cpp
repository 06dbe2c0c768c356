// The include check of CI over trees written by each row: the includes it
// must report, the ones it must let pass, and its exit status.
#include <support/test_support.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Each row is a small source tree together with the script's verdict on it. Paths are relative to
// src/, and their folders decide the place in the layer order.
struct include_row
{
    const char *name;
    // Files below src/ and their text.
    std::vector<std::pair<const char *, const char *>> files;
    int exit_code;
    // Lines the report must hold; with exit code 1, also how many it counts.
    std::vector<const char *> reported;
};

// Lets GoogleTest show a failing row by its name and not as a dump of bytes.
void PrintTo(const include_row &row, std::ostream *os)
{
    *os << row.name;
}

class CheckIncludes : public testing::TestWithParam<include_row>
{
};

TEST_P(CheckIncludes, ReportsWhatRunsUpward)
{
    const include_row &row = GetParam();
    // Each row gets a tree of its own, which goes away at the end of the test, so no file of one
    // row can add findings to another.
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    QDir(tree.path()).mkpath("src");
    for (const auto &file : row.files) {
        const QString path = tree.path() + "/src/" + file.first;
        // QFile doesn't create folders, so the file's parent folders have to be there before it is
        // opened.
        QDir().mkpath(QFileInfo(path).path());
        // The file object lives for one round of the loop only. Its destructor closes the file and
        // so flushes the text before the script reads it.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.second);
    }
    // The script is given the root of the tree and not its src folder, which is why the reported
    // paths start with src/.
    const test_support::run_result r =
        test_support::run("/bin/bash", {CHECK_INCLUDES_SCRIPT, tree.path()});
    ASSERT_TRUE(r.finished) << r.err.toStdString();
    EXPECT_EQ(r.exit_code, row.exit_code) << r.out.toStdString() << r.err.toStdString();
    // Error output must stay empty for failing trees too, so a script that breaks midway can't
    // pass by chance with exit code 1.
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    // Without trimming, the final newline would add an empty last entry and upset the count below.
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    for (const char *want : row.reported)
        EXPECT_TRUE(lines.contains(QByteArray(want))) << want << "\nin:\n" << r.out.toStdString();
    if (row.exit_code == 0) {
        // A passing tree must print this one line and nothing else.
        EXPECT_EQ(lines, QList<QByteArray>{"check-includes: no include runs upward"});
    } else {
        // One line per finding and the count.
        EXPECT_EQ(lines.size(), int(row.reported.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, CheckIncludes,
    testing::Values(
        include_row{"NoProjectInclude", {{"client/app/main.cpp", "#include <QObject>\n"}}, 0, {}},
        include_row{"DownwardAndOwnFolder",
                    {{"client/video/VideoWnd.cpp", "#include \"VideoWnd.h\"\n"
                                                   "#include <client/common/process_end.h>\n"
                                                   "#include \"client/device/flink_types.h\"\n"
                                                   "#include <client/widgets/Widget.h>\n"
                                                   "#include <platform/playsdk/z7_play_sdk.h>\n"},
                     {"server/Client.cpp", "#include <client/common/system_util.h>\n"}},
                    0,
                    {}},
        include_row{"TileIncludesTheWindow",
                    {{"client/video/VideoWnd.cpp", "#include <QEvent>\n"
                                                   "#include \"client/app/MainWidget.h\"\n"}},
                    1,
                    {"src/client/video/VideoWnd.cpp:2: client/video includes "
                     "client/app/MainWidget.h (client/app is not below client/video)",
                     "check-includes: 1 include(s) against the layer order"}},
        include_row{"SiblingsOfOneLevel",
                    {{"client/avfile/mp4_writer.cpp", "#include <client/video/VideoWnd.h>\n"},
                     {"server/HttpServer.cpp", "  #  include <client/device/slink.h>\n"}},
                    1,
                    {"src/client/avfile/mp4_writer.cpp:1: client/avfile includes "
                     "client/video/VideoWnd.h (client/video is not below client/avfile)",
                     "src/server/HttpServer.cpp:1: server includes client/device/slink.h "
                     "(client/device is not below server)",
                     "check-includes: 2 include(s) against the layer order"}},
        include_row{"ServiceIncludesTheShell",
                    {{"server/server_statics.cpp", "#include <client/app/log_writer.h>\n"},
                     {"platform/system/exit_files.h", "#include <client/common/process_end.h>\n"}},
                    1,
                    {"src/platform/system/exit_files.h:1: platform/system includes "
                     "client/common/process_end.h (client/common is not below platform/system)",
                     "src/server/server_statics.cpp:1: server includes client/app/log_writer.h "
                     "(client/app is not below server)",
                     "check-includes: 2 include(s) against the layer order"}},
        include_row{
            "FolderWithoutAPlace",
            {{"client/extra/a.cpp", "#include <client/common/task_pool.h>\n"},
             {"client/common/b.cpp", "#include <client/extra/a.h>\n"}},
            1,
            {"src/client/common/b.cpp:1: includes client/extra/a.h from folder "
             "client/extra, which has no place in the layer order",
             "src/client/extra/a.cpp:1: folder client/extra has no place in the layer order",
             "check-includes: 2 include(s) against the layer order"}}),
    [](const testing::TestParamInfo<include_row> &info) { return std::string(info.param.name); });

} // namespace
