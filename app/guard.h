// The guard of a run: stop requests and the deadline turn into a cancel of
// the statement under way, and into an exit status that says what happened
// in the database. The process ends from here only where the outcome is
// known, or where nobody answers a cancel.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/guard.h"

namespace app {

// What the watcher takes from the host: the real calls in a run, fakes in
// tests (whose exitAtOnce throws instead of ending the process).
struct StopSource {
    std::function<platform::StopRequest(std::chrono::steady_clock::time_point)> waitForStop;
    std::function<void(int exitCode)> exitAtOnce;
};

class Guard {
public:
    using Clock = std::chrono::steady_clock;

    // How long a cancelled call may take to return.
    static constexpr std::chrono::milliseconds kGrace{5000};
    // A driver may lose a cancel that arrives before it has started the
    // statement: the canceller repeats it this often.
    static constexpr std::chrono::milliseconds kCancelEvery{250};

    // deadline: none, no limit.
    explicit Guard(std::optional<Clock::time_point> deadline);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    // The watcher's loop: returns only when exitAtOnce does.
    void Watch(const StopSource& source);

    // Whole seconds to the deadline, rounded up and at least 1; none without
    // a deadline. For the drivers' own timeout attributes, which count from
    // when they are set and so can only fire at or after the deadline.
    std::optional<long> SecondsToDeadline() const;
    // None without a deadline.
    std::optional<Clock::time_point> Deadline() const;

    // The status of the stop requested so far: the signal's, the deadline's
    // once it has passed, or 0 when nothing asked the run to stop.
    int StopStatus() const;

    // The run's outcome is known: from now a stop request or the deadline
    // ends the process at once with exitCode.
    void SetOutcome(int exitCode);

private:
    friend class StatementWindow;
    friend class LastWords;

    // The statement's window; StatementWindow below opens and closes it.
    void BeginStatement(std::function<void()> cancel);
    bool WaitUntilNoCancelRuns();
    void SetLastWords(std::function<void(int exitCode)> lastWords);

    enum class Phase { kSetUp, kStatement, kOutcome };

    // A stop request or the deadline, with the lock held: the exit code to
    // end with, or none when the canceller has its grace time.
    std::optional<int> Stop(int status);
    void CancelWhileStatementRuns();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    const Clock::time_point deadline_;  // max(): none
    Phase phase_ = Phase::kSetUp;
    int stopStatus_ = 0;  // the first stop request's status
    Clock::time_point graceEnd_ = Clock::time_point::max();
    int exitCode_ = 0;         // once kOutcome
    bool cancelBusy_ = false;  // the canceller is inside cancel_
    std::function<void()> cancel_;
    std::function<void(int)> lastWords_;
    std::thread canceller_;
};

// The statement's window, as a scope. From its making the statement runs: a
// first stop request (or the deadline) starts a canceller that calls cancel
// until the outcome is known, and gives it the grace time; a second request,
// or the grace time running out, ends the process as "outcome unknown".
// Before it a stop request ends the process with its own status: nothing
// has been sent. Close makes the outcome known.
class StatementWindow {
public:
    StatementWindow(Guard& guard, std::function<void()> cancel);
    // Closed with "failed" when Close was not reached (an exception).
    ~StatementWindow();
    StatementWindow(const StatementWindow&) = delete;
    StatementWindow& operator=(const StatementWindow&) = delete;

    // From now a stop request or the deadline ends the process at once with
    // exitCode. Waits (at most the grace time) until cancel is not running;
    // false when it still is, and the handles it uses must not be freed.
    [[nodiscard]] bool Close(int exitCode);

private:
    Guard& guard_;
    bool closed_ = false;
};

// While it lives, the watcher calls lastWords with the exit code just before
// it ends the process, so that a stop still says why.
class LastWords {
public:
    LastWords(Guard& guard, std::function<void(int exitCode)> lastWords);
    ~LastWords();
    LastWords(const LastWords&) = delete;
    LastWords& operator=(const LastWords&) = delete;

private:
    Guard& guard_;
};

// The guard of this process, watching: blocks the stop requests and starts
// the watcher. Called once, first thing in main, before any other thread.
// timeoutSeconds: 0, no deadline.
Guard& StartGuard(long timeoutSeconds);

}  // namespace app
