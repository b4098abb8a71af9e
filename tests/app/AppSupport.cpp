#include "tests/app/AppSupport.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/vcl/ListBox.h"
#include "tests/common/TestEnv.h"

extern char** environ;

namespace appsupport {

void WriteConfiguration(const std::string& path, const std::vector<Set*>& sets, bool journal, bool journalRtf) {
  TListBox* previous = ListeDefinitions;
  TListBox list(nullptr);
  // EcrireConfiguration takes only a path, so the sets reach it through the registered list.
  // ViderDefinitions has to run before the previous list returns, or it would empty that one
  // instead.
  InitListeDefinitions(&list);
  for (Set* s : sets) list.Items->AddObject(s->GetNom(), s);
  unsigned char j = JournalConfig, r = JournalRtfConfig;
  JournalConfig = journal;
  JournalRtfConfig = journalRtf;
  EcrireConfiguration(path);
  JournalConfig = j;
  JournalRtfConfig = r;
  ViderDefinitions();
  InitListeDefinitions(previous);
}

ProcessResult RunTarnova(const std::string& folder, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnv, const std::string& streams, const std::string& copy,
                         const std::function<void(pid_t)>& meanwhile) {
  std::string program = copy.empty() ? std::string(TARNOVA_BINARY_DIR) + "/tarnova" : copy;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    for (const char* drop : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "TARNOVA_OFFSCREEN_ANSWERED="})
      if (entry.rfind(drop, 0) == 0) entry.clear();
    for (const std::string& extra : extraEnv)
      if (entry.rfind(extra.substr(0, extra.find('=')) + "=", 0) == 0) entry.clear();
    if (!entry.empty()) env.push_back(entry);
  }
  for (const std::string& extra : extraEnv)
    if (extra.find('=') != std::string::npos) env.push_back(extra);
  std::string errPath = (streams.empty() ? testenv::MakeDir("stderr") : streams) + "/err.txt";
  std::string outPath = (streams.empty() ? testenv::MakeDir("stdout") : streams) + "/out.txt";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) dup2(fd, 2);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) dup2(out, 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  ProcessResult r;
  int status = 0;
  if (pid > 0 && meanwhile) meanwhile(pid);
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  r.err = testenv::ReadFile(errPath);
  r.out = testenv::ReadFile(outPath);
  return r;
}

std::string LogFile(const std::string& folder, const std::string& suffix) {
  std::string found;
  // With ec, a missing folder gives an empty walk instead of an exception.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder + "/journaux", ec)) {
    std::string name = e.path().string();
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      if (!found.empty()) return "";
      found = name;
    }
  }
  return found;
}

void MakeTree(const std::string& root) {
  testenv::WriteFile(root + "/a.txt", "alpha\n");
  testenv::WriteFile(root + "/b.txt", "bravo bravo\n");
  testenv::WriteFile(root + "/sub/c.txt", "charlie\n");
}

}  // namespace appsupport
