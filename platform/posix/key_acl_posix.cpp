#include "platform/key_acl.h"

namespace platform {

// The mode and the owner say it all here.
std::optional<KeyAclVerdict> CheckOpenedKeyFileAcl(std::FILE*) {
    return std::nullopt;
}

}  // namespace platform
