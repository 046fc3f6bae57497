// The run statuses: what a caller reads from a run's end.
#include "app/status.h"

#include <gtest/gtest.h>

#include "db/odbc.h"

namespace {

TEST(ExitCode, LowByteUnlessItWouldLie) {
    const struct {
        int status, code;
    } cases[] = {{0, 0},
                 {-1, 255},
                 {-2, 254},
                 {100, 100},
                 {208, 208},
                 {1146, 122},
                 {1280, 255},
                 {256, 255},
                 {356, 255},
                 {-156, 255},
                 {1, 1},
                 {99, 99},
                 {2, 2},
                 {19, 19},
                 {65536, 255},
                 // The stop statuses pass; what only looks like one does not
                 // (MariaDB's 1148 and 1149 would read as deadline and unknown).
                 {124, 124},
                 {125, 125},
                 {129, 129},
                 {130, 130},
                 {143, 143},
                 {1148, 255},
                 {1149, 255},
                 {385, 255},
                 {386, 255},
                 {399, 255},
                 {131, 131},
                 // Nor a shell's "cannot execute" and "not found" (MariaDB's
                 // 1406, data too long, and 1407).
                 {126, 126},
                 {127, 127},
                 {1406, 255},
                 {1407, 255}};
    for (const auto& c : cases) EXPECT_EQ(app::ExitCode(c.status), c.code) << c.status;
}

// Where a part of the text may have been applied, the status says "look",
// whatever the driver reported.
TEST(StatementStatus, UnknownWhereAPartMayHaveBeenApplied) {
    using db::Outcome;
    const auto failed = [](const char* sqlstate, bool sent, std::size_t earlier = 0) {
        return db::Result{Outcome::kError, -1, db::Diagnostic{sqlstate, "m", 2013}, earlier, sent};
    };
    const struct {
        const char* name;
        db::Result result;
        int stop;
        bool batch;
        int status;
    } cases[] = {
        {"connection lost after sending", failed("08S01", true), 0, false, 125},
        {"connection lost at the prepare", failed("08S01", false), 0, false, 2013},
        {"other class after sending", failed("HY000", true), 0, false, 2013},
        {"lost, then a stop", failed("08S01", true), 143, false, 125},
        {"single statement stopped", failed("HY008", true), 143, false, 143},
        {"batch stopped, no earlier result", failed("HY008", true), 124, true, 125},
        {"batch stopped after a result", failed("HY008", true, 1), 130, true, 125},
        {"batch stopped, driver's odd code", {Outcome::kOther, 99, std::nullopt}, 143, true, 125},
        {"batch done before the stop", {Outcome::kSuccess, 0, std::nullopt}, 143, true, 0},
        {"batch failed, no stop", failed("42S02", true), 0, true, 2013},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::StatementStatus(c.result, c.stop, c.batch), c.status) << c.name;
}

}  // namespace
