#include "app/trace.h"

#include "app/language.h"

namespace app {

std::string RowCountMessage(long long rows) {
    return Say("Betroffene Zeilen: ", "Rows affected: ") + std::to_string(rows);
}

std::string TraceStatusLine(int status) {
    return "\n SQL-Fehler : " + std::to_string(status) + "\n";
}

}  // namespace app
