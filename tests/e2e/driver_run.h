// A run of the built zandorex against one driver's database ("sqlite",
// "postgres" or "mariadb"), with a table of the test's own: the tests may run
// side by side on one server. Statements name the table by its base name;
// T() gives them the real one.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_job.h"

template <class Driver>
class DriverRun : public ::testing::TestWithParam<Driver> {
protected:
    // columns: what the table holds after its id, as CREATE TABLE lists it.
    void SetUpTable(const std::string& base, const std::string& columns) {
        const Driver& d = this->GetParam();
        std::vector<ServerInfo> servers;
        conn_ = {d.dbSys, kSqliteDsn, "zx_user", "zx-geheim-0815"};
        if (std::string(d.kind) != "sqlite") {
            servers.push_back(LoadServer(d.kind));
            conn_ = {d.dbSys, servers[0].dsn, servers[0].user, servers[0].password};
        }
        job_.emplace(servers);
        ApplyEnvironment(WriteOdbcIni(job_->dir(), servers));
        job_->WriteSystemFile(conn_);
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        base_ = base;
        table_ = base + "_" + test.substr(0, test.find('/'));
        probe_.emplace(conn_.dsn, servers.empty() ? "" : conn_.login,
                       servers.empty() ? "" : conn_.password);
        probe_->Exec({T("DROP TABLE IF EXISTS " + base),
                      T("CREATE TABLE " + base + " (id INTEGER PRIMARY KEY, " + columns + ")")});
    }
    std::string T(std::string text) const {
        for (auto at = text.find(base_); at != std::string::npos;
             at = text.find(base_, at + table_.size())) {
            text.replace(at, base_.size(), table_);
        }
        return text;
    }
    void Reset() {
        probe_->Exec({T("DELETE FROM " + base_),
                      T("INSERT INTO " + base_ + " VALUES (1, 0, 'a'), (2, 0, 'b'), (3, 0, 'c')")});
    }
    std::string Rows() {
        return probe_->Query(T("SELECT id, n, t FROM " + base_ + " ORDER BY id"));
    }

    std::optional<Job> job_;
    Connection conn_;
    std::optional<Probe> probe_;
    std::string base_;
    std::string table_;
};
