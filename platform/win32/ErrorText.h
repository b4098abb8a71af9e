#pragma once

// The system's own text for an error number, in the language the program shows rather
// than the one the process runs in.

#include <string>

// The system's text for the POSIX error, in French when french is true and the system
// has a French locale (the one the environment names, when French, else fr_FR), else as
// the system says it without a language ("Invalid argument").
std::string SystemErrorText(int posixError, bool french);
