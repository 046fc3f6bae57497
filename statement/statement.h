// Statement assembly: the lines of one section of the statement file, and
// the parameters put into them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>

// The call shape of GetPrivateProfileStringA.
using ProfileReader =
    std::function<std::uint32_t(const char* section, const char* key, const char* def, char* buffer,
                                std::uint32_t size, const char* path)>;

// The statement file of a database system, or "" when dbSys would lead out
// of the current directory.
std::string StatementFileFor(std::string_view dbSys);

// Appends a blank and line to statement; 1 when appended, 0 when memory ran
// out (statement unchanged).
int AppendSqlLine(std::string& statement, std::string_view line);

// Reads SQL001, SQL002, ... of section from the statement file of dbSys up
// to the first empty or missing key and joins them into statement. Returns 0,
// or 3 when there is no statement. With debug, traces to out.
int GetIniValues(std::string_view section, std::string_view dbSys, bool debug, std::FILE* out,
                 std::string& statement);
int GetIniValues(std::string_view section, std::string_view dbSys, bool debug, std::FILE* out,
                 std::string& statement, const ProfileReader& reader);

// The placeholder of parameter k ("$parm01" .. "$parm99"); "" for k >= 100.
std::string Placeholder(int k);

// Puts parameter k in place of the first occurrence of its placeholder,
// for k = 1, 2, ... in order, as raw text.
void ReplaceParms(std::string& statement, std::span<const std::string> parms);
