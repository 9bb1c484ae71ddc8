// --json on pack, list, test and check: one document on standard output that Python's parser
// reads, with every key of the manual and the same values as the text the commands print.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "pack/archive_writer.h"
#include "tests/support/harness.h"
#include "tests/support/json_fields.h"
#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using harness::JsonFields;
using harness::JsonQuoted;
using harness::Quote;
using harness::ReadJson;
using harness::RunTool;

// The text after `label` on the line that starts with it, or "".
std::string After(const std::string& text, const std::string& label) {
  // The label must start a line after the first, since "\n" is searched for in front of it. The
  // value runs to the next newline, or to the end when none follows. For "x\n  covered bytes
  // 123\n" and the label "  covered bytes   " it returns "123".
  size_t at = text.find("\n" + label);
  if (at == std::string::npos) return "";
  at += 1 + label.size();
  return text.substr(at, text.find('\n', at) - at);
}

// JsonFields maps each leaf's slash-joined path, such as "entries/0/name", to its value as JSON
// text. Keys therefore compares which paths are present, leaving values aside.
std::set<std::string> Keys(const JsonFields& f) {
  std::set<std::string> keys;
  for (const auto& [path, value] : f) keys.insert(path);
  return keys;
}

// The keys every document about a package has, for an unsigned package whose texts are its own.
std::set<std::string> PackageKeys(bool computed) {
  // Values are kept as raw JSON text. computed is false for pack, which writes the trailer's two
  // stored words but computes none to compare them with. The commands that check the trailer add
  // the two computed words.
  std::set<std::string> keys = {"kind",
                                "size",
                                "sha256",
                                "archive_size",
                                "trailer/verdict",
                                "trailer/covered_bytes",
                                "trailer/stored/0",
                                "trailer/stored/1",
                                "installer/texts",
                                "installer/question",
                                "installer/caption",
                                "installer/work_directory",
                                "installer/entry_count",
                                "signatures/signed",
                                "signatures/certificate_table",
                                "signatures/verified",
                                "signatures/note",
                                "signatures/list",
                                "signatures/problem"};
  if (computed) keys.insert({"trailer/computed/0", "trailer/computed/1"});
  return keys;
}

// Gives six keys for each entry index from 0 to entries - 1, plus the extra ones, so EntryKeys(4)
// gives 24 keys.
std::set<std::string> EntryKeys(size_t entries, std::initializer_list<const char*> extra = {}) {
  std::set<std::string> keys;
  for (size_t i = 0; i < entries; ++i) {
    for (const char* k : {"name", "size", "packed_size", "crc32", "method", "time"})
      keys.insert("entries/" + std::to_string(i) + "/" + k);
    for (const char* k : extra) keys.insert("entries/" + std::to_string(i) + "/" + k);
  }
  return keys;
}

