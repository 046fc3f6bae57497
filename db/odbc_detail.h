// ODBC details shared by odbc.cpp and its tests; keeps sql.h out of odbc.h.
#pragma once

#include <sql.h>

#include "db/odbc.h"

// Fetches diagnostic record 1 of the handle into record (cleared first) and
// returns SQLGetDiagRec's return code.
SQLRETURN dbGetDiag(SQLSMALLINT handleType, SQLHANDLE handle, DiagRecord& record);
