// sfx pack: makes a package from a flat directory that holds SETUP.EXE.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "pack/archive_writer.h"
#include "pack/package_size_limits.h"
#include "pack/package_stream.h"
#include "pack/package_writer.h"
#include "pack/source_dir.h"
#include "pack/stub_check.h"
#include "tools/atomic_write.h"
#include "tools/commands.h"
#include "tools/json_writer.h"
#include "tools/output_check.h"
#include "tools/pack_options.h"
#include "tools/package_file.h"
#include "tools/package_json.h"
#include "tools/printable_path.h"
#include "tools/sha256.h"
#include "tools/signature_report.h"
#include "tools/stub_location.h"
#include "tools/tool_host.h"
#include "tools/trailer_check.h"
#include "win32/host_fs.h"

namespace tool {

// The exit codes it names are the Ok, Failed and Usage values RunPack returns.
const char PackHelp[] =
    "usage: sfx pack DIR -o PACKAGE.exe [--method 0|1|2|3] [--jobs N] [--stub PATH] [--quiet]\n"
    "                [--json]\n"
    "                [--prompt TEXT] [--title TEXT] [--workdir NAME]\n"
    "                [--product NAME] [--description TEXT] [--version A.B.C.D] [--company NAME]\n"
    "                [--copyright TEXT] [--icon FILE.ico]\n\n"
    "Compresses every file of DIR into an archive, stores it in a copy of the installer stub as\n"
    "its resource 4444/1, the installer's texts as 4444/2, and appends the integrity trailer.\n"
    "DIR must be flat (the installer extracts into one directory), hold SETUP.EXE (a Windows\n"
    "program: the installer starts it), have only readable regular files, whose names Windows\n"
    "creates exactly as written, and come to less than 2 GiB in all. Every problem found is\n"
    "listed before anything is written, and so is a bad option value. A package larger than\n"
    "the installer can start from is refused, and one larger than it can start from on 32-bit\n"
    "Windows is warned about, naming the figure: a stored one before anything is written, a\n"
    "compressed one once it is complete (it is then removed).\n\n"
    "SETUP.EXE is read as Windows reads it: a DLL, an image not marked executable, one for\n"
    "another subsystem than Windows GUI or console, or one with damaged headers is refused. A\n"
    "64-bit or ARM program gets a warning (it will not start on 32-bit Windows); so does a\n"
    "32-bit one whose manifest states no requestedExecutionLevel (Windows will ask for\n"
    "administrator rights because of its name). A note says when it asks for them itself\n"
    "(requireAdministrator).\n\n"
    "  -o PACKAGE.exe  the package to write (written under a new temporary name, then renamed;\n"
    "                  missing folders are made, and removed again if packing fails or is\n"
    "                  interrupted); not inside DIR however the path is spelt, replacing\n"
    "                  nothing but a regular file (not a file of DIR, the stub or the icon),\n"
    "                  and a name Windows takes: no device name (CON, NUL.exe, COM1.txt...),\n"
    "                  no trailing dot or blank, none of < > : \" \\ | ? *\n"
    "  --method N      1 compresses best (default), 2 faster, 3 fastest, 0 stores\n"
    "  --jobs N        compress on N threads (default: one per processor); the package is the\n"
    "                  same for any N\n"
    "  --stub PATH     the installer stub to use (default: sfxstub.exe beside this program,\n"
    "                  else the one installed with it; sfx version names it)\n"
    "  --quiet         print nothing but errors and warnings (no progress, notes or summary)\n"
    "  --json          print what was written as one JSON document instead of the summary: the\n"
    "                  package's keys and entries as sfx list --json gives them (man sfx)\n\n"
    "What the installer says and where it works; without these the installer's own (the Swedish\n"
    "question of Pelox 1.52, the caption \"Brantor Self-Extractor\", %TEMP%\\PELOX$):\n"
    "  --prompt TEXT   the question asked before anything is installed, answered Yes or No; any\n"
    "                  language, line breaks as given (CR LF is stored as LF); at most 1024\n"
    "                  UTF-16 units and 20 lines\n"
    "  --title TEXT    the caption of the question and of the progress dialog; one line, at most\n"
    "                  128 UTF-16 units\n"
    "  --workdir NAME  the folder in %TEMP% the files are extracted into and SETUP.EXE runs in\n"
    "                  (default PELOX$): a name Windows creates exactly as written (as for the\n"
    "                  files: ASCII, no separators, ':', wildcards, trailing dot or blank, or\n"
    "                  device name), at most 34 characters, so that paths in it fit in 260\n"
    "                  characters with %TEMP% as long as C:\\Users\\ and a 20-character user name\n"
    "The installer's bar counts to the package's number of files.\n\n"
    "What Windows shows of the package (Properties, Explorer, the taskbar); without these the\n"
    "installer's own, neutral ones:\n"
    "  --product NAME      the product's name (ProductName; FileDescription too, unless given)\n"
    "  --description TEXT  the program's description (FileDescription)\n"
    "  --version A.B.C.D   the product's version, 1 to 4 numbers up to 65535 (FileVersion and\n"
    "                      ProductVersion)\n"
    "  --company NAME      the publisher (CompanyName)\n"
    "  --copyright TEXT    the copyright line (LegalCopyright)\n"
    "  --icon FILE.ico     the product's icon in place of the installer's (a regular file of any\n"
    "                      sizes and depths, at most 4096 images; the installer's dialog draws\n"
    "                      its 32 x 32 image)\n"
    "These texts are UTF-8 without control characters, at most 256 UTF-16 units (a character\n"
    "outside the Basic Multilingual Plane, such as an emoji, takes 2).\n\n"
    "Sign the package after packing, with osslsigncode or signtool: the installer's check\n"
    "accepts their signatures (see sfx check --help).\n\n"
    "The same files, options, time zone and SOURCE_DATE_EPOCH give the same package, byte for\n"
    "byte; SOURCE_DATE_EPOCH also caps the files' times.\n"
    "Exit codes: 0 written, 1 an I/O error, 2 usage or refused input.\n";

namespace {

// Units change at ten of the next unit, so a figure shown in KiB or MiB has at least two digits
// before the point. 9999 gives "9999 bytes", 20000 gives "19.5 KiB" and 10485760 gives "10.0 MiB".
std::string Bytes(uint64_t n) {
  char text[32];
  if (n >= 10 * 1024 * 1024)
    std::snprintf(text, sizeof text, "%.1f MiB", double(n) / (1024 * 1024));
  else if (n >= 10 * 1024)
    std::snprintf(text, sizeof text, "%.1f KiB", double(n) / 1024);
  else
    std::snprintf(text, sizeof text, "%llu bytes", (unsigned long long)n);
  return text;
}

// The stub's bytes, checked to be a stub. On failure says why (exit code in *code).
std::optional<std::vector<uint8_t>> ReadStub(const std::string& stub, int* code) {
  // An empty path means no stub was found beside the program or installed with it. NoStubProblem
  // puts that into words.
  if (stub.empty()) {
    std::fprintf(stderr, "sfx pack: %s\n", NoStubProblem().c_str());
    *code = Failed;
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  std::string why;
  *code = ReadStubFile(stub, &bytes, &why);
  if (*code != Ok) {
    std::fprintf(stderr, "sfx pack: cannot read the stub %s: %s (build it, or name it with --stub)\n",
                 PrintablePath(stub).c_str(), why.c_str());
    return std::nullopt;
  }
  // The bytes were read but are not a usable stub. That is refused input, so the code is Usage
  // rather than Failed.
  std::string problem = pack::StubProblem(bytes);
  if (!problem.empty()) {
    std::fprintf(stderr, "sfx pack: %s %s; build sfxstub.exe (make windows) or name it with --stub\n",
                 PrintablePath(stub).c_str(), problem.c_str());
    *code = Usage;
    return std::nullopt;
  }
  return bytes;
}

// A stored package's size without its headers: the stub and every byte of every file.
uint64_t StoredPackageEstimate(const std::vector<uint8_t>& stub, const std::vector<pack::SourceFile>& files) {
  // A file whose path is empty has its bytes held in memory. Any other file is counted by its
  // size. Headers are left out, so the estimate is smaller than the package, and the final check
  // after Finish can still refuse it.
  uint64_t bytes = stub.size();
  for (const pack::SourceFile& f : files) bytes += f.path.empty() ? f.bytes.size() : f.size;
  return bytes;
}

struct PackTotals {
  // The sums of original and packed sizes, for the progress line and the summary.
  uint64_t in = 0, out = 0;
  std::vector<EntryFacts> entries;  // for --json
};

// Compresses the files into the archive, showing how far it got on a terminal.
void PackArchive(const pack::SourceListing& listing, const PackOptions& options, PackTotals* totals,
                 pack::ArchiveSink& sink) {
  // Progress is shown only when standard error is a terminal and --quiet is not given, so
  // redirected output never holds the carriage-return lines.
  bool progress = !options.quiet && hostfs::IsTerminal(2);
  size_t done = 0, count = listing.files.size();
  // A fixed name: the package's bytes must not depend on what it is called.
  const std::string archiveName = "PACKAGE.ARJ";
  pack::WriteArchive(
      listing.files, options.method, archiveName, listing.newestTime,
      [&](const pack::EntryStats& e) {
        // Runs once for each entry the archive writer reports: done counts them, and the totals
        // grow with each one.
        ++done;
        totals->in += e.originalSize;
        totals->out += e.packedSize;
        // Entries are kept only for --json, so totals.entries is empty otherwise. WrittenJson,
        // which runs only with --json, counts on it being complete.
        if (options.json)
          totals->entries.push_back({e.name, e.originalSize, e.packedSize, e.crc32, e.method, e.timeStamp});
        // \r returns to the start of the line, and the trailing blanks cover what is left of a
        // longer earlier line.
        if (progress)
          std::fprintf(stderr, "\r[%zu/%zu] %s in, %s out   ", done, count, Bytes(totals->in).c_str(),
                       Bytes(totals->out).c_str());
      },
      options.jobs, sink);
  // \r\033[K erases the progress line, so the messages that follow start on a clear line.
  if (progress) std::fputs("\r\033[K", stderr);
}

// The package as written, read back from its file a piece at a time: its SHA-256 and trailer.
std::string WrittenJson(const PackOptions& options, pack::PackageOutput& output, uint64_t packageSize,
                        uint64_t archiveSize, const PackTotals& totals) {
  // The package is read back from its file in 512 KiB pieces, so memory stays the same whatever
  // the size. A 1.2 MiB package takes pieces of 512 KiB, 512 KiB and about 205 KiB.
  Sha256 sha;
  std::vector<uint8_t> piece(512 * 1024);
  for (uint64_t at = 0; at < packageSize; at += piece.size()) {
    // Only the last piece can be shorter than the buffer.
    size_t n = size_t(std::min<uint64_t>(piece.size(), packageSize - at));
    output.ReadAt(at, piece.data(), n);
    sha.Update(piece.data(), n);
  }
  uint8_t trailer[8];
  // The trailer is the package's last 8 bytes; packageSize is at least that here, because Finish
  // succeeded.
  output.ReadAt(packageSize - 8, trailer, 8);
  // Word i is the trailer's bytes 4i to 4i+3, read little-endian.
  auto word = [&](int i) {
    return uint32_t(trailer[4 * i]) | uint32_t(trailer[4 * i + 1]) << 8 | uint32_t(trailer[4 * i + 2]) << 16 |
           uint32_t(trailer[4 * i + 3]) << 24;
  };
  // The texts are rebuilt from the defaults and the options given, the same inputs the stub's
  // changes were made from, rather than read back from the written resource.
  pack::InstallerTexts texts = pack::DefaultInstallerTexts();
  if (options.branding.question) texts.question = *options.branding.question;
  if (options.branding.caption) texts.caption = *options.branding.caption;
  if (options.branding.workDir) texts.workDir = *options.branding.workDir;
  // This matches the count that PackageChanges was given, since every file has one entry.
  texts.entryCount = uint32_t(totals.entries.size());

  JsonWriter json;
  json.BeginObject().Key("kind").String("package").Key("size").Number(packageSize);
  json.Key("sha256").String(sha.HexDigest()).Key("archive_size").Number(archiveSize);
  // The verdict is "written" because this trailer has just been produced, not checked.
  // covered_bytes is everything before the trailer's 8 bytes.
  json.Key("trailer")
      .BeginObject()
      .Key("verdict")
      .String("written")
      .Key("covered_bytes")
      .Number(packageSize - 8);
  json.Key("stored").BeginArray().String(Hex(word(0))).String(Hex(word(1))).EndArray().EndObject();
  json.Key("installer");
  WriteInstallerTexts(json, texts, "package");
  json.Key("signatures");
  // A package that has just been written has no signature, so the table is empty.
  WriteSignatures(json, SignatureTable{});
  json.Key("entries").BeginArray();
  // The totals are summed again from the entries, so they agree with the listed entries.
  uint64_t size = 0, packed = 0;
  for (const EntryFacts& e : totals.entries) {
    json.BeginObject();
    WriteEntryKeys(json, e);
    json.EndObject();
    size += e.size;
    packed += e.packedSize;
  }
  json.EndArray();
  json.Key("totals").BeginObject().Key("files").Number(totals.entries.size()).Key("size").Number(size);
  json.Key("packed_size").Number(packed).EndObject().EndObject();
  return json.Text();
}

}  // namespace

int RunPack(const Args& args) {
  PackOptions options;
  // Each step returns 0 to go on, or the exit code to stop with after it has said why.
  if (int code = ParsePackArgs(args, &options)) return code;
  if (int code = ReadPackEnvironment(&options)) return code;

  // The output's place is judged before the directory is read, so a bad -o fails before any
  // listing or compression.
  std::string outputProblem = OutputProblem(options);
  if (!outputProblem.empty()) {
    std::fprintf(stderr, "sfx pack: %s %s\n", PrintablePath(options.output).c_str(), outputProblem.c_str());
    return Usage;
  }

  // Timing starts after the option checks, so the seconds in the summary cover reading,
  // compressing and writing.
  auto start = std::chrono::steady_clock::now();
  std::vector<pack::SourceProblem> problems;
  auto listing = pack::ReadSourceDir(options.dir, options.sourceDateEpoch, &problems);
  // No listing means the directory cannot be packed. Every problem found is printed, not just the
  // first.
  if (!listing) {
    std::fprintf(stderr, "sfx pack: %s cannot be packed:\n", PrintablePath(options.dir).c_str());
    for (const pack::SourceProblem& p : problems)
      std::fprintf(stderr, "  %s%s%s\n", PrintablePath(p.name).c_str(), p.name.empty() ? "" : ": ",
                   p.reason.c_str());
    return Usage;
  }
  int stubCode;
  // The stub is read only once the directory is known to be packable.
  auto stub = ReadStub(options.stub, &stubCode);
  if (!stub) return stubCode;
  size_t count = listing->files.size();
  // Warnings about SETUP.EXE are printed even with --quiet, but notes are not.
  for (const std::string& warning : listing->setupWarnings)
    std::fprintf(stderr, "warning: %s\n", warning.c_str());
  if (!options.quiet)
    for (const std::string& note : listing->setupNotes) std::fprintf(stderr, "note: %s\n", note.c_str());
  // One entry a file: the installer's bar counts to the archive's entries.
  std::string error;
  // The resource changes are prepared before anything is written, so a stub that cannot take them
  // is refused with Usage.
  auto changes = pack::PackageChanges(*stub, options.branding, uint32_t(count), &error);
  if (!changes) {
    std::fprintf(stderr, "sfx pack: %s: %s\n", PrintablePath(options.stub).c_str(), error.c_str());
    return Usage;
  }

  // Stored, the package's size is known now, give or take its headers: one too large for the
  // installer is refused before a byte is written. Compressed, only the finished package tells.
  pack::PackageSizeVerdict early = pack::PackageSizeVerdict::Fits;
  // Only a stored package can be judged by its size before it is written.
  if (options.method == 0) {
    uint64_t estimate = StoredPackageEstimate(*stub, listing->files);
    early = pack::JudgePackageSize(estimate);
    if (early == pack::PackageSizeVerdict::TooLarge) {
      std::fprintf(stderr, "sfx pack: %s\n", pack::PackageSizeProblem(estimate).c_str());
      return Usage;
    }
    // This warning is given here once. The later check warns only when its verdict differs from
    // this one. With compression, early stays Fits, so a final verdict of Beyond32BitWindows is
    // warned about there instead.
    if (early == pack::PackageSizeVerdict::Beyond32BitWindows)
      std::fprintf(stderr, "warning: %s\n", pack::PackageSizeProblem(estimate).c_str());
  }

  // Reports a failure to lay out or finish the package under the stub's path and gives Failed.
  auto failed = [&](const std::string& why) {
    std::fprintf(stderr, "sfx pack: %s: %s\n", PrintablePath(options.stub).c_str(), why.c_str());
    return Failed;
  };
  // Nothing half-written: the package is written into a new file beside its name, which it
  // takes only once complete.
  AtomicFile file;
  // Creates the temporary file beside options.output, along with any missing folders. Nothing is
  // renamed yet.
  std::string why = file.Create(options.output, 0777);
  if (!why.empty()) {
    std::fprintf(stderr, "sfx pack: cannot write %s: %s\n", PrintablePath(options.output).c_str(),
                 why.c_str());
    return Failed;
  }
  int placedCode = Ok;
  // Now that the folders exist, the check can follow a ".." through them. placedCode is set only
  // when a problem is found, and nothing is committed when this returns.
  std::string placed = PlacedOutputProblem(options, file.Descriptor(), file.TemporaryPath(), &placedCode);
  if (!placed.empty()) {
    std::fprintf(stderr, "sfx pack: %s %s\n", PrintablePath(options.output).c_str(), placed.c_str());
    return placedCode;
  }
  // PackageStream writes through output, which is the temporary file's descriptor. WrittenJson
  // later reads the same file back.
  PackageFile output(file.Descriptor(), PrintablePath(options.output));
  pack::PackageStream package(output);
  // The stub's layout before the archive: a stub that cannot take it costs no compression.
  if (!package.Start(*stub, *changes, &error)) return failed(error);

  PackTotals totals;
  uint64_t packageSize = 0;
  // The try covers both compression and finishing, since a source file can fail to read or change
  // during either.
  try {
    PackArchive(*listing, options, &totals, package);
    packageSize = package.Finish(&error);
  } catch (const std::runtime_error& e) {
    // A file that could not be read or changed under us: no package rather than one that lies.
    if (!options.quiet && hostfs::IsTerminal(2)) std::fputs("\r\033[K", stderr);
    std::fprintf(stderr, "sfx pack: %s\n", PrintablePath(e.what()).c_str());  // it names the file
    return Failed;
  }
  // Finish gives 0 on failure, with the reason in error.
  if (!packageSize) return failed(error);
  // Not committed, the file goes again: no package the installer cannot start.
  pack::PackageSizeVerdict verdict = pack::JudgePackageSize(packageSize);
  // The finished package is too large for the installer to start. It is never committed, and the
  // code is Usage, as for refused input.
  if (verdict == pack::PackageSizeVerdict::TooLarge) {
    std::fprintf(stderr, "sfx pack: %s\n", pack::PackageSizeProblem(packageSize).c_str());
    return Usage;
  }
  if (verdict == pack::PackageSizeVerdict::Beyond32BitWindows && early != verdict)
    std::fprintf(stderr, "warning: %s\n", pack::PackageSizeProblem(packageSize).c_str());
  std::string written;
  try {
    // The JSON is built before Commit, so a failed read-back ends the run without putting a
    // package in place.
    if (options.json) written = WrittenJson(options, output, packageSize, package.Size(), totals);
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "sfx pack: %s\n", PrintablePath(e.what()).c_str());
    return Failed;
  }
  // The package takes its name only here, after every check has passed.
  why = file.Commit();
  if (!why.empty()) {
    std::fprintf(stderr, "sfx pack: cannot write %s: %s\n", PrintablePath(options.output).c_str(),
                 why.c_str());
    return Failed;
  }

  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // written is empty unless --json was given, so nothing is printed then.
  std::fputs(written.c_str(), stdout);
  // The percentage is guarded against no input: totals.in of 0 prints 0.0%.
  if (!options.quiet && !options.json)
    std::printf("%s: %zu files, %s packed to %s (%.1f%%), package %s, method %d, %.2f s\n",
                PrintablePath(options.output).c_str(), count, Bytes(totals.in).c_str(),
                Bytes(totals.out).c_str(), totals.in ? 100.0 * double(totals.out) / double(totals.in) : 0.0,
                Bytes(packageSize).c_str(), options.method, seconds);
  return Ok;
}

}  // namespace tool
