#pragma once

// The tree walk, entry of the backup engine: one folder pair and, with subfolders, the
// whole tree below it, subfolders first, then the pair's own files.

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/Config.h"
#include "engine/deffic.h"

// `depuis` is the side copied from, `vers` the side copied to; both end with "/".
// `sens` is true from the set's source to its destination (save, verify, the first
// direction of a synchronisation), false in a restore. True when nothing failed.
bool traite_repertoire(const char* depuis, const char* vers, const char* masque, const char* exclus,
                       const char* repertoires_exclus, bool sous_repertoires, bool sens);

// For each folder of the list (found in a), makes sure it exists in b with the same
// letter case, then walks the pair.
bool traite_sous_repertoires(liste_fic& liste, const char* a, const char* b, const char* masque, const char* exclus,
                             const char* repertoires_exclus, bool sous_repertoires, bool sens);

// The path begins with one of the comma-separated folders, without regard to case.
bool repertoire_exclu(const char* chemin, const char* repertoires_exclus);

// The entries of one folder by name, read once: a name of exactly that case, else the
// first that differs from it only in the case of a to z, in name order. A name that
// differs only in case and that one of `noms` carries exactly belongs to that name (a
// folder here may hold both Photos and photos), and each such name goes to one asker.
class ContenuDossier {
 public:
  ContenuDossier(const char* dossier, const std::unordered_set<std::string>& noms);
  // The entry for nom exists (a file counts too); casse tells whether its name on disk,
  // given in trouve, differs in letter case.
  bool Existe(const std::string& nom, bool& casse, std::string& trouve);
  // False when the folder could not be read; one that is not there holds nothing.
  bool Lu() const { return lu_; }
  // The folder holds an entry of exactly that name.
  bool Tient(const std::string& nom) const { return exact_.count(nom) != 0; }
  // The names the folder holds that differ from nom only in letter case.
  std::vector<std::string> Casses(const std::string& nom) const;

 private:
  bool lu_ = true;
  std::unordered_set<std::string> exact_;
  std::unordered_map<std::string, std::string> parCasse_;
  std::unordered_multimap<std::string, std::string> casses_;
};

// What a folder holds at its top: nothing at all, something, or it cannot be read.
enum class ContenuRepertoire { Vide, NonVide, Illisible };
ContenuRepertoire contenu_repertoire(const char* dossier);

// One folder lies inside the other, links resolved, told by the folders themselves as
// well as by their paths (a bind mount shows a folder at a second place); the same
// folder is not nested.
bool repertoires_imbriques(const char* a, const char* b);

// What a set's masks select: the include mask, the exclusion masks and the excluded
// folders. A restore writes into the user's originals, where a file is no candidate
// for deletion unless the set would have saved it.
struct SelectionSet {
  const char* masque;
  const char* exclus;
  const char* repertoires_exclus;
};

// Removes a folder with its files and subfolders, as the deletion mode says. False when
// a file that was to go could not be deleted, or a folder could not be listed (nothing
// is then deleted in it or below it). With a selection only what it selects goes, and
// a folder that keeps anything else stays, without a word; a read-only, hidden or
// system file stays there, as in a compared folder.
bool detruit_arbre(const char* dossier, TOptionsTravail* options, const SelectionSet* selection = nullptr);
