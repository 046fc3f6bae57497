// The ODBC headers build on the types of <windows.h> without including it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
// clang-format off
#include <windows.h>
#include <sql.h>
#include <sqlext.h>
// clang-format on
