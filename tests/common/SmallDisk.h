#pragma once

// A full disk, for real: a file system of a few kilobytes mounted in a child process.

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace testenv {

// Runs body in a child with a file system of a few kilobytes mounted on folder, in a
// mount namespace of its own; the child's answer, or the reason it could not be made.
inline bool OnSmallDisk(const std::string& folder, const std::function<std::string()>& body, std::string& out) {
  int channel[2];
  if (pipe(channel) != 0) return false;
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string text;
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tarnova-full", folder.c_str(), "tmpfs", 0, "size=12k") != 0) {
      text = std::string("no private mount: ") + std::strerror(errno);
      if (write(channel[1], text.data(), text.size()) < 0) _exit(3);
      _exit(2);
    }
    text = body();
    bool written = write(channel[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    _exit(written ? 0 : 1);
  }
  close(channel[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testenv
