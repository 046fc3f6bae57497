// The run statuses: what a caller reads from a run's end.
#include "app/status.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/help.h"
#include "app/language.h"
#include "db/odbc.h"
#include "platform/system.h"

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

// "No row" as the statements' own results tell it: transaction control
// says nothing of the rows, an UPDATE or DELETE counting 0 is no row where
// the driver returned success (MariaDB's), and without a result for each
// statement the driver's outcome stands, unless the database counted the
// rows of the whole text.
TEST(StatementStatus, NoRowByTheStatementsThatChangeRows) {
    using K = app::StatementKind;
    using Rows = db::Result::Rows;
    const auto ran = [](db::Outcome outcome, std::vector<Rows> results) {
        db::Result r{outcome, 0, std::nullopt, 0, true};
        r.results = std::move(results);
        return r;
    };
    const Rows none{true, 0}, zero{false, 0}, one{false, 1}, uncounted{false, -1};
    const struct {
        const char* name;
        db::Result result;
        std::vector<K> kinds;
        int status;
        std::optional<long long> counted = std::nullopt;
    } cases[] = {
        {"an UPDATE counting 0", ran(db::Outcome::kSuccess, {zero}), {K::kSearchedChange}, 100},
        {"an UPDATE counting 1", ran(db::Outcome::kSuccess, {one}), {K::kSearchedChange}, 0},
        {"DDL counting 0", ran(db::Outcome::kSuccess, {zero}), {K::kOther}, 0},
        {"BEGIN; UPDATE none; COMMIT",
         ran(db::Outcome::kSuccess, {uncounted, zero, uncounted}),
         {K::kControl, K::kSearchedChange, K::kControl},
         100},
        {"BEGIN; UPDATE one; COMMIT",
         ran(db::Outcome::kSuccess, {uncounted, one, uncounted}),
         {K::kControl, K::kSearchedChange, K::kControl},
         0},
        {"DDL first, then no row",
         ran(db::Outcome::kSuccess, {zero, zero}),
         {K::kOther, K::kSearchedChange},
         0},
        {"BEGIN; CREATE TABLE; COMMIT: DDL after the first counts 0 too",
         ran(db::Outcome::kSuccess, {uncounted, zero, uncounted}),
         {K::kControl, K::kOther, K::kControl},
         0},
        {"control alone", ran(db::Outcome::kSuccess, {uncounted}), {K::kControl}, 0},
        {"one result for three statements",
         ran(db::Outcome::kSuccess, {zero}),
         {K::kControl, K::kSearchedChange, K::kControl},
         0},
        {"the driver's no data", ran(db::Outcome::kNoData, {none}), {K::kSearchedChange}, 100},
        {"no kinds known", ran(db::Outcome::kSuccess, {zero}), {}, 0},
        {"one result, the database counting 0",
         ran(db::Outcome::kSuccess, {zero}),
         {K::kControl, K::kSearchedChange, K::kSearchedChange, K::kControl},
         100,
         0},
        {"one result, the database counting 1",
         ran(db::Outcome::kSuccess, {zero}),
         {K::kControl, K::kSearchedChange, K::kControl},
         0,
         1},
        {"one result for DDL, the database counting 0",
         ran(db::Outcome::kSuccess, {zero}),
         {K::kControl, K::kOther, K::kSearchedChange, K::kControl},
         0,
         0},
        {"a result for each, the database's count aside",
         ran(db::Outcome::kSuccess, {uncounted, one, uncounted}),
         {K::kControl, K::kSearchedChange, K::kControl},
         0,
         0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::StatementStatus(c.result, 0, c.kinds.size() > 1, c.kinds, c.counted),
                  c.status)
            << c.name;
    // A count the driver gave for fewer results than statements is no count.
    db::Result batch = ran(db::Outcome::kSuccess, {zero});
    batch.rowCount = 0;
    EXPECT_EQ(app::RowsAffected(batch, 3), -1);
    EXPECT_EQ(app::RowsAffected(batch, 1), 0);
    EXPECT_EQ(app::RowsAffected(batch, 3, 2), 2);
    EXPECT_EQ(app::RowsAffected(batch, 1, 2), 0);
}

// The statuses a man page's EXIT STATUS lists: the numbers of each entry
// line (.B or .BR after .TP).
std::set<int> ExitStatusesOf(const std::string& page) {
    std::ifstream in(std::string(ZX_DOC_DIR) + "/" + page);
    EXPECT_TRUE(in) << page;
    std::set<int> statuses;
    std::string line;
    bool inside = false;
    bool afterTp = false;
    while (std::getline(in, line)) {
        if (line.starts_with(".SH")) inside = line == ".SH EXIT STATUS";
        if (inside && afterTp && (line.starts_with(".B ") || line.starts_with(".BR "))) {
            static const std::regex number(R"(\b\d+\b)");
            for (auto it = std::sregex_iterator(line.begin(), line.end(), number);
                 it != std::sregex_iterator(); ++it)
                statuses.insert(std::stoi(it->str()));
        }
        afterTp = line.starts_with(".TP");
    }
    return statuses;
}

// Every status a program decides itself stands in its manual; the check's
// and the seal's manuals list no other (the seal's stops end a re-key).
TEST(ExitStatus, TheManPagesListTheStatuses) {
    const std::set<int> run = ExitStatusesOf("zandorex.1");
    for (const int status :
         {app::kStatusSuccess, app::kStatusUsage, app::kStatusNoStatement, app::kStatusKeyRefused,
          app::kStatusNoRow, app::kStatusDeadline, app::kStatusHangUp, app::kStatusInterrupt,
          app::kStatusTerminate, app::kStatusUnknown, app::ExitCode(app::kStatusFailed)})
        EXPECT_TRUE(run.contains(status)) << status;
    EXPECT_EQ(ExitStatusesOf("zandorex-check.1"),
              (std::set<int>{app::kCheckAllPassed, app::kCheckUsage, app::kCheckFailed,
                             app::kStatusDeadline, app::kStatusHangUp, app::kStatusInterrupt,
                             app::kStatusTerminate}));
    EXPECT_EQ(ExitStatusesOf("zandorex-seal.1"),
              (std::set<int>{app::kSealOk, app::kSealOutput, app::kSealUsage, app::kSealKey,
                             app::kStatusHangUp, app::kStatusInterrupt, app::kStatusTerminate}));
}

// The help's table is status.h's, and lists what EXIT STATUS lists: every
// number in one stands in the other.
TEST(ExitStatus, TheHelpTheManPageAndTheTableAgree) {
    std::set<int> table;
    static const std::regex number(R"(\b\d+\b)");
    for (const app::StatusMeaning& row : app::kRunStatusMeanings) {
        if (row.statuses == nullptr) continue;
        const std::string statuses = row.statuses;
        for (auto it = std::sregex_iterator(statuses.begin(), statuses.end(), number);
             it != std::sregex_iterator(); ++it)
            table.insert(std::stoi(it->str()));
    }
    EXPECT_EQ(table, ExitStatusesOf("zandorex.1"));
    for (const app::Language language : {app::Language::kGerman, app::Language::kEnglish}) {
        app::ChooseLanguage(language);
        const std::string help = app::HelpText("/etc/zandorex/key");
        const bool windows = platform::StopsAreConsoleEvents();
        for (const app::StatusMeaning& row : app::kRunStatusMeanings) {
            if (row.host == (windows ? app::StatusHost::kPosix : app::StatusHost::kWindows))
                continue;
            std::string meaning = language == app::Language::kGerman ? row.german : row.english;
            meaning = meaning.substr(0, meaning.find('\n'));
            const std::string start = row.statuses != nullptr ? row.statuses : "";
            const std::size_t at = help.find(meaning);
            ASSERT_NE(at, std::string::npos) << meaning;
            EXPECT_NE(help.rfind("\n  " + start, at), std::string::npos) << meaning;
        }
    }
}

}  // namespace
