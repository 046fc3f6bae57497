// The driver manager's profile calls (odbcinst) as the host's driver
// manager has them.
#pragma once

// The ODBC types first: odbcinst.h builds on them.
// clang-format off
#include "platform/odbc_headers.h"
#include <odbcinst.h>
// clang-format on
