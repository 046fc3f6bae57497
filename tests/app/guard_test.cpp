// The guard's policy in one process: a scripted WaitForStop stands for the
// host, and the end of the process is an exception the test catches.
#include "app/guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/status.h"

namespace {

using Clock = app::Guard::Clock;
using platform::StopRequest;

constexpr int kOutcome = app::kStatusNoRow;  // what the run found, once known

// What the scripted wait does in the run's place before it returns its request.
enum class Act { kNothing, kBeginStatement, kSetOutcome };
// Which time the watcher is expected to hand to the wait: time_point::max() for kForever, the
// guard's own deadline for kDeadline, and any other time for kGrace.
enum class Wait { kForever, kDeadline, kGrace };

// Before the watcher's wait returns, the run may have moved on (act); the
// wait itself was for the deadline, the grace time or no time at all.
struct Step {
    Act act;
    StopRequest request;
    Wait wait;
};

// One script for the watcher. The steps must be exactly the waits it makes, as one more or one
// fewer fails the test. The last two fields say which status it ends with and whether the
// statement's cancel is called at all.
struct Case {
    const char* name;
    bool deadline;
    std::vector<Step> steps;
    int exitCode;
    bool cancelled;
};

// GoogleTest finds this by the type of its argument and prints the case's name in place of the
// bytes of the struct, so it has to stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Thrown where the real process would end, so that control leaves Watch and the test can look at
// the exit code.
struct Exited {
    int exitCode;
};

const Step kTerm{Act::kNothing, StopRequest::kTerminate, Wait::kForever};

// In "deadline_in_statement_then_outcome_before_grace_over" the first wait opens a statement and
// reports the time as up, so the statement is cancelled. The second wait sets the outcome before
// the grace time ends, and the exit code is kOutcome. Without that outcome, as in the two cases
// before it, the code is kStatusUnknown.
const std::vector<Case> kCases = {
    {"stop_in_set_up_is_the_signal", false, {kTerm}, app::kStatusTerminate, false},
    {"hang_up_in_set_up",
     false,
     {{Act::kNothing, StopRequest::kHangUp, Wait::kForever}},
     app::kStatusHangUp,
     false},
    {"deadline_in_set_up",
     true,
     {{Act::kNothing, StopRequest::kTimeUp, Wait::kDeadline}},
     app::kStatusDeadline,
     false},
    {"stop_in_statement_then_grace_over_is_unknown",
     false,
     {{Act::kBeginStatement, StopRequest::kInterrupt, Wait::kForever},
      {Act::kNothing, StopRequest::kTimeUp, Wait::kGrace}},
     app::kStatusUnknown,
     true},
    {"second_stop_in_statement_is_unknown",
     true,
     {{Act::kBeginStatement, StopRequest::kInterrupt, Wait::kDeadline},
      {Act::kNothing, StopRequest::kTerminate, Wait::kGrace}},
     app::kStatusUnknown,
     true},
    {"deadline_in_statement_then_outcome_before_grace_over",
     true,
     {{Act::kBeginStatement, StopRequest::kTimeUp, Wait::kDeadline},
      {Act::kSetOutcome, StopRequest::kTimeUp, Wait::kGrace}},
     kOutcome,
     true},
    {"stop_after_a_cancelled_outcome_is_the_outcome",
     false,
     {{Act::kBeginStatement, StopRequest::kHangUp, Wait::kForever},
      {Act::kSetOutcome, StopRequest::kInterrupt, Wait::kGrace}},
     kOutcome,
     true},
    {"stop_after_outcome_is_the_outcome",
     false,
     {{Act::kSetOutcome, StopRequest::kTerminate, Wait::kForever}},
     kOutcome,
     false},
    {"deadline_after_outcome_is_the_outcome",
     true,
     {{Act::kSetOutcome, StopRequest::kTimeUp, Wait::kDeadline}},
     kOutcome,
     false},
};

class GuardPolicy : public ::testing::TestWithParam<Case> {};

TEST_P(GuardPolicy, EndsWithTheStatusThatSaysWhatHappened) {
    const Case& c = GetParam();
    // Far enough off that the clock does not reach it during the test: time is up only when the
    // script says so.
    const Clock::time_point deadline = Clock::now() + std::chrono::hours(1);
    app::Guard guard(c.deadline ? std::optional(deadline) : std::nullopt);
    // Atomic, because the canceller counts on its own thread while the script, which Watch calls
    // on the test's thread, reads it.
    std::atomic<int> cancels{0};
    // Declared after the guard and the counter that it refers to, so that it is destroyed before
    // them.
    std::optional<app::StatementWindow> window;
    std::size_t next = 0;
    const app::StopSource source{[&](Clock::time_point until) {
                                     if (next == c.steps.size())
                                         throw std::string("waited once more than scripted");
                                     // next is already one further on here, so the messages below
                                     // count the steps from 1.
                                     const Step& step = c.steps[next++];
                                     if (until == Clock::time_point::max()) {
                                         EXPECT_EQ(step.wait, Wait::kForever) << "step " << next;
                                     } else if (until == deadline) {
                                         EXPECT_EQ(step.wait, Wait::kDeadline) << "step " << next;
                                     } else {
                                         EXPECT_EQ(step.wait, Wait::kGrace) << "step " << next;
                                         // The time was worked out before this line runs, so what
                                         // is left can only be the grace time or less.
                                         EXPECT_LE(until - Clock::now(), app::Guard::kGrace);
                                     }
                                     // The statement opens while the watcher is already waiting,
                                     // so the watcher has to look at the run's state after the
                                     // wait, not before it.
                                     if (step.act == Act::kBeginStatement)
                                         window.emplace(guard, [&] { ++cancels; });
                                     if (step.act == Act::kSetOutcome) {
                                         // Once its first cancel is out, else the canceller has
                                         // nothing to do.
                                         while (c.cancelled && cancels == 0)
                                             std::this_thread::yield();
                                         // With a statement open, the outcome goes through its
                                         // window. Close must return true, as this cancel only
                                         // counts and cannot get stuck.
                                         if (window)
                                             EXPECT_TRUE(window->Close(kOutcome));
                                         else
                                             guard.SetOutcome(kOutcome);
                                     }
                                     return step.request;
                                 },
                                 [](int exitCode, const app::Words&) { throw Exited{exitCode}; }};

    try {
        guard.Watch(source);
        FAIL() << "the watcher returned";
    } catch (const Exited& exited) {
        EXPECT_EQ(exited.exitCode, c.exitCode);
    }
    // A watcher that ended before the script did would be noticed only here.
    EXPECT_EQ(next, c.steps.size());
    // The canceller runs on its own thread: wait for its first call.
    for (int i = 0; i < 500 && c.cancelled && cancels == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A cancelled case has waited up to five seconds (500 times 10 ms) for the first call; the
    // others are checked at once.
    EXPECT_EQ(cancels > 0, c.cancelled);
}

// GoogleTest takes only letters, digits and underscores in these names and wants each one once,
// which binds the names in kCases.
INSTANTIATE_TEST_SUITE_P(Cases, GuardPolicy, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A source whose one stop request comes when the test says so.
class OneStop {
public:
    // The request is stored under the lock, so one that is sent before the watcher waits is not
    // lost: the wait sees it at once.
    void Send(StopRequest request) {
        std::lock_guard lock(mutex_);
        request_ = request;
        changed_.notify_all();
    }
    // The wait ignores the time it is given, so neither a deadline nor a grace time runs out here.
    // Both functions hold this object, which must outlive the watcher's thread.
    app::StopSource Source() {
        return {[this](Clock::time_point) {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [this] { return request_.has_value(); });
                    // Takes the request away, so that the next wait blocks until Send is called
                    // again.
                    return *std::exchange(request_, std::nullopt);
                },
                [this](int exitCode, const app::Words& words) {
                    exitCode_ = exitCode;
                    said_ = words;
                    throw Exited{exitCode};
                }};
    }
    // Read without a lock, so only after the watcher's thread has been joined.
    const app::Words& Said() const { return said_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<StopRequest> request_;
    std::atomic<int> exitCode_{0};
    app::Words said_;
};

// The watcher ends with the words made for its exit code before the stop
// came: a stop's own before the outcome, the outcome's after it, none once
// the run no longer keeps them.
TEST(GuardLastWords, EndsWithTheWordsMadeForItsExitCode) {
    struct WordsCase {
        const char* name;
        bool outcomeKnown;
        bool wordsKept;
        int exitCode;
        const char* err;
    };
    for (const WordsCase& c : std::initializer_list<WordsCase>{
             {"stop before the outcome", false, true, app::kStatusTerminate, "stop 143\n"},
             {"stop after the outcome", true, true, kOutcome, "failed\n"},
             {"after the run's words went", false, false, app::kStatusTerminate, ""}}) {
        SCOPED_TRACE(c.name);
        app::Guard guard(std::nullopt);
        std::optional<app::LastWords> lastWords(guard);
        // Called with the status of a stop: kStatusTerminate gives "stop 143\n", the text that the
        // first case expects.
        lastWords->SetForStops([](int status) {
            return app::Words{"trace " + std::to_string(status) + "\n",
                              "stop " + std::to_string(status) + "\n"};
        });
        if (c.outcomeKnown) guard.SetOutcome(kOutcome, {"", "failed\n"});
        // Gone before the watcher starts, so the stop finds no words left to say.
        if (!c.wordsKept) lastWords.reset();
        OneStop stop;
        std::thread watcher([&] {
            try {
                guard.Watch(stop.Source());
            } catch (const Exited& exited) {
                EXPECT_EQ(exited.exitCode, c.exitCode);
            }
        });
        stop.Send(StopRequest::kTerminate);
        watcher.join();
        EXPECT_EQ(stop.Said().err, c.err);
    }
}

// A cancel that arrives before the driver started the statement is lost: the
// canceller goes on until the outcome is known, and then stops.
TEST(GuardCanceller, RepeatsTheCancelUntilTheOutcomeIsKnown) {
    app::Guard guard(std::nullopt);
    std::atomic<int> cancels{0};
    app::StatementWindow window(guard, [&] { ++cancels; });
    OneStop stop;
    // The exception has to be caught on this thread; if it left the thread's function, the whole
    // test program would end.
    std::thread watcher([&] {
        try {
            guard.Watch(stop.Source());
        } catch (const Exited&) {
        }
    });
    stop.Send(StopRequest::kInterrupt);
    while (cancels < 3) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(guard.StopStatus(), app::kStatusInterrupt);
    EXPECT_TRUE(window.Close(kOutcome));
    // Read only after Close has returned true, when no further cancel may come.
    const int afterOutcome = cancels;
    stop.Send(StopRequest::kTerminate);  // ends the watcher with the outcome
    watcher.join();
    // Two intervals, so that a canceller still at work would have had time to call again.
    std::this_thread::sleep_for(app::Guard::kCancelEvery * 2);
    EXPECT_EQ(cancels, afterOutcome);
}

// A cancel still inside the driver when the statement returns holds the
// handles: the run must not free them.
TEST(GuardCanceller, SaysWhenACancelIsStillInTheDriver) {
    app::Guard guard(std::nullopt);
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool release = false;
    // Stands for a driver call that does not come back until the test releases it. Waiting gives
    // up the mutex, so the test can take it meanwhile.
    app::StatementWindow window(guard, [&] {
        std::unique_lock lock(mutex);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    OneStop stop;
    std::thread watcher([&] {
        try {
            guard.Watch(stop.Source());
        } catch (const Exited&) {
        }
    });
    stop.Send(StopRequest::kTerminate);
    {
        // Close must not come before the cancel is inside, or there would be nothing to hold it up
        // and it would return true.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return inside; });
    }
    EXPECT_FALSE(window.Close(kOutcome));  // after the grace time
    {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    // The same window is closed a second time: with the cancel let go, the answer is now true.
    EXPECT_TRUE(window.Close(kOutcome));
    // The first stop only led to the cancel. Without this second one the watcher would go on
    // waiting and join would not return.
    stop.Send(StopRequest::kTerminate);
    watcher.join();
}

// No watcher runs here, so StopStatus can only go by the deadline and the clock. Of 2500 ms a
// little less is left when it is asked, which still rounds up to 3. A deadline that has passed
// gives 1 second, not 0 or less.
TEST(GuardDeadline, SecondsRoundUpAndStopStatusFollowsTheClock) {
    EXPECT_EQ(app::Guard(std::nullopt).SecondsToDeadline(), std::nullopt);
    EXPECT_EQ(app::Guard(std::nullopt).StopStatus(), 0);
    const app::Guard soon(Clock::now() + std::chrono::milliseconds(2500));
    EXPECT_EQ(soon.SecondsToDeadline(), 3);
    EXPECT_EQ(soon.StopStatus(), 0);
    const app::Guard passed(Clock::now() - std::chrono::seconds(1));
    EXPECT_EQ(passed.SecondsToDeadline(), 1);
    EXPECT_EQ(passed.StopStatus(), app::kStatusDeadline);
}

}  // namespace
