#include "compression/Gzip2.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <random>

#include "engine/Config.h"
#include "platform/win32/Io.h"
#include "tests/common/TestEnv.h"
#include "tests/compression/CodecSupport.h"

using codectest::ConsoleCapture;
using codectest::Line;

namespace {

// Signature 1F 8B, method 8, no flags, four zero bytes of time, then the XFL and OS bytes. The
// length is given explicitly because the text contains zero bytes. With no time or name in it, a
// member depends on its source and level alone.
const std::string HeaderLevel9("\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\x0B", 10);

std::uint32_t ZlibCrc(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

Line Own(const std::string& text) { return {text, false}; }
Line Red(const std::string& text) { return {text, true}; }

// The system's reason for a full disk, as /dev/full gives it.
std::string NoSpace() { return std::strerror(ENOSPC); }

// ---------------------------------------------------------------- CRC-32

TEST(Crc32Update, RestartsOnNullAndContinuesAcrossCalls) {
  // A null pointer restarts the register whatever the length says, 1234 here. The result is the
  // complement of pack_crc, so a register of FFFFFFFF reads as 0.
  EXPECT_EQ(crc32_update(nullptr, 1234), 0u);
  EXPECT_EQ(pack_crc, 0xFFFFFFFFu);
  std::string check = "123456789";
  EXPECT_EQ(crc32_update(Bytes(check), 0), 0u);
  // CBF43926 is the published check value of CRC-32 for the nine digits.
  EXPECT_EQ(crc32_update(Bytes(check), 9), 0xCBF43926u);

  std::string block = codectest::RandomBytes(10000, 7);
  crc32_update(nullptr, 0);
  // The result is ignored because the state lives in pack_crc, and the next call carries on from
  // there. The 10000 bytes are cut unevenly, at 4321, and must still give the CRC of the whole.
  crc32_update(Bytes(block), 4321);
  std::uint32_t halves = crc32_update(Bytes(block) + 4321, 10000 - 4321);
  EXPECT_EQ(halves, ZlibCrc(block));
  // A zero-length call reads the register back.
  EXPECT_EQ(crc32_update(Bytes(block), 0), halves);
}

// ---------------------------------------------------------------- input and output steps

class CodecSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testenv::MakeDir("steps");
    // The buffers are global, so bytes or an error flag left by an earlier test would otherwise
    // leak into this one.
    pack_clear_buffers();
    pack_in_name = "entree.gz";
    pack_out_name = "sortie";
  }
  std::string dir;
  ConsoleCapture console;
};

TEST_F(CodecSteps, RefillsInFillsOfAtMost32768ThenReportsTheEnd) {
  std::string data = codectest::RandomBytes(40000, 3);
  testenv::WriteFile(dir + "/in", data);
  pack_in_handle = ::open((dir + "/in").c_str(), O_RDONLY);

  EXPECT_EQ(input_refill(), static_cast<unsigned char>(data[0]));
  // The refill returns the first byte and counts it as taken, so the next position is 1, not 0.
  // The 40000 bytes arrive as 32768 and then 7232.
  EXPECT_EQ(pack_in_count, 32768u);
  EXPECT_EQ(pack_in_next, 1u);
  EXPECT_EQ(input_refill(), static_cast<unsigned char>(data[32768]));
  EXPECT_EQ(pack_in_count, 7232u);
  EXPECT_EQ(pack_bytes_in, 40000);
  EXPECT_TRUE(console.Lines().empty());
  // A plain end of file, not a read error, although earlier calls may have set errno.
  errno = EIO;
  // The stale EIO must not turn a plain end of file into a read error; the two print different
  // lines.
  EXPECT_EQ(input_refill(), -1);
  ::close(pack_in_handle);
  EXPECT_EQ(console.Lines(), std::vector<Line>{Red("entree.gz: fin de fichier inattendue")});
}

TEST_F(CodecSteps, AFailedReadIsReportedAsAnErrorWhateverTheLanguage) {
  Francais = false;
  pack_in_handle = ::open(dir.c_str(), O_RDONLY);  // reading a folder fails
  EXPECT_EQ(input_refill(), -1);
  ::close(pack_in_handle);
  IoSetErrno(ENOSPC);
  pack_write_failed();
  EXPECT_EQ(console.Lines(), (std::vector<Line>{Red(std::string("entree.gz : erreur : ") + std::strerror(EISDIR)),
                                                Red("sortie : erreur : " + NoSpace())}));
  Francais = true;
}

