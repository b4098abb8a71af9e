// Makes the demonstration that ./run.sh opens: a small source tree with nested folders,
// an empty destination and a configuration, written by the sets layer's own writer,
// whose one set saves the first into the second.
//
// Usage: tarnova-demo FOLDER   (an existing tree and configuration are left as they are)

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/vcl/Forms.h"
#include "platform/vcl/ListBox.h"
#include "sets/Definition.h"

namespace {

struct DemoSet : TDefinition {
  DemoSet(const std::string& source, const std::string& destination) {
    Nom = "Démo";
    Source = source;
    Destination = destination;
    Detruire = 0;
  }
};

void Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  std::string root = argv[1];
  std::string source = root + "/source";
  std::string destination = root + "/destination";
  std::string config = root + "/demo.tnv";
  for (const std::string& d :
       {root, source, source + "/documents", source + "/documents/factures", source + "/photos", destination})
    mkdir(d.c_str(), 0777);
  struct stat st;
  if (stat(config.c_str(), &st) == 0) return 0;
  Write(source + "/lisez-moi.txt", "Arbre de démonstration de Tarnova.\n");
  Write(source + "/documents/lettre.txt", "Madame, Monsieur,\n");
  Write(source + "/documents/factures/2026-01.txt", "Facture 2026-01 : 120,00 EUR\n");
  Write(source + "/documents/factures/2026-02.txt", "Facture 2026-02 : 80,00 EUR\n");
  std::string picture(64 * 1024, '\0');
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>((i * 7919) & 0xFF);
  Write(source + "/photos/vacances.raw", picture);

  // The list of sets is a list box: it needs the application object.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  Application->Initialize(qtArgc, argv);
  TListBox list(nullptr);
  InitListeDefinitions(&list);
  list.Items->AddObject("Démo", new DemoSet(source, destination));
  JournalConfig = 1;
  JournalRtfConfig = 1;
  EcrireConfiguration(config);
  ViderDefinitions();
  InitListeDefinitions(nullptr);
  return stat(config.c_str(), &st) == 0 ? 0 : 1;
}
