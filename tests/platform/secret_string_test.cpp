/*
 * Checks the handling of secrets in memory: that clearing overwrites the bytes, that reading from
 * a stream respects a size limit, and that a single trailing line break can be taken off.
 */
#include "platform/secret_string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Long text lives on the heap, short text inside the object: both are wiped.
TEST(SecretString, ClearWipesTheWholeStorage) {
    for (const std::size_t length : {3, 64}) {
        platform::SecretString secret(std::string(length, 's'));
        // Shortened first, because a wipe of just the current length would cover only 2 of the 64
        // bytes.
        secret.Resize(2);
        const char* storage = secret.CStr();
        secret.Clear();
        EXPECT_TRUE(secret.Empty());
        // Has to stop the test on a mismatch: the loop below would otherwise read through a
        // pointer to released storage.
        ASSERT_EQ(secret.CStr(), storage) << length;  // the same storage, now zeros
        for (std::size_t i = 0; i < length; ++i) EXPECT_EQ(storage[i], '\0') << length << " " << i;
    }
}

TEST(ReadSecret, ReadsToTheEndWithinTheLimit) {
    const struct {
        std::string bytes;
        // The limit is inclusive: four bytes pass with 4 and are too large with 3.
        std::size_t maxBytes;
        platform::SecretRead result;
    } cases[] = {{"", 10, platform::SecretRead::kOk},
                 {"key\n", 4, platform::SecretRead::kOk},
                 {"key\n", 3, platform::SecretRead::kTooLarge},
                 {std::string(1000, 'k'), 1000, platform::SecretRead::kOk},
                 {std::string(1000, 'k'), 999, platform::SecretRead::kTooLarge}};
    for (const auto& c : cases) {
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        // Back to the start; C also requires a reposition or flush between writing and reading one
        // stream.
        std::rewind(f);
        platform::SecretString out("before");
        EXPECT_EQ(platform::ReadSecret(f, c.maxBytes, out), c.result) << c.bytes.size();
        // A failed read leaves the text as it was.
        EXPECT_EQ(out.View(), c.result == platform::SecretRead::kOk ? c.bytes : "before");
        std::fclose(f);
    }
}

TEST(StripOneLineBreak, OnlyOneAtTheEnd) {
    // A CR goes only together with the LF after it, so "k\r" stays whole.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"k\n", "k"},       {"k\r\n", "k"}, {"k\n\n", "k\n"}, {"k\r", "k\r"},
                 {"k\n\r", "k\n\r"}, {"\n", ""},     {"", ""},         {"k", "k"}};
    for (const auto& c : cases) {
        platform::SecretString s(c.in);
        platform::StripOneLineBreak(s);
        EXPECT_EQ(s.View(), c.out) << c.in;
    }
}

}  // namespace
