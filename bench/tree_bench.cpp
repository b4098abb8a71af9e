// Runs one save or verify of a whole tree through the engine, with the options of a
// set that includes subfolders and deletes nothing; no window, no console pane.
//
//   tree_bench save|verify|save-compressed SOURCE DESTINATION
//
// Exit status 0 when the engine reports success.

#include <cstdio>
#include <cstring>
#include <string>

#include "compression/Compress.h"
#include "engine/Config.h"
#include "engine/Walk.h"

int main(int argc, char** argv) {
  bool compressed = argc == 4 && std::strcmp(argv[1], "save-compressed") == 0;
  if (argc != 4 || (std::strcmp(argv[1], "save") != 0 && std::strcmp(argv[1], "verify") != 0 && !compressed)) {
    std::fprintf(stderr, "usage: %s save|verify|save-compressed SOURCE DESTINATION\n", argv[0]);
    return 2;
  }
  std::string source = argv[2], destination = argv[3];
  if (source.back() != '/') source += '/';
  if (destination.back() != '/') destination += '/';
  options_travail.Action = std::strcmp(argv[1], "verify") == 0 ? 2 : 0;
  options_travail.Comparer = 1;
  if (compressed) {
    InstalleCopiesCompressees();
    options_travail.Compression = 1;
  }
  bool ok = traite_repertoire(source.c_str(), destination.c_str(), "*.*", "", "", true, true);
  return ok ? 0 : 1;
}
