// Side-by-side figures for scripts/bench.sh, printed as tab-separated table rows
// (area, subject, figure, comparison):
//   corpus_bench decode DIR [RUNS]     the stub's DecodeEntry over every file of DIR packed with
//                                      method 1, against zlib's inflate and libdeflate on the
//                                      same files at their best levels
//   corpus_bench check PACKAGE [RUNS]  the stub's package check over a real package
// Every figure is the median of RUNS timed passes (default 7) over all the inputs; MB is 10^6
// bytes of output (decoder) or of package (check). The decoders run one after the other within
// each pass, so that a slow moment of the machine touches all of them alike.
#include <libdeflate.h>
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "archive/crc_output.h"
#include "archive/header_reader.h"
#include "archive/payload_stream.h"
#include "common/state.h"
#include "decode/window_decoder.h"
#include "integrity/package_check.h"
#include "pack/encoder/encode.h"
#include "tests/support/running_module.h"
#include "win32/host.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole file as bytes. A file that cannot be opened gives an empty vector, which
// CheckPackage catches with its size test and DecodeCorpus does not tell apart from an empty file.
Bytes ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double Seconds(const std::function<void()>& body) {
  auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes its values by copy, so sorting leaves the caller's timings in run order. For 5 values the
// middle one, v[2], is returned; for 4 the mean of v[1] and v[2]. It needs at least one value, and
// main keeps runs at 1 or more.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Exits with status 1, which keeps a failed run apart from main's usage status 2.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "corpus_bench: %s\n", what.c_str());
  std::exit(1);
}

void Row(const char* area, const std::string& subject, const std::string& figure,
         const std::string& comparison) {
  std::printf("%s\t%s\t%s\t%s\n", area, subject.c_str(), figure.c_str(), comparison.c_str());
}

// Formats into a 64-byte buffer, so longer text is cut short by snprintf.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// ---- The stub's decoder ----

struct Entry {
  // Entries follow one another in the payload, so the next entry's offset is this offset plus
  // packedSize.
  uint32_t offset;  // of its compressed bytes in the payload
  uint32_t packedSize;
};

// Every file packed with method 1, one after another in one payload, as in an archive.
struct OurArchive {
  Bytes payload;
  std::vector<Entry> entries;
};

// Offsets are the payload's size before each append. Packed entries of 100 and 50 bytes get
// offsets 0 and 100, and the payload ends at 152 bytes with the two marker bytes.
OurArchive PackOurs(const std::vector<Bytes>& files) {
  OurArchive a;
  for (const Bytes& f : files) {
    Bytes packed = EncodeEntry(f.data(), f.size(), 1);
    a.entries.push_back({uint32_t(a.payload.size()), uint32_t(packed.size())});
    a.payload.insert(a.payload.end(), packed.begin(), packed.end());
  }
  // A header id after the last entry, so that a read past an entry's data would show.
  a.payload.push_back(0x60);
  // These two marker bytes are left out of the packed size reported in the table, where
  // payload.size() - 2 is used.
  a.payload.push_back(0xEA);
  return a;
}

// Sets the globals DecodeEntry works from: the stream at the entry's first byte, its packed and
// original sizes, and the CRC preset to all ones. They must be set again before every call,
// because decoding consumes them.
void DecodeOne(const Entry& e, uint32_t originalSize) {
  ArchiveStream->position = e.offset;
  CompressedLeft = int32_t(e.packedSize);
  OriginalSize = int32_t(originalSize);
  RunningCrc = 0xFFFFFFFFu;
  DecodeEntry();
}

// A global because the write hook is a plain function with no context. It must point at a live
// vector for as long as Capture is installed.
Bytes* captured = nullptr;
bool Capture(HANDLE, const void* bytes, DWORD count) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  captured->insert(captured->end(), p, p + count);
  return true;
}

