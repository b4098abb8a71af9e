#pragma once

// The comparison of one folder pair, files only: what to copy, verify, rename and
// delete, reported on MainConsole and then done; and the deletion of listed files by
// the run's deletion mode.

#include <string>

#include "engine/Config.h"
#include "engine/deffic.h"

// `de` is the folder copied from, `vers` the one copied to; both end with "/". At most
// one side is stored compressed. True when nothing failed.
bool compare_repertoire(const char* de, bool deCompresse, const char* vers, bool versCompresse, const char* masque,
                        const char* exclusions, TOptionsTravail* options);

// Deletes each listed file, found at the prefix followed by its on-disk name, as the
// deletion mode says (asking the running operation in confirm mode). False when a file
// that was to go could not be deleted (said in red, with the reason).
bool detruit_fichiers(liste_fic& liste, const char* dossier, TOptionsTravail* options);

// True when compressed copies can be made; otherwise reports, in red, that the folder
// cannot be handled (nothing is then copied plain in its place).
bool copies_compressees_disponibles(const char* dossier);

// What a walk knows of its two sides while it runs, for its deletions. A side that a
// stick or a disk held may go away in the middle of a run: its folders then read as
// missing, or its top folder as the empty mount point it leaves, and every copy of what
// they held would look vanished. So the walk notes its two top folders when it starts,
// and once the side it reads has failed to list, or a top folder is no longer the folder
// the run started on, nothing more is deleted on either side until the walk ends (said
// once, in red); copies go on.
void garde_debut(const char* depuis, const char* vers);
void garde_fin();
// The side read failed to list a folder (already said in red).
void lecture_echouee();
// True when deletions may go on; false, said once in red, when they may not.
bool suppressions_permises();
