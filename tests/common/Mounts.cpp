#include "tests/common/Mounts.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/common/TestEnv.h"

namespace testenv {

std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
  if (::pclose(p) != 0) return "";
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

int InOwnMountNamespace(const std::function<std::string()>& body, std::string& out) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::close(fds[0]);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) std::_Exit(2);
    std::string text = body();
    if (text == "no mount") std::_Exit(2);
    for (std::size_t done = 0; done < text.size();) {
      ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) std::_Exit(1);
      done += static_cast<std::size_t>(n);
    }
    std::_Exit(0);
  }
  ::close(fds[1]);
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

ExfatImage::ExfatImage() {
  if (CommandOutput("command -v mount.exfat-fuse && command -v mkfs.exfat && command -v losetup").empty()) {
    skip = "no exFAT driver here (exfat-fuse, exfatprogs)";
    return;
  }
  std::string image = MakeDir("stick") + "/stick.img";
  if (CommandOutput("truncate -s 16M '" + image + "' && mkfs.exfat '" + image + "' >/dev/null 2>&1 && echo made")
          .empty()) {
    skip = "no exFAT image can be made here";
    return;
  }
  device_ = CommandOutput("losetup -f --show '" + image + "' 2>/dev/null");
  if (device_.empty()) skip = "no loop device can be had here (it needs root and /dev/loop-control)";
}

ExfatImage::~ExfatImage() {
  if (!device_.empty()) CommandOutput("losetup -d '" + device_ + "'");
}

bool ExfatImage::Mount(const std::string& mountPoint) const {
  return std::system(("mount.exfat-fuse '" + device_ + "' '" + mountPoint + "' >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace testenv
