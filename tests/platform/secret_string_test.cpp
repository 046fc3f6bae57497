#include "platform/secret_string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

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

// Whether any three bytes of text in a row lie in the object itself.
bool HoldsPartOf(const platform::SecretString& secret, std::string_view text) {
    const std::string_view object(reinterpret_cast<const char*>(&secret), sizeof secret);
    for (std::size_t at = 0; at + 3 <= text.size(); ++at) {
        if (object.find(text.substr(at, 3)) != std::string_view::npos) return true;
    }
    return false;
}

// A short text kept inside the object that grows onto the heap leaves
// nothing of itself behind there.
TEST(SecretString, GrowingOutOfTheObjectLeavesNothingInIt) {
    const std::string text = "tG7#kQ2!vX9&mZ";  // just short enough to sit in the object
    const struct {
        const char* name;
        void (*grow)(platform::SecretString&);
    } ways[] = {{"append", [](platform::SecretString& s) { s.Append(std::string(40, '.')); }},
                {"resize", [](platform::SecretString& s) { s.Resize(100); }}};
    for (const auto& way : ways) {
        platform::SecretString secret(text);
        ASSERT_TRUE(HoldsPartOf(secret, text)) << way.name;
        way.grow(secret);
        EXPECT_EQ(secret.View().substr(0, text.size()), text) << way.name;
        EXPECT_FALSE(HoldsPartOf(secret, text)) << way.name;
        const char* storage = secret.CStr();
        const std::size_t size = secret.Size();
        secret.Clear();
        EXPECT_FALSE(HoldsPartOf(secret, text)) << way.name;
        ASSERT_EQ(secret.CStr(), storage) << way.name;
        for (std::size_t i = 0; i < size; ++i) EXPECT_EQ(storage[i], '\0') << way.name << " " << i;
    }
}

// A moved-from secret keeps nothing: a short text is copied, not taken, so
// its own storage is wiped.
TEST(SecretString, MovedFromKeepsNothing) {
    const std::string text = "tG7#kQ2!vX";
    {
        platform::SecretString from(text);
        const platform::SecretString to(std::move(from));
        EXPECT_EQ(to.View(), text);
        EXPECT_FALSE(HoldsPartOf(from, text));
    }
    {
        platform::SecretString from(text);
        platform::SecretString to("before");
        to = std::move(from);
        EXPECT_EQ(to.View(), text);
        EXPECT_FALSE(HoldsPartOf(from, text));
    }
}

// Bytes that differ along the text, so that a piece read twice or out of
// order shows.
std::string Pattern(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text += static_cast<char>('!' + i % 89);
    return text;
}

TEST(ReadSecret, ReadsToTheEndWithinTheLimit) {
    const struct {
        std::string bytes;
        std::size_t maxBytes;
        platform::SecretRead result;
    } cases[] = {{"", 10, platform::SecretRead::kOk},
                 {"key\n", 4, platform::SecretRead::kOk},
                 {"key\n", 3, platform::SecretRead::kTooLarge},
                 {std::string(1000, 'k'), 1000, platform::SecretRead::kOk},
                 {std::string(1000, 'k'), 999, platform::SecretRead::kTooLarge},
                 {Pattern(256), 256, platform::SecretRead::kOk},
                 {Pattern(257), 256, platform::SecretRead::kTooLarge},
                 {Pattern(600), 600, platform::SecretRead::kOk},
                 {"", 0, platform::SecretRead::kOk},
                 {"k", 0, platform::SecretRead::kTooLarge}};
    for (const auto& c : cases) {
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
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
