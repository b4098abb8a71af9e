// The readers of "install.ini": five sections, each a signed 32-bit little-endian count
// of the lines that follow, each line ended by a line feed.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "install/DossiersSpeciaux.h"
#include "install/FormInstall.h"
#include "install/Install.h"
#include "platform/win32/Io.h"
#include "platform/win32/ShellLink.h"

namespace {

// A line is taken with at most 299 bytes, its line feed included, and the last byte
// taken is dropped.
constexpr int TailleLigne = 300;

// False when the file ends before the count.
bool LitCompte(FILE* fichier, std::int32_t& compte) {
  unsigned char octets[4];
  if (std::fread(octets, 1, sizeof octets, fichier) != sizeof octets) return false;
  std::uint32_t n = octets[0] | (octets[1] << 8) | (octets[2] << 16) | (static_cast<std::uint32_t>(octets[3]) << 24);
  compte = static_cast<std::int32_t>(n);
  return true;
}

// A count that cannot be read counts as 0.
std::int32_t LitCompte(FILE* fichier) {
  std::int32_t compte = 0;
  return LitCompte(fichier, compte) ? compte : 0;
}

struct Ligne {
  std::string texte;
  // False for a line longer than the format allows: what was taken of it is cut, so it
  // must not name a file. The rest of it has been passed over, so that the next line
  // is read where it starts.
  bool entiere = true;
  // A NUL byte among what was taken: no line of text holds one, the bytes of a count
  // do, so a section whose count is wrong has read the next count as a line.
  bool nul = false;
};

// False when the file has ended: the line is missing (it still counts).
bool LitLigne(FILE* fichier, Ligne& ligne) {
  std::string pris;
  int c;
  while (pris.size() < TailleLigne - 1 && (c = std::fgetc(fichier)) != EOF) {
    pris += static_cast<char>(c);
    if (c == '\n') break;
  }
  if (pris.empty()) return false;
  ligne.entiere = true;
  if (pris.size() == TailleLigne - 1 && pris.back() != '\n') {
    while ((c = std::fgetc(fichier)) != EOF && c != '\n') {
    }
    ligne.entiere = false;
  }
  ligne.nul = pris.find('\0') != std::string::npos;
  // What a line holds stops at its first NUL, as a C string reads it; its last byte,
  // the line feed when it has one, is dropped.
  std::size_t n = std::strlen(pris.c_str());
  ligne.texte.assign(pris, 0, n > 0 ? n - 1 : 0);
  return true;
}

// The bytes left in the file after the reading position.
long Reste(FILE* fichier) {
  long ici = std::ftell(fichier);
  if (ici < 0 || std::fseek(fichier, 0, SEEK_END) != 0) return -1;
  long fin = std::ftell(fichier);
  return std::fseek(fichier, ici, SEEK_SET) == 0 && fin >= ici ? fin - ici : -1;
}

// The file list, which says what the install puts on the machine and what its
// uninstall takes away again: read whole or not at all. A missing count, a negative one,
// one larger than the bytes left (each line takes at least its line feed) or a line
// missing at the end of the file all mean a damaged file, never an empty list.
bool LitListeEntiere(FILE* fichier, std::vector<Ligne>& lignes) {
  lignes.clear();
  std::int32_t compte;
  if (!LitCompte(fichier, compte) || compte < 0 || compte > Reste(fichier)) return false;
  Ligne ligne;
  for (std::int32_t i = 0; i < compte; ++i) {
    if (!LitLigne(fichier, ligne)) return false;
    lignes.push_back(ligne);
  }
  return true;
}

// Reads the count and calls chaque for every line that is there. Once the file has
// ended every further line is missing, so the reading stops there.
template <typename F>
void ParcourtSection(FILE* fichier, F chaque) {
  std::int32_t compte = LitCompte(fichier);
  Ligne ligne;
  for (std::int32_t i = 0; i < compte; ++i) {
    if (!LitLigne(fichier, ligne)) break;
    chaque(ligne);
  }
}

// A path from the file stays inside the folder it is joined to: no absolute path and no
// ".." component.
bool ResteDedans(const std::string& chemin) {
  if (!chemin.empty() && chemin[0] == '/') return false;
  std::size_t debut = 0;
  for (;;) {
    std::size_t fin = chemin.find('/', debut);
    if (chemin.compare(debut, fin == std::string::npos ? std::string::npos : fin - debut, "..") == 0) return false;
    if (fin == std::string::npos) return true;
    debut = fin + 1;
  }
}

// A name of the file list that goes through a link on its way from the installation
// folder: the copy would land wherever that link leads.
bool PasseParUnLien(const std::string& installation, const std::string& nom) {
  for (std::size_t fin = nom.find('/'); fin != std::string::npos; fin = nom.find('/', fin + 1))
    if (IsSymbolicLink((installation + "/" + nom.substr(0, fin)).c_str())) return true;
  return false;
}

// A shortcut line: its name before the first "=", its target up to the first blank
// after it, its arguments after that blank, leading blanks removed.
struct Raccourci {
  std::string nom, cible, arguments;
  bool avecArguments = false;
};

bool Decoupe(const std::string& ligne, Raccourci& r) {
  std::size_t egal = ligne.find('=');
  if (ligne.empty() || egal == std::string::npos) return false;
  r.nom = ligne.substr(0, egal);
  std::size_t blanc = ligne.find(' ', egal + 1);
  r.cible = ligne.substr(egal + 1, blanc == std::string::npos ? std::string::npos : blanc - egal - 1);
  r.arguments.clear();
  if (blanc != std::string::npos) {
    std::size_t debut = ligne.find_first_not_of(' ', blanc);
    if (debut != std::string::npos) r.arguments = ligne.substr(debut);
  }
  r.avecArguments = !r.arguments.empty();
  return true;
}

std::string FichierRaccourci(const std::string& dossier, const std::string& nom) {
  return dossier + "/" + nom + ExtensionRaccourci;
}

}  // namespace