TEST_F(CodecSteps, OutputFlushWritesOnlyWhatIsPending) {
  pack_out_handle = -1;  // any write would fail and say so
  output_flush();
  EXPECT_TRUE(console.Lines().empty());

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pack_out_handle = fds[1];
  pack_bytes_out = 0;
  // One byte short of a full buffer, so nothing has been written yet. The bytes count upwards
  // modulo 256, which makes the end of the buffer recognisable below.
  for (unsigned i = 0; i < PackOutSize - 1; ++i) output_put_byte(i);
  EXPECT_EQ(pack_out_count, PackOutSize - 1);
  // The 16-bit value straddles the buffer's end: its first byte completes one write.
  output_put_u16(0xBBAA);
  // AA filled the buffer and forced the write, leaving BB as the one pending byte. The 32-bit
  // value then brings the pending count to 5.
  EXPECT_EQ(pack_out_count, 1u);
  EXPECT_EQ(pack_bytes_out, static_cast<std::int64_t>(PackOutSize));
  output_put_u32(0x44332211);
  output_flush();
  EXPECT_EQ(pack_bytes_out, static_cast<std::int64_t>(PackOutSize) + 5);
  ::close(fds[1]);
  std::string written(PackOutSize + 5, '\0');
  std::size_t got = 0;
  // A pipe may hand over less than was asked, so reading repeats until everything has come. The
  // writing end is already closed, so missing bytes show up as a result of 0 instead of a wait
  // without end.
  while (got < written.size()) {
    ssize_t n = ::read(fds[0], written.data() + got, written.size() - got);
    ASSERT_GT(n, 0);
    got += static_cast<std::size_t>(n);
  }
  ::close(fds[0]);
  // Low bytes come first: BBAA is sent as AA BB, and 44332211 as 11 22 33 44. FE is the last byte
  // of the counting pattern.
  EXPECT_EQ(written.substr(PackOutSize - 2), std::string("\xFE\xAA\xBB\x11\x22\x33\x44", 7));
  EXPECT_TRUE(console.Lines().empty());
}

// The first failed write of a member says why; what follows of that member is dropped
// without a word, and the next member writes again.
TEST_F(CodecSteps, AFailingWriteIsSaidOnceWithItsReasonAndStillCounted) {
  pack_out_handle = ::open("/dev/full", O_WRONLY);
  pack_bytes_out = 0;
  pack_out_count = 100;
  output_flush();
  EXPECT_TRUE(pack_write_error);
  pack_out_count = 200;
  // A second way out of the same buffer. It has to respect the error flag raised by output_flush,
  // yet still empty the buffer and add its 200 bytes to the 100 already counted.
  unpack_emit();
  ::close(pack_out_handle);
  EXPECT_EQ(pack_bytes_out, 300);
  EXPECT_EQ(pack_out_count, 0u);
  EXPECT_EQ(console.Lines(), (std::vector<Line>{Red("sortie : erreur : " + NoSpace())}));
  pack_clear_buffers();
  EXPECT_FALSE(pack_write_error);
}

// ---------------------------------------------------------------- writer

TEST(GzCompress, AnEmptySourceGivesTheTwentyByteMember) {
  // Ten bytes of header, two of data and eight of trailer. 03 00 is a final block with fixed codes
  // holding nothing but its end code, and the CRC and length of no bytes are both 0.
  std::string expected = HeaderLevel9 + std::string("\x03\x00", 2) + std::string(8, '\0');
  EXPECT_EQ(codectest::Compress(""), expected);
  EXPECT_EQ(pack_bytes_in, 0);
  EXPECT_EQ(pack_method, 8);
}

