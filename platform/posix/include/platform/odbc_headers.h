// The ODBC headers as the host's driver manager has them.
#pragma once

#include <sql.h>
#include <sqlext.h>
