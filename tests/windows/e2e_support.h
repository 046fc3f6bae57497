// What the end-to-end tests of the Windows build share: a plain client for the
// data sources (through the same odbc32 as ZANDOREX.EXE) and the files a
// Windows caller writes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A few statements and queries on a data source, as the test's own client.
class OdbcClient {
public:
    OdbcClient(const std::string& dsn, const std::string& user, const std::string& password);
    ~OdbcClient();
    OdbcClient(const OdbcClient&) = delete;
    OdbcClient& operator=(const OdbcClient&) = delete;

    bool connected() const { return connected_; }
    // The driver's message when the connect failed.
    const std::string& error() const { return error_; }

    bool Exec(std::string sql);
    // The first column of the first row, or "<none>".
    std::string One(std::string sql);
    // Every row, its columns joined by '|', the rows by ','; "<error>" when the query fails.
    std::string Rows(std::string sql);

private:
    void* env_ = nullptr;
    void* dbc_ = nullptr;
    bool connected_ = false;
    std::string error_;
};

// What the C runtime's text mode writes to a pipe for text.
std::string Crlf(std::string_view text);

// A system file with these records (name, plain value), sealed with key, with
// CR LF line ends as Windows editors write them.
std::string SystemFile(const std::vector<std::pair<std::string, std::string>>& records,
                       const std::string& key);

// The whole file, or std::runtime_error.
std::string ReadWholeFile(const std::string& path);
