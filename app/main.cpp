#include "platform/vcl/Forms.h"

// The program's start-up grows with the main window; until then it only brings the
// application up and down.
int main(int argc, char** argv) {
  Application->Initialize(argc, argv);
  Application->SetTitle("Sauvegarde de disque");
  Application->Run();
  return 0;
}
