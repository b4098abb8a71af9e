#pragma once

// The gzip codec of the compressed copies: one member (RFC 1952) written or read at a
// time in the whole process, through one set of process-wide buffers, counters, handles
// and names. The DEFLATE data itself is zlib's raw deflate and inflate.

#include <cstdint>
#include <string>

constexpr std::uint32_t PackInSize = 32768;
constexpr std::uint32_t PackOutSize = 16384;
constexpr std::uint32_t PackWindowSize = 65536;
// The reader's output window is the first half of pack_window.
constexpr std::uint32_t UnpackWindowSize = 32768;

// Reader: compressed bytes, consumed from pack_in_next up to pack_in_count.
extern unsigned char pack_in_buffer[PackInSize];
extern std::uint32_t pack_in_count;
extern std::uint32_t pack_in_next;
// Writer: member bytes waiting to be written. Reader: pack_out_count is the position
// in the output window.
extern unsigned char pack_out_buffer[PackOutSize];
extern std::uint32_t pack_out_count;
// Writer: the source bytes handed to the compressor. Reader: decoded output.
extern unsigned char pack_window[PackWindowSize];
// 64-bit so that sources of 4 GiB and more are counted right; only the member's ISIZE
// field is taken modulo 2^32.
extern std::int64_t pack_bytes_in;
extern std::int64_t pack_bytes_out;
extern int pack_in_handle;
extern int pack_out_handle;
// Shown by the error hooks; kept whole, never cut.
extern std::string pack_in_name;
extern std::string pack_out_name;
// Kept un-inverted; driven only by crc32_update.
extern std::uint32_t pack_crc;
extern int pack_level;
extern int pack_method;
extern std::int32_t pack_mtime;
// Set by the first failed write of a member: the member is lost, the rest of it is not
// written, and the writer and the reader stop with a failure.
extern bool pack_write_error;

// Null data restarts the register and gives 0; otherwise continues it over the bytes
// and gives the CRC-32 of everything since the last restart.
std::uint32_t crc32_update(const unsigned char* data, std::uint32_t length);

// Fills pack_in_buffer from pack_in_handle; the first byte, or -1 after reporting the
// end of the input or a failed read.
int input_refill();

void output_put_byte(unsigned value);
void output_put_u16(unsigned value);
void output_put_u32(std::uint32_t value);
void output_flush();
void unpack_emit();
void output_write_all(int handle, const unsigned char* data, std::uint32_t length);
void pack_clear_buffers();

// The error hooks: one line on MainConsole each, French only, no state kept. A failed
// read or write is said with the system's reason.
void pack_error(const char* message);
void pack_read_failed();
void pack_write_failed();

// One read call into buffer; 0 at the end, -1 on failure, else the count, which is
// added to the running CRC and to pack_bytes_in.
int read_input_with_crc(unsigned char* buffer, unsigned size);

// Writes the whole input as one member: 0, or 1 once a read or a write has failed (said
// by pack_read_failed or pack_write_failed, once).
int gz_compress(int input, int output);

// Decodes the member whose DEFLATE data starts at the input's position. 0 when the
// data was sound and both trailer checks passed, 1 after a reported failure or when an
// end signal (StopImmediat) abandoned it, unsaid.
int gz_decompress(int input, int output);
// The DEFLATE decoder: 0 at the end of the final block, 1 or 2 for broken data or an
// input that ended, 3 when memory ran out, 4 when StopImmediat abandoned it.
int unpack_stream();
