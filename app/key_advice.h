// The lines refusing a key file, with the advice that fixes it: the POSIX
// owner and mode, and on Windows the owner, the DACL and the icacls command.
#pragma once

#include <cstdint>
#include <string>

#include "platform/key_acl.h"
#include "sysfile/key.h"

namespace app {

// The one line (without line break) naming a key file that cannot be used;
// never its content. Empty when nothing is wrong.
std::string KeyMessage(const sysfile::KeyFile& keyFile);

// The key refusals that KeyMessage gives for a key file the group may
// write (with the chmod that fixes it), an empty key (with how to make one),
// and a setting in quotes (cmd's set keeps them).
std::string KeyGroupWritesMessage(const sysfile::KeyFile& keyFile);
std::string KeyEmptyMessage(const sysfile::KeyFile& keyFile);
std::string KeyQuotedSettingMessage(const sysfile::KeyFile& keyFile);

// The Windows form of a key refusal: what the key file's owner or DACL
// allows (keyFile.acl), and the icacls command that keeps it to the caller.
std::string KeyAclMessage(const sysfile::KeyFile& keyFile);
// An access mask as icacls shows it: "(RX)", "(R,W)", "(RX,WDAC)".
std::string IcaclsRights(std::uint32_t mask);
std::string IcaclsCommand(const std::string& path, const platform::KeyAclVerdict& verdict);

}  // namespace app
