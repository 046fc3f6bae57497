/*
 * Drives a program through the master side of a pseudo-terminal. The constructor forks and the
 * child runs ExecChild, while ReadUntil gathers the output in shown_, which Wait returns together
 * with the exit status.
 */
#include "tests/support/pty.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

PtyProcess::PtyProcess(const std::string& program, const std::vector<std::string>& args,
                       const ProcessOptions& options) {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) ExecChild(program, args, options);
}

// Ends and reaps a program that Wait has not collected, so a test that stops early leaves no
// process behind.
PtyProcess::~PtyProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
}

std::string PtyProcess::ReadUntil(std::string_view text) {
    // One deadline for the whole call: the poll below gets only the time that is left, however
    // many chunks arrive.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // shown_ keeps the output of earlier calls, so text that has already appeared is found without
    // reading.
    while (shown_.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char chunk[4096];
        const ssize_t n = read(master_, chunk, sizeof chunk);
        // EIO: the program ended and the terminal's last end closed.
        if (n <= 0) break;
        shown_.append(chunk, static_cast<std::size_t>(n));
    }
    return shown_;
}

void PtyProcess::Type(std::string_view text) {
    if (write(master_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot type at the terminal");
}

bool PtyProcess::Echoes() const {
    termios t{};
    if (tcgetattr(master_, &t) != 0) throw std::runtime_error("tcgetattr failed");
    return (t.c_lflag & ECHO) != 0;
}

void PtyProcess::Signal(int signal) const {
    kill(pid_, signal);
}

ProcessResult PtyProcess::Wait() {
    // A text the program is not expected to print, so this reads until the end or the deadline.
    // The length is given because the leading NUL would otherwise make it an empty text, found at
    // once.
    ReadUntil(std::string_view("\0never\0", 7));
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // The pid is reaped and may be reused, so the destructor must not signal it.
    pid_ = -1;
    ProcessResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = shown_;
    return result;
}
