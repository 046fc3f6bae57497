#include "platform/guard.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/guard_host.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

enum class Phase { kBefore, kCancellable, kDone };

struct State {
    std::mutex mutex;
    std::condition_variable changed;
    GuardSettings settings;
    Phase phase = Phase::kBefore;
    Clock::time_point deadline = Clock::time_point::max();
    Clock::time_point graceEnd = Clock::time_point::max();
    int stopStatus = 0;       // the first stop request's status
    bool cancelBusy = false;  // the canceller is inside cancel()
    bool keeping = false;     // the timekeeper is started
    bool kept = false;        // and under way
    int exitCode = 0;         // once kDone
    std::function<void()> cancel;
};

// Never destroyed: the guard's threads outlive main.
State& TheState() {
    static State* state = new State;
    return *state;
}

// Repeats the cancel while the statement runs: a driver may lose a cancel
// that arrives before it has started the statement. The call may block (a
// server that no longer answers), which is why it is not the timer's thread.
void Cancel() {
    State& s = TheState();
    std::unique_lock lock(s.mutex);
    while (s.phase == Phase::kCancellable) {
        s.cancelBusy = true;
        lock.unlock();
        s.cancel();
        lock.lock();
        s.cancelBusy = false;
        s.changed.notify_all();
        s.changed.wait_for(lock, std::chrono::milliseconds(250));
    }
}

void Keep();

// A time to keep (the deadline, the grace time) needs the timekeeper; a run
// without a deadline starts it only when a stop request comes.
void StartKeeping(State& s) {
    if (s.keeping) return;
    s.keeping = true;
    host::StartQuietThread(Keep);
}

// A stop request or the deadline, with the state locked.
void Trigger(State& s, int status) {
    switch (s.phase) {
        case Phase::kDone:
            ExitAtOnce(s.exitCode);
        case Phase::kBefore:
            ExitAtOnce(status);
        case Phase::kCancellable:
            if (s.stopStatus != 0) ExitAtOnce(s.settings.unknownStatus);
            s.stopStatus = status;
            s.graceEnd = Clock::now() + s.settings.grace;
            s.changed.notify_all();
            StartKeeping(s);
            std::thread(Cancel).detach();
            return;
    }
}

void OnStop(int status) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    Trigger(s, status);
}

// Keeps the deadline, and after a stop request the grace time.
void Keep() {
    State& s = TheState();
    std::unique_lock lock(s.mutex);
    s.kept = true;
    s.changed.notify_all();
    for (;;) {
        const Clock::time_point wake = s.stopStatus == 0 ? s.deadline : s.graceEnd;
        if (Clock::now() < wake) {
            if (wake == Clock::time_point::max())
                s.changed.wait(lock);
            else
                s.changed.wait_until(lock, wake);
            continue;
        }
        if (s.stopStatus == 0) {
            Trigger(s, s.settings.deadlineStatus);
            continue;
        }
        ExitAtOnce(s.phase == Phase::kDone ? s.exitCode : s.settings.unknownStatus);
    }
}

}  // namespace

void StartGuard(const GuardSettings& settings) {
    State& s = TheState();
    {
        std::lock_guard lock(s.mutex);
        s.settings = settings;
        s.phase = Phase::kBefore;
        s.stopStatus = 0;
        s.graceEnd = Clock::time_point::max();
        s.deadline = settings.limit ? Clock::now() + *settings.limit : Clock::time_point::max();
        s.changed.notify_all();
    }
    // Once per process, for the tests that run several jobs in one.
    static std::once_flag started;
    std::call_once(started, [] { host::HandleStopRequestsAtOnce(OnStop); });
    if (!settings.limit) return;
    // Under way before the run goes on, so that it is not still starting
    // when a short run ends.
    std::unique_lock lock(s.mutex);
    StartKeeping(s);
    s.changed.wait(lock, [&s] { return s.kept; });
}

std::optional<long> SecondsToDeadline() {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    if (s.deadline == Clock::time_point::max()) return std::nullopt;
    const auto left = std::chrono::ceil<std::chrono::seconds>(s.deadline - Clock::now()).count();
    return left < 1 ? 1 : static_cast<long>(left);
}

int StopStatus() {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    if (s.stopStatus != 0) return s.stopStatus;
    return Clock::now() >= s.deadline ? s.settings.deadlineStatus : 0;
}

void BeginCancellable(std::function<void()> cancel) {
    static std::once_flag started;
    std::call_once(started, [] { host::StartStopThread(); });
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    s.cancel = std::move(cancel);
    s.phase = Phase::kCancellable;
}

bool EndGuarded(int exitCode) {
    State& s = TheState();
    std::unique_lock lock(s.mutex);
    s.exitCode = exitCode;
    s.phase = Phase::kDone;
    s.changed.notify_all();
    return s.changed.wait_for(lock, s.settings.grace, [&] { return !s.cancelBusy; });
}

void ExitAtOnce(int exitCode) {
    std::_Exit(exitCode);
}

}  // namespace platform
