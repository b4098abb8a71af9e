#pragma once

// What the main window's tests share: sets built in the test, configuration files
// written by the sets layer's own writer, and the built program started as a process.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/Forms.h"
#include "sets/Definition.h"
#include "tests/common/Poll.h"

namespace appsupport {

// A set with the given folders and the defaults for everything else but the options
// named here.
struct Set : TDefinition {
  Set(const std::string& nom, const std::string& source, const std::string& destination) {
    Nom = nom;
    Source = source;
    Destination = destination;
    Exclus = "";
    Detruire = 0;
  }
  Set& Detruit(unsigned char mode) {
    Detruire = mode;
    return *this;
  }
  Set& Synchronise() {
    Synchronisation = 1;
    return *this;
  }
  Set& DetruitEnRestaurant() {
    DelRestaure = 1;
    return *this;
  }
  Set& Compresse() {
    Compression = 1;
    return *this;
  }
};

// Writes the sets and the two log switches to path with the configuration writer;
// the sets are freed.
void WriteConfiguration(const std::string& path, const std::vector<Set*>& sets, bool journal, bool journalRtf);

struct ProcessResult {
  int status = -1;
  std::string err;
  std::string out;
};

// Runs the built tarnova in folder with args, as cron would: no display, no platform
// chosen. extraEnv holds NAME=value entries added to the test's own environment, and
// bare NAMEs taken out of it. What the program writes on its streams is kept in files
// of the folder streams (a new folder of the test's when empty). program names another
// copy of the built program (one another user can reach, say). meanwhile, when given,
// is called with the program's process id once it is started, before it is waited for.
ProcessResult RunTarnova(const std::string& folder, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnv = {}, const std::string& streams = "",
                         const std::string& program = "", const std::function<void(pid_t)>& meanwhile = {});

// The only file of folder/journaux whose name ends with suffix, "" when none or many.
std::string LogFile(const std::string& folder, const std::string& suffix);

// A small tree: a.txt, b.txt and sub/c.txt.
void MakeTree(const std::string& root);

// Serves the main thread's events and synchronised calls until done() holds, for at
// most about ten seconds; done() is looked at right after each serving.
template <typename F>
bool ServeUntil(F done) {
  return testenv::PollUntil(done, [] { Application->ProcessMessages(); });
}

}  // namespace appsupport
