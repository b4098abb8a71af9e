#pragma once

// The registry object of the class library over the Win32 registry functions. Reads
// of a value that is missing or of another type throw ERegistryException, as the class
// library does, so callers guard them; ReadString of a missing value gives "".

#include <stdexcept>
#include <string>

#include "platform/vcl/Classes.h"
#include "platform/win32/Registry.h"

class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry : public TObject {
 public:
  // The root key is HKEY_CURRENT_USER; no key is open.
  TRegistry();
  ~TRegistry() override;
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // Closes the current key.
  void SetRootKey(HKEY root);

  // A path that starts with a backslash is taken from the root, any other from the open
  // key (from the root when none is open). On success the key becomes the open one.
  bool OpenKey(const std::string& key, bool canCreate);
  void CloseKey();

  bool ValueExists(const std::string& name);
  // rdUnknown when the value is missing.
  TRegDataType GetDataType(const std::string& name);

  std::string ReadString(const std::string& name);
  void WriteString(const std::string& name, const std::string& value);
  int ReadInteger(const std::string& name);
  void WriteInteger(const std::string& name, int value);
  // Stored as an integer, 0 or 1; any value but 0 reads as true.
  bool ReadBool(const std::string& name);
  void WriteBool(const std::string& name, bool value);

 private:
  HKEY BaseKey(bool relative) const;
  // The size of the value's data in bytes, -1 when it is missing.
  int GetDataSize(const std::string& name);
  void Write(const std::string& name, DWORD type, const void* data, DWORD size);

  HKEY root_;
  HKEY current_ = nullptr;
};
