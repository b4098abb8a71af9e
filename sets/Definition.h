#pragma once

// A backup set: one source folder, one destination folder, their masks and options;
// the list of sets of the configuration in use, and the configuration file that holds
// them with the two log switches of the whole configuration.

#include <cstdio>
#include <string>

#include "platform/vcl/Classes.h"

class TListBox;
class TTreeNode;

class TDefinition : public TObject {
 public:
  // Six empty texts, then the defaults.
  TDefinition();
  // One top-level node of the legacy outline: its text is the name, its direct
  // children the fields.
  explicit TDefinition(const TTreeNode* noeud);
  // One set record of the configuration file, read at the file's position. When the
  // record cannot be read whole, raison (when given) says which field and why.
  TDefinition(FILE* fichier, int version, std::string* raison = nullptr);
  // The six texts and eleven bytes of another set, with a new name.
  TDefinition(const TDefinition* autre, const std::string& nom);
  ~TDefinition() override = default;
  TDefinition(const TDefinition&) = delete;
  TDefinition& operator=(const TDefinition&) = delete;

  void Initialise();
  // Copies the set's options and the two log switches into options_travail.
  void VersOptions() const;
  // The transfers to and from the parameters dialog, provided by its unit.
  void VersDialogue();
  void DepuisDialogue();

  std::string GetNom() const { return Nom; }
  std::string GetSource() const { return Source; }
  std::string GetDestination() const { return Destination; }
  std::string GetInclus() const { return Inclus; }
  std::string GetExclus() const { return Exclus; }
  std::string GetRepertoiresExclus() const { return RepertoiresExclus; }
  unsigned char GetSousRepertoires() const { return SousRepertoires; }
  unsigned char GetDelRestaure() const { return DelRestaure; }

  friend bool EcrireDefinition(const TDefinition* definition, FILE* fichier);
  // Reads one set record over this one, reusing the room its texts have; "" when it
  // was whole, else which field and why (the fields not read then keep what they had).
  std::string Lire(FILE* fichier, int version);

 protected:
  std::string Nom;
  std::string Source;
  std::string Destination;
  std::string Inclus;
  std::string Exclus;
  std::string RepertoiresExclus;
  unsigned char SousRepertoires;
  unsigned char Compression;
  unsigned char CopierVerifier;
  unsigned char Detruire;
  unsigned char ResetReadOnly;
  unsigned char Synchronisation;
  unsigned char DelRestaure;
  unsigned char UneHeure;
  unsigned char DeuxSecondes;
  unsigned char Reduit;
  unsigned char Forcer;
};

// The longest text a set record carries: the file holds each text as one line, and a
// line may hold at most this many characters before its line end.
constexpr size_t LongueurTexteMax = 1021;
// True when the text survives a save and a reload: short enough, and without a line
// feed or a NUL. A configuration holding any other text is not saved, because a cut or
// emptied path could name another folder, or drop the set's exclusions.
bool TexteEnregistrable(const std::string& texte);

// The list that holds the sets; null until InitListeDefinitions.
extern TListBox* ListeDefinitions;
// The configuration's two log switches (text log, colour log), 0 or 1.
extern unsigned char JournalConfig;
extern unsigned char JournalRtfConfig;

void InitListeDefinitions(TListBox* liste);
// Frees every set of the list and empties it.
void ViderDefinitions();
// Appends the sets of a configuration file (binary, version 1 or 2, or the legacy
// outline) to the list. Only a regular file is opened. A file that cannot be read
// whole is damaged: a text or an option byte that cannot be read as it stands, a count
// of sets that the file cannot hold, fewer records than counted or bytes after the
// last one, a text that is no outline. Nothing of a damaged file is appended and the
// log switches stay as they were; the console, and raison when given, say what is
// wrong. True when the file was read whole.
bool LireConfiguration(const std::string& chemin, std::string* raison = nullptr);
// The same, but the sets of a file read whole replace those of the list; a damaged
// file leaves the list as it was.
bool RemplacerConfiguration(const std::string& chemin, std::string* raison = nullptr);
// Writes the whole list in the binary form, version 2. The file is replaced only once
// it has been written whole and is on disk; a configuration holding a text the format
// cannot keep (see TexteEnregistrable) is not written at all. On any failure the old
// file stays byte for byte, and one message on the console, and raison when given,
// say why (which set and which field, or the system's reason). Leftovers of earlier
// saves of the same file that were cut off (NAME.tarnova-XXXXXX beside it) are removed after a
// save, each with a word. True when the file was written.
bool EcrireConfiguration(const std::string& chemin, std::string* raison = nullptr);
// Writes one set record; false when a text was refused (an empty line is written for
// it) or a write failed.
bool EcrireDefinition(const TDefinition* definition, FILE* fichier);