bool NomInstallable(const std::string& installation, const std::string& nom) {
  return ResteDedans(nom) && !PasseParUnLien(installation, nom);
}

bool TFormInstall::LitListe(FILE* fichier, std::vector<std::string>& noms) {
  noms.clear();
  std::vector<Ligne> lignes;
  if (!LitListeEntiere(fichier, lignes)) return false;
  for (const Ligne& ligne : lignes)
    if (ligne.entiere && !ligne.texte.empty()) noms.push_back(ligne.texte);
  return true;
}

EtatFichier VerifieFichier(FILE* fichier, const std::string& programme) {
  std::fpos_t ici;
  if (std::fgetpos(fichier, &ici) != 0) return EtatFichier::ComptesFaux;
  EtatFichier etat = EtatFichier::Entier;
  std::vector<std::vector<Ligne>> sections(5);
  if (std::fseek(fichier, 0, SEEK_SET) != 0) etat = EtatFichier::ComptesFaux;
  for (std::size_t i = 0; i < sections.size() && etat == EtatFichier::Entier; ++i) {
    bool lue = LitListeEntiere(fichier, sections[i]);
    for (const Ligne& ligne : sections[i]) lue = lue && !ligne.nul;
    if (!lue) etat = i == 2 ? EtatFichier::ListeIllisible : EtatFichier::ComptesFaux;
  }
  // Nothing follows the last section: bytes after it mean a count somewhere is wrong.
  if (etat == EtatFichier::Entier && Reste(fichier) != 0) etat = EtatFichier::ComptesFaux;
  if (etat == EtatFichier::Entier && std::none_of(sections[2].begin(), sections[2].end(), [&](const Ligne& ligne) {
        return ligne.entiere && ligne.texte == programme;
      }))
    etat = EtatFichier::SansProgramme;
  if (std::fsetpos(fichier, &ici) != 0) return EtatFichier::ComptesFaux;
  return etat;
}

void DireFichierEndommage(EtatFichier etat, const std::string& programme) {
  switch (etat) {
    case EtatFichier::Entier:
      return;
    case EtatFichier::ListeIllisible:
      DireListeEndommagee();
      return;
    case EtatFichier::ComptesFaux:
      DirePaireCouleur(ConsoleRed,
                       "fichier d'installation endommagé : ses sections ne correspondent pas à leurs comptes\n",
                       "damaged installation file: its sections do not match their counts\n");
      return;
    case EtatFichier::SansProgramme:
      DirePaireCouleur(ConsoleRed, "fichier d'installation endommagé : sa liste de fichiers ne contient pas %s\n",
                       "damaged installation file: its file list does not hold %s\n", programme.c_str());
      return;
  }
}

