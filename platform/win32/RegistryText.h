#pragma once

// A hive in memory and its text form, the registry editor's export
// ("Windows Registry Editor Version 5.00", [key] lines, "name"=value lines).

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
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

// A name with its letters a to z in small letters: one key for every way of writing it.
std::string Folded(const std::string& name);

// A hive of tens of thousands of values or keys is read and looked up in linear time:
// each key finds its values and subkeys by their folded names.
struct Key {
  std::string name;
  // By folded name, so in NameLess order.
  std::map<std::string, std::unique_ptr<Key>> subkeys;

  // The values in the order first written.
  const std::vector<Value>& Values() const;

  Key* Find(const std::string& n) const;
  // The subkey of that name, made when there is none.
  Key* Create(const std::string& n);
  // Removes the subkey of that name with everything below it; false when there is none.
  bool Remove(const std::string& n);
  Value* FindValue(const std::string& n);
  void SetValue(const std::string& n, DWORD type, std::string data);
  // False when there is no value of that name.
  bool DeleteValue(const std::string& n);

 private:
  // A deleted value leaves a hole, closed when the values are next listed, so that a
  // hive of many deletion lines reads in linear time too.
  mutable std::vector<Value> values_;
  mutable std::unordered_map<std::string, std::size_t> valueIndex_;
  mutable std::size_t holes_ = 0;
};

// A key's path below its root key, one name a level.
using Path = std::vector<std::string>;

// The whole text of a hive whose root key is named rootName ("HKEY_CURRENT_USER").
std::string Format(const Key& root, const std::string& rootName);

// Reads a hive's text into root; false with a reason when the text is not a hive of
// that root. An empty text is an empty hive.
bool Parse(const std::string& text, const std::string& rootName, Key& root, std::string& why);

}  // namespace reg
