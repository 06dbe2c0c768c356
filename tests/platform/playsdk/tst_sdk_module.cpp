// The playback SDK as the client takes it: through the loader, which opens
// the decoder module (and with it FFmpeg's codec libraries) only when the
// first port opens.
#include "clip_maker.h"

#include "platform/playsdk/sdk_module.h"
#include "platform/playsdk/z7_play_sdk.h"

#include <support/test_support.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>

#include <dlfcn.h>
#include <gnu/libc-version.h>

using namespace playsdk_test;

namespace {

QByteArray maps()
{
    return test_support::read_file("/proc/self/maps");
}

bool mapped(const char *name)
{
    return maps().contains(name);
}

QByteArray stream_header()
{
    QByteArray h(28, '\0');
    const quint32 values[7] = {0xAA010000u, 3, 25, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i)
        qToLittleEndian<quint32>(values[i], reinterpret_cast<uchar *>(h.data()) + 4 * i);
    return h;
}

// What the display callback saw; one test at a time uses it.
struct shown
{
    std::atomic<int> pictures{0};
    std::atomic<int> width{0};
    std::atomic<int> height{0};
    std::atomic<int> jpeg_written{0};
    std::mutex mutex;
    std::string jpeg_path;
};
shown g_shown;

void on_display(int port, const char *buf, int size, int width, int height, int stamp_ms, int type,
                int reserved)
{
    g_shown.width = width;
    g_shown.height = height;
    if (g_shown.pictures++ == 0) {
        std::lock_guard<std::mutex> lock(g_shown.mutex);
        g_shown.jpeg_written = Z7_MP4Play_ConvertToJpgFileEx(
            buf, size, width, height, stamp_ms, type, reserved, g_shown.jpeg_path.c_str());
    }
}

} // namespace

// This suite must run in a process of its own that has not opened a port yet
// (each suite gets one under CTest).
TEST(SdkModuleMaps, CodecLibrariesAreMappedOnlyOnceThePortOpensAndItsPicturesAreShown)
{
    const clip c = make_clip(codec::h264, "testsrc2", 320, 240, 12);
    ASSERT_EQ(c.frames.size(), 12u);

    ASSERT_FALSE(mapped("libavcodec")) << maps().constData();
    ASSERT_FALSE(mapped("libZ7_PlaySDK")) << maps().constData();
    // Calls about a port before any was taken answer as for a port not in
    // use, and a sound output never opened closes, without the module.
    EXPECT_EQ(Z7_MP4Play_Stop(0), 0);
    EXPECT_EQ(Z7_MP4Play_CloseStream(0), 0);
    EXPECT_EQ(Z7_MP4Play_SetDisplayCallBack(0, &on_display), 0);
    EXPECT_EQ(Z7_MP4Play_StopSoundEX(), 1);
    EXPECT_EQ(playsdk::sdk_module::loaded(), nullptr);
    EXPECT_FALSE(mapped("libavcodec")) << maps().constData();

    const int port = Z7_MP4Play_GetFreePort();
    ASSERT_GE(port, 0);
    EXPECT_NE(playsdk::sdk_module::loaded(), nullptr);
    EXPECT_TRUE(mapped("libZ7_PlaySDK.so"));
    EXPECT_TRUE(mapped("libavcodec"));

    QTemporaryDir dir;
    {
        std::lock_guard<std::mutex> lock(g_shown.mutex);
        g_shown.jpeg_path = dir.filePath("first.jpg").toStdString();
    }
    EXPECT_EQ(Z7_MP4Play_SetStreamOpenMode(port, 2), 1);
    EXPECT_EQ(Z7_MP4Play_SetPlayerBufNumber(port, 50), 1);
    EXPECT_EQ(Z7_MP4Play_SetRealPlayDelay(3, 5, 10), 1);
    EXPECT_EQ(Z7_MP4Play_Play(port, 0), 1);
    const QByteArray h = stream_header();
    ASSERT_EQ(Z7_MP4Play_OpenStream(port, reinterpret_cast<const uchar *>(h.data()), 28, 0x200000),
              1);
    EXPECT_EQ(Z7_MP4Play_SetDisplayCallBack(port, &on_display), 1);
    for (const QByteArray &f : c.frames)
        EXPECT_EQ(Z7_MP4Play_InputDataEx(port, reinterpret_cast<const uchar *>(f.data()),
                                         unsigned(f.size())),
                  1);
    EXPECT_TRUE(test_support::wait_until([] { return g_shown.jpeg_written != 0; }, 15000))
        << g_shown.pictures << " pictures shown";
    EXPECT_EQ(g_shown.width, 320);
    EXPECT_EQ(g_shown.height, 240);
    EXPECT_EQ(Z7_MP4Play_SetDisplayCallBack(port, nullptr), 1);
    EXPECT_EQ(Z7_MP4Play_CloseStream(port), 1);
    EXPECT_EQ(Z7_MP4Play_Stop(port), 1);
    EXPECT_EQ(Z7_MP4Play_Stop(port), 0);
    EXPECT_TRUE(test_support::read_file(dir.filePath("first.jpg")).startsWith("\xFF\xD8\xFF"));
}

namespace {

struct open_case
{
    const char *name;
    std::string path;
    const char *error_part; // empty for the module itself
};

void PrintTo(const open_case &c, std::ostream *os)
{
    *os << c.name;
}

// A shared object that is no module of ours: the C library, found by a
// function of its own that no sanitizer replaces (a sanitizer's dlopen() is
// in the program).
std::string libc_path()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&gnu_get_libc_version), &info) || !info.dli_fname)
        return {};
    return info.dli_fname;
}

class SdkModuleOpen : public ::testing::TestWithParam<open_case>
{
};

} // namespace

TEST_P(SdkModuleOpen, TakesOnlyOurModuleFromAnAbsolutePath)
{
    const open_case &c = GetParam();
    ASSERT_FALSE(c.path.empty());
    std::string error;
    const z7_sdk_table *t = playsdk::sdk_module::open(c.path, &error);
    if (!*c.error_part) {
        ASSERT_NE(t, nullptr) << error;
        EXPECT_EQ(t->version, Z7_SDK_MODULE_VERSION);
        EXPECT_EQ(t->size, sizeof(z7_sdk_table));
        // Every entry is there: the SDK's 16 operations and the display's loss.
        const auto *entries = reinterpret_cast<void *const *>(&t->get_free_port);
        const size_t count =
            (sizeof(z7_sdk_table) - offsetof(z7_sdk_table, get_free_port)) / sizeof(void *);
        EXPECT_EQ(count, 17u);
        for (size_t i = 0; i < count; ++i)
            EXPECT_NE(entries[i], nullptr) << "entry " << i;
        // Its own copy of the SDK's operations stays inside it.
        void *self = dlopen(c.path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(self, nullptr);
        EXPECT_EQ(dlsym(self, "Z7_MP4Play_GetFreePort"), nullptr);
        dlclose(self);
    } else {
        EXPECT_EQ(t, nullptr);
        EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SdkModuleOpen,
    ::testing::Values(open_case{"Missing", "/nonexistent-folder/libZ7_PlaySDK.so", "No such file"},
                      open_case{"Relative", "libZ7_PlaySDK.so", "not an absolute path"},
                      open_case{"RelativeWithFolder", "./bin/libZ7_PlaySDK.so",
                                "not an absolute path"},
                      open_case{"NotAModule", libc_path(), "no z7_sdk_module_table"},
                      open_case{"NotASharedObject", "/proc/self/maps", "invalid ELF header"},
                      open_case{"TheModule", playsdk::sdk_module::candidates().back(), ""}),
    [](const ::testing::TestParamInfo<open_case> &i) { return std::string(i.param.name); });

TEST(SdkModulePlaces, BesideTheExecutableThenTheBuildsProgramFolder)
{
    const std::vector<std::string> places = playsdk::sdk_module::candidates();
    ASSERT_EQ(places.size(), 2u);
    const std::string exe = QFile::symLinkTarget("/proc/self/exe").toStdString();
    const std::string beside = exe.substr(0, exe.rfind('/')) + "/libZ7_PlaySDK.so";
    EXPECT_EQ(places[0], beside);
    EXPECT_EQ(places[1], std::string(LUMI_BIN_DIR) + "/libZ7_PlaySDK.so");
}
