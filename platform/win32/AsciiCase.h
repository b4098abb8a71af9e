#pragma once

// Names compared as the original system compares them: letters a to z without regard
// to case, every other byte as it stands. Never the locale's rules: a name must match
// the same way whatever language the program runs in.

#include <string>
#include <string_view>

constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// s with its letters a to z in capitals.
std::string AsciiUpperText(std::string s);

// Whether a and b are one name, letters a to z in either case.
bool SameFolded(std::string_view a, std::string_view b);

// Whether name begins with prefix, letters a to z in either case.
bool StartsFolded(std::string_view name, std::string_view prefix);
