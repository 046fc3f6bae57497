#include "platform/system.h"

#include <cstring>

namespace platform {

namespace {
// A call through a volatile pointer cannot be proven dead, so the stores stay.
void* (*volatile const wipe_memset)(void*, int, std::size_t) = std::memset;
}  // namespace

void SecureWipe(void* data, std::size_t size) {
    if (data != nullptr && size != 0) wipe_memset(data, 0, size);
}

}  // namespace platform