// a is taken by value, so the callers' sets stay unchanged and calls can nest.
std::set<std::string> Union(std::set<std::string> a, const std::set<std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// Each test reads one package packed in SetUp from four files: an executable, text that compresses
// well, 4000 bytes of noise and an empty file.
class JsonOutput : public testing::Test {
 protected:
  void SetUp() override {
    std::string stub = std::string(SFX_WINDOWS_BIN_DIR) + "/sfxstub.exe";
    // ASSERT is allowed here because SetUp returns void; a missing stub stops the test before
    // anything is packed.
    ASSERT_TRUE(fs::exists(stub)) << stub << " is missing: build the Windows side first (make windows)";
    std::string src = dir_.path() + "/src";
    fs::create_directory(src);
    harness::ScratchDir::WriteFile(src + "/SETUP.EXE", harness::WindowsProgram(Bytes(5000, 7)));
    harness::ScratchDir::WriteFile(src + "/README.TXT", Bytes(3000, 'r'));
    Bytes noise(4000);
    uint64_t x = 1;
    // A 64-bit linear congruential step that wraps modulo 2^64. The top byte of each state fills
    // the noise, which compresses so poorly that DATA.BIN is stored.
    for (uint8_t& b : noise) b = uint8_t((x = x * 6364136223846793005u + 1442695040888963407u) >> 56);
    harness::ScratchDir::WriteFile(src + "/DATA.BIN", noise);  // stored: it does not shrink
    harness::ScratchDir::WriteFile(src + "/EMPTY.TXT", {});
    package_ = dir_.path() + "/PACKAGE.EXE";
    // The question holds quotes, a newline and a backslash, and the title holds quotes. This lets
    // the JSON escaping be checked against QuestionJson and the caption below.
    pack_ = RunTool("pack " + Quote(src) + " -o " + Quote(package_) + " --stub " + Quote(stub) +
                    " --json --prompt " + Quote(Question) + " --title " + Quote("Acme \"2\"") +
                    " --workdir ACME20");
    ASSERT_EQ(pack_.exitCode, 0) << pack_.err;
  }

  static constexpr const char* Question = "Install Acme \"2.0\"?\nIt goes to C:\\Acme.";
  // Question written as a JSON string: each quote as \", the newline as \n and the backslash as
  // \\.
  static constexpr const char* QuestionJson = "\"Install Acme \\\"2.0\\\"?\\nIt goes to C:\\\\Acme.\"";
  harness::ScratchDir dir_;
  std::string package_;
  harness::ToolResult pack_;
};

TEST_F(JsonOutput, ListGivesEveryKeyWithTheValuesOfItsText) {
  auto json = RunTool("list --json " + Quote(package_));
  auto text = RunTool("list " + Quote(package_));
  ASSERT_EQ(json.exitCode, 0) << json.err;
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(json.err, "");
  JsonFields f = ReadJson(json.out);
  // list gives every package key, the trailer's computed words included, plus six keys per entry
  // and its three totals.
  EXPECT_EQ(Keys(f), Union(Union(PackageKeys(true), EntryKeys(4)),
                           {"totals/files", "totals/size", "totals/packed_size"}));

  // The entries, line by line as the text lists them.
  std::istringstream lines(text.out.substr(text.out.find("\nName ") + 1));
  std::string header, line;
  // The +1 above skips the newline, so the stream begins with the header line that starts with
  // "Name ".
  std::getline(lines, header);
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream fields(line);
    std::string name, size, packed, method, crc, date, time;
    // The text's columns come in this order. The JSON's string values are compared in quoted form,
    // and date and time are joined by T as in ISO 8601.
    fields >> name >> size >> packed >> method >> crc >> date >> time;
    std::string at = "entries/" + std::to_string(i) + "/";
    EXPECT_EQ(f[at + "name"], JsonQuoted(name));
    EXPECT_EQ(f[at + "size"], size);
    EXPECT_EQ(f[at + "packed_size"], packed);
    EXPECT_EQ(f[at + "method"], method);
    EXPECT_EQ(f[at + "crc32"], JsonQuoted(crc));
    EXPECT_EQ(f[at + "time"], JsonQuoted(date + "T" + time));
  }
  std::getline(lines, line);  // "4 files, N bytes, M packed (...)"
  // The totals line must start with the JSON's three totals in this form.
  EXPECT_EQ(line.rfind(f["totals/files"] + " files, " + f["totals/size"] + " bytes, " +
                           f["totals/packed_size"] + " packed",
                       0),
            0u)
      << line;
  // Entry 0 is DATA.BIN here, the noise, so its method is 0.
  EXPECT_EQ(f["entries/0/method"], "0") << "DATA.BIN is stored";

  // The package: the file's size and digest, and its installer's texts as given.
  EXPECT_EQ(f["kind"], "\"package\"");
  EXPECT_EQ(f["size"], std::to_string(fs::file_size(package_)));
  // The digest must equal sha256sum's, whose output starts with the 64 hex digits.
  EXPECT_EQ(f["sha256"], JsonQuoted(harness::CommandOutput("sha256sum " + Quote(package_)).substr(0, 64)));
  EXPECT_EQ(f["installer/texts"], "\"package\"");
  EXPECT_EQ(f["installer/question"], QuestionJson);
  EXPECT_EQ(f["installer/caption"], "\"Acme \\\"2\\\"\"");
  EXPECT_EQ(f["installer/work_directory"], "\"ACME20\"");
  EXPECT_EQ(f["installer/entry_count"], "4");
  // The text shows the work directory under %TEMP%\, while the JSON holds the name alone.
  EXPECT_EQ(After(text.out, "  work directory  "), "%TEMP%\\ACME20");
  EXPECT_EQ(f["signatures/signed"], "false");
  EXPECT_EQ(f["signatures/list"], "[]");
  EXPECT_EQ(f["signatures/verified"], "false");
}

TEST_F(JsonOutput, CheckGivesTheTrailerAsItsTextDoes) {
  auto json = RunTool("check --json " + Quote(package_));
  auto text = RunTool("check " + Quote(package_));
  ASSERT_EQ(json.exitCode, 0) << json.err;
  JsonFields f = ReadJson(json.out);
  EXPECT_EQ(Keys(f), PackageKeys(true));
  EXPECT_EQ(f["trailer/verdict"], "\"passed\"");
  EXPECT_EQ(f["trailer/covered_bytes"], After(text.out, "  covered bytes   "));
  // The text prints the two words on one line with a space between them. Each JSON value is a
  // quoted string, and substr(1, 8) takes the eight characters after its opening quote.
  EXPECT_EQ(JsonQuoted(After(text.out, "  trailer words   ")),
            "\"" + f["trailer/stored/0"].substr(1, 8) + " " + f["trailer/stored/1"].substr(1, 8) + "\"");
  EXPECT_EQ(JsonQuoted(After(text.out, "  computed words  ")),
            "\"" + f["trailer/computed/0"].substr(1, 8) + " " + f["trailer/computed/1"].substr(1, 8) + "\"");
  EXPECT_EQ(f["trailer/stored/0"], f["trailer/computed/0"]);
  // What list says of the package, check says too.
  JsonFields listed = ReadJson(RunTool("list --json " + Quote(package_)).out);
  // Only the keys of check's document are compared, since list's document also has entries and
  // totals.
  for (const auto& [path, value] : f) EXPECT_EQ(listed[path], value) << path;
}

