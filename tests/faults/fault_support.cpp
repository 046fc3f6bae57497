#include "tests/faults/fault_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tests/support/tempdir.h"

namespace {

// A file that can't be opened reads as an empty string. Outcomes rely on this for streams that
// were never captured to a file.
std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void OpenOn(int fd, const char* path, int flags) {
    const int opened = open(path, flags | O_CLOEXEC, 0600);
    // This runs in a forked child, so it leaves by _exit: a throw or exit() would run the parent's
    // cleanup a second time. The parent sees 125 as the exit code.
    if (opened < 0) _exit(125);
    if (opened != fd) {
        dup2(opened, fd);
        close(opened);
    }
}

// A socket listening on a free loopback port, and the port.
// port: 0 for any free one; the one listened on.
int ListenOnLoopback(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t len = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(fd, 16) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0) close(fd);
        throw std::runtime_error("no loopback listener");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

Outcome RunWithStreams(const std::string& program, const std::vector<std::string>& args,
                       const ProcessOptions& options, Streams streams) {
    TempDir capture;
    const std::string outPath = capture.path() + "/out", errPath = capture.path() + "/err";
    // A reader that holds its end open and never reads: the run's writes
    // block once the pipe is full.
    int stalled[2] = {-1, -1};
    if ((streams == Streams::kStdoutStalled || streams == Streams::kStderrStalled) &&
        pipe(stalled) != 0)
        throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        OpenOn(0, "/dev/null", O_RDONLY);
        switch (streams) {
            case Streams::kCaptured:
                OpenOn(1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
                OpenOn(2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
                break;
            case Streams::kStdoutClosed:
                close(1);
                OpenOn(2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
                break;
            case Streams::kStdoutFull:
                OpenOn(1, "/dev/full", O_WRONLY);
                OpenOn(2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
                break;
            case Streams::kBothClosed:
                close(1);
                close(2);
                break;
            case Streams::kStdoutBrokenPipe: {
                int ends[2];
                if (pipe(ends) != 0) _exit(125);
                close(ends[0]);
                if (ends[1] != 1) {
                    dup2(ends[1], 1);
                    close(ends[1]);
                }
                // As a shell leaves it, whatever the test runner does with it.
                signal(SIGPIPE, SIG_DFL);
                OpenOn(2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
                break;
            }
            case Streams::kMerged:
                OpenOn(1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
                dup2(1, 2);
                break;
            case Streams::kStdoutStalled:
            case Streams::kStderrStalled: {
                const bool outStalls = streams == Streams::kStdoutStalled;
                dup2(stalled[1], outStalls ? 1 : 2);
                close(stalled[0]);
                close(stalled[1]);
                OpenOn(outStalls ? 2 : 1, (outStalls ? errPath : outPath).c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC);
                break;
            }
        }
        ExecChild(program, args, options);
    }
    if (stalled[1] >= 0) close(stalled[1]);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) throw std::runtime_error("wait4");
    }
    if (stalled[0] >= 0) close(stalled[0]);
    Outcome o;
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.out = Slurp(outPath);
    o.err = Slurp(errPath);
    o.peakRssKb = usage.ru_maxrss;
    return o;
}

// A process's peak never falls, so the work gets a fresh child and earlier peaks of the test don't
// count. Whatever the work changes in memory is lost with that child.
long ForkedPeakRssKb(const std::function<void()>& work) {
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        work();
        // Skips the stdio flush, which would print output buffered before the fork twice.
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) throw std::runtime_error("wait4");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("child failed");
    return usage.ru_maxrss;
}

int ClosedLoopbackPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("no loopback port");
    }
    close(s);  // never listened on: connecting is refused
    return ntohs(addr.sin_port);
}

std::vector<int> PidsHolding(const std::string& text) {
    std::vector<int> pids;
    for (const std::string& line : CommandLinesHolding(text))
        pids.push_back(std::stoi(line.substr(0, line.find(':'))));
    return pids;
}

void PrependCatchAllPassRecord(const std::string& systemFile) {
    const std::string text = Slurp(systemFile);
    const std::size_t at = text.find(";PASS;");
    if (at == std::string::npos) throw std::runtime_error("no PASS record in " + systemFile);
    // Without a final newline end is npos, and substr then stops at the end of the text.
    const std::size_t end = text.find('\n', at);
    std::ofstream f(systemFile, std::ios::binary | std::ios::trunc);
    // The new record is a 0 followed by the rest of the first PASS line: "7;x;PASS;abc" gives
    // "0;PASS;abc". The old text follows whole.
    f << "KORVALDEN;Datenbank;0\n0" << text.substr(at, end - at) << "\n" << text;
    if (!f) throw std::runtime_error("cannot write " + systemFile);
}

std::string FileFrom(const std::string& path, std::size_t offset) {
    const std::string all = Slurp(path);
    // substr throws for an offset past the end, as when the file has shrunk; this gives an empty
    // string instead.
    return offset < all.size() ? all.substr(offset) : std::string();
}

// A command prefix that drops root. It is empty when the test isn't root or setpriv can't be run,
// so callers must check for that.
std::vector<std::string> AsNobody() {
    if (getuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) return {};
    return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}

std::vector<std::string> CommandLinesHolding(const std::string& text) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string cmdline = Slurp(entry.path().string() + "/cmdline");
        for (char& c : cmdline)
            if (c == '\0') c = ' ';
        // Arguments are joined by spaces by now, so the text may span several of them. A process
        // that has gone since the listing reads as empty.
        if (cmdline.find(text) != std::string::npos) found.push_back(name + ": " + cmdline);
    }
    return found;
}

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

