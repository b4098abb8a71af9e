#include "resources/Version.h"

#include <unistd.h>

#include <cstring>
#include <new>

#include "platform/vcl/Params.h"
#include "platform/win32/Version.h"

namespace {

const char* const Vide = "";

}  // namespace

TVersion::TVersion() {
  // A program started through PATH is named without its folder: its own file is then
  // found where the system says it runs from.
  std::string path = ParamStr(0);
  if (access(path.c_str(), R_OK) != 0) path = ProgramFile();
  Lire(path);
}

TVersion::~TVersion() {
  delete[] Donnees;
  delete[] NomBase;
}

void TVersion::Lire(const std::string& path) {
  delete[] Donnees;
  Donnees = nullptr;
  for (const char** texte :
       {&ProductVersion, &FileVersion, &ProductName, &FileDescription, &CompanyName, &LegalCopyright, &LegalTrademarks})
    *texte = Vide;
  DWORD handle = 0;
  DWORD taille = GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (taille != 0) Donnees = new (std::nothrow) char[taille];
  if (Donnees && GetFileVersionInfoA(path.c_str(), handle, taille, Donnees)) {
    auto valeur = [this](const char* cle, const char*& champ) {
      void* texte = nullptr;
      UINT longueur = 0;
      std::string chemin = std::string("\\StringFileInfo\\040C04E4\\") + cle;
      if (!VerQueryValueA(Donnees, chemin.c_str(), &texte, &longueur)) return false;
      champ = static_cast<const char*>(texte);
      return true;
    };
    valeur("ProductVersion", ProductVersion);
    if (!valeur("FileVersion", FileVersion)) FileVersion = ProductVersion;
    valeur("ProductName", ProductName);
    valeur("FileDescription", FileDescription);
    valeur("CompanyName", CompanyName);
    valeur("LegalCopyright", LegalCopyright);
    valeur("LegalTrademarks", LegalTrademarks);
  }
  std::string base = NomDeBase(path);
  delete[] NomBase;
  NomBase = new char[base.size() + 1];
  std::memcpy(NomBase, base.c_str(), base.size() + 1);
  if (*ProductName == '\0') ProductName = NomBase;
}

std::string NomDeBase(const std::string& path) {
  // Either separator: a path written for the other system still names its file.
  size_t slash = path.find_last_of("\\/");
  size_t debut = slash == std::string::npos ? 0 : slash + 1;
  size_t point = path.find('.', debut);
  return path.substr(debut, point == std::string::npos ? std::string::npos : point - debut);
}
