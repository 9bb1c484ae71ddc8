// sfx check of packages signed here with osslsigncode and throw-away certificates: each
// signature, nested ones too, with its signer, digest, validity and timestamp, in text and
// in --json, the certificates' own facts as openssl prints them; and the release gates
// --require-signature and --require-timestamp.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/harness.h"
#include "tests/support/json_fields.h"
#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using harness::CommandOutput;
using harness::JsonFields;
using harness::JsonQuoted;
using harness::Quote;
using harness::ReadJson;
using harness::RunTool;

// Runs `command` through the shell with both output streams discarded; true only when std::system
// reports a zero status. It serves probes and certificate making, where only success or failure
// counts.
bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// What openssl says of a certificate, in the forms sfx gives.
struct Facts {
  // Every member is already in the form sfx prints, so the tests compare them with its output
  // directly.
  std::string subject, issuer, serial, notBefore, notAfter;
};

// Asks openssl for one certificate's serial, dates and names in one run, then picks each value out
// of its "name=value" line. Names come back RFC 2253 style and dates in ISO 8601, and both are
// adjusted below to sfx's layout.
Facts CertificateFacts(const std::string& pem) {
  std::string out = CommandOutput(
      "openssl x509 -noout -serial -startdate -enddate -dateopt iso_8601 -nameopt "
      "RFC2253 -subject -issuer -in " +
      Quote(pem));
  // Finds the first "name=" in openssl's output and returns the rest of that line. It returns an
  // empty string when the field is absent, so a missing fact shows up as a mismatch, not a crash.
  auto field = [&](const std::string& name) {
    size_t at = out.find(name + "=");
    if (at == std::string::npos) return std::string();
    at += name.size() + 1;
    return out.substr(at, out.find('\n', at) - at);
  };
  // RFC 2253 separates with "," alone; sfx as Windows does, with ", ".
  auto spaced = [](std::string name) {
    // Stepping two places past each comma skips the space just inserted, so no comma is found
    // twice. Example: "CN=A,O=B,C=SE" becomes "CN=A, O=B, C=SE".
    for (size_t at = 0; (at = name.find(',', at)) != std::string::npos; at += 2) name.insert(at + 1, " ");
    return name;
  };
  // Swaps the character at index 10, the space between date and time, for 'T'.
  // std::string::replace throws std::out_of_range on a string shorter than 10, such as the empty
  // one `field` returns for a missing date.
  auto iso = [](std::string t) { return t.replace(10, 1, "T"); };  // "2026-01-02 03:04:05Z"
  return {spaced(field("subject")), spaced(field("issuer")), field("serial"), iso(field("notBefore")),
          iso(field("notAfter"))};
}

// One way to sign, and what check must then find: a signature a line, in order.
struct Expected {
  // True for a signature added with osslsigncode's -nest, which check must list after the one it
  // nests in.
  bool nested;
  const char* digest;
  const char* signer;           // the certificate's name in the fixture
  // Only the first character is tested (`*e.timestamp`), so "" means untimestamped and any other
  // value names the kind check must report.
  const char* timestamp;        // "", "rfc3161" or "authenticode"
  const char* timestampSigner;  // the time-stamping authority's certificate
};

