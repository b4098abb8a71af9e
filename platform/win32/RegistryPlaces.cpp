/*
 * Works out hive file paths from the environment on each call, keeping nothing between calls. The
 * registry folder variable wins over the per-user and system defaults, and UserHives starts from
 * the current user's hive before adding what that folder holds.
 */
#include "platform/win32/RegistryPlaces.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>

#include "platform/win32/Environment.h"
#include "platform/win32/RegistryText.h"

namespace reg {

std::string UserHivePath() {
  std::string dir = EnvText("TARNOVA_REGISTRY_DIR");
  if (!dir.empty()) return dir + "/user.reg";
  return UserBaseFolder("XDG_CONFIG_HOME", ".config") + "/tarnova/user.reg";
}

std::string MachineHivePath() {
  std::string dir = EnvText("TARNOVA_REGISTRY_DIR");
  if (!dir.empty()) return dir + "/machine.reg";
  if (::geteuid() == 0) return "/etc/tarnova/machine.reg";
  return UserBaseFolder("XDG_DATA_HOME", ".local/share") + "/tarnova/machine.reg";
}

std::vector<std::pair<std::string, std::string>> UserHives() {
  std::vector<std::pair<std::string, std::string>> hives{{LoginName(), UserHivePath()}};
  std::string dir = EnvText("TARNOVA_REGISTRY_DIR");
  if (!dir.empty()) {
    if (DIR* d = ::opendir((dir + "/users").c_str())) {
      while (const dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        // The length test passes over a file named just ".reg", which would give an empty user
        // name; "anna.reg" gives "anna".
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".reg") == 0) {
          std::string user = n.substr(0, n.size() - 4);
          bool known = false;
          // The current user's entry is already in the list, so a file under users/ with the login
          // name, in whatever case, does not replace it.
          for (const auto& h : hives) known = known || SameName(h.first, user);
          if (!known) hives.emplace_back(user, dir + "/users/" + n);
        }
      }
      ::closedir(d);
    }
  }
  std::sort(hives.begin(), hives.end(), [](const auto& a, const auto& b) { return NameLess(a.first, b.first); });
  return hives;
}

}  // namespace reg
