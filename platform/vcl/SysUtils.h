#pragma once

// The class library's exception class and its folder creation.

#include <stdexcept>
#include <string>

// Raised by the class library for failures it does not report by a result; the
// application shows it with its exception display.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Creates the folder with every missing level above it; true when it exists afterwards
// (also when it was there already). An empty path raises Exception.
bool ForceDirectories(const std::string& dir);

// The full path of a file named from the current folder: absolute, with "." and ".."
// steps and doubled separators taken out as the file dialogs give their names. An
// absolute path is only tidied the same way; an empty one stays empty.
std::string ExpandFileName(const std::string& path);