// One untimed pass that holds the decoder to what it must do: the original bytes, their
// CRC-32, and the stream standing right after each entry's data.
void VerifyOurs(const OurArchive& a, const std::vector<Bytes>& files) {
  for (size_t i = 0; i < files.size(); ++i) {
    Bytes out;
    captured = &out;
    // The hook is set only around this decode and cleared afterwards, so the timed passes write to
    // OutputFile instead of growing a vector.
    host::SetWriteHook(Capture);
    DecodeOne(a.entries[i], uint32_t(files[i].size()));
    host::SetWriteHook(nullptr);
    // zlib's crc32 returns the finished value, while RunningCrc is still complemented; hence the ~
    // in the test below. A CompressedLeft of zero means every packed byte was consumed, and the
    // position test means no byte of the marker was read.
    uint32_t crc = uint32_t(crc32(0, files[i].data(), uInt(files[i].size())));
    if (out != files[i] || ~RunningCrc != crc || CompressedLeft != 0 ||
        ArchiveStream->position != a.entries[i].offset + a.entries[i].packedSize)
      Fail("our decoder does not give back file " + std::to_string(i));
  }
}

// ---- zlib and libdeflate ----

Bytes ZlibCompress(const Bytes& in, int windowBits) {
  z_stream s{};
  // Uses level 9 and memLevel 9. In zlib, windowBits 15+16 writes a gzip wrapper with its CRC-32,
  // and -15 writes raw deflate with no check.
  if (deflateInit2(&s, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK) Fail("deflateInit2");
  // Sized from deflateBound plus slack, so one deflate call with Z_FINISH must reach Z_STREAM_END.
  // Anything else is treated as failure.
  Bytes out(deflateBound(&s, uLong(in.size())) + 32);
  s.next_in = const_cast<Bytes::value_type*>(in.data());
  s.avail_in = uInt(in.size());
  s.next_out = out.data();
  s.avail_out = uInt(out.size());
  if (deflate(&s, Z_FINISH) != Z_STREAM_END) Fail("deflate");
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// One inflate state for all files, reset per file: zlib's quickest way through many streams.
void ZlibInflate(z_stream* s, int windowBits, const Bytes& packed, Bytes& out, size_t size) {
  // Resetting with windowBits lets one state switch between gzip and raw streams as the passes
  // alternate. The reset also zeroes total_out, so the size test below counts only this file.
  if (inflateReset2(s, windowBits) != Z_OK) Fail("inflateReset2");
  s->next_in = const_cast<Bytes::value_type*>(packed.data());
  s->avail_in = uInt(packed.size());
  s->next_out = out.data();
  s->avail_out = uInt(out.size());
  if (inflate(s, Z_FINISH) != Z_STREAM_END || s->total_out != size) Fail("inflate");
}

Bytes DeflateCompress(libdeflate_compressor* c, const Bytes& in, bool gzip) {
  // The gzip bound is used for both forms, since it covers the raw stream plus the gzip wrapper.
  Bytes out(libdeflate_gzip_compress_bound(c, in.size()));
  size_t n = gzip ? libdeflate_gzip_compress(c, in.data(), in.size(), out.data(), out.size())
                  : libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size());
  if (n == 0) Fail("libdeflate compress");
  out.resize(n);
  return out;
}

// out is sized for the largest file, so got is checked against this file's own size rather than
// the buffer's size.
void DeflateDecompress(libdeflate_decompressor* d, bool gzip, const Bytes& packed, Bytes& out, size_t size) {
  size_t got = 0;
  libdeflate_result r =
      gzip ? libdeflate_gzip_decompress(d, packed.data(), packed.size(), out.data(), out.size(), &got)
           : libdeflate_deflate_decompress(d, packed.data(), packed.size(), out.data(), out.size(), &got);
  if (r != LIBDEFLATE_SUCCESS || got != size) Fail("libdeflate decompress");
}

size_t Total(const std::vector<Bytes>& v) {
  size_t n = 0;
  for (const Bytes& b : v) n += b.size();
  return n;
}

int DecodeCorpus(const char* dir, int runs) {
  std::vector<std::filesystem::path> paths;
  // Only regular files are taken, and they are sorted by path, so every run and every decoder sees
  // the same order.
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  std::vector<Bytes> files;
  for (const auto& p : paths) files.push_back(ReadAll(p));
  const size_t total = Total(files);
  size_t largest = 0;
  for (const Bytes& f : files) largest = std::max(largest, f.size());
  if (files.empty()) Fail(std::string("no files in ") + dir);

  // All of this setup comes before VerifyOurs, the first DecodeEntry call. OutputFile must be open
  // because the timed decodes write through it with no hook.
  OurArchive ours = PackOurs(files);
  harness::UseModuleBytes(ours.payload, "CORPUS.ARJ");
  BuildCrcTable();
  ArchiveStream = OpenPayloadStream("", "rb");
  OutputFile = CreateFileA("/dev/null", GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (OutputFile == INVALID_HANDLE_VALUE) Fail("cannot open /dev/null");
  VerifyOurs(ours, files);

  std::vector<Bytes> zGzip, zRaw, dGzip, dRaw;
  // Level 12 is libdeflate's highest level and 9 is zlib's, matching the "best levels" the table
  // compares.
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(12);
  for (const Bytes& f : files) {
    zGzip.push_back(ZlibCompress(f, 15 + 16));
    zRaw.push_back(ZlibCompress(f, -15));
    dGzip.push_back(DeflateCompress(compressor, f, true));
    dRaw.push_back(DeflateCompress(compressor, f, false));
  }
  libdeflate_free_compressor(compressor);
  // A single inflate state is started as gzip here and reset for each file in ZlibInflate.
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 16) != Z_OK) Fail("inflateInit2");
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  // One shared output buffer, large enough for every file, serves the zlib and libdeflate passes.
  Bytes out(largest);

  std::vector<double> oursT, crcT, oursNoCrcT, zGzipT, zRawT, dGzipT, dRawT;
  for (int run = 0; run < runs; ++run) {
    oursT.push_back(Seconds([&] {
      for (size_t i = 0; i < files.size(); ++i) DecodeOne(ours.entries[i], uint32_t(files[i].size()));
    }));
    // The CRC's share: the same bytes through UpdateCrc in the pieces WriteOutput is given.
    crcT.push_back(Seconds([&] {
      // Each file's CRC restarts from all ones and is fed in WindowSize pieces. A file of 2.5
      // windows goes through as W, W and 0.5 W, with min trimming the last piece.
      for (const Bytes& f : files) {
        RunningCrc = 0xFFFFFFFFu;
        for (size_t at = 0; at < f.size(); at += WindowSize)
          UpdateCrc(f.data() + at, uint32_t(std::min<size_t>(WindowSize, f.size() - at)));
      }
    }));
    // The CRC-free figure is derived by subtracting the CRC pass from the decode pass of the same
    // run, not timed directly.
    oursNoCrcT.push_back(oursT.back() - crcT.back());
    zGzipT.push_back(Seconds([&] {
      for (size_t i = 0; i < files.size(); ++i) ZlibInflate(&zs, 15 + 16, zGzip[i], out, files[i].size());
    }));
    zRawT.push_back(Seconds([&] {
      for (size_t i = 0; i < files.size(); ++i) ZlibInflate(&zs, -15, zRaw[i], out, files[i].size());
    }));
    dGzipT.push_back(Seconds([&] {
      for (size_t i = 0; i < files.size(); ++i)
        DeflateDecompress(decompressor, true, dGzip[i], out, files[i].size());
    }));
    dRawT.push_back(Seconds([&] {
      for (size_t i = 0; i < files.size(); ++i)
        DeflateDecompress(decompressor, false, dRaw[i], out, files[i].size());
    }));
  }
  inflateEnd(&zs);
  libdeflate_free_decompressor(decompressor);
  CloseHandle(OutputFile);

  // Turns a median into MB/s: 50,000,000 bytes in 0.1 s gives 500 MB/s.
  auto rate = [&](const std::vector<double>& t) { return double(total) / Median(t) / 1e6; };
  // Gives compressed size as a share of the original total: 12,500,000 of 50,000,000 prints
  // "25.00% packed".
  auto packed = [&](size_t n) { return Format("%.2f%% packed", 100.0 * double(n) / double(total)); };
  // The gzip timings are the baseline for rows that include a CRC-32, and the raw timings for rows
  // without one.
  const double zWith = rate(zGzipT), zWithout = rate(zRawT);
  const std::string files_ = std::to_string(files.size()) + " files, " +
                             Format("%.1f MB", double(total) / 1e6) + ", median of " + std::to_string(runs);
  Row("decoder", "corpus: " + files_, "", "");
  Row("decoder", "ours, DecodeEntry, method 1, CRC-32 included", Format("%.0f MB/s", rate(oursT)),
      Format("%.2f x zlib; ", rate(oursT) / zWith) + packed(ours.payload.size() - 2));
  Row("decoder", "zlib inflate, level 9, gzip (CRC-32 included)", Format("%.0f MB/s", zWith),
      packed(Total(zGzip)));
  Row("decoder", "libdeflate, level 12, gzip (CRC-32 included)", Format("%.0f MB/s", rate(dGzipT)),
      Format("%.2f x zlib; ", rate(dGzipT) / zWith) + packed(Total(dGzip)));
  // Compared with raw-deflate zlib, since neither side of this row pays for a check.
  Row("decoder", "ours, CRC-32 excluded (its time measured apart)", Format("%.0f MB/s", rate(oursNoCrcT)),
      Format("%.2f x zlib", rate(oursNoCrcT) / zWithout));
  Row("decoder", "zlib inflate, level 9, raw deflate (no check)", Format("%.0f MB/s", zWithout),
      packed(Total(zRaw)));
  Row("decoder", "libdeflate, level 12, raw deflate (no check)", Format("%.0f MB/s", rate(dRawT)),
      Format("%.2f x zlib; ", rate(dRawT) / zWithout) + packed(Total(dRaw)));
  // zlib's crc32 gets its own timed passes after the decoder passes. The XOR of all CRCs is tested
  // so the result is used and the loop is kept.
  Row("decoder", "ours, CRC-32 alone (UpdateCrc)", Format("%.0f MB/s", rate(crcT)),
      Format("zlib crc32: %.0f MB/s", [&] {
        std::vector<double> t;
        for (int run = 0; run < runs; ++run)
          t.push_back(Seconds([&] {
            uLong c = 0;
            for (const Bytes& f : files) c ^= crc32(0, f.data(), uInt(f.size()));
            if (c == 1) std::puts("");
          }));
        return double(total) / Median(t) / 1e6;
      }()));
  return 0;
}

