/*
 * Opens registry keys and reads and writes their values through the Win32 calls, holding at most
 * one open key. OpenKey sets the key that the value methods then work on; CloseKey or a new root
 * drops it. Strings and integers are checked against the stored type when read, and booleans are
 * kept as integers.
 */
#include "platform/vcl/Registry.h"

#include <cstring>
#include <vector>

namespace {

// A key path as the Win32 functions take it, and whether it is taken from the open key.
std::string Relative(const std::string& key, bool& relative) {
  // An empty path counts as relative, so it names the open key itself; "\A\B" gives "A\B", taken
  // from the root.
  relative = key.empty() || (key[0] != '\\' && key[0] != '/');
  size_t at = key.find_first_not_of("\\/");
  return at == std::string::npos ? std::string() : key.substr(at);
}

TRegDataType DataType(DWORD type) {
  switch (type) {
    case REG_SZ:
      return rdString;
    case REG_EXPAND_SZ:
      return rdExpandString;
    case REG_DWORD:
      return rdInteger;
    case REG_BINARY:
      return rdBinary;
    default:
      return rdUnknown;
  }
}

}  // namespace

TRegistry::TRegistry() : root_(HKEY_CURRENT_USER) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY root) {
  CloseKey();
  root_ = root;
}

HKEY TRegistry::BaseKey(bool relative) const { return (current_ && relative) ? current_ : root_; }

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  bool relative;
  std::string sub = Relative(key, relative);
  HKEY opened;
  // An empty path names a key that is already there, so it is opened, not created, even with
  // canCreate.
  LONG rc = (canCreate && !sub.empty()) ? RegCreateKeyA(BaseKey(relative), sub.c_str(), &opened)
                                        : RegOpenKeyA(BaseKey(relative), sub.c_str(), &opened);
  if (rc != ERROR_SUCCESS) return false;
  // The old key is closed only now: the new one may have been opened from it, and a failed open
  // must leave it current.
  CloseKey();
  current_ = opened;
  return true;
}

void TRegistry::CloseKey() {
  if (current_) RegCloseKey(current_);
  // The null keeps a second call, such as the destructor's after an explicit close, from closing
  // the handle twice.
  current_ = nullptr;
}

bool TRegistry::ValueExists(const std::string& name) { return GetDataSize(name) >= 0; }

TRegDataType TRegistry::GetDataType(const std::string& name) {
  DWORD type;
  if (RegQueryValueExA(current_, name.c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) return rdUnknown;
  return DataType(type);
}

// Passes no buffer, so only the size comes back. A value of 0 bytes still exists for ValueExists.
int TRegistry::GetDataSize(const std::string& name) {
  DWORD size = 0;
  if (RegQueryValueExA(current_, name.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return -1;
  return static_cast<int>(size);
}

std::string TRegistry::ReadString(const std::string& name) {
  int size = GetDataSize(name);
  // Missing and empty values both end here, before the type is looked at.
  if (size <= 0) return "";
  std::vector<BYTE> data(static_cast<size_t>(size));
  DWORD got = static_cast<DWORD>(size);
  DWORD type;
  if (RegQueryValueExA(current_, name.c_str(), nullptr, &type, data.data(), &got) != ERROR_SUCCESS)
    throw ERegistryException("Failed to get data for '" + name + "'");
  if (DataType(type) != rdString && DataType(type) != rdExpandString)
    throw ERegistryException("Invalid data type for '" + name + "'");
  const char* text = reinterpret_cast<const char*>(data.data());
  // The data need not end in a null: the text stops at the first one or after got bytes, whichever
  // comes first.
  return std::string(text, strnlen(text, got));
}

void TRegistry::Write(const std::string& name, DWORD type, const void* data, DWORD size) {
  if (RegSetValueExA(current_, name.c_str(), 0, type, static_cast<const BYTE*>(data), size) != ERROR_SUCCESS)
    throw ERegistryException("Failed to set data for '" + name + "'");
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  // The size includes the closing null: "abc" is stored as 4 bytes.
  Write(name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

int TRegistry::ReadInteger(const std::string& name) {
  BYTE data[4];
  DWORD size = sizeof data;
  DWORD type;
  if (RegQueryValueExA(current_, name.c_str(), nullptr, &type, data, &size) != ERROR_SUCCESS)
    throw ERegistryException("Failed to get data for '" + name + "'");
  if (type != REG_DWORD || size != 4) throw ERegistryException("Invalid data type for '" + name + "'");
  // The lowest byte comes first, as WriteInteger lays it out: bytes 1, 2, 0, 0 give 0x0201, or
  // 513.
  std::uint32_t v = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
  return static_cast<int>(v);
}

void TRegistry::WriteInteger(const std::string& name, int value) {
  auto v = static_cast<std::uint32_t>(value);
  BYTE data[4] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                  static_cast<BYTE>(v >> 24)};
  Write(name, REG_DWORD, data, sizeof data);
}

bool TRegistry::ReadBool(const std::string& name) { return ReadInteger(name) != 0; }
void TRegistry::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }
