/*
 * Finds the decoder module, loads it once per process and publishes its function table. get()
 * starts the search under a once flag, while loaded() only reads the atomic pointer the search
 * fills. A table is published only after open() has matched its version and size.
 */
#include "sdk_module.h"

#include <QtGlobal>

#include <atomic>
#include <mutex>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace playsdk {

namespace {

std::atomic<const z7_sdk_table *> g_table{nullptr};
std::once_flag g_once;

std::string executable_dir()
{
    char buf[PATH_MAX];
    // readlink() adds no terminating zero and cuts a long path without an error, so a result that
    // fills the whole space counts as a failure.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0 || size_t(n) >= sizeof(buf) - 1)
        return {};
    const std::string path(buf, size_t(n));
    const size_t slash = path.rfind('/');
    // "/opt/app/viewer" gives "/opt/app". An empty result makes candidates() leave this place out.
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void open_once()
{
    const std::vector<std::string> places = sdk_module::candidates();
    for (const std::string &path : places) {
        // Only a file that cannot be found moves the search on; one that is there but does not
        // open ends it.
        if (access(path.c_str(), F_OK) != 0)
            continue;
        std::string error;
        const z7_sdk_table *t = sdk_module::open(path, &error);
        if (!t) {
            qCritical("Playback SDK module %s not loaded: %s.", path.c_str(), error.c_str());
            return;
        }
        // Pairs with the acquire in loaded(), which does not pass through the once flag.
        g_table.store(t, std::memory_order_release);
        return;
    }
    std::string where;
    for (const std::string &path : places)
        where += (where.empty() ? "" : ", ") + path;
    qCritical("Playback SDK module not found (looked for %s).", where.c_str());
}

} // namespace

const z7_sdk_table *sdk_module::get()
{
    // Callers that come during the search wait for its end. A failed search also uses up the flag,
    // so later calls return null without trying again.
    std::call_once(g_once, open_once);
    return g_table.load(std::memory_order_acquire);
}

const z7_sdk_table *sdk_module::loaded()
{
    return g_table.load(std::memory_order_acquire);
}

std::vector<std::string> sdk_module::candidates()
{
    std::vector<std::string> out;
    const std::string dir = executable_dir();
    if (!dir.empty())
        out.push_back(dir + "/" + LUMI_PLAYSDK_MODULE_NAME);
    const std::string built = std::string(LUMI_PLAYSDK_MODULE_DIR) + "/" + LUMI_PLAYSDK_MODULE_NAME;
    // Run from the build's own folder, both places are the same path, which is then listed once.
    if (out.empty() || out.front() != built)
        out.push_back(built);
    return out;
}

const z7_sdk_table *sdk_module::open(const std::string &path, std::string *error)
{
    // A path with a slash is taken as it is: the loader's search folders
    // play no part.
    if (path.empty() || path.front() != '/') {
        *error = "not an absolute path";
        return nullptr;
    }
    // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
    // keeps the module's symbols from serving libraries loaded later.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *e = dlerror();
        *error = e ? e : "dlopen failed";
        return nullptr;
    }
    auto entry = reinterpret_cast<z7_sdk_module_entry>(dlsym(handle, Z7_SDK_MODULE_ENTRY));
    const z7_sdk_table *t = entry ? entry() : nullptr;
    if (!t) {
        *error = "no " Z7_SDK_MODULE_ENTRY " in it";
    } else if (t->version != Z7_SDK_MODULE_VERSION || t->size != sizeof(z7_sdk_table)) {
        *error = "version " + std::to_string(t->version) + " (" + std::to_string(t->size) +
                 " bytes), expected " + std::to_string(Z7_SDK_MODULE_VERSION) + " (" +
                 std::to_string(sizeof(z7_sdk_table)) + " bytes)";
        t = nullptr;
    } else {
        // The handle stays open on purpose: the table and the functions it points to live in the
        // module.
        return t;
    }
    dlclose(handle);
    return nullptr;
}

} // namespace playsdk
