// The /D trace: what a run shows of its steps on standard output, byte for
// byte as callers read it; change it only on purpose. The values stand as
// ShownValue gives them; the statement and the parms as written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sysfile/sysfile.h"

namespace app {

// A parm of the call, one line each, before anything is read.
std::string TraceParmLine(std::string_view parm);

// The four looked-up values, the password as kMask.
std::string TraceDbInfo(const sysfile::ConnectionValues& values);

// The step that reads the statement file begins.
std::string TraceStatementFileStep();

// The statement as read, and as it goes to the database with the parms put in.
std::string TraceStatementRead(std::string_view text);
std::string TraceStatementPrepared(std::string_view text);

// A value bound to a marker; parm: its number from 0.
std::string TraceBoundParm(std::size_t parm, std::string_view value);

// What SQLRowCount gave; a line on standard error, as the causes are.
std::string RowCountMessage(long long rows);

// The trace's closing line of a run that ended with status.
std::string TraceStatusLine(int status);

}  // namespace app