// pack --json prints what it wrote: what list --json then reads from the file, but the trailer
// is only written, not checked.
TEST_F(JsonOutput, PackSaysWhatListThenReads) {
  JsonFields packed = ReadJson(pack_.out);
  JsonFields listed = ReadJson(RunTool("list --json " + Quote(package_)).out);
  EXPECT_EQ(Keys(packed), Union(Union(PackageKeys(false), EntryKeys(4)),
                                {"totals/files", "totals/size", "totals/packed_size"}));
  // pack reports the trailer as written, not passed, so only that key differs from list.
  EXPECT_EQ(packed["trailer/verdict"], "\"written\"");
  for (const auto& [path, value] : packed) {
    if (path != "trailer/verdict") {
      EXPECT_EQ(listed[path], value) << path;
    }
  }
}

TEST_F(JsonOutput, TestGivesEachEntrysResult) {
  auto json = RunTool("test --json " + Quote(package_));
  ASSERT_EQ(json.exitCode, 0) << json.err;
  JsonFields f = ReadJson(json.out);
  // test adds result and why to each entry, and has totals of its own in place of list's.
  EXPECT_EQ(Keys(f), Union(Union(PackageKeys(true), EntryKeys(4, {"result", "why"})),
                           {"totals/entries", "totals/ok", "totals/failed"}));
  JsonFields listed = ReadJson(RunTool("list --json " + Quote(package_)).out);
  for (const auto& [path, value] : listed) {
    // Totals are skipped, since list and test have different totals keys.
    if (path.rfind("totals/", 0) != 0) {
      EXPECT_EQ(f[path], value) << path;
    }
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(f["entries/" + std::to_string(i) + "/result"], "\"ok\"");
    // why is null for an entry that passed.
    EXPECT_EQ(f["entries/" + std::to_string(i) + "/why"], "null");
  }
  EXPECT_EQ(f["totals/entries"], "4");
  EXPECT_EQ(f["totals/ok"], "4");
  EXPECT_EQ(f["totals/failed"], "0");
}

// A damaged package: the error on standard error with exit code 1 as without --json, and
// nothing on standard output that a pipeline could take for a document.
TEST_F(JsonOutput, ErrorsGoToStandardErrorWithTheExitCodesAsBefore) {
  Bytes bytes = harness::ReadFileBytes(package_);
  // A byte flipped in the middle fails the trailer, so the commands must stop before printing
  // anything.
  bytes[bytes.size() / 2] ^= 1;
  harness::ScratchDir::WriteFile(dir_.path() + "/DAMAGED.EXE", bytes);
  for (const char* command : {"list", "test", "check"}) {
    auto r = RunTool(std::string(command) + " --json " + Quote(dir_.path() + "/DAMAGED.EXE"));
    EXPECT_EQ(r.exitCode, 1) << command;
    EXPECT_EQ(r.out, "") << command;
    EXPECT_NE(r.err.find("integrity: FAILED"), std::string::npos) << command << ": " << r.err;
    // No input at all is a usage error with exit code 2, and nothing goes to standard output then
    // either.
    auto missing = RunTool(std::string(command) + " --json");
    EXPECT_EQ(missing.exitCode, 2) << command;
    EXPECT_EQ(missing.out, "") << command;
  }
}

TEST(JsonOutputArchive, ABareArchiveHasNoTrailerInstallerOrSignature) {
  harness::ScratchDir dir;
  dir.Write("A.ARJ",
            pack::WriteArchive({{"README.TXT", {'h', 'i'}, 0x5A210000}}, 0, "A.ARJ", 0x5A210000, nullptr));
  auto r = RunTool("list --json " + Quote(dir.path() + "/A.ARJ"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  JsonFields f = ReadJson(r.out);
  EXPECT_EQ(f["kind"], "\"archive\"");
  EXPECT_EQ(f["trailer/verdict"], "\"none\"");
  EXPECT_EQ(f["installer"], "null");
  // The whole file is the archive, so its archive size equals its file size.
  EXPECT_EQ(f["archive_size"], f["size"]);
  EXPECT_EQ(f["signatures/signed"], "false");
  EXPECT_EQ(f["entries/0/name"], "\"README.TXT\"");
  EXPECT_EQ(f["entries/0/time"], "\"2025-01-01T00:00:00\"");
}

}  // namespace
