#include "app/guard.h"

#include <utility>

#include "app/status.h"
#include "platform/system.h"

namespace app {
namespace {

int StatusOf(platform::StopRequest request) {
    switch (request) {
        case platform::StopRequest::kInterrupt:
            return kStatusInterrupt;
        case platform::StopRequest::kTerminate:
            return kStatusTerminate;
        case platform::StopRequest::kHangUp:
            return kStatusHangUp;
        case platform::StopRequest::kTimeUp:
            break;
    }
    return kStatusDeadline;
}

}  // namespace

Guard::Guard(std::optional<Clock::time_point> deadline)
    : deadline_(deadline.value_or(Clock::time_point::max())) {}

Guard::~Guard() {
    {
        std::lock_guard lock(mutex_);
        phase_ = Phase::kOutcome;
        changed_.notify_all();
    }
    // Joined without the lock: the canceller takes mutex_ again to see that the phase has changed,
    // so a join under the lock would never return.
    if (canceller_.joinable()) canceller_.join();
}

void Guard::Watch(const StopSource& source) {
    for (;;) {
        Clock::time_point until;
        {
            std::lock_guard lock(mutex_);
            until = stopStatus_ == 0 ? deadline_ : graceEnd_;
        }
        const platform::StopRequest request = source.waitForStop(until);
        std::unique_lock lock(mutex_);
        std::optional<int> exitCode;
        if (request != platform::StopRequest::kTimeUp)
            exitCode = Stop(StatusOf(request));
        else if (stopStatus_ == 0)
            exitCode = Stop(kStatusDeadline);
        else  // the grace time is over
            exitCode = phase_ == Phase::kOutcome ? exitCode_ : kStatusUnknown;
        if (!exitCode) continue;
        // The lock stays held: the run takes it only for moments and never
        // around a write, and the process ends within kWordsBound anyway.
        source.endWith(*exitCode, LastWordsFor(*exitCode));
    }
}

void Guard::SetLastWords(int exitCode, Words words) {
    std::lock_guard lock(mutex_);
    PutLastWords(exitCode, std::move(words));
}

void Guard::PutLastWords(int exitCode, Words words) {
    for (auto& [code, said] : lastWords_) {
        if (code != exitCode) continue;
        said = std::move(words);
        return;
    }
    lastWords_.emplace_back(exitCode, std::move(words));
}

void Guard::ClearLastWords() {
    std::lock_guard lock(mutex_);
    lastWords_.clear();
}

const Words& Guard::LastWordsFor(int exitCode) const {
    static const Words none;
    for (const auto& [code, words] : lastWords_)
        if (code == exitCode) return words;
    return none;
}

std::optional<int> Guard::Stop(int status) {
    switch (phase_) {
        case Phase::kSetUp:
            return status;
        case Phase::kOutcome:
            return exitCode_;
        case Phase::kStatement:
            if (stopStatus_ != 0) return kStatusUnknown;
            stopStatus_ = status;
            graceEnd_ = Clock::now() + kGrace;
            // The call may block (a server that no longer answers), which is
            // why it is not the watcher's.
            canceller_ = std::thread(&Guard::CancelWhileStatementRuns, this);
            return std::nullopt;
    }
    return status;
}

void Guard::CancelWhileStatementRuns() {
    std::unique_lock lock(mutex_);
    while (phase_ == Phase::kStatement) {
        // Set before the lock is dropped, so that WaitUntilNoCancelRuns sees a cancel that is
        // about to start. cancel_ itself runs unlocked, or SetOutcome and a second stop would wait
        // behind a driver that hangs.
        cancelBusy_ = true;
        lock.unlock();
        cancel_();
        lock.lock();
        cancelBusy_ = false;
        changed_.notify_all();
        changed_.wait_for(lock, kCancelEvery, [this] { return phase_ != Phase::kStatement; });
    }
}

std::optional<long> Guard::SecondsToDeadline() const {
    if (deadline_ == Clock::time_point::max()) return std::nullopt;
    const auto left = std::chrono::ceil<std::chrono::seconds>(deadline_ - Clock::now()).count();
    // 0.2 s left rounds up to 1, and a deadline already past gives 1 too, never 0: callers use 0
    // for no deadline.
    return left < 1 ? 1 : static_cast<long>(left);
}

std::optional<Guard::Clock::time_point> Guard::Deadline() const {
    if (deadline_ == Clock::time_point::max()) return std::nullopt;
    return deadline_;
}

int Guard::StopStatus() const {
    std::lock_guard lock(mutex_);
    if (stopStatus_ != 0) return stopStatus_;
    // The deadline may have passed before the watcher has woken to record it.
    return Clock::now() >= deadline_ ? kStatusDeadline : 0;
}

void Guard::BeginStatement(std::function<void()> cancel) {
    std::lock_guard lock(mutex_);
    cancel_ = std::move(cancel);
    phase_ = Phase::kStatement;
}

void Guard::SetOutcome(int exitCode, Words words) {
    std::lock_guard lock(mutex_);
    exitCode_ = exitCode;
    phase_ = Phase::kOutcome;
    changed_.notify_all();
    PutLastWords(exitCode, std::move(words));
}

bool Guard::WaitUntilNoCancelRuns() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kGrace, [this] { return !cancelBusy_; });
}

StatementWindow::StatementWindow(Guard& guard, std::function<void()> cancel) : guard_(guard) {
    guard_.BeginStatement(std::move(cancel));
}

StatementWindow::~StatementWindow() {
    // Left by an exception: the statement may have been sent.
    if (!closed_) static_cast<void>(Close(ExitCode(kStatusUnknown)));
}

bool StatementWindow::Close(int exitCode, Words words) {
    closed_ = true;
    guard_.SetOutcome(exitCode, std::move(words));
    return guard_.WaitUntilNoCancelRuns();
}

LastWords::~LastWords() {
    guard_.ClearLastWords();
}

void LastWords::SetForStops(const std::function<Words(int status)>& wordsFor) {
    for (const int status :
         {kStatusDeadline, kStatusHangUp, kStatusInterrupt, kStatusTerminate, kStatusUnknown})
        guard_.SetLastWords(status, wordsFor(status));
}

Guard& StartGuard(long timeoutSeconds) {
    platform::BlockStopRequests();
    std::optional<Guard::Clock::time_point> deadline;
    if (timeoutSeconds > 0) deadline = Guard::Clock::now() + std::chrono::seconds(timeoutSeconds);
    // Never destroyed: the watcher and the canceller outlive main.
    static Guard* guard = new Guard(deadline);
    std::thread([] {
        guard->Watch({platform::WaitForStop, [](int exitCode, const Words& words) {
                          // Each stream its share of the bound: a stalled
                          // trace must not cost the reason, and no write
                          // outlasts its share.
                          const auto share = Guard::kWordsBound / 2;
                          using platform::StandardStream;
                          platform::WriteUnbuffered(StandardStream::kOutput, words.out,
                                                    Guard::Clock::now() + share);
                          platform::WriteUnbuffered(StandardStream::kError, words.err,
                                                    Guard::Clock::now() + share);
                          platform::ExitAtOnce(exitCode);
                      }});
    }).detach();
    return *guard;
}

}  // namespace app
