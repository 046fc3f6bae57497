#include <windows.h>

#include <cstring>
#include <new>

#include "platform/profile.h"

namespace platform {

std::optional<std::string> ReadProfileValue(const std::string& path, std::string_view section,
                                            std::string_view key) {
    const std::string sectionName(section), keyName(key);
    // The call cuts a value that does not fit and says only how much it
    // copied: a value that fills the buffer may have been cut, so it is read
    // again in a buffer three times the size. Each read offers one byte more
    // than the capacity, because Wine drops the last character of a quoted
    // value that exactly fills the buffer, which would then look like a
    // value that fit.
    std::string buffer;
    for (std::size_t capacity = 80;; capacity *= 3) {
        buffer.assign(capacity + 2, '\0');
        const DWORD got =
            ::GetPrivateProfileStringA(sectionName.c_str(), keyName.c_str(), "", buffer.data(),
                                       static_cast<DWORD>(buffer.size()), path.c_str());
        if (got < capacity) {
            // Up to the first NUL, as our own parser gives it.
            buffer.resize(std::strlen(buffer.c_str()));
            if (buffer.empty()) return std::nullopt;
            return buffer;
        }
        // A value too long to hold in memory.
        if (capacity > (buffer.max_size() - 2) / 3) throw std::bad_alloc();
    }
}

}  // namespace platform
