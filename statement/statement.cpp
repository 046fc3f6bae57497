#include "statement/statement.h"

#include <new>

#include "platform/profile.h"
#include "platform/system.h"

std::string StatementFileFor(std::string_view dbSys) {
    // DbSys comes from a file; a separator in it would point outside the
    // current directory.
    if (dbSys.find_first_of("/\\") != std::string_view::npos) return {};
    return platform::StatementFilePath(dbSys);
}

int AppendSqlLine(std::string& statement, std::string_view line) {
    try {
        std::string grown;
        grown.reserve(statement.size() + 1 + line.size());
        grown.append(statement).append(1, ' ').append(line);
        statement.swap(grown);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int GetIniValues(std::string_view section, std::string_view dbSys, bool debug, std::FILE* out,
                 std::string& statement) {
    return GetIniValues(section, dbSys, debug, out, statement, &platform::GetPrivateProfileStringA);
}

int GetIniValues(std::string_view section, std::string_view dbSys, bool debug, std::FILE* out,
                 std::string& statement, const ProfileReader& reader) {
    if (debug) std::fputs("\nStr GetIniValues\n", out);
    statement.clear();
    const std::string path = StatementFileFor(dbSys);
    if (path.empty()) return 3;
    const std::string sectionName(section);

    try {
        // A value that fills the buffer may have been cut: read it again in
        // a buffer three times the size.
        std::uint32_t capacity = 80;
        std::string buffer(capacity + 1, '\0');
        for (int n = 1;;) {
            char key[16];
            std::snprintf(key, sizeof key, "SQL%03d", n);
            const std::uint32_t len =
                reader(sectionName.c_str(), key, "", buffer.data(), capacity + 1, path.c_str());
            if (len == 0 || buffer[0] == '\0') break;
            if (len == capacity) {
                // The profile call counts in 32 bits: a value this long cannot be read whole.
                if (capacity > (UINT32_MAX - 1) / 3) {
                    statement.clear();
                    return 3;
                }
                capacity *= 3;
                buffer.assign(capacity + 1, '\0');
                continue;
            }
            // A line that cannot be added would change what the statement
            // does (a lost WHERE): then there is no statement at all.
            if (AppendSqlLine(statement, std::string_view(buffer.data(), len)) == 0) {
                statement.clear();
                return 3;
            }
            ++n;
        }
    } catch (const std::bad_alloc&) {
        statement.clear();
        statement.shrink_to_fit();
        return 3;
    }

    if (statement.empty()) return 3;
    if (debug) std::fprintf(out, "\nSQL-Statement :\n'%s'\n\n", statement.c_str());
    return 0;
}

std::string Placeholder(int k) {
    if (k < 1 || k > 99) return {};
    char text[8];
    std::snprintf(text, sizeof text, "$parm%02d", k);
    return text;
}

void ReplaceParms(std::string& statement, std::span<const std::string> parms) {
    const std::size_t usable = parms.size() < 99 ? parms.size() : 99;
    for (std::size_t i = 0; i < usable; ++i) {
        const std::string placeholder = Placeholder(static_cast<int>(i + 1));
        const std::size_t at = statement.find(placeholder);
        if (at != std::string::npos) statement.replace(at, placeholder.size(), parms[i]);
    }
}
