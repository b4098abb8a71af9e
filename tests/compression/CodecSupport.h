#pragma once

// What the codec and compressed-copy tests share: the console lines a call printed,
// members made and read through the codec, and the system's gzip as a peer.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace testenv {
class RichCapture;
}

namespace codectest {

struct Line {
  std::string text;
  bool red;
  bool operator==(const Line&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Line& line);

// Binds MainConsole to a rich-text capture for the life of the object.
class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  std::vector<Line> Lines() const;
  void Clear();

 private:
  std::unique_ptr<testenv::RichCapture> edit_;
};

// For a forked child: the console bound to the child's own thread, and no file may grow
// past `bytes` (a write past it fails as on a full disk).
void LimitFileSizeInChild(unsigned long bytes);

std::string RandomBytes(std::size_t count, unsigned seed);
// Text, binary runs and random bytes mixed, as a real tree holds them.
std::string MixedBytes(std::size_t count, unsigned seed);

// One member of the source, written by gz_compress as the copies do (level 9, time 0).
std::string Compress(const std::string& source);
// Decodes a member as the copies do: cleared buffers, input from byte 10.
int Decompress(const std::string& member, std::string* output);

// The system's gzip.
int Shell(const std::string& command);
std::string GzipPath();
std::string Quote(const std::string& path);

std::string LittleEndian32(unsigned value);

}  // namespace codectest
