#include "platform/system.h"

#include <gtest/gtest.h>

namespace {

TEST(ExitCode, LowByteUnlessItWouldLie) {
    const struct {
        int status, code;
    } cases[] = {{0, 0},      {-1, 255},   {-2, 254},  {100, 100}, {208, 208},
                 {1146, 122}, {1280, 255}, {256, 255}, {356, 255}, {-156, 255},
                 {1, 1},      {99, 99},    {2, 2},     {19, 19},   {65536, 255}};
    for (const auto& c : cases) EXPECT_EQ(platform::ProcessExitCode(c.status), c.code) << c.status;
}

TEST(SecureWipe, ClearsTheWholeStorage) {
    std::string secret(64, 's');
    secret.resize(10);
    const char* storage = secret.data();
    platform::SecureWipe(secret);
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(secret.data(), storage);  // the same storage, now zeros
    for (int i = 0; i < 64; ++i) EXPECT_EQ(storage[i], '\0') << i;
}

}  // namespace
