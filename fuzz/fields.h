// Splits one fuzz input into fields: NUL bytes separate them, the last field
// takes the rest (NUL bytes included), missing fields are empty. Keeps the
// seed files readable and lets the mutator move bytes between fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

template <std::size_t N>
std::array<std::string_view, N> SplitFields(const std::uint8_t* data, std::size_t size) {
    std::array<std::string_view, N> fields{};
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (std::size_t i = 0; i + 1 < N; ++i) {
        const std::size_t nul = rest.find('\0');
        fields[i] = rest.substr(0, nul);
        rest = nul == std::string_view::npos ? std::string_view{} : rest.substr(nul + 1);
    }
    fields[N - 1] = rest;
    return fields;
}

// Stops the run with a finding when a property does not hold.
#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)
