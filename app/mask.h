// The password of a run, kept out of every line the programs print: each
// output path (the run's trace and causes, the check's report) passes its
// lines through MaskPassword.
#pragma once

#include <string>
#include <string_view>

#include "sysfile/sysfile.h"

namespace app {

// What stands for the password in every line.
inline constexpr std::string_view kMask = "********";

// The password that MaskPassword hides from now on; an empty one hides nothing.
void MaskPasswordFromNowOn(std::string_view password);

// The text with each occurrence of the password as ********. A password of
// fewer than four characters is masked only where it is a whole field (the
// whole text, or between quotes or line breaks): its letters would mask
// every word.
std::string MaskPassword(std::string text);

// A looked-up value as a line may show it: the password, and any value that
// equals it (a catch-all record may answer another lookup with it), as kMask.
const char* ShownValue(const sysfile::ConnectionValues& values, sysfile::RecordId id);

}  // namespace app
