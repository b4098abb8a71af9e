#pragma once

// The configurations used last, kept as menu items right after an anchor item, most
// recent first, and stored in the per-user registry key between runs.

#include <string>

class TMenuItem;
class TRegistry;

class TLstConf {
 public:
  // Loads the stored entries from the key the registry object has open. The anchor
  // must be followed in its menu by an item whose caption is "-".
  TLstConf(TMenuItem* ancre, TRegistry* registre, int maximum);
  ~TLstConf() = default;
  TLstConf(const TLstConf&) = delete;
  TLstConf& operator=(const TLstConf&) = delete;

  // Makes the path the most recent entry and names it in the window caption. An empty
  // path and "-" are ignored.
  void Ajouter(const std::string& chemin);
  // The most recent path, or "" when there is no entry.
  std::string Dernier() const;
  // Names the text as the current configuration in the caption of the anchor's owner.
  void AfficheTitre(const std::string& texte);
  // Writes the entries into the key the registry object has open at that moment. A
  // failure is said on standard error; the entries written before it stay.
  void Enregistrer();

 private:
  TRegistry* Registre;
  TMenuItem* Ancre;
  int Maximum;
};
