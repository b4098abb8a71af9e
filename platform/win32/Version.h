#pragma once

// The version information of a program file: texts such as its product name and
// version, kept in one marked block that the build embeds in the executable and that
// these calls find again in any file named to them.
//
// A block, as it lies in a file:
//   the 16-byte start mark, the payload length n (4 bytes, little-endian), n bytes of
//   payload, the 16-byte end mark (the start mark reversed).
// The payload is a run of entries, each a value path and its text, both ending with a
// NUL byte: "\StringFileInfo\040C04E4\ProductName", NUL, "Tarnova", NUL, ...
// What GetFileVersionInfoA gives back is the length word and the payload, the form
// VerQueryValueA reads. A file holding no whole block has no version information.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/win32/Types.h"

// The size of the file's version information, 0 when it has none or cannot be read.
// handle, when given, receives 0.
DWORD GetFileVersionInfoSizeA(const char* path, DWORD* handle);
// Copies the file's version information into data, which holds length bytes; false
// when the file has none or length is smaller than the size given above.
BOOL GetFileVersionInfoA(const char* path, DWORD handle, DWORD length, void* data);
// Finds the text of a value path ("\StringFileInfo\040C04E4\FileVersion"; letters a-z
// match either case) in what GetFileVersionInfoA gave: buffer points to the text
// inside block and length counts its characters with the terminator. False when the
// path is not there.
BOOL VerQueryValueA(const void* block, const char* subBlock, void** buffer, UINT* length);

// ---------------------------------------------------------------- making blocks

// One value of a block: its full path and its text.
struct VersionText {
  std::string_view path;
  std::string_view text;
};

// A block never holds more than this in its payload: a larger length read from a
// file is no block of ours.
constexpr std::size_t VersionPayloadLimit = 0xFFFF;
constexpr std::size_t VersionMarkSize = 16;
constexpr std::array<char, VersionMarkSize> VersionStartMark = {'\x7f', 'T', 'a', 'r', 'n', 'o', 'v', 'a',
                                                                'V',    'e', 'r', 'I', 'n', 'f', 'o', '\x01'};

constexpr std::size_t VersionPayloadSize(std::span<const VersionText> texts) {
  std::size_t n = 0;
  for (const VersionText& t : texts) n += t.path.size() + 1 + t.text.size() + 1;
  return n;
}

// The bytes of a whole block as it lies in a file.
constexpr std::size_t VersionImageSize(std::span<const VersionText> texts) {
  return 2 * VersionMarkSize + 4 + VersionPayloadSize(texts);
}

template <std::size_t N>
struct VersionImage {
  std::array<char, N> bytes{};
};

// Writes the block of texts to out, which holds VersionImageSize(texts) bytes.
constexpr void WriteVersionImage(std::span<const VersionText> texts, char* out) {
  std::size_t at = 0;
  for (char c : VersionStartMark) out[at++] = c;
  std::size_t n = VersionPayloadSize(texts);
  for (int shift = 0; shift < 32; shift += 8) out[at++] = static_cast<char>((n >> shift) & 0xFF);
  for (const VersionText& t : texts) {
    for (char c : t.path) out[at++] = c;
    out[at++] = '\0';
    for (char c : t.text) out[at++] = c;
    out[at++] = '\0';
  }
  for (std::size_t i = VersionMarkSize; i > 0; --i) out[at++] = VersionStartMark[i - 1];
}

// The block of texts, built at compile time: the build embeds one in the program as
//   [[gnu::used]] constexpr auto image = MakeVersionImage<VersionImageSize(texts)>(texts);
template <std::size_t N>
constexpr VersionImage<N> MakeVersionImage(std::span<const VersionText> texts) {
  // At compile time a wrong size stops the build here.
  if (VersionImageSize(texts) != N) throw "the image size must be VersionImageSize(texts)";
  VersionImage<N> image;
  WriteVersionImage(texts, image.bytes.data());
  return image;
}

// The same block made at run time, for files written by tests and tools.
std::string VersionImageBytes(std::span<const VersionText> texts);
