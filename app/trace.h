// The /D trace: what a run shows of its steps, byte for byte as callers
// read it; change it only on purpose.
#pragma once

#include <string>

namespace app {

// What SQLRowCount gave, for /D.
std::string RowCountMessage(long long rows);

// The /D trace's closing line of a run that ended with status.
std::string TraceStatusLine(int status);

}  // namespace app