// Each test gets a fresh scratch directory holding an unsigned package and three throw-away
// certificates. It signs copies of that package and hands them to ExpectSignatures.
class SignatureReport : public testing::Test {
 protected:
  // GTEST_SKIP here skips the whole test rather than failing it, so machines without osslsigncode
  // still pass. A missing stub, though, is a hard failure.
  void SetUp() override {
    if (!Shell("command -v osslsigncode"))
      GTEST_SKIP() << "osslsigncode is not installed (scripts/install-deps.sh installs it)";
    std::string stub = std::string(SFX_WINDOWS_BIN_DIR) + "/sfxstub.exe";
    ASSERT_TRUE(fs::exists(stub)) << stub << " is missing: build the Windows side first (make windows)";
    std::string src = dir_.path() + "/src";
    fs::create_directory(src);
    harness::ScratchDir::WriteFile(src + "/SETUP.EXE", harness::WindowsProgram(Bytes(3000, 5)));
    unsigned_ = dir_.path() + "/PACKAGE.EXE";
    auto r =
        RunTool("pack " + Quote(src) + " -o " + Quote(unsigned_) + " --stub " + Quote(stub) + " --quiet");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The two code signers carry the codeSigning usage. The time-stamping authority carries
    // timeStamping as a critical extension, as RFC 3161 asks of its certificate.
    MakeCertificate("publisher", "/C=SE/O=Brantor Test/CN=Throw-away Publisher", "codeSigning");
    MakeCertificate("second", "/CN=Throw-away Second Publisher", "codeSigning");
    MakeCertificate("tsa", "/CN=Throw-away TSA", "critical,timeStamping");
  }

  // Writes a self-signed 2048-bit RSA certificate valid for 30 days to `name`.pem and its
  // unencrypted key (-nodes) to `name`-key.pem, so osslsigncode can read the key without a
  // password. The ASSERT only leaves this helper, so SetUp goes on after a failure.
  void MakeCertificate(const std::string& name, const std::string& subject, const std::string& usage) {
    ASSERT_TRUE(Shell("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj " + Quote(subject) +
                      " -addext " + Quote("extendedKeyUsage=" + usage) + " -keyout " +
                      Quote(Pem(name + "-key")) + " -out " + Quote(Pem(name))))
        << name;
  }

  // Every certificate, key and output file lives in the test's own scratch directory, so tests
  // cannot see each other's files.
  std::string Pem(const std::string& name) const { return dir_.path() + "/" + name + ".pem"; }

  // Signs `in` into `name` with the certificate `who`; `extra` adds osslsigncode's options.
  std::string Sign(const std::string& in, const std::string& name, const std::string& who,
                   const std::string& extra) {
    // The output lands in the scratch directory under `name`, which later checks in a test can
    // reopen by that path.
    std::string out = dir_.path() + "/" + name;
    // stderr is merged into the captured log, so osslsigncode's complaint is shown when no output
    // file appears.
    std::string log =
        CommandOutput("osslsigncode sign -certs " + Quote(Pem(who)) + " -key " + Quote(Pem(who + "-key")) +
                      " -n Pelox " + extra + " -in " + Quote(in) + " -out " + Quote(out) + " 2>&1");
    // EXPECT, not ASSERT, so the test continues and the later check of the missing file reports
    // the failure as well.
    EXPECT_TRUE(fs::exists(out)) << log;
    return out;
  }

  // The built-in time-stamping authority of osslsigncode, with a fixed time: 2025-01-01.
  std::string Rfc3161() const {
    // A fixed time lets ExpectSignatures require one exact instant for every RFC 3161 timestamp.
    return "-TSA-certs " + Quote(Pem("tsa")) + " -TSA-key " + Quote(Pem("tsa-key")) + " -TSA-time 1735689600";
  }

