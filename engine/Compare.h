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