TEST(GzCompress, TheXflByteFollowsTheLevel) {
  // XFL is 4 for the fastest level, 2 for the strongest and 0 in between; it is the ninth byte of
  // the header.
  for (auto [level, xfl] : {std::pair{1, 4}, {6, 0}, {9, 2}}) {
    std::string dir = testenv::MakeDir("level");
    testenv::WriteFile(dir + "/s", "abcabcabc");
    int in = ::open((dir + "/s").c_str(), O_RDONLY);
    int out = ::open((dir + "/m").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pack_level = level;
    // The writer adds to this counter and takes the member's length field from it, so a count left
    // by an earlier call would give a wrong length.
    pack_bytes_in = 0;
    EXPECT_EQ(gz_compress(in, out), 0);
    ::close(in);
    ::close(out);
    std::string member = testenv::ReadFile(dir + "/m");
    EXPECT_EQ(member[8], static_cast<char>(xfl)) << "level " << level;
    std::string output;
    EXPECT_EQ(codectest::Decompress(member, &output), 0);
    EXPECT_EQ(output, "abcabcabc");
  }
}

struct Sample {
  const char* name;
  std::string bytes;
};

// Sources chosen for their effect on the format: nothing at all, a single literal, one full
// 32768-byte window, bytes that do not shrink, a long run, and 3 MiB of mixed data that passes
// through the buffers many times.
std::vector<Sample> Samples() {
  return {
      {"empty", ""},
      {"one_byte", "Z"},
      {"zeros_32768", std::string(32768, '\0')},
      {"random_block", codectest::RandomBytes(50000, 11)},
      {"text", std::string(100000, 'a') + "Sauvegarde de disque\n"},
      {"mixed_large", codectest::MixedBytes(3 << 20, 5)},
  };
}

class MemberRoundTrip : public ::testing::TestWithParam<Sample> {
 protected:
  ConsoleCapture console;
};

TEST_P(MemberRoundTrip, OursIsAcceptedByGzipAndDecodesBack) {
  const std::string& source = GetParam().bytes;
  std::string member = codectest::Compress(source);
  // Header and trailer alone take 10 + 8 bytes; a shorter member would make the positions below
  // meaningless.
  ASSERT_GE(member.size(), 18u);
  EXPECT_EQ(member.substr(0, 10), HeaderLevel9);
  // The trailer holds the CRC and then the length, both with the low byte first.
  EXPECT_EQ(member.substr(member.size() - 8, 4), codectest::LittleEndian32(ZlibCrc(source)));
  EXPECT_EQ(member.substr(member.size() - 4), codectest::LittleEndian32(static_cast<unsigned>(source.size())));
  EXPECT_EQ(pack_bytes_in, static_cast<std::int64_t>(source.size()));

  std::string output;
  EXPECT_EQ(codectest::Decompress(member, &output), 0);
  EXPECT_TRUE(output == source);
  EXPECT_EQ(pack_bytes_out, static_cast<std::int64_t>(source.size()));

  std::string dir = testenv::MakeDir("peer");
  testenv::WriteFile(dir + "/m.gz", member);
  std::string gz = codectest::Quote(dir + "/m.gz");
  EXPECT_EQ(codectest::Shell(codectest::GzipPath() + " -t " + gz), 0);
  ASSERT_EQ(codectest::Shell(codectest::GzipPath() + " -dc " + gz + " > " + codectest::Quote(dir + "/out")), 0);
  EXPECT_TRUE(testenv::ReadFile(dir + "/out") == source);
  EXPECT_TRUE(console.Lines().empty());
}

TEST_P(MemberRoundTrip, GzipsMemberDecodesWithOurs) {
  const std::string& source = GetParam().bytes;
  std::string dir = testenv::MakeDir("peer");
  testenv::WriteFile(dir + "/s", source);
  // The -n option keeps the file's name out of the header, which is then exactly ten bytes long.
  // The reader depends on that, since it does not parse the header.
  ASSERT_EQ(codectest::Shell(codectest::GzipPath() + " -9 -n -c " + codectest::Quote(dir + "/s") + " > " +
                             codectest::Quote(dir + "/s.gz")),
            0);
  std::string output;
  EXPECT_EQ(codectest::Decompress(testenv::ReadFile(dir + "/s.gz"), &output), 0);
  EXPECT_TRUE(output == source);
  EXPECT_TRUE(console.Lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Sources, MemberRoundTrip, ::testing::ValuesIn(Samples()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GzCompress, ZerosCompressToAFewBytesAndRandomBytesAreStored) {
  std::string zeros = codectest::Compress(std::string(32768, '\0'));
  EXPECT_LT(zeros.size() - 18, 100u);
  std::string random = codectest::RandomBytes(20000, 4);
  std::string member = codectest::Compress(random);
  // One final stored block: its header bits, then LEN and NLEN, then the bytes as they stand.
  EXPECT_EQ(member[10] & 0x07, 0x01);
  // 20000 is 4E20, sent as 20 4E, and its complement B1DF as DF B1. The source bytes start at 15:
  // ten of header, one of block bits and four of lengths.
  EXPECT_EQ(member.substr(11, 4), std::string("\x20\x4E\xDF\xB1", 4));
  EXPECT_EQ(member.substr(15, 20000), random);
}

TEST(GzCompress, AFailedWriteIsSaidOnceAndStopsTheWriter) {
  ConsoleCapture console;
  std::string dir = testenv::MakeDir("full");
  testenv::WriteFile(dir + "/s", codectest::RandomBytes(40000, 9));
  int in = ::open((dir + "/s").c_str(), O_RDONLY);
  int out = ::open("/dev/full", O_WRONLY);
  pack_level = 9;
  pack_bytes_in = 0;
  pack_out_name = "copie.gz";
  EXPECT_EQ(gz_compress(in, out), 1);
  ::close(in);
  ::close(out);
  // 40000 stored bytes would take three writes: the first is refused, and said.
  EXPECT_EQ(console.Lines(), std::vector<Line>{Red("copie.gz : erreur : " + NoSpace())});
}

// Sizes past 4 GiB: the counters are 64-bit and only the member's ISIZE is cut to 32 bits.
TEST(GzCompress, IsizeIsTheLengthModulo2To32) {
  std::string dir = testenv::MakeDir("isize");
  testenv::WriteFile(dir + "/s", "0123456789");
  int in = ::open((dir + "/s").c_str(), O_RDONLY);
  int out = ::open((dir + "/m").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pack_level = 9;
  pack_bytes_in = (std::int64_t{1} << 32) - 4;  // as if 4 GiB less four bytes had gone before
  gz_compress(in, out);
  ::close(in);
  ::close(out);
  // Ten more bytes carry the count from 2^32 - 4 to 2^32 + 6, and the low 32 bits of that are 6.
  EXPECT_EQ(pack_bytes_in, (std::int64_t{1} << 32) + 6);
  std::string member = testenv::ReadFile(dir + "/m");
  EXPECT_EQ(member.substr(member.size() - 4), codectest::LittleEndian32(6));
}

// ---------------------------------------------------------------- reader

TEST(GzDecompress, TheLengthCheckComparesTheLow32BitsOfA64BitCount) {
  std::string member = codectest::Compress("0123456789");
  std::string dir = testenv::MakeDir("isize");
  testenv::WriteFile(dir + "/m", member);
  int in = ::open((dir + "/m").c_str(), O_RDONLY);
  int out = ::open("/dev/null", O_WRONLY);
  pack_clear_buffers();
  // After ten decoded bytes the count is 2^32 + 10, whose low 32 bits equal the stored length of
  // 10. Comparing the full count would refuse a sound member.
  pack_bytes_out = std::int64_t{1} << 32;  // as if 4 GiB had been decoded already
  ::lseek(in, 10, SEEK_SET);
  EXPECT_EQ(gz_decompress(in, out), 0);
  ::close(in);
  ::close(out);
  EXPECT_EQ(pack_bytes_out, (std::int64_t{1} << 32) + 10);
}

TEST(GzDecompress, OnlyTheFirstMemberIsDecodedAndTheHeaderIsNotRead) {
  ConsoleCapture console;
  std::string first = codectest::Compress("first member");
  std::string second = codectest::Compress("second member");
  std::string output;
  EXPECT_EQ(codectest::Decompress(first + second, &output), 0);
  EXPECT_EQ(output, "first member");

  // Ten arbitrary characters replace the header and the member still decodes, so nothing in those
  // bytes is verified.
  std::string anyHeader = "0123456789" + first.substr(10);
  EXPECT_EQ(codectest::Decompress(anyHeader, &output), 0);
  EXPECT_EQ(output, "first member");
  EXPECT_TRUE(console.Lines().empty());
}

// A member whose DEFLATE data ends in the middle of a back-reference that overruns the
// decoder's window: the last byte holds the match's last distance bit and the 7-bit
// end-of-block code, so when that byte is taken the window fills with 40 bytes of the
// match still to copy. One final block with the fixed codes: 300 literals 'a', then 126
// matches of 258 bytes at distance 1.
std::string MemberEndingInAFullWindow() {
  std::string data;
  unsigned accumulator = 0;
  int count = 0;
  auto put = [&](unsigned bits, int n) {  // in the order RFC 1951 sends them
    for (int i = 0; i < n; ++i) {
      accumulator |= ((bits >> i) & 1u) << count;
      if (++count == 8) {
        data += static_cast<char>(accumulator);
        accumulator = 0;
        count = 0;
      }
    }
  };
  auto putCode = [&](unsigned code, int n) {  // Huffman codes go most significant bit first
    for (int i = n - 1; i >= 0; --i) put((code >> i) & 1u, 1);
  };
  put(1, 1);  // final
  put(1, 2);  // fixed codes
  for (int i = 0; i < 300; ++i) putCode(0x30 + 'a', 8);
  for (int i = 0; i < 126; ++i) {
    putCode(0xC0 + (285 - 280), 8);  // length 258
    putCode(0, 5);                   // distance 1
  }
  putCode(0, 7);  // end of block
  EXPECT_EQ(count, 0);
  std::string source(300 + 126 * 258, 'a');
  return HeaderLevel9 + data + codectest::LittleEndian32(ZlibCrc(source)) +
         codectest::LittleEndian32(static_cast<unsigned>(source.size()));
}

TEST(GzDecompress, AMatchOverrunningTheWindowAtTheEndOfTheDataIsFinished) {
  ConsoleCapture console;
  std::string output;
  EXPECT_EQ(codectest::Decompress(MemberEndingInAFullWindow(), &output), 0);
  // Stopping when the input is used up would lose the last 40 bytes of the match.
  EXPECT_TRUE(output == std::string(300 + 126 * 258, 'a'));
  EXPECT_TRUE(console.Lines().empty());
}

TEST(GzDecompress, AnExact32768ByteOutputIsOneWindow) {
  std::string source = codectest::RandomBytes(32768, 21);
  std::string output;
  EXPECT_EQ(codectest::Decompress(codectest::Compress(source), &output), 0);
  EXPECT_TRUE(output == source);
  // The output ends exactly at the window's edge, and nothing may remain pending after it has been
  // written.
  EXPECT_EQ(pack_out_count, 0u);
}

TEST(GzDecompress, AFullDiskIsSaidOnceAndStopsTheReader) {
  ConsoleCapture console;
  std::string member = codectest::Compress(codectest::MixedBytes(70000, 2));
  std::string dir = testenv::MakeDir("full");
  testenv::WriteFile(dir + "/m", member);
  int in = ::open((dir + "/m").c_str(), O_RDONLY);
  int out = ::open("/dev/full", O_WRONLY);
  pack_clear_buffers();
  ::lseek(in, 10, SEEK_SET);
  pack_out_name = "restaure";
  EXPECT_EQ(gz_decompress(in, out), 1);
  ::close(in);
  ::close(out);
  // The refused window is counted all the same, so the total stands at one window instead of the
  // 70000 bytes of the whole text.
  EXPECT_EQ(pack_bytes_out, static_cast<std::int64_t>(UnpackWindowSize)) << "no window after the refused one";
  EXPECT_EQ(console.Lines(), std::vector<Line>{Red("restaure : erreur : " + NoSpace())});
}

// damage receives a sound member and returns the bytes to decode; some cases ignore the argument
// and build their own.
struct BadMember {
  const char* name;
  std::function<std::string(const std::string& member)> damage;
  std::vector<Line> lines;
};

const char* const EndOfInput = "member: fin de fichier inattendue";
const char* const FormatViolated = "member: invalid compressed data--format violated";

// Works on its own copy, and XOR with 1 is certain to change the byte.
std::string Flip(std::string member, std::size_t at) {
  member[at] = static_cast<char>(member[at] ^ 0x01);
  return member;
}

// A cut inside the data prints two lines, because the block cannot be finished either; a cut in
// the trailer prints one, since the data was complete. For block type 3, 07 is the final bit
// followed by the reserved type. In the stored block the length is 0005, whose complement is FFFA,
// but the bytes FA FE give FEFA.
std::vector<BadMember> BadMembers() {
  return {
      {"cut_in_deflate_data",
       [](const std::string& m) { return m.substr(0, m.size() / 2); },
       {Red(EndOfInput), Own(FormatViolated)}},
      {"cut_in_trailer", [](const std::string& m) { return m.substr(0, m.size() - 3); }, {Red(EndOfInput)}},
      {"trailer_missing_after_a_full_window",
       [](const std::string&) {
         std::string m = MemberEndingInAFullWindow();
         // Removes the whole trailer. The match must first be finished from the last data byte,
         // and the end of input is then met while reading the CRC, so no format error is printed.
         return m.substr(0, m.size() - 8);
       },
       {Red(EndOfInput)}},
      {"changed_crc_byte",
       [](const std::string& m) { return Flip(m, m.size() - 6); },
       {Own("member: invalid compressed data--crc error")}},
      {"changed_isize_byte",
       [](const std::string& m) { return Flip(m, m.size() - 1); },
       {Own("member: invalid compressed data--length error")}},
      {"ten_bytes", [](const std::string& m) { return m.substr(0, 10); }, {Red(EndOfInput), Own(FormatViolated)}},
      {"four_bytes", [](const std::string& m) { return m.substr(0, 4); }, {Red(EndOfInput), Own(FormatViolated)}},
      {"empty_file", [](const std::string&) { return std::string(); }, {Red(EndOfInput), Own(FormatViolated)}},
      {"block_type_3",
       [](const std::string& m) { return m.substr(0, 10) + "\x07" + std::string(30, '\0'); },
       {Own(FormatViolated)}},
      {"stored_block_bad_nlen",
       [](const std::string& m) { return m.substr(0, 10) + std::string("\x01\x05\x00\xFA\xFE", 5) + "hello"; },
       {Own(FormatViolated)}},
      {"random_garbage", [](const std::string&) { return codectest::RandomBytes(5000, 99); }, {Own(FormatViolated)}},
  };
}

class DamagedMember : public ::testing::TestWithParam<BadMember> {};

TEST_P(DamagedMember, IsRefusedWithTheReadersLines) {
  ConsoleCapture console;
  std::string source = codectest::MixedBytes(200000, 8);
  std::string member = GetParam().damage(codectest::Compress(source));
  std::string output;
  EXPECT_EQ(codectest::Decompress(member, &output), 1);
  EXPECT_EQ(console.Lines(), GetParam().lines);
  // And the next member still decodes from its own file.
  console.Clear();
  // Input left over from the damaged member, or an error flag still raised, would spoil this
  // decode.
  EXPECT_EQ(codectest::Decompress(codectest::Compress("sound"), &output), 0);
  EXPECT_EQ(output, "sound");
  EXPECT_TRUE(console.Lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedMember, ::testing::ValuesIn(BadMembers()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GzDecompress, AHeaderWithOptionalFieldsIsNotSkipped) {
  ConsoleCapture console;
  std::string dir = testenv::MakeDir("named");
  testenv::WriteFile(dir + "/file.txt", "with a stored name");
  // Without -n gzip stores the name; its first letter is read as a block of type 3.
  ASSERT_EQ(codectest::Shell(codectest::GzipPath() + " -9 -c " + codectest::Quote(dir + "/file.txt") + " > " +
                             codectest::Quote(dir + "/named.gz")),
            0);
  std::string member = testenv::ReadFile(dir + "/named.gz");
  // Bit 08 of the flags byte announces a stored name, which starts right after the ten bytes the
  // reader skips. The letter f is 66, whose low three bits are 110: not final, type 3.
  ASSERT_EQ(member[3] & 0x08, 0x08);
  EXPECT_EQ(codectest::Decompress(member, nullptr), 1);
  EXPECT_EQ(console.Lines(), std::vector<Line>{Own(FormatViolated)});
}

// Random truncations and byte flips of sound members: never a crash or a hang, and a
// result of 0 only with the source's exact bytes.
TEST(GzDecompress, FuzzedMembersNeverPassForSound) {
  ConsoleCapture console;
  // A fixed seed repeats the same 300 rounds on every run, so a failing round number can be
  // reproduced.
  std::mt19937 random(20261221);
  std::vector<std::string> sources = {"", "x", codectest::MixedBytes(70000, 1), codectest::RandomBytes(3000, 2),
                                      std::string(40000, 'q')};
  std::vector<std::string> members;
  for (const std::string& s : sources) members.push_back(codectest::Compress(s));
  for (int round = 0; round < 300; ++round) {
    std::size_t which = random() % members.size();
    std::string member = members[which];
    if (random() % 2) {
      // The remainder is always below the current size, so at least one byte goes and the result
      // may be empty.
      member.resize(random() % member.size());
    } else {
      // One to three changes, each with a non-zero value so that it alters its byte. A change
      // within the ten header bytes goes unread, which is one way a round can rightly return 0.
      for (unsigned flips = 1 + random() % 3; flips > 0; --flips)
        member[random() % member.size()] ^= static_cast<char>(1 + random() % 255);
    }
    std::string output;
    int result = codectest::Decompress(member, &output);
    ASSERT_TRUE(result == 0 || result == 1) << "round " << round;
    if (result == 0) {
      ASSERT_TRUE(output == sources[which]) << "round " << round;
    }
    console.Clear();
  }
}

}  // namespace
