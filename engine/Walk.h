#pragma once

// The tree walk, entry of the backup engine: one folder pair and, with subfolders, the
// whole tree below it, subfolders first, then the pair's own files.

#include <string>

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

// The path exists (a file counts too); casseDiffere tells whether its name on disk
// differs in letter case from the path's last component, which nomTrouve receives.
bool repertoire_existe(const char* chemin, bool& casseDiffere, std::string* nomTrouve = nullptr);

// The path begins with one of the comma-separated folders, without regard to case.
bool repertoire_exclu(const char* chemin, const char* repertoires_exclus);

// Appends every folder the search finds, "." and ".." aside; false when one could not
// be appended, or when the folder could not be read (said in red).
bool liste_repertoires(liste_fic& liste, const char* motif);
// The same, leaving out the folders named in the other list (without regard to case).
bool liste_repertoires_absents(liste_fic& liste, const char* motif, const liste_fic& autre);

// What a folder holds at its top: nothing at all, something, or it cannot be read.
enum class ContenuRepertoire { Vide, NonVide, Illisible };
ContenuRepertoire contenu_repertoire(const char* dossier);

// One folder lies inside the other, links resolved; the same folder is not nested.
bool repertoires_imbriques(const char* a, const char* b);

// Removes a folder with its files and subfolders, as the deletion mode says. False when
// a file that was to go could not be deleted, or a folder could not be listed (nothing
// is then deleted in it or below it).
bool detruit_arbre(const char* dossier, TOptionsTravail* options);
