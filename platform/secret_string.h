// Text that holds a secret (a key, a password) or a value that may be one,
// and reading it without leaving copies behind.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace platform {

// Every buffer the text ever had is wiped before it is given back: on
// destruction, on Clear, and each time it grows, since growing copies the
// text and frees the old buffer.
template <typename T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        SecureWipe(p, n * sizeof(T));
        std::allocator<T>{}.deallocate(p, n);
    }
    template <typename U>
    bool operator==(const WipingAllocator<U>&) const noexcept {
        return true;
    }
};

class SecretString {
public:
    SecretString() = default;
    explicit SecretString(std::string_view text) : text_(text) {}
    SecretString(SecretString&& other) noexcept : text_(std::move(other.text_)) { other.Clear(); }
    SecretString& operator=(SecretString&& other) noexcept {
        if (this != &other) {
            Clear();
            text_ = std::move(other.text_);
            other.Clear();
        }
        return *this;
    }
    SecretString(const SecretString&) = delete;
    SecretString& operator=(const SecretString&) = delete;
    ~SecretString() { Clear(); }

    std::string_view View() const { return text_; }
    const char* CStr() const { return text_.c_str(); }
    std::size_t Size() const { return text_.size(); }
    bool Empty() const { return text_.empty(); }

    void Append(std::string_view text) {
        Reserve(text_.size() + text.size());
        text_.append(text);
    }
    void Resize(std::size_t size) {
        Reserve(size);
        text_.resize(size);
    }
    char* Data() { return text_.data(); }

    // Empties the text; the short-text area inside the object is wiped too,
    // which no allocator sees.
    void Clear() {
        text_.resize(text_.capacity());
        SecureWipe(text_.data(), text_.size());
        text_.clear();
    }

private:
    using Text = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

    // Grows here rather than in the string: a short text leaves the object
    // for the heap, and the string would keep the part of it that its
    // capacity field does not cover.
    void Reserve(std::size_t size) {
        if (size <= text_.capacity()) return;
        Text grown;
        grown.reserve(std::max(size, 2 * text_.capacity()));
        grown.append(text_);
        Clear();
        text_ = std::move(grown);
    }

    Text text_;
};

enum class SecretRead { kOk, kUnreadable, kTooLarge };

// Reads f to its end into out (replacing it); f must be fresh, no I/O done.
// On failure out is left as it was.
SecretRead ReadSecret(std::FILE* f, std::size_t maxBytes, SecretString& out);

// Removes one trailing "\r\n" or "\n", the line end an editor or echo adds.
void StripOneLineBreak(SecretString& s);

}  // namespace platform
