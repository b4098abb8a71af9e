#include "sets/Definition.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/Chemins.h"
#include "engine/Config.h"
#include "engine/console.h"
#include "platform/vcl/ListBox.h"
#include "platform/vcl/TreeView.h"
#include "platform/win32/AsciiCase.h"
#include "platform/win32/Io.h"
#include "platform/win32/Replacement.h"

TListBox* ListeDefinitions = nullptr;
unsigned char JournalConfig = 0;
unsigned char JournalRtfConfig = 0;

namespace {

constexpr int VersionEcrite = 2;

// How a text line of a set record was read.
enum class Ligne { Entiere, Coupee, Nul, TropLongue };

// Reads one text line of a set record, up to its line feed. A line that cannot be taken
// whole (the file ends before its line feed, it is longer than a text may be, or it
// holds a NUL) leaves the text empty, never a part of the line, and the rest of an
// over-long line is passed over.
Ligne LireLigne(FILE* fichier, std::string& texte) {
  texte.clear();
  Ligne etat = Ligne::Entiere;
  for (;;) {
    int c = std::getc(fichier);
    if (c == EOF) {
      texte.clear();
      return Ligne::Coupee;
    }
    if (c == '\n') break;
    if (etat == Ligne::Entiere && c == '\0') etat = Ligne::Nul;
    if (etat == Ligne::Entiere && texte.size() >= LongueurTexteMax) etat = Ligne::TropLongue;
    if (etat == Ligne::Entiere) texte.push_back(static_cast<char>(c));
  }
  if (etat != Ligne::Entiere) texte.clear();
  return etat;
}

bool LireOctet(FILE* fichier, unsigned char& champ) {
  int c = std::getc(fichier);
  if (c == EOF) return false;
  champ = static_cast<unsigned char>(c);
  return true;
}

// A 32-bit little-endian integer; the value is changed only when all four bytes came.
bool LireEntier(FILE* fichier, std::int32_t& valeur) {
  unsigned char octets[4];
  if (std::fread(octets, 1, 4, fichier) != 4) return false;
  std::uint32_t v = octets[0] | (octets[1] << 8) | (octets[2] << 16) | (static_cast<std::uint32_t>(octets[3]) << 24);
  valeur = static_cast<std::int32_t>(v);
  return true;
}

bool EcrireEntier(FILE* fichier, std::int32_t valeur) {
  auto v = static_cast<std::uint32_t>(valeur);
  unsigned char octets[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                             static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  return std::fwrite(octets, 4, 1, fichier) == 1;
}

bool EcrireOctet(FILE* fichier, unsigned char octet) { return std::fwrite(&octet, 1, 1, fichier) == 1; }

// The system's reason for a failure, in the program's words.
std::string RaisonSysteme(int erreur) {
  IoSetErrno(erreur);
  return raison_echec();
}

// The six texts of a set, in file order, as the parameters dialog names them.
std::string NomChamp(size_t i) {
  static const char* const francais[] = {
      "nom", "source", "destination", "fichiers inclus", "fichiers exclus", "répertoires exclus"};
  static const char* const anglais[] = {"name",           "source",         "destination",
                                        "included files", "excluded files", "excluded folders"};
  return i < std::size(francais) ? Texte(francais[i], anglais[i]) : "";
}

// "*." before a non-empty list and after every comma: bare extensions become masks.
std::string ExtensionsEnMasques(const std::string& extensions) {
  if (extensions.empty()) return extensions;
  std::string masques = "*.";
  for (char c : extensions) {
    masques += c;
    if (c == ',') masques += "*.";
  }
  return masques;
}

bool EgalSansCasse(const std::string& a, const char* b) { return SameFolded(a, b); }

TDefinition* DefinitionDe(int index) { return dynamic_cast<TDefinition*>(ListeDefinitions->Items->Objects(index)); }

void Ajoute(TDefinition* definition) {
  try {
    ListeDefinitions->Items->AddObject(definition->GetNom(), definition);
  } catch (...) {
    delete definition;
    throw;
  }
}

// Only a regular file is read as a configuration: a folder, a pipe or a device is none,
// and a pipe with no writer would hold the open, and the program, for ever. So the open
// does not wait, and what it opened is looked at before anything is read.
FILE* OuvreConfiguration(const std::string& chemin) {
  int fd = ::open(chemin.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat etat {};
  int drapeaux = ::fcntl(fd, F_GETFL);
  FILE* fichier = nullptr;
  if (::fstat(fd, &etat) == 0 && S_ISREG(etat.st_mode) && drapeaux != -1 &&
      ::fcntl(fd, F_SETFL, drapeaux & ~O_NONBLOCK) == 0)
    fichier = ::fdopen(fd, "rb");
  if (!fichier) {
    // No error number says "not a regular file": 0 stands for it.
    int erreur = S_ISREG(etat.st_mode) ? errno : 0;
    ::close(fd);
    errno = erreur;
  }
  return fichier;
}

// An outline is text: a NUL byte says the file is something else (a binary
// configuration damaged in its first bytes), which an outline reader would take for an
// outline that ends there.
bool TexteSansNul(const std::string& chemin) {
  FILE* fichier = OuvreConfiguration(chemin);
  if (!fichier) return false;
  bool texte = true;
  for (int c; texte && (c = std::fgetc(fichier)) != EOF;) texte = c != '\0';
  texte = texte && !std::ferror(fichier);
  std::fclose(fichier);
  return texte;
}

// The sets of a file, read whole before any of them reaches the list.
struct Contenu {
  std::vector<std::unique_ptr<TDefinition>> sets;
  bool binaire = false;
  unsigned char journal = 0;
  unsigned char journalRtf = 0;
};

bool LireArbre(const std::string& chemin, Contenu& contenu) {
  // A tree view needs a window to hold nodes: it lives in the list's own window for
  // the time of the load and is gone before control goes back to the event loop.
  std::unique_ptr<TTreeView> arbre(new TTreeView(ListeDefinitions));
  arbre->SetParent(ListeDefinitions->Parent());
  if (!TexteSansNul(chemin) || !arbre->LoadFromFile(chemin)) return false;
  // The sets of an outline carry their fields one level below their names; a set
  // may carry none, but a text where no line is below another (a note, a letter)
  // holds no set at all.
  bool champs = false;
  for (const TTreeNode* noeud = arbre->Items->GetFirstNode(); noeud; noeud = noeud->GetNextSibling())
    champs = champs || noeud->Count() > 0;
  if (!champs) return false;
  for (const TTreeNode* noeud = arbre->Items->GetFirstNode(); noeud; noeud = noeud->GetNextSibling())
    contenu.sets.push_back(std::make_unique<TDefinition>(noeud));
  return true;
}

// The records of a binary file from its current position, as many as counted, and the
// file's end right after them. Only checked when sets is null: one scratch set takes
// every record in turn, so that a damaged file costs no memory beyond one record.
std::string LireEnregistrements(FILE* fichier, int version, std::int32_t nombre,
                                std::vector<std::unique_ptr<TDefinition>>* sets) {
  TDefinition brouillon;
  char numero[96];
  for (std::int32_t i = 0; i < nombre; ++i) {
    std::string raison;
    if (sets) {
      sets->push_back(std::make_unique<TDefinition>(fichier, version, &raison));
    } else {
      raison = brouillon.Lire(fichier, version);
    }
    if (!raison.empty()) {
      std::snprintf(numero, sizeof numero, Texte("sauvegarde %ld sur %ld, ", "set %ld of %ld, "),
                    static_cast<long>(i) + 1, static_cast<long>(nombre));
      return numero + raison;
    }
  }
  if (std::ferror(fichier)) return RaisonSysteme(errno);
  if (std::getc(fichier) != EOF) return Texte("des octets suivent la dernière sauvegarde", "bytes follow the last set");
  if (std::ferror(fichier)) return RaisonSysteme(errno);
  return {};
}

// Reads a whole configuration into contenu; "" when it was read whole, else what is wrong.
std::string LireContenu(const std::string& chemin, Contenu& contenu) {
  FILE* fichier = OuvreConfiguration(chemin);
  if (!fichier)
    return errno == 0 ? Texte("ce n'est pas un fichier ordinaire", "not a regular file") : RaisonSysteme(errno);
  std::unique_ptr<FILE, int (*)(FILE*)> ferme(fichier, std::fclose);
  std::int32_t marque = 0;
  if (!LireEntier(fichier, marque)) return Texte("fichier trop court", "file too short");
  if (marque != 0) {
    ferme.reset();
    if (LireArbre(chemin, contenu)) return {};
    return Texte("ce n'est pas une configuration", "not a configuration");
  }
  contenu.binaire = true;
  std::int32_t version = 0, nombre = 0;
  if (!LireEntier(fichier, version) || !LireOctet(fichier, contenu.journal) ||
      !LireOctet(fichier, contenu.journalRtf) || !LireEntier(fichier, nombre))
    return Texte("en-tête coupé par la fin du fichier", "header cut short by the end of the file");
  // A record takes at least its six line ends and its option bytes: a count that the
  // rest of the file cannot hold is refused before anything is read for it.
  struct stat etat;
  if (::fstat(::fileno(fichier), &etat) != 0) return RaisonSysteme(errno);
  const long long reste = static_cast<long long>(etat.st_size) - 14;
  const long long plusPetit = 6 + (version > 1 ? 11 : 10);
  char texte[160];
  if (nombre < 0 || nombre > reste / plusPetit) {
    std::snprintf(texte, sizeof texte,
                  Texte("le nombre de sauvegardes (%ld) ne tient pas dans le fichier",
                        "the count of sets (%ld) does not fit in the file"),
                  static_cast<long>(nombre));
    return texte;
  }
  std::string raison = LireEnregistrements(fichier, version, nombre, nullptr);
  if (!raison.empty()) return raison;
  // Whole: read again, this time into sets (the file may have changed in between,
  // which the second reading checks as the first did).
  if (std::fseek(fichier, 14, SEEK_SET) != 0) return RaisonSysteme(errno);
  return LireEnregistrements(fichier, version, nombre, &contenu.sets);
}

// Reads the file whole, or says on the console and in raison what is wrong with it.
bool LireEntier(const std::string& chemin, Contenu& contenu, std::string* raison) {
  // The outline reader sets the text-log switch as it builds each set: a damaged
  // outline must leave it as it was.
  const unsigned char journal = JournalConfig;
  std::string pourquoi;
  try {
    pourquoi = LireContenu(chemin, contenu);
  } catch (const std::exception& e) {
    pourquoi = e.what();
  }
  if (pourquoi.empty()) return true;
  JournalConfig = journal;
  contenu.sets.clear();
  MainConsole.PrintColor(ConsoleRed, "erreur de lecture sur %s : %s\n", chemin.c_str(), pourquoi.c_str());
  if (raison) *raison = pourquoi;
  return false;
}

void Installe(Contenu& contenu) {
  if (contenu.binaire) {
    JournalConfig = contenu.journal;
    JournalRtfConfig = contenu.journalRtf;
  }
  for (auto& set : contenu.sets) Ajoute(set.release());
}

}  // namespace

// ---------------------------------------------------------------- the set

TDefinition::TDefinition() { Initialise(); }

void TDefinition::Initialise() {
  Nom = "Nouvelle sauvegarde";
  // The original's "c:\\temp" is this system's temporary folder: a folder of that
  // name made here would be a folder literally named so, in the current folder.
  Source = TemporaryFolder();
  Destination = TemporaryFolder();
  Inclus = "*.*";
  Exclus = "obj,exe";
  RepertoiresExclus = "";
  SousRepertoires = 1;
  Compression = 0;
  CopierVerifier = 0;
  Detruire = 2;
  ResetReadOnly = 0;
  Synchronisation = 0;
  DelRestaure = 0;
  UneHeure = 0;
  DeuxSecondes = 0;
  Reduit = 0;
  Forcer = 0;
}

TDefinition::TDefinition(const TTreeNode* noeud) {
  Initialise();
  Nom = noeud->Text();
  auto texte = [&](int i, std::string& champ) {
    if (i < noeud->Count()) champ = noeud->Item(i)->Text();
  };
  auto oui = [&](int i, unsigned char& champ) {
    if (i < noeud->Count()) champ = noeud->Item(i)->Text() == "oui" ? 1 : 0;
  };
  texte(0, Source);
  texte(1, Destination);
  texte(2, Inclus);
  texte(3, Exclus);
  oui(4, SousRepertoires);
  if (noeud->Count() > 5) Compression = EgalSansCasse(noeud->Item(5)->Text(), "non") ? 0 : 1;
  oui(6, CopierVerifier);
  if (noeud->Count() > 7) {
    const std::string& t = noeud->Item(7)->Text();
    Detruire = t == "oui" ? 2 : t == "toujours" ? 1 : 0;
  }
  oui(8, ResetReadOnly);
  oui(9, Synchronisation);
  oui(10, DelRestaure);
  oui(12, UneHeure);
  oui(13, JournalConfig);
  oui(14, Reduit);
  oui(15, DeuxSecondes);
  texte(16, RepertoiresExclus);
  // Outlines of 11 children or fewer come from the time when exclusions were bare
  // extensions.
  if (noeud->Count() <= 11) Exclus = ExtensionsEnMasques(Exclus);
}

TDefinition::TDefinition(FILE* fichier, int version, std::string* raison) {
  Initialise();
  std::string pourquoi = Lire(fichier, version);
  if (raison) *raison = pourquoi;
}

std::string TDefinition::Lire(FILE* fichier, int version) {
  std::string* textes[] = {&Nom, &Source, &Destination, &Inclus, &Exclus, &RepertoiresExclus};
  for (size_t i = 0; i < std::size(textes); ++i) {
    Ligne etat = LireLigne(fichier, *textes[i]);
    if (etat == Ligne::Entiere) continue;
    std::string raison = NomChamp(i);
    if (etat == Ligne::Coupee)
      return raison + Texte(" : coupé par la fin du fichier", ": cut short by the end of the file");
    if (etat == Ligne::Nul) return raison + Texte(" : contient un octet nul", ": holds a NUL byte");
    return raison + Texte(" : plus de 1021 caractères", ": longer than 1021 characters");
  }
  for (unsigned char* champ : {&SousRepertoires, &Compression, &CopierVerifier, &Detruire, &DelRestaure, &ResetReadOnly,
                               &Synchronisation, &UneHeure, &DeuxSecondes, &Reduit})
    if (!LireOctet(fichier, *champ))
      return Texte("options coupées par la fin du fichier", "options cut short by the end of the file");
  if (version > 1 && !LireOctet(fichier, Forcer))
    return Texte("options coupées par la fin du fichier", "options cut short by the end of the file");
  return {};
}

TDefinition::TDefinition(const TDefinition* autre, const std::string& nom) {
  Initialise();
  Source = autre->Source;
  Destination = autre->Destination;
  Inclus = autre->Inclus;
  Exclus = autre->Exclus;
  RepertoiresExclus = autre->RepertoiresExclus;
  SousRepertoires = autre->SousRepertoires;
  Compression = autre->Compression;
  CopierVerifier = autre->CopierVerifier;
  Detruire = autre->Detruire;
  ResetReadOnly = autre->ResetReadOnly;
  Synchronisation = autre->Synchronisation;
  DelRestaure = autre->DelRestaure;
  UneHeure = autre->UneHeure;
  DeuxSecondes = autre->DeuxSecondes;
  Reduit = autre->Reduit;
  Forcer = autre->Forcer;
  Nom = nom;
}

void TDefinition::VersOptions() const {
  options_travail.CopierVerifier = CopierVerifier;
  options_travail.Detruire = Detruire;
  options_travail.ResetReadOnly = ResetReadOnly;
  options_travail.Compression = Compression;
  options_travail.Synchronisation = Synchronisation;
  options_travail.UneHeure = UneHeure;
  options_travail.DeuxSecondes = DeuxSecondes;
  options_travail.Journal = JournalConfig;
  options_travail.JournalRtf = JournalRtfConfig;
  options_travail.Reduit = Reduit;
  options_travail.Forcer = Forcer;
}

// ---------------------------------------------------------------- the list

bool TexteEnregistrable(const std::string& texte) {
  return texte.size() <= LongueurTexteMax && texte.find_first_of(std::string("\n\0", 2)) == std::string::npos;
}

void InitListeDefinitions(TListBox* liste) { ListeDefinitions = liste; }

void ViderDefinitions() {
  if (!ListeDefinitions) return;
  for (int i = 0; i < ListeDefinitions->Items->Count(); ++i) {
    delete ListeDefinitions->Items->Objects(i);
    ListeDefinitions->Items->SetObjects(i, nullptr);
  }
  ListeDefinitions->Clear();
}

// ---------------------------------------------------------------- the file

bool LireConfiguration(const std::string& chemin, std::string* raison) {
  if (!ListeDefinitions) return false;
  Contenu contenu;
  if (!LireEntier(chemin, contenu, raison)) return false;
  Installe(contenu);
  return true;
}

bool RemplacerConfiguration(const std::string& chemin, std::string* raison) {
  if (!ListeDefinitions) return false;
  Contenu contenu;
  if (!LireEntier(chemin, contenu, raison)) return false;
  ViderDefinitions();
  Installe(contenu);
  return true;
}

bool EcrireDefinition(const TDefinition* d, FILE* fichier) {
  bool echec = false;
  for (const std::string* texte :
       {&d->Nom, &d->Source, &d->Destination, &d->Inclus, &d->Exclus, &d->RepertoiresExclus}) {
    bool enregistrable = TexteEnregistrable(*texte);
    if (!enregistrable) echec = true;
    if (std::fprintf(fichier, "%s\n", enregistrable ? texte->c_str() : "") < 0) echec = true;
  }
  for (unsigned char octet : {d->SousRepertoires, d->Compression, d->CopierVerifier, d->Detruire, d->DelRestaure,
                              d->ResetReadOnly, d->Synchronisation, d->UneHeure, d->DeuxSecondes, d->Reduit, d->Forcer})
    if (!EcrireOctet(fichier, octet)) echec = true;
  return !echec;
}

namespace {

// Which text of the set the file could not keep, and why; "" when it keeps them all.
std::string TexteRefuse(const TDefinition* d) {
  const std::string textes[] = {d->GetNom(),    d->GetSource(), d->GetDestination(),
                                d->GetInclus(), d->GetExclus(), d->GetRepertoiresExclus()};
  for (size_t i = 0; i < std::size(textes); ++i) {
    if (TexteEnregistrable(textes[i])) continue;
    return NomChamp(i) + (textes[i].size() > LongueurTexteMax
                              ? Texte(" : plus de 1021 caractères", ": longer than 1021 characters")
                              : Texte(" : contient un saut de ligne ou un octet nul", ": holds a line end or a NUL"));
  }
  return {};
}

// The file a save interrupted for good (the program killed, the machine down) left
// beside the configuration: the target's name, the writer's mark and six characters of
// mkstemp's. A name without the mark is the user's (a dated copy, NAME.backup).
bool RestePropre(const std::string& nom, const std::string& base) {
  const std::string prefixe = FileReplacement::OwnFilePrefix(base);
  if (nom.size() != prefixe.size() + 6 || nom.compare(0, prefixe.size(), prefixe) != 0) return false;
  for (size_t i = prefixe.size(); i < nom.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(nom[i]))) return false;
  return true;
}

// Removes such leftovers of earlier saves of the target, each with a word.
void RetireRestes(const std::string& cible) {
  const std::string dossier = FolderOf(cible.c_str());
  const size_t barre = cible.find_last_of('/');
  const std::string base = barre == std::string::npos ? cible : cible.substr(barre + 1);
  DIR* d = ::opendir(dossier.empty() ? "." : dossier.c_str());
  if (!d) return;
  std::vector<std::string> restes;
  while (const dirent* e = ::readdir(d))
    if (e->d_type == DT_REG && RestePropre(e->d_name, base)) restes.push_back(e->d_name);
  ::closedir(d);
  std::sort(restes.begin(), restes.end());
  for (const std::string& nom : restes) {
    const std::string chemin = dossier.empty() ? nom : dossier + "/" + nom;
    if (UnlinkFile(chemin.c_str()))
      MainConsole.PrintColor(ConsoleRed,
                             Texte("fichier laissé par un enregistrement interrompu supprimé : %s\n",
                                   "file left by an interrupted save removed: %s\n"),
                             chemin.c_str());
  }
}

// The whole file, header and records, into the stream; false with errno set when a
// write failed.
bool EcrireTout(FILE* fichier) {
  int nombre = ListeDefinitions ? ListeDefinitions->Items->Count() : 0;
  bool ecrit = EcrireEntier(fichier, 0) && EcrireEntier(fichier, VersionEcrite) &&
               EcrireOctet(fichier, JournalConfig) && EcrireOctet(fichier, JournalRtfConfig) &&
               EcrireEntier(fichier, nombre);
  TDefinition defaut;
  for (int i = 0; ecrit && i < nombre; ++i) {
    // An item without its set would leave the count wrong; a default set keeps the
    // file readable.
    TDefinition* d = DefinitionDe(i);
    ecrit = EcrireDefinition(d ? d : &defaut, fichier);
  }
  return ecrit && std::fflush(fichier) == 0 && !std::ferror(fichier);
}

}  // namespace

bool EcrireConfiguration(const std::string& chemin, std::string* raison) {
  std::string pourquoi;
  auto echec = [&] {
    MainConsole.PrintColor(ConsoleRed, Texte("impossible d'enregistrer %s : %s\n", "cannot save %s: %s\n"),
                           chemin.c_str(), pourquoi.c_str());
    if (raison) *raison = pourquoi;
    return false;
  };
  // A text the format cannot keep would come back cut or empty, or shift every field
  // after it: such a configuration is not written at all.
  int nombre = ListeDefinitions ? ListeDefinitions->Items->Count() : 0;
  for (int i = 0; i < nombre; ++i) {
    const TDefinition* d = DefinitionDe(i);
    std::string refus = d ? TexteRefuse(d) : "";
    if (refus.empty()) continue;
    char numero[64];
    std::snprintf(numero, sizeof numero, Texte("sauvegarde %d « ", "set %d \""), i + 1);
    pourquoi = numero + d->GetNom().substr(0, 80) + Texte(" », ", "\", ") + refus;
    return echec();
  }
  // A configuration kept elsewhere behind a link stays there, with its permission bits;
  // a read-only one, a folder, a device or a pipe is not written over.
  FileReplacement::Rules regles;
  regles.ownFile = true;
  regles.throughLink = true;
  regles.bits = FileReplacement::Rules::Bits::Kept;
  FileReplacement remplacement;
  if (!remplacement.Open(chemin.c_str(), regles)) {
    pourquoi = raison_echec();
    return echec();
  }
  // The stream writes through a handle of its own, so that closing it leaves the
  // replacement's handle to be committed.
  int fd = ::dup(remplacement.Handle());
  FILE* fichier = fd < 0 ? nullptr : ::fdopen(fd, "wb");
  if (!fichier) {
    pourquoi = RaisonSysteme(errno);
    if (fd >= 0) ::close(fd);
    return echec();
  }
  bool ecrit = EcrireTout(fichier);
  int erreur = errno;
  ecrit = std::fclose(fichier) == 0 && ecrit;
  if (!ecrit) {
    // Left unfinished, the replacement removes its new file; the old one stays.
    pourquoi = RaisonSysteme(erreur ? erreur : EIO);
    return echec();
  }
  // The new file replaces the old one only when every byte reached the disk.
  if (!remplacement.Finish()) {
    pourquoi = raison_echec();
    return echec();
  }
  RetireRestes(remplacement.Target());
  return true;
}
