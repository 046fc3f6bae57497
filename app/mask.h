// The password of a run, kept out of every line the programs print. Values
// that are the password show as the mask; words that merely hold its text
// (a column of the statement, the database's message about it) stand as
// written, since masking them would tell the password to whoever reads them.
#pragma once

#include <string>
#include <string_view>

#include "sysfile/sysfile.h"

namespace app {

// What stands for the password in every line.
inline constexpr std::string_view kMask = "********";

// The password that MaskPassword hides from now on; an empty one hides nothing.
void MaskPasswordFromNowOn(std::string_view password);

// For words that may quote the connection's values (a driver's answer to
// the login, the data source's settings): each occurrence of the password
// that stands as a whole value, no letter, digit or '_' on either side, as
// ********. The password within a longer word stays: it is not the value.
std::string MaskPassword(std::string text);

// Whether the looked-up value is the password, or equals it.
bool IsPasswordValue(const sysfile::ConnectionValues& values, sysfile::RecordId id);

// A looked-up value as a line may show it: the password, and any value that
// equals it (a catch-all record may answer another lookup with it), as kMask.
const char* ShownValue(const sysfile::ConnectionValues& values, sysfile::RecordId id);

}  // namespace app
