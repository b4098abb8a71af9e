// libFuzzer target: any bytes handed to the member reader as a compressed copy. It must
// end with 0 or 1, never crash, hang or read out of bounds. Built by tests/fuzz/run.sh.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "compression/Gzip2.h"
#include "platform/win32/Io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int output = ::open("/dev/null", O_WRONLY);
  int input = ::memfd_create("member", 0);
  if (input < 0 || output < 0) std::abort();
  if (size > 0 && FileWrite(input, data, size) != static_cast<std::int64_t>(size)) std::abort();
  pack_clear_buffers();
  FileSeek(input, 10, SEEK_SET);
  pack_in_name = "member";
  pack_out_name = "output";
  int result = gz_decompress(input, output);
  ::close(input);
  if (result != 0 && result != 1) std::abort();
  return 0;
}
