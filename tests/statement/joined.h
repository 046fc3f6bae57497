// A statement as the reader joins its lines: one blank before each, and
// where each line's text begins, as the statement rules take it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct Joined {
    std::string text;
    std::vector<std::size_t> lineStarts;
};

inline Joined Join(const std::vector<std::string_view>& lines) {
    Joined j;
    for (const auto line : lines) {
        j.text += ' ';
        j.lineStarts.push_back(j.text.size());
        j.text += line;
    }
    return j;
}
