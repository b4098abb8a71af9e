#include "platform/win32/Version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win32/AsciiCase.h"

namespace {

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const char* path) : fd_(path ? open(path, O_RDONLY | O_CLOEXEC) : -1) {}
  ~ReadOnlyFile() {
    if (fd_ >= 0) close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  int fd() const { return fd_; }

  // Reads exactly count bytes at offset; false on a short read or an error.
  bool ReadAt(std::int64_t offset, void* buffer, std::size_t count) const {
    auto* out = static_cast<char*>(buffer);
    while (count > 0) {
      ssize_t got = pread(fd_, out, count, offset);
      if (got <= 0) return false;
      out += got;
      offset += got;
      count -= static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
};

std::uint32_t LengthWord(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The length word and payload of a whole block whose start mark lies at offset, or
// nothing when what follows the mark is no whole block (the mark may be any bytes of
// a file, the scanning code's own copy of it included).
bool BlockAt(const ReadOnlyFile& file, std::int64_t offset, std::int64_t fileSize, std::string& block) {
  std::int64_t at = offset + static_cast<std::int64_t>(VersionMarkSize);
  unsigned char word[4];
  if (at + 4 > fileSize || !file.ReadAt(at, word, 4)) return false;
  std::uint32_t n = LengthWord(word);
  if (n > VersionPayloadLimit || at + 4 + n + static_cast<std::int64_t>(VersionMarkSize) > fileSize) return false;
  std::string bytes(4 + n + VersionMarkSize, '\0');
  if (!file.ReadAt(at, bytes.data(), bytes.size())) return false;
  for (std::size_t i = 0; i < VersionMarkSize; ++i)
    if (bytes[4 + n + i] != VersionStartMark[VersionMarkSize - 1 - i]) return false;
  bytes.resize(4 + n);
  block = std::move(bytes);
  return true;
}

// The first whole block of the file, read in pieces so that a large program costs no
// more memory than one piece.
bool FindBlock(const char* path, std::string& block) {
  ReadOnlyFile file(path);
  struct stat st;
  if (file.fd() < 0 || fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::int64_t size = st.st_size;
  constexpr std::size_t Piece = 1 << 20;
  std::vector<char> buffer(Piece + VersionMarkSize);
  // Each piece starts with the last bytes of the one before, so that a mark across
  // the border is seen.
  std::int64_t start = 0;
  std::size_t kept = 0;
  while (start + static_cast<std::int64_t>(kept) < size) {
    std::int64_t readAt = start + static_cast<std::int64_t>(kept);
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(Piece, size - readAt));
    if (!file.ReadAt(readAt, buffer.data() + kept, want)) return false;
    std::size_t filled = kept + want;
    const char* first = buffer.data();
    const char* end = first + filled;
    for (const char* hit = first;;) {
      hit = static_cast<const char*>(
          memmem(hit, static_cast<std::size_t>(end - hit), VersionStartMark.data(), VersionMarkSize));
      if (!hit) break;
      if (BlockAt(file, start + (hit - first), size, block)) return true;
      ++hit;
    }
    kept = std::min(filled, VersionMarkSize - 1);
    std::memmove(buffer.data(), end - kept, kept);
    start += static_cast<std::int64_t>(filled - kept);
  }
  return false;
}

bool SamePath(const char* a, const char* b) { return SameFolded(a, b); }

}  // namespace

DWORD GetFileVersionInfoSizeA(const char* path, DWORD* handle) {
  if (handle) *handle = 0;
  std::string block;
  if (!FindBlock(path, block)) return 0;
  return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoA(const char* path, DWORD, DWORD length, void* data) {
  std::string block;
  if (!data || !FindBlock(path, block) || length < block.size()) return FALSE_;
  std::memcpy(data, block.data(), block.size());
  return TRUE_;
}

BOOL VerQueryValueA(const void* block, const char* subBlock, void** buffer, UINT* length) {
  if (!block || !subBlock || !buffer) return FALSE_;
  const auto* base = static_cast<const unsigned char*>(block);
  std::uint32_t n = LengthWord(base);
  if (n > VersionPayloadLimit) return FALSE_;
  const char* at = reinterpret_cast<const char*>(base + 4);
  const char* end = at + n;
  // An entry that does not end inside the payload ends the search: nothing is read
  // past the block.
  while (at < end) {
    const char* pathEnd = static_cast<const char*>(std::memchr(at, '\0', static_cast<std::size_t>(end - at)));
    if (!pathEnd) break;
    const char* text = pathEnd + 1;
    const char* textEnd = static_cast<const char*>(std::memchr(text, '\0', static_cast<std::size_t>(end - text)));
    if (!textEnd) break;
    if (SamePath(at, subBlock)) {
      *buffer = const_cast<char*>(text);
      if (length) *length = static_cast<UINT>(textEnd - text + 1);
      return TRUE_;
    }
    at = textEnd + 1;
  }
  return FALSE_;
}

std::string VersionImageBytes(std::span<const VersionText> texts) {
  std::string bytes(VersionImageSize(texts), '\0');
  WriteVersionImage(texts, bytes.data());
  return bytes;
}