  // An Authenticode (counter-signature) timestamp from tests/tools/authenticode_tsa.py on
  // loopback, which answers one request and ends.
  std::string Authenticode() {
    // The script must write the port it listens on into this file; waiting for the file is how the
    // test learns the server is ready.
    std::string portFile = dir_.path() + "/tsa.port";
    std::string script = std::string(SFX_SOURCE_DIR) + "/tests/tools/authenticode_tsa.py";
    // The server runs in the background, and `echo $!` prints its process id, kept so TearDown can
    // stop it if it never gets its one request.
    std::string pid =
        CommandOutput("python3 " + Quote(script) + " " + Quote(Pem("tsa")) + " " + Quote(Pem("tsa-key")) +
                      " " + Quote(portFile) + " >/dev/null 2>&1 & echo $!");
    // std::atoi gives 0 for unreadable output, which TearDown takes as "no server".
    tsaPid_ = std::atoi(pid.c_str());
    // Polls for at most 300 × 50 ms, that is 15 seconds, before giving up.
    for (int i = 0; i < 300 && !fs::exists(portFile); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(portFile);
    std::string port;
    in >> port;
    // If the port file never appears, the returned option has no port, and the signing that
    // follows fails as well.
    EXPECT_FALSE(port.empty()) << "the time-stamping authority did not start";
    return "-t http://127.0.0.1:" + port;
  }

  void TearDown() override {
    // The `> 0` guard matters: kill with pid 0 would signal the test's whole process group.
    if (tsaPid_ > 0) kill(tsaPid_, SIGTERM);
  }

  // sfx check of `package`, text and --json, held against `expected`.
  void ExpectSignatures(const std::string& package, const std::vector<Expected>& expected) {
    auto text = RunTool("check " + Quote(package));
    auto json = RunTool("check --json " + Quote(package));
    ASSERT_EQ(text.exitCode, 0) << text.out << text.err;
    ASSERT_EQ(json.exitCode, 0) << json.err;
    JsonFields f = ReadJson(json.out);
    EXPECT_EQ(f["signatures/signed"], "true");
    // check only reports signatures; it never verifies them, and its text points to the outside
    // verifiers.
    EXPECT_EQ(f["signatures/verified"], "false");
    EXPECT_EQ(f["signatures/problem"], "null");
    EXPECT_NE(text.out.find("osslsigncode verify or signtool verify"), std::string::npos) << text.out;
    // Stays true only while every signature seen has a timestamp, and so decides whether
    // --require-timestamp must pass. An empty `expected` leaves it true.
    bool allTimed = true;
    for (size_t i = 0; i < expected.size(); ++i) {
      const Expected& e = expected[i];
      SCOPED_TRACE("signature " + std::to_string(i + 1));
      std::string at = "signatures/list/" + std::to_string(i) + "/";
      // Serial and dates come from the very certificate used, because both change with each run (a
      // random serial, a start date of today).
      Facts signer = CertificateFacts(Pem(e.signer));
      EXPECT_EQ(f[at + "nested"], e.nested ? "true" : "false");
      EXPECT_EQ(f[at + "digest_algorithm"], JsonQuoted(e.digest));
      EXPECT_EQ(f[at + "signer/subject"], JsonQuoted(signer.subject));
      EXPECT_EQ(f[at + "signer/issuer"], JsonQuoted(signer.issuer));
      EXPECT_EQ(f[at + "signer/serial_number"], JsonQuoted(signer.serial));
      EXPECT_EQ(f[at + "signer/not_before"], JsonQuoted(signer.notBefore));
      EXPECT_EQ(f[at + "signer/not_after"], JsonQuoted(signer.notAfter));
      // The text says the same, signature by signature.
      std::string block = "  signature " + std::to_string(i + 1) + (e.nested ? " (nested)" : "") + "\n" +
                          "    digest        " + e.digest + "\n" + "    signer        " + signer.subject +
                          "\n" + "    issuer        " + signer.issuer + "\n" + "    serial number " +
                          signer.serial + "\n" + "    valid         from " + Shown(signer.notBefore) +
                          " to " + Shown(signer.notAfter) + "\n";
      EXPECT_NE(text.out.find(block), std::string::npos) << block << "\nnot in\n" << text.out;
      std::string timestamp = *e.timestamp ? "true" : "false";
      EXPECT_EQ(f[at + "timestamped"], timestamp);
      allTimed = allTimed && *e.timestamp;
      if (!*e.timestamp) {
        EXPECT_EQ(f[at + "timestamps"], "[]");
        continue;
      }
      // Only the first timestamp of each signature is checked.
      EXPECT_EQ(f[at + "timestamps/0/kind"], JsonQuoted(e.timestamp));
      Facts tsa = CertificateFacts(Pem(e.timestampSigner));
      EXPECT_EQ(f[at + "timestamps/0/signer/subject"], JsonQuoted(tsa.subject));
      // The time keeps its JSON quotes: 22 characters, the quotes around "YYYY-MM-DDTHH:MM:SSZ".
      std::string time = f[at + "timestamps/0/time"];
      if (std::string(e.timestamp) == "rfc3161") {
        EXPECT_EQ(time, "\"2025-01-01T00:00:00Z\"");
        EXPECT_NE(text.out.find("    timestamp     RFC 3161, 2025-01-01 00:00:00 UTC\n      by          " +
                                tsa.subject + "\n"),
                  std::string::npos)
            << text.out;
      } else {
        // The authority's clock: within the test's run.
        ASSERT_EQ(time.size(), 22u) << time;
        // ISO strings of one layout sort as their times do, so a plain string comparison works.
        // started_ has no Z and may end in date's newline; taking 19 characters and a leading
        // quote makes it comparable with `time`.
        EXPECT_GE(time, "\"" + started_.substr(0, 19)) << time;
        // substr(1, 20) strips the JSON quotes before Shown turns the time into the text's form.
        EXPECT_NE(text.out.find("    timestamp     Authenticode, " + Shown(time.substr(1, 20)) + "\n"),
                  std::string::npos)
            << text.out;
      }
    }
    // No entry one past the last expected signature, so check reports no extra signatures.
    EXPECT_EQ(f.count("signatures/list/" + std::to_string(expected.size()) + "/nested"), 0u);
    // Every package reaching here is signed, so the signature gate must pass.
    EXPECT_EQ(RunTool("check --require-signature " + Quote(package)).exitCode, 0);
    auto gate = RunTool("check --require-timestamp " + Quote(package));
    // Exit 1 when any signature lacks a timestamp, even if another one has one.
    EXPECT_EQ(gate.exitCode, allTimed ? 0 : 1) << gate.err;
    if (!allTimed) {
      EXPECT_NE(gate.err.find("a signature of the package is not timestamped (--require-timestamp)"),
                std::string::npos)
          << gate.err;
    }
  }

  // "2026-01-02T03:04:05Z" as the text shows it: "2026-01-02 03:04:05 UTC".
  static std::string Shown(std::string iso) { return iso.replace(10, 1, " ").replace(19, 1, " UTC"); }

  // A fresh directory for each test, so certificates and packages never carry over between tests.
  harness::ScratchDir dir_;
  // The package packed in SetUp, before any signing; tests sign copies of it and leave it
  // unchanged.
  std::string unsigned_;
  // Nonzero only after Authenticode started a server.
  int tsaPid_ = 0;
  // Taken when the fixture is built, before any signing, as the earliest time an Authenticode
  // timestamp may carry.
  std::string started_ = CommandOutput("date -u +%Y-%m-%dT%H:%M:%S");
};

// Besides the common checks, the text must explain what an untimestamped signature means.
TEST_F(SignatureReport, OneSignatureWithoutTimestamp) {
  ExpectSignatures(Sign(unsigned_, "S.EXE", "publisher", "-h sha256"),
                   {{false, "sha256", "publisher", "", ""}});
  auto text = RunTool("check " + Quote(dir_.path() + "/S.EXE"));
  EXPECT_NE(
      text.out.find("    timestamp     none (the signature stops validating when the certificate expires)\n"),
      std::string::npos)
      << text.out;
}

// The first signature uses SHA-1 and the nested one SHA-256, each with its own certificate, so a
// mix-up of signers or digests between list entries would show.
TEST_F(SignatureReport, NestedSignaturesEachWithItsOwnSigner) {
  std::string first = Sign(unsigned_, "S1.EXE", "publisher", "-h sha1");
  ExpectSignatures(Sign(first, "S2.EXE", "second", "-nest -h sha256"),
                   {{false, "sha1", "publisher", "", ""}, {true, "sha256", "second", "", ""}});
}

TEST_F(SignatureReport, Rfc3161TimestampOfALocalAuthority) {
  ExpectSignatures(Sign(unsigned_, "T.EXE", "publisher", "-h sha256 " + Rfc3161()),
                   {{false, "sha256", "publisher", "rfc3161", "tsa"}});
}

// One timestamped signature out of two: --require-timestamp must still fail.
TEST_F(SignatureReport, OnlyTheNestedSignatureTimestamped) {
  std::string first = Sign(unsigned_, "S1.EXE", "publisher", "-h sha256");
  ExpectSignatures(Sign(first, "S2.EXE", "second", "-nest -h sha384 " + Rfc3161()),
                   {{false, "sha256", "publisher", "", ""}, {true, "sha384", "second", "rfc3161", "tsa"}});
}

// Authenticode() is evaluated as part of Sign's argument, so the server is up before osslsigncode
// sends its request.
TEST_F(SignatureReport, AuthenticodeCounterSignatureOfALoopbackAuthority) {
  ExpectSignatures(Sign(unsigned_, "A.EXE", "publisher", "-h sha256 " + Authenticode()),
                   {{false, "sha256", "publisher", "authenticode", "tsa"}});
}

// Without a gate, an unsigned package is no error, and the text has no signatures section at all.
TEST_F(SignatureReport, AnUnsignedPackageFailsBothGates) {
  auto text = RunTool("check " + Quote(unsigned_));
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_EQ(text.out.find("signatures:"), std::string::npos) << text.out;
  JsonFields f = ReadJson(RunTool("check --json " + Quote(unsigned_)).out);
  EXPECT_EQ(f["signatures/signed"], "false");
  EXPECT_EQ(f["signatures/certificate_table"], "null");
  for (const char* gate : {"--require-signature", "--require-timestamp"}) {
    auto r = RunTool(std::string("check ") + gate + " " + Quote(unsigned_));
    EXPECT_EQ(r.exitCode, 1) << gate;
    // A failing gate changes only the exit status and stderr; stdout is the same report.
    EXPECT_EQ(r.out, text.out) << gate << ": the report is printed all the same";
    EXPECT_EQ(r.err, std::string("sfx check: the package is not signed (") + gate + ")\n");
    auto json = RunTool(std::string("check --json ") + gate + " " + Quote(unsigned_));
    EXPECT_EQ(json.exitCode, 1) << gate;
    EXPECT_EQ(ReadJson(json.out)["signatures/signed"], "false") << gate;
  }
}

// A certificate table that is not a signature: the trailer does not cover it, so the package
// passes, but there is no signature to show, and the gates say so.
TEST_F(SignatureReport, ATableThatHoldsNoSignatureIsSaidToBeUnreadable) {
  // The code assumes the certificate table starts where the unsigned file ended.
  std::string signed_ = Sign(unsigned_, "S.EXE", "publisher", "-h sha256");
  Bytes bytes = harness::ReadFileBytes(signed_);
  size_t table = harness::ReadFileBytes(unsigned_).size();
  // Keeps the entry's 8-byte header (length, revision, type) and overwrites its contents with
  // bytes that follow no structure, so the entry is present but holds no PKCS #7 SignedData.
  for (size_t i = table + 8; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31);
  harness::ScratchDir::WriteFile(dir_.path() + "/JUNK.EXE", bytes);
  std::string junk = Quote(dir_.path() + "/JUNK.EXE");
  auto text = RunTool("check " + junk);
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("integrity: passed"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("  not read: the certificate table's entry 1: not a PKCS #7 SignedData\n"),
            std::string::npos)
      << text.out;
  JsonFields f = ReadJson(RunTool("check --json " + junk).out);
  // "signed" counts a certificate table being present, even though no signature in it can be read.
  EXPECT_EQ(f["signatures/signed"], "true");
  EXPECT_EQ(f["signatures/list"], "[]");
  EXPECT_EQ(f["signatures/problem"], "\"the certificate table's entry 1: not a PKCS #7 SignedData\"");
  auto gate = RunTool("check --require-signature " + junk);
  EXPECT_EQ(gate.exitCode, 1);
  EXPECT_NE(gate.err.find("holds no signature that can be read (--require-signature)"), std::string::npos)
      << gate.err;
}

}  // namespace
