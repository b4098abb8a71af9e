/*
 * Folds and compares byte by byte, so lengths must agree; the prefix test checks the length first,
 * and an empty prefix fits every name.
 */
#include "platform/win32/AsciiCase.h"

std::string AsciiUpperText(std::string s) {
  for (char& c : s) c = AsciiUpper(c);
  return s;
}

bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

bool StartsFolded(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && SameFolded(name.substr(0, prefix.size()), prefix);
}
