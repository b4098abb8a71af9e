#include "tests/compression/CodecSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

#include "compression/Gzip2.h"
#include "engine/console.h"
#include "tests/common/TestEnv.h"
#include "tests/common/TextCapture.h"

namespace codectest {

std::ostream& operator<<(std::ostream& out, const Line& line) {
  return out << (line.red ? "red \"" : "own \"") << line.text << "\"";
}

ConsoleCapture::ConsoleCapture() : edit_(std::make_unique<testenv::RichCapture>()) {
  MainConsole.AttachOutput(edit_.get());
}

// Runs before edit_ is destroyed, so MainConsole is not left pointing at a dead capture.
ConsoleCapture::~ConsoleCapture() { MainConsole.AttachOutput(nullptr); }

void LimitFileSizeInChild(unsigned long bytes) {
  MainConsole.Init();  // the forked process has a thread id of its own
  ::signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored, a write past the limit returns an error instead of killing the child.
  // The limit stays for the rest of the process, which is why this belongs in a child.
  rlimit limit{bytes, bytes};
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

void ConsoleCapture::Clear() { edit_->Clear(); }

std::vector<Line> ConsoleCapture::Lines() const {
  std::vector<Line> lines;
  for (const auto& [text, colour] : edit_->ColouredLines())
    lines.push_back({text, !text.empty() && colour == ConsoleRed});
  return lines;
}

std::string RandomBytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string MixedBytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  static const char* words[] = {"sauvegarde ", "backup ", "restore\n", "folder ", "0123456789 ", "\t", "set@1f.doc "};
  std::string bytes;
  bytes.reserve(count);
  while (bytes.size() < count) {
    switch (random() % 3) {
      case 0:
        for (int i = 0; i < 200; ++i) bytes += words[random() % 7];
        break;
      case 1:
        bytes.append(1000 + random() % 4000, static_cast<char>(random() % 4));
        break;
      default:
        bytes += RandomBytes(500 + random() % 3000, random());
    }
  }
  // The last piece usually overshoots, so the surplus is cut to give exactly count bytes.
  bytes.resize(count);
  return bytes;
}

namespace {
int Open(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  return fd;
}
}  // namespace

std::string Compress(const std::string& source) {
  std::string dir = testenv::MakeDir("compress");
  testenv::WriteFile(dir + "/source", source);
  int in = Open(dir + "/source", O_RDONLY);
  int out = Open(dir + "/member", O_WRONLY | O_CREAT | O_TRUNC);
  pack_level = 9;
  pack_bytes_in = 0;
  pack_mtime = 0;
  pack_in_name = dir + "/source";
  pack_out_name = dir + "/member";
  gz_compress(in, out);
  ::close(out);
  ::close(in);
  return testenv::ReadFile(dir + "/member");
}

int Decompress(const std::string& member, std::string* output) {
  std::string dir = testenv::MakeDir("decompress");
  testenv::WriteFile(dir + "/member", member);
  int in = Open(dir + "/member", O_RDONLY);
  int out = Open(dir + "/output", O_WRONLY | O_CREAT | O_TRUNC);
  // State left from an earlier call must go before a new input. Decoding then starts at byte 10,
  // just after gzip's fixed header, so the member should carry no optional header field such as a
  // stored name.
  pack_clear_buffers();
  ::lseek(in, 10, SEEK_SET);
  pack_in_name = "member";
  pack_out_name = "output";
  int result = gz_decompress(in, out);
  ::close(out);
  ::close(in);
  // Read whatever the result, so a caller can also look at what a failed decoding wrote.
  if (output) *output = testenv::ReadFile(dir + "/output");
  return result;
}

// Returns the raw status of std::system, not the exit code: on Linux, a command that exits with 1
// gives 256.
int Shell(const std::string& command) { return std::system(command.c_str()); }

std::string GzipPath() { return "/usr/bin/gzip"; }

std::string Quote(const std::string& path) { return "'" + path + "'"; }

std::string LittleEndian32(unsigned value) {
  std::string bytes(4, '\0');
  // Lowest byte first: 0x01020304 becomes 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

}  // namespace codectest
