// Runs one save or verify of a whole tree through the engine, with the options of a
// set that includes subfolders and deletes nothing; no window, no console pane. Or
// writes the configuration of such a set, with both logs on, for the whole program.
//
//   tree_bench save|verify|save-compressed SOURCE DESTINATION
//   tree_bench config|config-compressed CONFIGURATION SOURCE DESTINATION
//
// Exit status 0 when the engine reports success.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compression/Compress.h"
#include "engine/Config.h"
#include "engine/Walk.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ListBox.h"
#include "sets/Definition.h"

namespace {

struct BenchSet : TDefinition {
  BenchSet(const std::string& source, const std::string& destination, bool compressed) {
    Nom = "Bench";
    Source = source;
    Destination = destination;
    Exclus = "";
    Detruire = 0;
    Compression = compressed ? 1 : 0;
  }
};

int WriteConfiguration(int argc, char** argv) {
  const char *path = argv[2], *source = argv[3], *destination = argv[4];
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  Application->Initialize(qtArgc, argv);
  (void)argc;
  TListBox list(nullptr);
  InitListeDefinitions(&list);
  list.Items->AddObject("Bench", new BenchSet(source, destination, std::strcmp(argv[1], "config-compressed") == 0));
  JournalConfig = 1;
  JournalRtfConfig = 1;
  EcrireConfiguration(path);
  ViderDefinitions();
  InitListeDefinitions(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && (std::strcmp(argv[1], "config") == 0 || std::strcmp(argv[1], "config-compressed") == 0))
    return WriteConfiguration(argc, argv);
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
