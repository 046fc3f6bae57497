/*
 * Checks that SecureWipe zeroes a string's whole buffer.
 */
#include "platform/system.h"

#include <gtest/gtest.h>

namespace {

TEST(SecureWipe, ClearsTheWholeStorage) {
    std::string secret(64, 's');
    // Leaves 54 bytes beyond the length, which must be wiped too.
    secret.resize(10);
    const char* storage = secret.data();
    platform::SecureWipe(secret);
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(secret.data(), storage);  // the same storage, now zeros
    for (int i = 0; i < 64; ++i) EXPECT_EQ(storage[i], '\0') << i;
}

}  // namespace
