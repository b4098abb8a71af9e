#pragma once

// Compressed copies: a plain file stored as one gzip member, restored from one, and a
// copy verified when one side of it is stored compressed. Each operation reports its
// own failures on MainConsole and returns true or false.

struct deffic;

// The verification's temporary file of this program run: made at the first call in
// the temporary folder ($TEMP, else $TMP, else $TMPDIR, else /tmp) under a unique name,
// tarnova-XXXXXX.tmp, for its owner only, so that two runs at once never share one; made
// again when that folder has changed, or when the file has gone or something else has
// taken its name (the file is held open for the run, written and read through that
// handle alone). "" when it cannot be made.
// The text stays valid until the next call.
const char* TempFileName();
// Removes this run's temporary file, when one was made (the end of the run).
void RetireFichierTemporaire();

// The method is the text naming how a copy is stored; "gzip -9" is the only one. The
// entry, when given, dates the written file. A failure leaves any file already at the
// destination as it was.
bool CompressFile(const char* methode, const char* source, const char* destination, deffic* entree);
bool DecompressFile(const char* methode, const char* source, const char* destination, deffic* entree);
// With a null method the two files are compared as they stand; otherwise the side
// marked compressed (the entry's bit for the first, the flag for the second) is first
// decompressed into the temporary file. Messages name the second path.
bool CompareCompressed(const char* methode, const char* premier, const char* second, deffic* entree,
                       unsigned char secondCompresse);

// Makes the compressed copies available to the engine (the program's start-up calls it).
void InstalleCopiesCompressees();
