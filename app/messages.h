// Lines for outcomes that the libraries report as values.
#pragma once

#include <string>

#include "sysfile/key.h"

namespace app {

// The one line (without line break) naming a key file that cannot be used;
// never its content. Empty when nothing is wrong.
std::string KeyMessage(const sysfile::KeyFile& keyFile);

}  // namespace app
