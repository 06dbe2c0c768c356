/*
 * Starts child programs and turns their resource usage into CPU figures. run() goes through
 * spawn() and reaps the child itself, whereas a direct caller of spawn() has to wait for the pid.
 * No PATH search takes place, so the first argument must be the program's path.
 */
#include "bench_process.h"

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench_rtsp {

double cpu_seconds(const rusage &r)
{
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

pid_t spawn(const std::vector<std::string> &argv, int out_fd, int err_fd)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // Ends with the benchmark, also when that is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        if (out_fd >= 0)
            dup2(out_fd, 1);
        if (err_fd >= 0)
            dup2(err_fd, 2);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

int run(const std::vector<std::string> &argv, rusage *usage)
{
    // Close-on-exec drops this descriptor in the child, while the copies that dup2 puts on 1 and 2
    // stay open.
    int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t pid = spawn(argv, null_fd, null_fd);
    if (null_fd >= 0)
        close(null_fd);
    if (pid < 0)
        return -1;
    int status = 0;
    rusage r{};
    wait4(pid, &status, 0, &r);
    if (usage)
        *usage = r;
    // A child ended by a signal gives -1, like a failed fork; a failed exec gives 127.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void report(benchmark::State &state, double cpu, int64_t bytes)
{
    double mb = static_cast<double>(bytes) / 1e6;
    state.counters["MB"] = mb;
    state.counters["cpu_s"] = cpu;
    if (mb > 0)
        state.counters["cpu_s_per_MB"] = cpu / mb;
}

} // namespace bench_rtsp
