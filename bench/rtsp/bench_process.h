// Child processes and CPU figures shared by the RTSP benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace bench_rtsp {

// User plus system seconds of a resource usage record.
double cpu_seconds(const rusage &r);

// Runs a program with stdin from /dev/null and stdout and stderr to the given
// descriptors (inherited when negative); it ends with the benchmark, also when
// that is killed. Returns its pid, or -1.
pid_t spawn(const std::vector<std::string> &argv, int out_fd, int err_fd = -1);

// Runs a program silently to its end; returns its exit status (or -1) and,
// when asked, its resource usage.
int run(const std::vector<std::string> &argv, rusage *usage);

// Sets "MB", "cpu_s" and, with data, "cpu_s_per_MB".
void report(benchmark::State &state, double cpu, int64_t bytes);

} // namespace bench_rtsp
