#pragma once

// What the installer's tests share: installation files built byte by byte, desktop
// entries read back by the desktop-entry rules, and the built program run as a child
// process with every folder it may touch inside a sandbox.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/Registry.h"

namespace installsupport {

// A section of an installation file: its count, then each line and a line feed.
std::string Count(std::int32_t n);
std::string Section(const std::vector<std::string>& lines);
// The sections of a well-formed installation file.
std::vector<std::vector<std::string>> ReadSections(const std::string& bytes);

// A desktop entry as a menu reads it: its keys unescaped, Exec split into its words.
struct DesktopEntry {
  bool read = false;
  std::map<std::string, std::string> keys;
  std::vector<std::string> exec;
};
DesktopEntry ReadDesktopEntry(const std::string& path);

// The folders a run of the installer may touch, all under root.
struct Sandbox {
  std::string root, home, config, data, registry, temp, programFiles, sharedData, sharedConfig;
  // Run the program as the unprivileged user "nobody".
  bool asNobody = false;
  // With it, Program Files is left to the program's default (~/.local/opt for a user).
  bool defaultProgramFiles = false;
  // When not 0, the program cannot write a file past this many bytes, as when the disk
  // fills up.
  long fileSizeLimit = 0;
  // When not -1, the program runs with this file-creation mask.
  int mask = -1;
  // Standard output is a pipe that nobody reads: a write there ends the program, as
  // when the terminal it was started from has gone.
  bool outputClosed = false;
  // The all-users menu and startup folders, made as the test's user (writable for root,
  // not for nobody).
  std::string SharedMenu() const { return sharedData + "/applications"; }
  std::string SharedStartup() const { return sharedConfig + "/autostart"; }
  std::string UserMenu() const { return data + "/applications"; }
  std::string UserStartup() const { return config + "/autostart"; }
  std::string MachineHive() const { return registry + "/machine.reg"; }
  std::string UserHive() const { return registry + "/user.reg"; }
};

// A sandbox under the test's root, or, for nobody, in a folder of its own under /tmp
// that nobody can reach (removed by RemoveSandbox).
Sandbox MakeSandbox(bool asNobody);
void RemoveSandbox(const Sandbox& s);
// True when the test may run a child as nobody (it runs as root and setpriv is there).
bool CanDropToNobody();

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs program with args in folder with the sandbox's environment, no display and the
// given language setting (LANG; LC_ALL and LC_MESSAGES unset). Standard output is read
// to its end, so a process the program starts and that keeps it open is waited for too.
Result RunProgram(const Sandbox& s, const std::string& folder, const std::string& program,
                  const std::vector<std::string>& args, const std::string& lang);

// Gathers the built program into out with tools/package.sh; true when it worked.
bool Package(const std::string& out);

// The per-machine key and the uninstall entry of the packaged program.
extern const char* const kMachineKey;
extern const char* const kUninstallKey;

// The hives of a sandbox read back through the registry layer.
class Hives {
 public:
  explicit Hives(const Sandbox& s);
  bool Has(HKEY root, const std::string& key);
  // "<no key>" when the key is not there.
  std::string Text(HKEY root, const std::string& key, const std::string& name);
  // -1 when the value is not there.
  int Number(HKEY root, const std::string& key, const std::string& name);
};

// A sandbox of the test's user with the program packaged in it, to be installed under
// the sandbox's Program Files.
class Packaged : public ::testing::Test {
 protected:
  void SetUp() override;
  // Runs the packaged program with one installer word from the package's folder, in
  // English.
  Result Run(const std::string& word);
  // Records an installation in folder, as an earlier install (or a hand that edited the
  // settings) left it, without running the install.
  void Record(const std::string& folder);
  Sandbox s;
  std::string package, installation;
};

}  // namespace installsupport
