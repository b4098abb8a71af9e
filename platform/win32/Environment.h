#pragma once

// The user's environment as the hives and the special folders both read it.

#include <string>

// The variable's text, empty when it is unset.
std::string EnvText(const char* name);

// HOME, else the home folder of the account, else "/".
std::string HomeFolder();

// The login name of the account, else USER, else "user".
std::string LoginName();

// path without its final slashes ("/" stays "/").
std::string WithoutFinalSlash(std::string path);

// A base folder of the user's (XDG_CONFIG_HOME, XDG_DATA_HOME): the variable when it
// holds an absolute path (the desktop's rule: a relative one is ignored), else the
// fallback under the home folder.
std::string UserBaseFolder(const char* variable, const char* underHome);
