#pragma once

// The paths and names that the tree walk and the comparison both build and match, and
// the words of their failures on a path.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Joins a folder path and a name, with "/" between when the folder does not end with
// one ("/" is the only separator here). A result longer than the platform can open is
// reported in red and refused: a cut path could name another file.
bool joint_chemin(std::string& chemin, const std::string& dossier, const std::string& nom);

// Why the last call of the file layer failed, in the user's language.
std::string raison_echec();

// Says in red the text of the user's language, the path in place of its %s.
void rouge_chemin(const char* francais, const char* anglais, const char* chemin);
// The same for a text with two %s: the path, then why the last call of the file layer
// failed.
void rouge_raison(const char* francais, const char* anglais, const char* chemin);

// Says in red that a folder could not be listed, with the reason. A folder that cannot
// be listed is never taken for an empty one: nothing is deleted or copied on its account.
void repertoire_illisible(const std::string& dossier);

// Says in red that a file could not be deleted, with the reason.
void destruction_impossible(const std::string& chemin);

// Says in red that a link met on a side was not followed ("lien symbolique non suivi"),
// once for a path met twice in a row (a folder is looked at, then listed), and counts
// it: nothing is read, written or deleted through it, and the run fails.
void lien_non_suivi(const char* chemin);
unsigned liens_non_suivis();
// A new run says again a path the last one said.
void oublie_dernier_lien();

// A save that finds a copy up to date gives it no wider access than its source has now
// (the user may have narrowed it since the copy was made): the bits the source lacks,
// beyond what a copy always keeps (kept), go, and the line says so.
bool restreint_droits(const std::string& copie, std::uint32_t source, std::uint32_t garde, bool reduit);

// The name with the letters a to z in upper case, for matching without regard to case.
std::string majuscules(const std::string& nom);

// The folder is no longer there: its path leads nowhere, or to something other than a
// folder. A folder that cannot be looked at is not said to be gone.
bool dossier_disparu(const char* dossier);

// Names of one source folder that differ only in letter case, about to be written into
// `dossier`: they collide when its file system cannot hold them side by side (exFAT, FAT,
// a folder with casefold), which it shows by answering for a name under another one: a
// name it does not hold (`tient` says which it holds) still leads to a file, or two of
// the names lead to one file by device and inode.
bool casse_intenable(const std::string& dossier, const std::vector<std::string>& noms,
                     const std::function<bool(const std::string&)>& tient);
// Colliding names are neither copied over one another nor renamed or deleted:
// `casse_en_collision` tells whether the names collide and says so in red, once for the
// group (`dits` keeps the groups already said).
bool casse_en_collision(const std::string& dossier, const std::vector<std::string>& noms,
                        const std::function<bool(const std::string&)>& tient, std::vector<std::string>& dits);
// The red line, said once for the group; `copie` is false where the names are those of
// the side written, which `dossier` was read for: they are then said not deleted.
void collision_dite(const std::string& dossier, const std::vector<std::string>& noms, std::vector<std::string>& dits,
                    bool copie);
