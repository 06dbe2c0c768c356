#include "stale_sockets.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// Whether a connect to the socket is refused: no process listens on it.
bool nobody_listens(const std::string &path)
{
    sockaddr_un addr{};
    if (path.size() >= sizeof(addr.sun_path))
        return false;
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int rc;
    do {
        rc = connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr));
    } while (rc != 0 && errno == EINTR);
    // A full backlog (EAGAIN) still has its listener.
    const bool refused = rc != 0 && errno == ECONNREFUSED;
    close(fd);
    return refused;
}

} // namespace

int remove_stale_sockets(const char *dir, bool (*name_form)(const char *name), int min_age_s)
{
    DIR *d = opendir(dir);
    if (!d)
        return 0;
    const uid_t uid = geteuid();
    const time_t now = time(nullptr);
    int removed = 0;
    // A folder shared by every user may hold many files: the walk is
    // bounded.
    int seen = 0;
    while (dirent *e = readdir(d)) {
        if (++seen > 100000)
            break;
        if (!name_form(e->d_name))
            continue;
        const std::string path = std::string(dir) + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != uid)
            continue;
        // A socket bound a moment ago may not listen yet.
        if (now - st.st_mtime < min_age_s)
            continue;
        if (nobody_listens(path) && unlink(path.c_str()) == 0)
            ++removed;
    }
    closedir(d);
    return removed;
}

} // namespace platform
