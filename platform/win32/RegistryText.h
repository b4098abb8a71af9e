#pragma once

// A hive in memory and its text form, the registry editor's export
// ("Windows Registry Editor Version 5.00", [key] lines, "name"=value lines).

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/Types.h"

namespace reg {

constexpr std::size_t kMaxKeyName = 255;
constexpr std::size_t kMaxDepth = 512;

// Key and value names are one name whatever the case of their letters a to z.
bool SameName(const std::string& a, const std::string& b);
bool NameLess(const std::string& a, const std::string& b);

struct Value {
  std::string name;
  DWORD type;
  std::string data;
};

struct Key {
  std::string name;
  std::vector<Value> values;
  std::vector<std::unique_ptr<Key>> subkeys;  // kept in NameLess order

  Key* Find(const std::string& n) const;
  // The subkey of that name, made when there is none.
  Key* Create(const std::string& n);
  Value* FindValue(const std::string& n);
  void SetValue(const std::string& n, DWORD type, std::string data);
};

// A key's path below its root key, one name a level.
using Path = std::vector<std::string>;

// The whole text of a hive whose root key is named rootName ("HKEY_CURRENT_USER").
std::string Format(const Key& root, const std::string& rootName);

// Reads a hive's text into root; false with a reason when the text is not a hive of
// that root. An empty text is an empty hive.
bool Parse(const std::string& text, const std::string& rootName, Key& root, std::string& why);

}  // namespace reg
