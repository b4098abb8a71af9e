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
