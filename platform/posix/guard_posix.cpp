#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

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

void WriteStopLine(std::string_view text) {
    pollfd stream{STDERR_FILENO, POLLOUT, 0};
    // A pipe that polls writable has room for a short line in one write.
    if (poll(&stream, 1, 1000) != 1 || (stream.revents & POLLOUT) == 0) return;
    [[maybe_unused]] const ssize_t wrote = write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace platform
