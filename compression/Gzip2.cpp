#include "compression/Gzip2.h"

#include <zlib.h>

#include <cstring>

#include "engine/Config.h"
#include "engine/console.h"
#include "platform/win32/Io.h"

unsigned char pack_in_buffer[PackInSize];
std::uint32_t pack_in_count = 0;
std::uint32_t pack_in_next = 0;
unsigned char pack_out_buffer[PackOutSize];
std::uint32_t pack_out_count = 0;
unsigned char pack_window[PackWindowSize];
std::int64_t pack_bytes_in = 0;
std::int64_t pack_bytes_out = 0;
int pack_in_handle = -1;
int pack_out_handle = -1;
std::string pack_in_name;
std::string pack_out_name;
std::uint32_t pack_crc = 0xFFFFFFFFu;
int pack_level = 6;
int pack_method = 8;
std::int32_t pack_mtime = 0;
bool pack_write_error = false;

namespace {

// The zlib streams live for the whole process and are reset for each member, so a
// member costs no allocation beyond the streams' first set-up.
z_stream deflater;
int deflaterLevel = -1;  // the level the stream was set up with; -1 when it is not
z_stream inflater;
bool inflaterReady = false;

// The writer's CRC of the source bytes read so far.
std::uint32_t runningCrc = 0;

constexpr int RawDeflateWindowBits = -15;
constexpr int DeflateMemoryLevel = 9;
constexpr unsigned char GzipOsByte = 0x0B;

bool PrepareDeflater(int level) {
  if (deflaterLevel == level) return deflateReset(&deflater) == Z_OK;
  if (deflaterLevel != -1) {
    deflateEnd(&deflater);
    deflaterLevel = -1;
  }
  deflater = z_stream{};
  if (deflateInit2(&deflater, level, Z_DEFLATED, RawDeflateWindowBits, DeflateMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  deflaterLevel = level;
  return true;
}

bool PrepareInflater() {
  if (inflaterReady) return inflateReset(&inflater) == Z_OK;
  inflater = z_stream{};
  if (inflateInit2(&inflater, RawDeflateWindowBits) != Z_OK) return false;
  inflaterReady = true;
  return true;
}

// The input byte rule of the reader: the next buffered byte, else a refill.
int NextInputByte() {
  if (pack_in_next < pack_in_count) return pack_in_buffer[pack_in_next++];
  return input_refill();
}

std::uint32_t LittleEndian32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

// ---------------------------------------------------------------- CRC-32

std::uint32_t crc32_update(const unsigned char* data, std::uint32_t length) {
  if (data == nullptr) {
    pack_crc = 0xFFFFFFFFu;
    return 0;
  }
  // zlib continues from a finished CRC; the register keeps it un-inverted.
  auto result = static_cast<std::uint32_t>(crc32(pack_crc ^ 0xFFFFFFFFu, data, length));
  pack_crc = result ^ 0xFFFFFFFFu;
  return result;
}

// ---------------------------------------------------------------- input and output steps

int input_refill() {
  pack_in_count = 0;
  // Cleared so that the hook can tell a plain end of file from a failed read.
  IoSetErrno(0);
  bool echec = false;
  while (pack_in_count < PackInSize) {
    std::int64_t n = FileRead(pack_in_handle, pack_in_buffer + pack_in_count, PackInSize - pack_in_count);
    echec = n < 0;
    if (n <= 0) break;
    pack_in_count += static_cast<std::uint32_t>(n);
  }
  // A failed read ends the member even after part of a fill: what follows the bytes it
  // lost would be decoded in their place.
  if (pack_in_count == 0 || echec) {
    pack_in_count = 0;
    pack_in_next = 0;
    pack_read_failed();
    return -1;
  }
  pack_bytes_in += pack_in_count;
  pack_in_next = 1;
  return pack_in_buffer[0];
}

void output_put_byte(unsigned value) {
  pack_out_buffer[pack_out_count++] = static_cast<unsigned char>(value);
  if (pack_out_count == PackOutSize) output_flush();
}

void output_put_u16(unsigned value) {
  output_put_byte(value & 0xFF);
  output_put_byte((value >> 8) & 0xFF);
}

void output_put_u32(std::uint32_t value) {
  output_put_u16(value & 0xFFFF);
  output_put_u16(value >> 16);
}

void output_flush() {
  if (pack_out_count == 0) return;
  output_write_all(pack_out_handle, pack_out_buffer, pack_out_count);
  pack_bytes_out += pack_out_count;
  pack_out_count = 0;
}

void unpack_emit() {
  if (pack_out_count == 0) return;
  // The CRC covers what was decoded, whether or not the write succeeds.
  crc32_update(pack_window, pack_out_count);
  output_write_all(pack_out_handle, pack_window, pack_out_count);
  pack_bytes_out += pack_out_count;
  pack_out_count = 0;
}

void output_write_all(int handle, const unsigned char* data, std::uint32_t length) {
  // After a failed write the member is lost: nothing more goes to its file.
  if (pack_write_error) return;
  while (length > 0) {
    std::int64_t n = FileWrite(handle, data, length);
    if (n <= 0) {
      pack_write_error = true;
      pack_write_failed();
      return;
    }
    data += n;
    length -= static_cast<std::uint32_t>(n);
  }
}

void pack_clear_buffers() {
  pack_out_count = 0;
  pack_in_count = 0;
  pack_in_next = 0;
  pack_bytes_in = 0;
  pack_bytes_out = 0;
  pack_write_error = false;
}

// ---------------------------------------------------------------- error hooks

void pack_error(const char* message) { MainConsole.Print("%s: %s\n", pack_in_name.c_str(), message); }

void pack_read_failed() {
  if (IoLastError() != IoOk)
    MainConsole.PrintColor(ConsoleRed, "%s : erreur : %s\n", pack_in_name.c_str(), std::strerror(IoLastErrno()));
  else
    MainConsole.PrintColor(ConsoleRed, "%s: fin de fichier inattendue\n", pack_in_name.c_str());
}

void pack_write_failed() {
  MainConsole.PrintColor(ConsoleRed, "%s : erreur : %s\n", pack_out_name.c_str(), std::strerror(IoLastErrno()));
}

// ---------------------------------------------------------------- writer

int read_input_with_crc(unsigned char* buffer, unsigned size) {
  std::int64_t n = FileRead(pack_in_handle, buffer, size);
  if (n <= 0) return n < 0 ? -1 : 0;
  runningCrc = crc32_update(buffer, static_cast<std::uint32_t>(n));
  pack_bytes_in += n;
  return static_cast<int>(n);
}

int gz_compress(int input, int output) {
  pack_in_handle = input;
  pack_out_handle = output;
  pack_out_count = 0;
  pack_method = Z_DEFLATED;
  pack_write_error = false;

  output_put_byte(0x1F);
  output_put_byte(0x8B);
  output_put_byte(Z_DEFLATED);
  output_put_byte(0);  // no optional fields
  output_put_u32(static_cast<std::uint32_t>(pack_mtime));
  runningCrc = crc32_update(nullptr, 0);

  if (!PrepareDeflater(pack_level)) {
    output_flush();
    return 1;
  }
  output_put_byte(pack_level == 9 ? 2 : pack_level == 1 ? 4 : 0);
  output_put_byte(GzipOsByte);

  // The source passes through pack_window. A failed read fails the member: taken for
  // the end of the source, it would give a short copy with a sound trailer.
  bool ended = false;
  for (;;) {
    if (deflater.avail_in == 0 && !ended) {
      // An end signal cannot wait for a large file: its copy is abandoned.
      if (options_travail.Stop >= StopImmediat) {
        deflater.next_in = nullptr;
        deflater.avail_in = 0;
        return 1;
      }
      int n = read_input_with_crc(pack_window, PackWindowSize);
      if (n < 0) {
        pack_read_failed();
        deflater.next_in = nullptr;
        deflater.avail_in = 0;
        return 1;
      }
      if (n == 0) {
        ended = true;
      } else {
        deflater.next_in = pack_window;
        deflater.avail_in = static_cast<uInt>(n);
      }
    }
    deflater.next_out = pack_out_buffer + pack_out_count;
    deflater.avail_out = PackOutSize - pack_out_count;
    int rc = deflate(&deflater, ended ? Z_FINISH : Z_NO_FLUSH);
    pack_out_count = PackOutSize - deflater.avail_out;
    if (pack_out_count == PackOutSize) output_flush();
    if (rc == Z_STREAM_END || pack_write_error) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      output_flush();
      return 1;
    }
  }
  deflater.next_in = nullptr;
  deflater.avail_in = 0;
  if (pack_write_error) return 1;

  output_put_u32(runningCrc);
  output_put_u32(static_cast<std::uint32_t>(pack_bytes_in));
  output_flush();
  return pack_write_error ? 1 : 0;
}

// ---------------------------------------------------------------- reader

int unpack_stream() {
  pack_out_count = 0;
  if (!PrepareInflater()) return 3;
  int result = 1;
  // A full window can stop the decoder with input still in its bit buffer or a copy
  // half done: it goes on before more input is asked for, so that data ending there
  // ends in the trailer, not in the DEFLATE data.
  bool windowEmitted = false;
  for (;;) {
    // An end signal cannot wait for a large file: its restore is abandoned.
    if (options_travail.Stop >= StopImmediat) {
      result = 4;
      break;
    }
    if (pack_in_next >= pack_in_count && !windowEmitted) {
      if (input_refill() < 0) break;
      // The whole fill goes to the decoder, its first byte included.
      pack_in_next = 0;
    }
    inflater.next_in = pack_in_buffer + pack_in_next;
    inflater.avail_in = pack_in_count - pack_in_next;
    inflater.next_out = pack_window + pack_out_count;
    inflater.avail_out = UnpackWindowSize - pack_out_count;
    int rc = inflate(&inflater, Z_NO_FLUSH);
    // Raw inflation stops at the end of the final block's last byte, so what it leaves
    // unread is the trailer.
    pack_in_next = pack_in_count - inflater.avail_in;
    pack_out_count = UnpackWindowSize - inflater.avail_out;
    if (rc == Z_STREAM_END) {
      unpack_emit();
      result = 0;
      break;
    }
    if (rc == Z_MEM_ERROR) {
      result = 3;
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      result = rc == Z_DATA_ERROR ? 2 : 1;
      break;
    }
    windowEmitted = pack_out_count == UnpackWindowSize;
    if (windowEmitted) unpack_emit();
    if (pack_write_error) break;
  }
  inflater.next_in = nullptr;
  inflater.avail_in = 0;
  inflater.next_out = nullptr;
  inflater.avail_out = 0;
  return result;
}

int gz_decompress(int input, int output) {
  pack_in_handle = input;
  pack_out_handle = output;
  pack_write_error = false;
  crc32_update(nullptr, 0);

  int decoded = unpack_stream();
  if (pack_write_error) return 1;  // the hook has said why
  if (decoded == 4) return 1;      // abandoned on purpose: the run's "Stop" says so
  if (decoded == 3) {
    pack_error("out of memory");
    return 1;
  }
  if (decoded != 0) {
    pack_error("invalid compressed data--format violated");
    return 1;
  }

  unsigned char trailer[8];
  for (unsigned char& byte : trailer) {
    int c = NextInputByte();
    if (c < 0) return 1;  // the hook has said why
    byte = static_cast<unsigned char>(c);
  }
  if (LittleEndian32(trailer) != crc32_update(pack_window, 0)) {
    pack_error("invalid compressed data--crc error");
    return 1;
  }
  if (LittleEndian32(trailer + 4) != static_cast<std::uint32_t>(pack_bytes_out)) {
    pack_error("invalid compressed data--length error");
    return 1;
  }
  return 0;
}
