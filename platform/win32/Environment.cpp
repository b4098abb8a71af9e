/*
 * Reads the user's settings with fallbacks: the home folder prefers the environment to the
 * account, the login name the account to the environment.
 */
#include "platform/win32/Environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

std::string EnvText(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string HomeFolder() {
  std::string home = EnvText("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = ::getpwuid(::geteuid())) return pw->pw_dir;
  return "/";
}

std::string LoginName() {
  if (const passwd* pw = ::getpwuid(::geteuid())) return pw->pw_name;
  std::string user = EnvText("USER");
  return user.empty() ? "user" : user;
}

std::string WithoutFinalSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string UserBaseFolder(const char* variable, const char* underHome) {
  std::string v = EnvText(variable);
  // "/x/" gives "/x"; an unset variable or "x" gives the home folder, a slash and underHome.
  if (!v.empty() && v[0] == '/') return WithoutFinalSlash(v);
  return HomeFolder() + "/" + underHome;
}
