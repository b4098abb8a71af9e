#pragma once

// The texts of a program file's version information: its versions, product name,
// description, company, copyright and trademarks, from the French string block
// 040C04E4, and the file's base name, which stands in for a missing product name.

#include <string>

class TVersion {
 public:
  // Reads the program's own file.
  TVersion();
  ~TVersion();
  TVersion(const TVersion&) = delete;
  TVersion& operator=(const TVersion&) = delete;

  // Fills the object from the file at path; what an earlier reading gave is dropped.
  void Lire(const std::string& path);

  // The file's whole version information, owned; null when it has none.
  char* Donnees = nullptr;
  // The file's base name, owned.
  char* NomBase = nullptr;
  // Never null: an empty text unless the value was found. They point into Donnees
  // (ProductName may point to NomBase) and live as long as the object.
  const char* ProductVersion = "";
  const char* FileVersion = "";
  const char* ProductName = "";
  const char* FileDescription = "";
  const char* CompanyName = "";
  const char* LegalCopyright = "";
  const char* LegalTrademarks = "";
};

// The base name of a program path: after its last "\" or "/", up to the first "."
// that follows.
std::string NomDeBase(const std::string& path);
