#include "app/Automatique.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/batch.h"
#include "engine/Config.h"
#include "engine/console.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Params.h"
#include "platform/win32/AsciiCase.h"
#include "platform/win32/Shutdown.h"
#include "platform/win32/Threads.h"

namespace {

bool MemeMot(const std::string& a, const char* b) { return SameFolded(a, b); }

const Commande Commandes[] = {
    {"start", OperationSauvegarderTout, false},     {"StartStop", OperationSauvegarderTout, true},
    {"StartDown", OperationSauvegarderTout, true},  {"restaure", OperationRestaurerTout, false},
    {"RestaureStop", OperationRestaurerTout, true}, {"verif", OperationVerifierTout, false},
    {"VerifStop", OperationVerifierTout, true},
};

}  // namespace

bool MessageFin = true;
int CodeSortie = 0;

const Commande* CommandeDe(const std::string& mot) {
  for (const Commande& c : Commandes)
    if (MemeMot(mot, c.mot)) return &c;
  return nullptr;
}

bool DepartPossible() {
  const Commande* c = ParamCount() >= 2 ? CommandeDe(ParamStr(2)) : nullptr;
  bool automatique = c && c->automatique;
  // The display named: X's, else Wayland's (a session of Wayland alone names no X one).
  const char* display = std::getenv("DISPLAY");
  if (!(display && *display)) display = std::getenv("WAYLAND_DISPLAY");
  if (Application->DisplayUnreachable()) {
    std::fprintf(stderr,
                 automatique ? "tarnova: cannot reach the display %s; the run goes on without a window\n"
                             : "tarnova: cannot reach the display %s; the window cannot open\n",
                 display ? display : "");
    if (automatique) return true;
  } else if (Application->Unattended() && !automatique) {
    std::fputs(
        "tarnova: the window needs a display, and there is none here; an unattended run is:\n"
        "  tarnova CONFIGURATION StartStop|VerifStop|RestaureStop|StartDown [nomessage|print]\n",
        stderr);
  } else {
    return true;
  }
  CodeSortie = 2;
  return false;
}

int DelaiArretSysteme() {
  const char* v = std::getenv("TARNOVA_SHUTDOWN_DELAY_MS");
  if (v && *v) {
    char* end = nullptr;
    long ms = std::strtol(v, &end, 10);
    if (*end == '\0' && ms >= 0 && ms <= 600000) return static_cast<int>(ms);
  }
  return 10000;
}

// Its messages are in French only, in both languages: scripts read them as they stand.
void ArretSysteme() {
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    TOKEN_PRIVILEGES privileges;
    if (!LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid)) {
      MainConsole.Print("privilèges refusés\n");
    } else {
      privileges.PrivilegeCount = 1;
      privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
      TOKEN_PRIVILEGES previous;
      DWORD length = 0;
      AdjustTokenPrivileges(token, FALSE_, &privileges, sizeof previous, &previous, &length);
      if (GetLastError() != 0) MainConsole.Print("modification des privilèges refusés\n");
    }
    CloseHandle(token);
  } else if (GetLastError() == ERROR_CALL_NOT_IMPLEMENTED) {
    MainConsole.Print("appel non implémenté\n");
  }
  if (!ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE, 0)) MainConsole.Print("exit refusé\n");
}