void DireListeEndommagee() {
  DirePaireCouleur(ConsoleRed, "fichier d'installation endommagé : sa liste de fichiers ne peut être lue en entier\n",
                   "damaged installation file: its file list cannot be read whole\n");
}

void TFormInstall::LitTexte(TMemo* memo, FILE* fichier) {
  memo->Lines->Clear();
  ParcourtSection(fichier, [memo](const Ligne& ligne) { memo->Lines->Add(ligne.texte); });
}

void TFormInstall::SauteSection(FILE* fichier) {
  ParcourtSection(fichier, [](const Ligne&) {});
}

bool TFormInstall::CopieFichiers(const std::string& installation, FILE* fichier) {
  std::vector<Ligne> lignes;
  if (!LitListeEntiere(fichier, lignes)) {
    DireListeEndommagee();
    return false;
  }
  for (const Ligne& ligne : lignes) {
    if (ligne.texte.empty()) continue;
    DirePaire("Copie %s ", "Copy %s ", ligne.texte.c_str());
    bool sur = ligne.entiere && NomInstallable(installation, ligne.texte);
    std::string destination = installation + "/" + ligne.texte;
    bool nouveau = !IsSymbolicLink(destination.c_str()) && GetFileAttributesA(destination.c_str()) == FaInvalid;
    if (sur && CopieFichier(ligne.texte, destination)) {
      if (nouveau) FichiersCrees.push_back(destination);
      DirePaireCouleur(ConsoleGreen, "ok\n", "ok\n");
    } else {
      DirePaireCouleur(ConsoleRed, "erreur, protection ou programme actif?\n",
                       "error, protection or active program?\n");
      return false;
    }
  }
  return true;
}

bool TFormInstall::CreeRaccourcis(const std::string& dossier, const std::string& installation, FILE* fichier,
                                  bool creerDossier) {
  bool resultat = true;
  bool juge = false;
  ParcourtSection(fichier, [&](const Ligne& ligne) {
    Raccourci r;
    if (!resultat || !Decoupe(ligne.texte, r)) return;
    std::string raccourci = FichierRaccourci(dossier, r.nom);
    bool sur = ligne.entiere && r.nom.find('/') == std::string::npos && ResteDedans(r.cible);
    if (sur && creerDossier) {
      CreerRepertoire(dossier);
      creerDossier = false;
    }
    // Every user starts what root puts there: the folder is judged before the first
    // entry goes in.
    if (sur && !juge) {
      juge = true;
      if (!DossierSur(dossier)) {
        resultat = false;
        return;
      }
    }
    bool nouveau = !IsSymbolicLink(raccourci.c_str()) && GetFileAttributesA(raccourci.c_str()) == FaInvalid;
    if (sur && nouveau) FichiersCrees.push_back(raccourci);
    if (!sur || !CreeRaccourci(installation, installation + "/" + r.cible, raccourci,
                               r.avecArguments ? r.arguments.c_str() : nullptr, "Vintor")) {
      DirePaireCouleur(ConsoleRed, "impossible de créer le raccourcis %s\n", "unable to create the shortcut %s\n",
                       raccourci.c_str());
      resultat = false;
    }
  });
  return resultat;
}

bool TFormInstall::DetruitRaccourcis(FILE* fichier, const std::string& dossier, const std::string& installation) {
  bool resultat = true;
  ParcourtSection(fichier, [&](const Ligne& ligne) {
    Raccourci r;
    if (!Decoupe(ligne.texte, r)) return;
    // A line the install would have refused made no entry.
    if (!ligne.entiere || r.nom.find('/') != std::string::npos || !ResteDedans(r.cible)) return;
    std::string raccourci = FichierRaccourci(dossier, r.nom);
    // Nothing there: nothing of ours stays.
    if (!IsSymbolicLink(raccourci.c_str()) && GetFileAttributesA(raccourci.c_str()) == FaInvalid) return;
    std::string cible;
    if (!ReadShellLinkTarget(raccourci, cible) || cible != installation + "/" + r.cible)
      DirePaire("conservé %s\n", "kept %s\n", raccourci.c_str());
    else if (UnlinkFile(raccourci.c_str()))
      DirePaire("- %s\n", "- %s\n", raccourci.c_str());
    else {
      DirePaireCouleur(ConsoleRed, "impossible de détruire %s\n", "unable to delete %s\n", raccourci.c_str());
      resultat = false;
    }
  });
  return resultat;
}
