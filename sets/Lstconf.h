#pragma once

// The configurations used last, kept as menu items right after an anchor item, most
// recent first, and stored in the per-user registry key between runs.

#include <string>
#include <vector>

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
  // Writes the entries into the key the registry object has open at that moment: the
  // paths this list was given since it was loaded, newest first, on top of the entries
  // stored there now (another program running at once may have stored its own since).
  // A failure is said on standard error; the entries written before it stay.
  void Enregistrer();

 private:
  // The stored entries, newest first, at most Maximum; a value that is missing or of
  // another type is passed over.
  std::vector<std::string> Stockees();
  void Insere(const std::string& chemin);
  // The paths given to Ajouter since the load, oldest first.
  std::vector<std::string> Ajouts;
  TRegistry* Registre;
  TMenuItem* Ancre;
  int Maximum;
};