// ---- The package check ----

int CheckPackage(const char* path, int runs) {
  Bytes bytes = ReadAll(path);
  // Fewer than 64 bytes, including an unreadable file, counts as no package. The bytes are
  // otherwise used only for their count.
  if (bytes.size() < 64) Fail(std::string("cannot read ") + path);
  std::vector<double> whole, sums;
  for (int run = 0; run < runs; ++run) {
    // The package is opened again for each run, so every check starts from its own handle.
    PackageFile =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (PackageFile == INVALID_HANDLE_VALUE) Fail(std::string("cannot open ") + path);
    int32_t slice = 0;
    bool passed = false;
    double summing = 0;
    // As the dialog runs it: the file read once, then about 50 slices.
    whole.push_back(Seconds([&] {
      // Asks for 50 slices. A returned slice of 0 is treated as a failed check after timing,
      // together with FinishPackageCheck's verdict.
      slice = StartPackageCheck(50);
      // The slice loop is timed inside the whole timing, so whole also counts the start and the
      // finish.
      summing = Seconds([&] {
        while (CheckPosition < CoveredLength) CheckPackageSlice(slice);
      });
      passed = FinishPackageCheck();
    }));
    sums.push_back(summing);
    if (slice == 0 || !passed) Fail(std::string("the package does not pass its check: ") + path);
  }
  // Both speeds divide the package's full size by a median time: 1,000,000,000 bytes in 2 s gives
  // 500 MB/s.
  const double mb = double(bytes.size()) / 1e6;
  Row("package check", Format("ours, a package of %.1f MB (read + 50 slices)", mb),
      Format("%.0f MB/s", mb / Median(whole)), Format("summing alone: %.0f MB/s", mb / Median(sums)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3) {
    // A RUNS argument that atoi reads as 0 or less is raised to 1. Without the argument there are
    // 7 runs.
    int runs = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 7;
    if (std::strcmp(argv[1], "decode") == 0) return DecodeCorpus(argv[2], runs);
    if (std::strcmp(argv[1], "check") == 0) return CheckPackage(argv[2], runs);
  }
  // Reached when there are too few arguments or an unknown mode, and exits with status 2.
  std::fprintf(stderr, "usage: corpus_bench decode DIR [RUNS] | check PACKAGE [RUNS]\n");
  return 2;
}
