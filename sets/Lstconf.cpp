#include "sets/Lstconf.h"

#include <cstdio>
#include <exception>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/MenuItem.h"
#include "platform/vcl/Registry.h"
#include "platform/win32/Registry.h"

namespace {

const char* const ValeurTaille = "TailleHistorique";

std::string NomEmplacement(int index) {
  char nom[32];
  std::snprintf(nom, sizeof nom, "%s%d", "Emplacement", index);
  return nom;
}

}  // namespace

TLstConf::TLstConf(TMenuItem* ancre, TRegistry* registre, int maximum)
    : Registre(registre), Ancre(ancre), Maximum(maximum) {
  // Oldest first, so that the newest ends on top and duplicates fold into one entry.
  std::vector<std::string> entrees = Stockees();
  for (auto i = entrees.rbegin(); i != entrees.rend(); ++i) Insere(*i);
}

std::vector<std::string> TLstConf::Stockees() {
  std::vector<std::string> entrees;
  try {
    if (!Registre->ValueExists(ValeurTaille) || Registre->GetDataType(ValeurTaille) != rdInteger) return entrees;
    int n = Registre->ReadInteger(ValeurTaille);
    // A count below 0 cannot be one: it reads as absent. One above the maximum is cut.
    if (n < 0) return entrees;
    if (n > Maximum) n = Maximum;
    for (int i = 0; i < n; ++i) {
      // One value that cannot be a path is passed over: the others are still good.
      try {
        const std::string nom = NomEmplacement(i);
        if (Registre->ValueExists(nom) && Registre->GetDataType(nom) == rdString)
          entrees.push_back(Registre->ReadString(nom));
      } catch (const std::exception&) {
      }
    }
  } catch (const std::exception&) {
    // The entries read so far stay; the rest are not read.
  }
  return entrees;
}

void TLstConf::Enregistrer() {
  // A failure here would reach the main window's end, where it could only end the
  // program; the entries written so far stay, the rest are lost.
  try {
    // Other programs store their lists too: the list is read and written back whole
    // with none of theirs coming in between.
    const RegistryHold tenu;
    std::vector<std::string> liste(Ajouts.rbegin(), Ajouts.rend());
    for (const std::string& chemin : Stockees()) liste.push_back(chemin);
    int i = 0;
    for (size_t k = 0; k < liste.size() && i < Maximum; ++k) {
      bool deja = false;
      for (size_t j = 0; j < k && !deja; ++j) deja = liste[j] == liste[k];
      if (deja || liste[k].empty() || liste[k] == "-") continue;
      Registre->WriteString(NomEmplacement(i), liste[k]);
      ++i;
    }
    Registre->WriteInteger(ValeurTaille, i);
  } catch (const std::exception&) {
    // The settings file has said why it cannot be written.
  }
}

void TLstConf::Ajouter(const std::string& chemin) {
  if (chemin.empty() || chemin == "-") return;
  // Only the newest of this list's own paths can be stored: older ones are dropped.
  std::erase(Ajouts, chemin);
  Ajouts.push_back(chemin);
  if (Ajouts.size() > static_cast<size_t>(Maximum > 0 ? Maximum : 0)) Ajouts.erase(Ajouts.begin());
  Insere(chemin);
}

void TLstConf::Insere(const std::string& chemin) {
  if (chemin.empty() || chemin == "-") return;
  AfficheTitre(chemin);
  TMenuItem* menu = Ancre->Parent();
  if (!menu) return;
  int k = Ancre->MenuIndex() + 1;
  auto* entree = new TMenuItem(Ancre->Owner());
  entree->SetLiteralCaption(chemin);
  entree->OnClick = Ancre->OnClick;
  menu->Insert(k, entree);

  // The same path further down goes (it has moved to the top); otherwise the entries
  // end at the separator, and one beyond the maximum is the oldest.
  int b = 1;
  for (; k + b < menu->Count(); ++b) {
    TMenuItem* suivante = menu->Items(k + b);
    if (suivante->Caption() == "-") break;
    if (suivante->Caption() == chemin) {
      menu->Remove(suivante);
      break;
    }
  }
  if (b > Maximum) menu->Remove(menu->Items(k + b - 1));
}

std::string TLstConf::Dernier() const {
  TMenuItem* menu = Ancre->Parent();
  int k = Ancre->MenuIndex() + 1;
  if (!menu || k >= menu->Count()) return "";
  const std::string caption = menu->Items(k)->Caption();
  return caption == "-" ? "" : caption;
}

void TLstConf::AfficheTitre(const std::string& texte) {
  auto* fenetre = dynamic_cast<TForm*>(Ancre->Owner());
  if (!fenetre) return;
  std::string titre = fenetre->Caption();
  size_t tiret = titre.find('-');
  if (tiret != std::string::npos) {
    titre.resize(tiret + 1);
  } else {
    titre += " -";
  }
  fenetre->SetCaption(titre + " " + texte);
}
