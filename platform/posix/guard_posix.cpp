#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <initializer_list>

#include "platform/guard.h"

namespace platform {
namespace {

// The stop signals not ignored at start.
sigset_t waitedFor;

}  // namespace

void BlockStopRequests() {
    sigemptyset(&waitedFor);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // Linux queues an ignored signal that is blocked: it must not be
        // waited for, or it would end the run that the caller shielded from it.
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaddset(&waitedFor, sig);
    }
    pthread_sigmask(SIG_BLOCK, &waitedFor, nullptr);
}

StopRequest WaitForStop(std::chrono::steady_clock::time_point until) {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        siginfo_t info{};
        int sig = -1;
        if (until == Clock::time_point::max()) {
            sig = sigwaitinfo(&waitedFor, &info);
        } else {
            const auto left = until - Clock::now();
            if (left <= Clock::duration::zero()) return StopRequest::kTimeUp;
            const auto seconds = std::chrono::floor<std::chrono::seconds>(left);
            const timespec timeout{
                static_cast<std::time_t>(seconds.count()),
                static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
            sig = sigtimedwait(&waitedFor, &info, &timeout);
        }
        switch (sig) {
            case SIGINT:
                return StopRequest::kInterrupt;
            case SIGTERM:
                return StopRequest::kTerminate;
            case SIGHUP:
                return StopRequest::kHangUp;
            default:
                break;  // EINTR, or EAGAIN: the loop looks at the time again
        }
    }
}

void WriteUnbuffered(StandardStream stream, std::string_view bytes,
                     std::chrono::steady_clock::time_point until) {
    const int fd = stream == StandardStream::kOutput ? 1 : 2;
    while (!bytes.empty()) {
        // Once poll says writable, a write of up to PIPE_BUF bytes to a pipe
        // does not block; files and terminals take it at once anyway.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLOUT, 0};
        const int polled = poll(&ready, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0 || (ready.revents & POLLOUT) == 0) return;
        const ssize_t written =
            write(fd, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace platform
