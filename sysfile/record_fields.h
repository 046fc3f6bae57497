// The field helpers that RecordReader cuts a record with, for the tests and
// the fuzzer that hold them to their rules; nothing else includes this.
#pragma once

#include <string_view>

namespace sysfile {

// Position of the n-th ch in text; fewer than n: the last one found; none: -1.
int FindCharPos(std::string_view text, char ch, int n);

// len > 0: len characters from start; len == 0: the rest of the text;
// len < 0: nothing. Held to the text.
std::string_view Substring(std::string_view text, int start, int len);

}  // namespace sysfile
