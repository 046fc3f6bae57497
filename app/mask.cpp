/*
 * Holds one password for the process and replaces it with kMask in text about to be printed.
 * MaskPassword hides the password stored at that moment, so MaskPasswordFromNowOn has to run
 * first. Both take the same lock. ShownValue works apart from that store, by comparing the
 * looked-up values.
 */
#include "app/mask.h"

#include <mutex>

#include "platform/secret_string.h"
#include "sysfile/sysfile.h"

namespace app {
namespace {

// A stop's last words are printed from the guard's thread.
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

platform::SecretString& Password() {
    static platform::SecretString password;
    return password;
}

bool IsWordCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           byte >= 0x80;
}

void Mask(std::string& text, std::string_view secret) {
    // An empty secret would match at every position, and the loop would not end.
    if (secret.empty()) return;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
        const std::size_t end = at + secret.size();
        if ((at > 0 && IsWordCharacter(text[at - 1])) ||
            (end < text.size() && IsWordCharacter(text[end]))) {
            // One step on, not past the whole match, so that an overlapping occurrence is still
            // seen.
            ++at;
            continue;
        }
        text.replace(at, secret.size(), kMask);
        // Going on behind the mask keeps a password such as "*" from matching inside it again.
        at += kMask.size();
    }
}

}  // namespace

void MaskPasswordFromNowOn(std::string_view password) {
    const std::lock_guard<std::mutex> hold(Lock());
    Password() = platform::SecretString(password);
}

std::string MaskPassword(std::string text) {
    const std::lock_guard<std::mutex> hold(Lock());
    const std::string_view password = Password().View();
    Mask(text, password);
    // Lines show control characters as '?' (Printable), and so the password too.
    platform::SecretString printable(password);
    for (std::size_t i = 0; i < printable.Size(); ++i) {
        if (sysfile::IsControlCharacter(printable.Data()[i])) printable.Data()[i] = '?';
    }
    if (printable.View() != password) Mask(text, printable.View());
    return text;
}

bool IsPasswordValue(const sysfile::ConnectionValues& values, sysfile::RecordId id) {
    const platform::SecretString& value = values.Value(id);
    // The record's own rule comes first, so an empty password shows as the mask too.
    if (sysfile::Rule(id).secret) return true;
    // A catch-all record may answer another lookup with the password.
    for (const sysfile::RecordRule& rule : sysfile::kRecordRules) {
        if (rule.secret && !value.Empty() && value.View() == values.Value(rule.id).View())
            return true;
    }
    return false;
}

const char* ShownValue(const sysfile::ConnectionValues& values, sysfile::RecordId id) {
    return IsPasswordValue(values, id) ? kMask.data() : values.Value(id).CStr();  // terminated
}

}  // namespace app
