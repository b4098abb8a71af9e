#include "tests/install/InstallSupport.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/vcl/Registry.h"
#include "platform/win32/ShellLink.h"
#include "tests/common/TestEnv.h"
#include "tests/common/Unprivileged.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace fs = std::filesystem;

namespace installsupport {

// Lowest byte first, whatever the machine's own order: 258 gives 02 01 00 00. Going through
// unsigned keeps the shifts well defined for negative counts, so -1 gives four FF bytes.
std::string Count(std::int32_t n) {
  auto u = static_cast<std::uint32_t>(n);
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((u >> (8 * i)) & 0xFF);
  return bytes;
}

// The count is of lines, not bytes: "ab" and "c" give 02 00 00 00, then "ab" and "c", each with
// its line feed.
std::string Section(const std::vector<std::string>& lines) {
  std::string bytes = Count(static_cast<std::int32_t>(lines.size()));
  for (const std::string& l : lines) bytes += l + "\n";
  return bytes;
}

std::vector<std::vector<std::string>> ReadSections(const std::string& bytes) {
  std::vector<std::vector<std::string>> sections;
  size_t at = 0;
  while (at + 4 <= bytes.size()) {
    std::uint32_t n = 0;
    // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and set the
    // higher bits of the count.
    for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    at += 4;
    std::vector<std::string> lines;
    // A negative count gives an empty section, and a count larger than the data stops at the end
    // of the bytes.
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(n) && at < bytes.size(); ++i) {
      size_t end = bytes.find('\n', at);
      if (end == std::string::npos) end = bytes.size();
      lines.push_back(bytes.substr(at, end - at));
      // May land one past the end when the last line has no line feed; the loop conditions then
      // stop the reading.
      at = end + 1;
    }
    sections.push_back(lines);
  }
  return sections;
}

namespace {

// The Exec rules: words separated by blanks; a quoted word may hold anything, with ",
// `, $ and \ escaped by a backslash; "%%" is one "%".
std::vector<std::string> SplitExec(const std::string& exec) {
  std::vector<std::string> words;
  std::string word;
  // inWord is kept apart from the text so that an empty pair of quotes still yields an empty word.
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    // Tested before the quotes, so it applies inside them too. A single "%" is kept as an ordinary
    // character.
    if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
      word += '%';
      inWord = true;
      ++i;
    } else if (quoted && c == '\\' && i + 1 < exec.size()) {
      word += exec[++i];
    } else if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (c == ' ' && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

}  // namespace

DesktopEntry ReadDesktopEntry(const std::string& path) {
  DesktopEntry e;
  std::ifstream in(path, std::ios::binary);
  if (!in) return e;
  std::string line;
  bool group = false;
  while (std::getline(in, line)) {
    if (line == "[Desktop Entry]") {
      group = true;
      continue;
    }
    size_t equal = line.find('=');
    if (!group || equal == std::string::npos) continue;
    e.keys[line.substr(0, equal)] = DesktopUnescape(line.substr(equal + 1));
  }
  e.read = group;
  e.exec = SplitExec(e.keys["Exec"]);
  return e;
}

bool CanDropToNobody() { return ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0 && ::getpwnam("nobody"); }

Sandbox MakeSandbox(bool asNobody) {
  Sandbox s;
  s.asNobody = asNobody;
  if (asNobody) {
    // mkdtemp fills in the X's in place and makes the folder private to its owner, so it is opened
    // to 0755 for nobody to pass through.
    std::string pattern = "/tmp/tarnova-install-XXXXXX";
    if (!::mkdtemp(pattern.data())) return s;
    ::chmod(pattern.c_str(), 0755);
    s.root = pattern;
  } else {
    s.root = testenv::MakeDir("sandbox");
  }
  s.home = s.root + "/home";
  s.config = s.root + "/config";
  s.data = s.root + "/data";
  s.registry = s.root + "/registry";
  s.temp = s.root + "/temp";
  s.programFiles = s.root + "/programs";
  s.sharedData = s.root + "/share";
  s.sharedConfig = s.root + "/xdg";
  const passwd* nobody = asNobody ? ::getpwnam("nobody") : nullptr;
  for (const std::string& own : {s.home, s.config, s.data, s.registry, s.temp, s.programFiles}) {
    fs::create_directories(own);
    // A sandbox with an empty root tells the caller that the setup failed.
    if (nobody && ::chown(own.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return Sandbox{};
  }
  for (const std::string& shared : {s.SharedMenu(), s.SharedStartup()}) {
    fs::create_directories(shared);
    ::chmod(shared.c_str(), 0755);
  }
  return s;
}

void RemoveSandbox(const Sandbox& s) {
  std::error_code ec;
  // A sandbox under the test's root is left alone here. The error code keeps a failed removal from
  // throwing.
  if (s.asNobody && !s.root.empty()) fs::remove_all(s.root, ec);
}

Result RunProgram(const Sandbox& s, const std::string& folder, const std::string& program,
                  const std::vector<std::string>& args, const std::string& lang) {
  std::map<std::string, std::string> variables;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    size_t equal = entry.find('=');
    if (equal != std::string::npos) variables[entry.substr(0, equal)] = entry.substr(equal + 1);
  }
  for (const char* drop : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TARNOVA_OFFSCREEN_ANSWERED", "LC_ALL",
                           "LC_MESSAGES", "LANG", "LANGUAGE", "TMPDIR", "TARNOVA_PROGRAM_FILES"})
    variables.erase(drop);
  variables["HOME"] = s.home;
  variables["XDG_CONFIG_HOME"] = s.config;
  variables["XDG_DATA_HOME"] = s.data;
  variables["XDG_DATA_DIRS"] = s.sharedData;
  variables["XDG_CONFIG_DIRS"] = s.sharedConfig;
  variables["TARNOVA_REGISTRY_DIR"] = s.registry;
  variables["TEMP"] = s.temp;
  variables["TMP"] = s.temp;
  if (!s.defaultProgramFiles) variables["TARNOVA_PROGRAM_FILES"] = s.programFiles;
  if (!lang.empty()) variables["LANG"] = lang;
  if (s.asNobody) {
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
      auto options = variables.find(name);
      if (options != variables.end())
        options->second = testenv::ReachableSanitizerOptions(s.root, name, options->second);
    }
  }
  std::vector<std::string> env;
  for (const auto& [name, value] : variables) env.push_back(name + "=" + value);

