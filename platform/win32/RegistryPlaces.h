#pragma once

// Where the hives live (see Registry.h): the current user's, the machine's, and the
// user hives that HKEY_USERS lists.

#include <string>
#include <utility>
#include <vector>

namespace reg {

std::string UserHivePath();
std::string MachineHivePath();

// The user hives of HKEY_USERS as (user, file), in name order: the current user's,
// under the login name, and those kept in the registry folder when one is set.
std::vector<std::pair<std::string, std::string>> UserHives();

}  // namespace reg
