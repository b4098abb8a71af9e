#include "tests/common/Unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testenv {

namespace {

// A pipe may accept only part of the text, so the loop resumes after the bytes already taken and
// retries when a signal interrupts.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// In the child: nobody's ids, or the reason why not (the child then ends with 2).
std::string DropRoot() {
  if (::geteuid() != 0) return "";
  const passwd* pw = ::getpwnam("nobody");
  if (pw == nullptr) return "there is no user nobody";
  gid_t gid = pw->pw_gid;
  if (const struct group* g = ::getgrnam("nogroup")) gid = g->gr_gid;
  // The order matters: once setuid has given up root, the process may no longer change its groups.
  if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(pw->pw_uid) != 0)
    return std::string("cannot become nobody: ") + std::strerror(errno);
  if (::setuid(0) == 0) return "root could be taken back";
  return "";
}

// Reads what the child writes until its end, or until it has written enough; closes
// the pipe.
void ReadAnswer(int readEnd, std::string& text, const std::string& enough) {
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(readEnd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (!enough.empty() && text == enough) break;
  }
  ::close(readEnd);
}

}  // namespace

Unprivileged::Unprivileged() {
  std::string pattern = "/tmp/tarnova-nobody-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  ::chmod(pattern.c_str(), 0755);
  root_ = pattern;
  dir_ = root_ + "/work/";
  if (::mkdir(dir_.c_str(), 0777) != 0) throw std::runtime_error("mkdir failed");
  ::chmod(dir_.c_str(), 0777);
}

Unprivileged::~Unprivileged() {
  std::error_code ec;
  // The child may have left folders without any permission.
  for (auto it = fs::recursive_directory_iterator(root_, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(root_, ec);
}

std::string ReachableSanitizerOptions(const std::string& dir, const std::string& variable, const std::string& options) {
  std::string reachable;
  std::stringstream words(options);
  for (std::string word; std::getline(words, word, ':');) {
    const std::string key = "suppressions=";
    if (word.rfind(key, 0) == 0) {
      std::string copy = (dir.empty() || dir.back() == '/' ? dir : dir + "/") + variable + ".supp";
      std::error_code ec;
      fs::copy_file(word.substr(key.size()), copy, fs::copy_options::overwrite_existing, ec);
      if (!ec && ::chmod(copy.c_str(), 0644) == 0) word = key + copy;
    }
    reachable += (reachable.empty() ? "" : ":") + word;
  }
  return reachable;
}

std::string Unprivileged::Reachable(const std::string& path) {
  std::string copy = root_ + "/" + fs::path(path).filename().string();
  std::error_code ec;
  fs::copy_file(path, copy, fs::copy_options::overwrite_existing, ec);
  if (ec || ::chmod(copy.c_str(), 0755) != 0) return "";
  return copy;
}

int Unprivileged::Spawn(const std::function<int(int)>& body, int& readEnd, std::string& text) {
  text.clear();
  int channel[2];
  if (::pipe(channel) != 0) {
    text = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  pid_t child = ::fork();
  if (child < 0) {
    text = std::string("fork: ") + std::strerror(errno);
    ::close(channel[0]);
    ::close(channel[1]);
    return -1;
  }
  if (child == 0) {
    ::close(channel[0]);
    // Still root here: what a program the body starts reads of the sanitizer's options
    // is copied where the unprivileged user can read it.
    if (::geteuid() == 0) {
      for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* options = std::getenv(name))
          ::setenv(name, ReachableSanitizerOptions(root_, name, options).c_str(), 1);
    }
    std::string refused = DropRoot();
    if (!refused.empty()) {
      WriteAll(channel[1], refused);
      ::_exit(2);
    }
    // No exit handlers: they belong to the parent (its test framework, its folders).
    ::_exit(body(channel[1]));
  }
  ::close(channel[1]);
  readEnd = channel[0];
  return child;
}

Unprivileged::Outcome Unprivileged::Run(const std::function<std::string()>& body, std::string& text) {
  int channel[1];
  pid_t child = Spawn([&](int writeEnd) { return WriteAll(writeEnd, body()) ? 0 : 1; }, channel[0], text);
  if (child < 0) return Outcome::Died;
  ReadAnswer(channel[0], text, "");
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Outcome::Answered;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) return Outcome::NoUnprivilegedUser;
  text = "the unprivileged child ended with status " + std::to_string(status) + " after: " + text;
  return Outcome::Died;
}

namespace {

constexpr char Ready = '\x06';

}  // namespace

bool Unprivileged::Beside::Stop() {
  if (pid_ < 0) return false;
  int status = 0;
  pid_t ended = ::waitpid(pid_, &status, WNOHANG);
  bool byItself = ended == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (ended != pid_) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  return byItself;
}

Unprivileged::Outcome Unprivileged::Start(const std::function<void(const std::function<void()>& ready)>& body,
                                          Beside& child, std::string& text) {
  child.Stop();
  int channel[1];
  pid_t pid = Spawn(
      [&](int writeEnd) {
        body([&] {
          WriteAll(writeEnd, std::string(1, Ready));
          ::close(writeEnd);
        });
        return 0;
      },
      channel[0], text);
  if (pid < 0) return Outcome::Died;
  ReadAnswer(channel[0], text, std::string(1, Ready));
  child.pid_ = pid;
  if (text == std::string(1, Ready)) {
    text.clear();
    return Outcome::Answered;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  child.pid_ = -1;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) return Outcome::NoUnprivilegedUser;
  text = "the unprivileged child ended with status " + std::to_string(status) + " before it was ready: " + text;
  return Outcome::Died;
}

}  // namespace testenv
