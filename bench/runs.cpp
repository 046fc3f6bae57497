// bench-runs: runs several commands many times, interleaved (round robin,
// each round starting one command further on), and prints per command the
// median wall time, the median peak RSS and the median CPU time and
// voluntary context switches of the child (where wall time goes that no
// instruction count shows: waiting on a thread or the kernel). Timing the child
// from spawn to reap here keeps any shell's start-up out of the figures.
//
// Usage: bench-runs RUNS COMMAND-FILE
// COMMAND-FILE: one command a line, fields separated by TAB:
//   name  expected-exit-status  stdin-file (- for /dev/null)  argv0  argv1 ...
// Output: one line a command, TAB-separated:
//   name runs median_ms q1_ms q3_ms median_rss_kib max_rss_kib unexpected_exits
//   median_cpu_ms median_voluntary_switches
// The children's output goes to /dev/null.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
    std::string name;
    int expected = 0;
    std::string input;
    std::vector<std::string> argv;
    std::vector<double> ms;
    std::vector<long> rssKib;
    std::vector<double> cpuMs;
    std::vector<long> switches;
    int unexpected = 0;
};

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

bool RunOnce(Command& c, bool record) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string input = c.input == "-" ? "/dev/null" : c.input;
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (auto& a : c.argv) argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        std::fprintf(stderr, "bench-runs: cannot start %s\n", argv[0]);
        return false;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    const auto stop = std::chrono::steady_clock::now();

    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (!record) return true;
    if (code != c.expected) ++c.unexpected;
    c.ms.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    c.rssKib.push_back(usage.ru_maxrss);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    c.cpuMs.push_back(ms(usage.ru_utime) + ms(usage.ru_stime));
    c.switches.push_back(usage.ru_nvcsw);
    return true;
}

template <typename T>
double Quantile(std::vector<T> v, double q) {
    std::sort(v.begin(), v.end());
    const double at = q * static_cast<double>(v.size() - 1);
    const auto lo = static_cast<std::size_t>(at);
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    const double frac = at - static_cast<double>(lo);
    return static_cast<double>(v[lo]) * (1 - frac) + static_cast<double>(v[hi]) * frac;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: bench-runs RUNS COMMAND-FILE\n", stderr);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::ifstream file(argv[2]);
    std::vector<Command> commands;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        auto fields = SplitTabs(line);
        if (fields.size() < 4) {
            std::fprintf(stderr, "bench-runs: bad line: %s\n", line.c_str());
            return 2;
        }
        Command c;
        c.name = fields[0];
        c.expected = std::atoi(fields[1].c_str());
        c.input = fields[2];
        c.argv.assign(fields.begin() + 3, fields.end());
        commands.push_back(std::move(c));
    }
    if (runs < 1 || commands.empty()) return 2;

    // One round of warm-up: page cache, driver libraries, server caches.
    for (auto& c : commands)
        if (!RunOnce(c, false)) return 1;
    const std::size_t n = commands.size();
    for (int r = 0; r < runs; ++r) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!RunOnce(commands[(static_cast<std::size_t>(r) + i) % n], true)) return 1;
        }
    }
    for (const auto& c : commands) {
        std::printf("%s\t%zu\t%.3f\t%.3f\t%.3f\t%.0f\t%ld\t%d\t%.3f\t%.0f\n", c.name.c_str(),
                    c.ms.size(), Quantile(c.ms, 0.5), Quantile(c.ms, 0.25), Quantile(c.ms, 0.75),
                    Quantile(c.rssKib, 0.5), *std::max_element(c.rssKib.begin(), c.rssKib.end()),
                    c.unexpected, Quantile(c.cpuMs, 0.5), Quantile(c.switches, 0.5));
    }
    return 0;
}
