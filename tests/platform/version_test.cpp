#include "platform/win32/Version.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/common/TestEnv.h"

namespace {

constexpr VersionText Deux[] = {
    {"\\StringFileInfo\\040C04E4\\ProductName", "Outil"},
    {"\\StringFileInfo\\040C04E4\\FileVersion", "2.5"},
};

// The compile-time image is the very block the run-time builder makes.
constexpr auto Compilee = MakeVersionImage<VersionImageSize(Deux)>(Deux);
TEST(VersionImage, CompileTimeAndRunTimeBlocksAreTheSame) {
  EXPECT_EQ(std::string(Compilee.bytes.begin(), Compilee.bytes.end()), VersionImageBytes(Deux));
}

// The file's version information, read as a program reads it: size, then the block.
std::unique_ptr<char[]> ReadBlock(const std::string& path, DWORD& size) {
  DWORD handle = 7;
  size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  if (size == 0) return nullptr;
  auto block = std::make_unique<char[]>(size);
  EXPECT_TRUE(GetFileVersionInfoA(path.c_str(), handle, size, block.get()));
  return block;
}

std::string Query(const char* block, const char* path) {
  void* text = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block, path, &text, &length)) return "<none>";
  std::string value = static_cast<const char*>(text);
  EXPECT_EQ(length, value.size() + 1);
  return value;
}

// Where the block lies in the file, and what lies around it.
struct Placement {
  const char* description;
  std::size_t before;  // bytes of filler before the block
  std::string prefix;  // bytes right before the block (stray marks)
  std::size_t after;
};

void PrintTo(const Placement& c, std::ostream* os) { *os << c.description; }

class VersionInFile : public ::testing::TestWithParam<Placement> {};

TEST_P(VersionInFile, TheBlockIsFoundWhereverItLies) {
  const Placement& p = GetParam();
  std::string path = testenv::MakeDir("version") + "/programme";
  std::string bytes(p.before, '\x90');
  bytes += p.prefix;
  bytes += VersionImageBytes(Deux);
  bytes += std::string(p.after, '\0');
  testenv::WriteFile(path, bytes);
  DWORD size = 0;
  auto block = ReadBlock(path, size);
  ASSERT_TRUE(block);
  EXPECT_EQ(size, 4 + VersionPayloadSize(Deux));
  EXPECT_EQ(Query(block.get(), "\\StringFileInfo\\040C04E4\\ProductName"), "Outil");
  EXPECT_EQ(Query(block.get(), "\\StringFileInfo\\040C04E4\\FileVersion"), "2.5");
  // Value paths match letters of either case, as the original system's do.
  EXPECT_EQ(Query(block.get(), "\\stringfileinfo\\040c04e4\\productname"), "Outil");
  EXPECT_EQ(Query(block.get(), "\\StringFileInfo\\040C04E4\\ProductVersion"), "<none>");
  EXPECT_EQ(Query(block.get(), "\\StringFileInfo\\040904E4\\ProductName"), "<none>");
  EXPECT_EQ(Query(block.get(), "ProductName"), "<none>");
}

std::string Mark() { return std::string(VersionStartMark.begin(), VersionStartMark.end()); }

const Placement Placements[] = {
    {"alone", 0, "", 0},
    {"inside_a_program", 5000, "", 3000},
    // The file is read in pieces of 1 MiB: a mark across the border is still seen.
    {"across_a_piece_border", (1 << 20) - 7, "", 10},
    {"after_a_stray_mark", 100, Mark() + "xyz", 0},
    {"after_a_mark_whose_length_runs_past_the_end", 10, Mark() + std::string("\xff\xff\x00\x00", 4), 0},
    {"after_a_mark_whose_length_is_too_large", 10, Mark() + std::string("\x00\x00\x01\x00", 4), 0},
};

INSTANTIATE_TEST_SUITE_P(Places, VersionInFile, ::testing::ValuesIn(Placements),
                         [](const auto& info) { return std::string(info.param.description); });

TEST(VersionInFile, AFileWithoutAWholeBlockHasNone) {
  std::string dir = testenv::MakeDir("version");
  std::string whole = VersionImageBytes(Deux);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"empty", ""},
      {"plain", std::string(300000, 'x')},
      {"mark_only", "abc" + Mark()},
      {"cut_before_the_end_mark", whole.substr(0, whole.size() - 1)},
      {"wrong_end_mark", whole.substr(0, whole.size() - 1) + "?"},
  };
  for (const auto& [name, bytes] : files) {
    testenv::WriteFile(dir + "/" + name, bytes);
    EXPECT_EQ(GetFileVersionInfoSizeA((dir + "/" + name).c_str(), nullptr), 0u) << name;
    char data[256];
    EXPECT_FALSE(GetFileVersionInfoA((dir + "/" + name).c_str(), 0, sizeof data, data)) << name;
  }
  EXPECT_EQ(GetFileVersionInfoSizeA((dir + "/absent").c_str(), nullptr), 0u);
  EXPECT_EQ(GetFileVersionInfoSizeA(dir.c_str(), nullptr), 0u);
  EXPECT_EQ(GetFileVersionInfoSizeA(nullptr, nullptr), 0u);
}

TEST(VersionInFile, ABufferSmallerThanTheBlockIsRefusedUntouched) {
  std::string path = testenv::MakeDir("version") + "/programme";
  testenv::WriteFile(path, VersionImageBytes(Deux));
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
  ASSERT_GT(size, 1u);
  std::string data(size, '#');
  EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, size - 1, data.data()));
  EXPECT_EQ(data, std::string(size, '#'));
}

TEST(VerQueryValue, AnEntryCutByTheEndOfTheBlockIsNeverReadPast) {
  // Exactly as large as its length word says, with no terminator on the last text:
  // the sanitizer sees any read beyond it.
  const std::string payload = std::string("\\A\0a\0\\B\0b", 9);
  auto block = std::make_unique<char[]>(4 + payload.size());
  block[0] = static_cast<char>(payload.size());
  block[1] = block[2] = block[3] = 0;
  std::copy(payload.begin(), payload.end(), block.get() + 4);
  EXPECT_EQ(Query(block.get(), "\\A"), "a");
  EXPECT_EQ(Query(block.get(), "\\B"), "<none>");
  EXPECT_EQ(Query(block.get(), "\\C"), "<none>");
  void* text = nullptr;
  EXPECT_FALSE(VerQueryValueA(nullptr, "\\A", &text, nullptr));
  EXPECT_FALSE(VerQueryValueA(block.get(), nullptr, &text, nullptr));
}

}  // namespace
