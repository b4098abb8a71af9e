// Compressed copies against the system's gzip on 100 MB of mixed data: CompressFile
// against gzip -9 -n, DecompressFile against gzip -d. Prints times, ratios ours/peer
// and the compressed sizes.
//
//   compression_bench DIR            the comparison, in a folder of scratch files
//   compression_bench --large DIR    DIR/large (made by large_file.sh) there and back

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "compression/Compress.h"

namespace {

std::string MixedData(std::size_t count) {
  std::mt19937 random(1);
  static const char* words[] = {"sauvegarde ", "backup ", "restore\n", "folder ", "0123456789 ", "\t"};
  std::string bytes;
  bytes.reserve(count + 8192);
  while (bytes.size() < count) {
    switch (random() % 3) {
      case 0:  // text
        for (int i = 0; i < 400; ++i) bytes += words[random() % 6];
        break;
      case 1:  // binary: small integers, runs and structure
        for (int i = 0; i < 4000; ++i) bytes += static_cast<char>((i * 7 + random() % 3) & 0x3F);
        break;
      default:  // incompressible
        for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(random());
    }
  }
  bytes.resize(count);
  return bytes;
}

double Seconds1(const std::function<void()>& run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of three runs: the machine is shared, and the fastest run is the one least
// disturbed by others.
double Seconds(const std::function<void()>& run) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) best = std::min(best, Seconds1(run));
  return best;
}

long long Size(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

bool SameContent(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(fa), {}) == std::string(std::istreambuf_iterator<char>(fb), {});
}

}  // namespace

// The file past 4 GiB: compressed, checked by gzip, restored and compared.
int Large(const std::string& dir) {
  std::string plain = dir + "/large", stored = dir + "/large.gz", restored = dir + "/large.out";
  bool ok = true;
  double compress = Seconds1([&] { ok &= CompressFile("gzip -9", plain.c_str(), stored.c_str(), nullptr); });
  ok &= std::system(("gzip -t '" + stored + "'").c_str()) == 0;
  double decompress = Seconds1([&] { ok &= DecompressFile("gzip -9", stored.c_str(), restored.c_str(), nullptr); });
  ok &= Size(restored) == Size(plain) && std::system(("cmp -s '" + plain + "' '" + restored + "'").c_str()) == 0;
  std::printf("%lld bytes: compress %.1f s, decompress %.1f s, stored %lld bytes: %s\n", Size(plain), compress,
              decompress, Size(stored), ok ? "round trip identical" : "FAILED");
  return ok ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--large") return Large(argv[2]);
  std::string dir = argc > 1 ? argv[1] : "/tmp";
  std::string plain = dir + "/bench-plain", ours = dir + "/bench-ours.gz", peer = dir + "/bench-peer.gz";
  std::string oursOut = dir + "/bench-ours.out", peerOut = dir + "/bench-peer.out";
  {
    std::ofstream out(plain, std::ios::binary);
    std::string data = MixedData(100u << 20);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  bool ok = true;
  double compress = Seconds([&] { ok &= CompressFile("gzip -9", plain.c_str(), ours.c_str(), nullptr); });
  double gzip9 = Seconds([&] { ok &= std::system(("gzip -9 -n -c '" + plain + "' > '" + peer + "'").c_str()) == 0; });
  double decompress = Seconds([&] { ok &= DecompressFile("gzip -9", ours.c_str(), oursOut.c_str(), nullptr); });
  double gunzip = Seconds([&] { ok &= std::system(("gzip -d -c '" + peer + "' > '" + peerOut + "'").c_str()) == 0; });
  ok &= SameContent(plain, oursOut) && SameContent(plain, peerOut);

  std::printf("100 MB mixed data, best of three runs\n");
  std::printf("compress    ours %7.2f s  gzip -9 -n %7.2f s  ratio %.2f (goal <= 1.10)\n", compress, gzip9,
              compress / gzip9);
  std::printf("decompress  ours %7.2f s  gzip -d    %7.2f s  ratio %.2f (goal <= 1.50)\n", decompress, gunzip,
              decompress / gunzip);
  long long oursSize = Size(ours), peerSize = Size(peer);
  std::printf("size        ours %lld  gzip %lld  difference %+.3f %% (goal within 0.5 %%)\n", oursSize, peerSize,
              100.0 * static_cast<double>(oursSize - peerSize) / static_cast<double>(peerSize));
  for (const std::string& f : {plain, ours, peer, oursOut, peerOut}) ::unlink(f.c_str());
  if (!ok) std::printf("FAILED: a copy failed or did not round-trip\n");
  return ok ? 0 : 1;
}