  std::vector<std::string> command;
  if (s.asNobody) command = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  command.push_back(program);
  command.insert(command.end(), args.begin(), args.end());

  std::string errPath = testenv::MakeDir("stderr") + "/err.txt";
  int out[2];
  Result r;
  if (::pipe(out) != 0) return r;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    if (::chdir(folder.c_str()) != 0) _exit(126);
    if (s.fileSizeLimit > 0) {
      // As a shell's ulimit -f sets it: the signal a write past the limit raises keeps
      // its default action, which ends a program that does not ignore it.
      ::signal(SIGXFSZ, SIG_DFL);
      struct rlimit limit = {static_cast<rlim_t>(s.fileSizeLimit), static_cast<rlim_t>(s.fileSizeLimit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    if (s.mask >= 0) ::umask(static_cast<mode_t>(s.mask));
    if (s.outputClosed) ::signal(SIGPIPE, SIG_DFL);
    ::dup2(out[1], 1);
    ::close(out[1]);
    int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) ::dup2(fd, 2);
    std::vector<char*> argv;
    for (std::string& c : command) argv.push_back(c.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ::close(out[1]);
  if (s.outputClosed) ::close(out[0]);
  char buffer[4096];
  ssize_t n;
  while (!s.outputClosed && (n = ::read(out[0], buffer, sizeof buffer)) > 0)
    r.out.append(buffer, static_cast<size_t>(n));
  if (!s.outputClosed) ::close(out[0]);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  r.err = testenv::ReadFile(errPath);
  return r;
}

bool Package(const std::string& out) {
  std::string script = std::string(TARNOVA_SOURCE_DIR) + "/tools/package.sh";
  pid_t pid = ::fork();
  if (pid == 0) {
    // Only the script's standard output is dropped; its errors still appear in the test's output.
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 1);
    ::execl("/bin/bash", "bash", script.c_str(), out.c_str(), TARNOVA_BINARY_DIR, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char* const kMachineKey = "\\Software\\Vintor\\Tarnova";
const char* const kUninstallKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VintorTarnova";

Hives::Hives(const Sandbox& s) { ::setenv("TARNOVA_REGISTRY_DIR", s.registry.c_str(), 1); }

bool Hives::Has(HKEY root, const std::string& key) {
  TRegistry reg;
  reg.SetRootKey(root);
  return reg.OpenKey(key, false);
}

std::string Hives::Text(HKEY root, const std::string& key, const std::string& name) {
  TRegistry reg;
  reg.SetRootKey(root);
  return reg.OpenKey(key, false) ? reg.ReadString(name) : "<no key>";
}

int Hives::Number(HKEY root, const std::string& key, const std::string& name) {
  TRegistry reg;
  reg.SetRootKey(root);
  if (!reg.OpenKey(key, false) || !reg.ValueExists(name)) return -1;
  return reg.ReadInteger(name);
}

void Packaged::SetUp() {
  s = MakeSandbox(false);
  package = s.root + "/paquet";
  ASSERT_TRUE(Package(package));
  installation = s.programFiles + "/Tarnova";
}

Result Packaged::Run(const std::string& word) {
  return RunProgram(s, package, package + "/Tarnova", {word}, "en_US.UTF-8");
}

void Packaged::Record(const std::string& folder) {
  Hives h(s);
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(kMachineKey, true));
  reg.WriteString("Program", folder);
  reg.WriteString("Menu", s.SharedMenu() + "/Tarnova");
}

}  // namespace installsupport
