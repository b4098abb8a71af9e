#pragma once

// Mounts made by a test: only ever in a child of its own mount namespace, so that
// nothing outside the test sees them, and undone when the child ends.

#include <functional>
#include <string>

namespace testenv {

// What a shell command printed, or "" when it failed.
std::string CommandOutput(const std::string& command);

// Runs body in a child of its own mount namespace and gives back what it returned. The
// status: 0 when the body ran, 2 when no mount namespace can be had here (or the body
// returned "no mount").
int InOwnMountNamespace(const std::function<std::string()>& body, std::string& out);

// A small exFAT image on a loop device, for the exfat-fuse driver as Debian mounts a
// stick; `skip` says why none can be had here. The device is let go when done.
class ExfatImage {
 public:
  ExfatImage();
  ~ExfatImage();
  ExfatImage(const ExfatImage&) = delete;
  ExfatImage& operator=(const ExfatImage&) = delete;

  // In the child: mounts the image on mountPoint; false when the driver refuses.
  bool Mount(const std::string& mountPoint) const;

  std::string skip;

 private:
  std::string device_;
};

}  // namespace testenv
