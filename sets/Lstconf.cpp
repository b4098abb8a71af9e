#include "sets/Lstconf.h"

#include <cstdio>
#include <exception>

#include "platform/vcl/Forms.h"
#include "platform/vcl/MenuItem.h"
#include "platform/vcl/Registry.h"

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
  try {
    if (!Registre->ValueExists(ValeurTaille) || Registre->GetDataType(ValeurTaille) != rdInteger) return;
    int n = Registre->ReadInteger(ValeurTaille);
    // A count below 0 cannot be one: it reads as absent. One above the maximum is cut.
    if (n < 0) return;
    if (n > Maximum) n = Maximum;
    // Oldest first, so that the newest ends on top and duplicates fold into one entry.
    for (int i = n - 1; i >= 0; --i) Ajouter(Registre->ReadString(NomEmplacement(i)));
  } catch (...) {
    // The entries loaded so far stay; the rest are not loaded.
  }
}

void TLstConf::Enregistrer() {
  // A failure here would reach the main window's end, where it could only end the
  // program; the entries written so far stay, the rest are lost.
  try {
    TMenuItem* menu = Ancre->Parent();
    int k = Ancre->MenuIndex() + 1;
    int i = 0;
    while (menu && i < Maximum && k + i < menu->Count()) {
      const std::string caption = menu->Items(k + i)->Caption();
      if (caption == "-") break;
      Registre->WriteString(NomEmplacement(i), caption);
      ++i;
    }
    Registre->WriteInteger(ValeurTaille, i);
  } catch (const std::exception&) {
    // The settings file has said why it cannot be written.
  }
}

void TLstConf::Ajouter(const std::string& chemin) {
  if (chemin.empty() || chemin == "-") return;
  AfficheTitre(chemin);
  TMenuItem* menu = Ancre->Parent();
  if (!menu) return;
  int k = Ancre->MenuIndex() + 1;
  auto* entree = new TMenuItem(Ancre->Owner());
  entree->SetCaption(chemin);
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
