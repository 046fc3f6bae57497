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
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/guard.h"

namespace app {

// What a stop says as it ends the process: the trace's last line for
// standard output, the reason for standard error. Made before the stop can
// come, so that ending takes no memory, no stdio and no lock of the run's.
struct Words {
    std::string out;
    std::string err;
};

// What the watcher takes from the host: the real calls in a run, fakes in
// tests (whose endWith throws instead of ending the process).
struct StopSource {
    std::function<platform::StopRequest(std::chrono::steady_clock::time_point)> waitForStop;
    // Writes the words and ends the process with exitCode, within
    // kWordsBound even when a stream never drains.
    std::function<void(int exitCode, const Words& words)> endWith;
};

class Guard {
public:
    using Clock = std::chrono::steady_clock;

    // How long a cancelled call may take to return.
    static constexpr std::chrono::milliseconds kGrace{5000};
    // A driver may lose a cancel that arrives before it has started the
    // statement: the canceller repeats it this often.
    static constexpr std::chrono::milliseconds kCancelEvery{250};
    // How long the last words may take: a write to a stream nobody reads is
    // abandoned then, and the process ends all the same.
    static constexpr std::chrono::milliseconds kWordsBound{500};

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
    // ends the process at once with exitCode, saying words.
    void SetOutcome(int exitCode, Words words = {});

private:
    friend class StatementWindow;
    friend class LastWords;

    // The statement's window; StatementWindow below opens and closes it.
    void BeginStatement(std::function<void()> cancel);
    bool WaitUntilNoCancelRuns();
    void SetLastWords(int exitCode, Words words);
    void ClearLastWords();
    void PutLastWords(int exitCode, Words words);  // mutex_ held
    // The words for exitCode; empty ones when none were set.
    const Words& LastWordsFor(int exitCode) const;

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
    std::vector<std::pair<int, Words>> lastWords_;  // by exit code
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
    // exitCode, saying words. Waits (at most the grace time) until cancel is
    // not running; false when it still is, and the handles it uses must not
    // be freed.
    [[nodiscard]] bool Close(int exitCode, Words words = {});

private:
    Guard& guard_;
    bool closed_ = false;
};

// While it lives, a stop that ends the process says the words set for its
// exit code, so that it still says why.
class LastWords {
public:
    explicit LastWords(Guard& guard) : guard_(guard) {}
    ~LastWords();
    LastWords(const LastWords&) = delete;
    LastWords& operator=(const LastWords&) = delete;

    // The words for each exit code a stop ends a run with (IsStopStatus):
    // wordsFor(status) for each, replacing what was set before.
    void SetForStops(const std::function<Words(int status)>& wordsFor);

private:
    Guard& guard_;
};

// The guard of this process, watching: blocks the stop requests and starts
// the watcher. Called once, first thing in main, before any other thread.
// timeoutSeconds: 0, no deadline.
Guard& StartGuard(long timeoutSeconds);

}  // namespace app