BackgroundRun::BackgroundRun(const std::vector<std::string>& args, const ProcessOptions& options) {
    char pattern[] = "/tmp/zx-bg-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = pattern;
    const std::string outPath = dir_ + "/out", errPath = dir_ + "/err";
    start_ = Now();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        // Its own process group, as a job of a shell: a signal for it
        // reaches nothing else of the test.
        setpgid(0, 0);
        // Signals at their defaults, whatever the test runner left.
        sigset_t none;
        // Blocked and ignored signals are both inherited through exec, so a runner that ignores
        // SIGINT would make the program deaf to it.
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
        OpenOn(0, "/dev/null", O_RDONLY);
        OpenOn(1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
        OpenOn(2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
        ExecChild(ZandorexPath(), args, options);
    }
}

BackgroundRun::~BackgroundRun() {
    // Killing alone would leave a zombie; Wait reaps it before its files go.
    if (!ended_) {
        kill(pid_, SIGKILL);
        Wait();
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void BackgroundRun::Signal(int sig) const {
    // Once the child is reaped its pid may belong to another process, so nothing is sent after
    // that.
    if (!ended_) kill(pid_, sig);
}

// Looks at least once, so 0 seconds is a plain check, then every 20 ms. The child can be reaped
// only once, hence status_ and ended_ are kept for Wait and later calls.
bool BackgroundRun::Ended(double seconds) {
    const double until = Now() + seconds;
    while (!ended_) {
        const pid_t r = waitpid(pid_, &status_, WNOHANG);
        if (r == pid_) {
            ended_ = true;
            seconds_ = Now() - start_;
            break;
        }
        if (r < 0 && errno != EINTR) throw std::runtime_error("waitpid");
        if (Now() >= until) break;
        usleep(20000);
    }
    return ended_;
}

// Has no time limit, as the hour is just one round of the loop. Calling it again only reads the
// files again.
Outcome BackgroundRun::Wait() {
    while (!ended_) Ended(3600);
    Outcome o;
    o.exitCode = WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    o.out = Slurp(dir_ + "/out");
    o.err = Slurp(dir_ + "/err");
    return o;
}

SilentListener::SilentListener() {
    // Nothing accepts here, yet the kernel completes connections from the backlog, so a client
    // connects and then waits for an answer.
    socket_ = ListenOnLoopback(port_);
}

SilentListener::~SilentListener() {
    if (socket_ >= 0) close(socket_);
}

CuttingProxy::CuttingProxy(int targetPort, std::string trigger, int listenPort,
                           std::size_t packetsAfter)
    : port_(listenPort),
      targetPort_(targetPort),
      trigger_(std::move(trigger)),
      packetsAfter_(packetsAfter) {
    socket_ = ListenOnLoopback(port_);
    thread_ = std::thread([this] { Serve(); });
}

CuttingProxy::~CuttingProxy() {
    // The thread uses socket_, so it has to be joined before the close. Its polls time out after
    // 100 ms so that it notices stop_.
    stop_ = true;
    thread_.join();
    close(socket_);
}

// One client at a time, as one run connects once.
void CuttingProxy::Serve() {
    while (!stop_) {
        pollfd listening{socket_, POLLIN, 0};
        if (poll(&listening, 1, 100) <= 0) continue;
        const int client = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // After a reset the client is closed already, and a second close could hit a descriptor
        // that has reused the number.
        if (!Forward(client)) close(client);
    }
}

// False when the client is to be closed the ordinary way; true when it has
// been reset (and closed).
bool CuttingProxy::Forward(int client) {
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(targetPort_));
    if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (server >= 0) close(server);
        return false;
    }
    std::string seen;  // the client's bytes, enough of them to find the trigger across reads
    char buffer[65536];
    bool reset = false;
    std::optional<std::size_t> after;  // the client's reads since the trigger
    while (!stop_) {
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(fds, 2, 100) <= 0) continue;
        if (fds[0].revents != 0) {
            const ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0 || write(server, buffer, static_cast<std::size_t>(n)) != n) break;
            seen.append(buffer, static_cast<std::size_t>(n));
            if (!cut_ && after) ++*after;
            if (!after && seen.find(trigger_) != std::string::npos) after = 0;
            if (!cut_ && after == packetsAfter_) {
                // The server has the statement; give it the time to apply it.
                std::this_thread::sleep_for(std::chrono::seconds(1));
                const linger now{1, 0};
                setsockopt(client, SOL_SOCKET, SO_LINGER, &now, sizeof now);
                close(client);
                cut_ = true;
                reset = true;
                break;
            }
            if (seen.size() > trigger_.size()) seen.erase(0, seen.size() - trigger_.size());
        }
        if (fds[1].revents != 0) {
            const ssize_t n = read(server, buffer, sizeof buffer);
            if (n <= 0 || write(client, buffer, static_cast<std::size_t>(n)) != n) break;
        }
    }
    close(server);
    return reset;
}
