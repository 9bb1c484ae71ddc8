// sfx check: the integrity trailer of a package, checked as the installer checks it.
#include <cstdio>

#include "tools/commands.h"
#include "tools/json_writer.h"
#include "tools/package_input.h"
#include "tools/package_json.h"
#include "tools/signature_report.h"
#include "tools/texts_report.h"
#include "tools/tool_host.h"

namespace tool {

// Printed by UsageError when the arguments are wrong.
const char CheckHelp[] =
    "usage: sfx check PACKAGE [--json] [--require-signature] [--require-timestamp]\n\n"
    "Checks a package against its 8-byte integrity trailer with the installer's own check and\n"
    "prints the verdict, the trailer's words and the computed words in hex. A bare ARJ archive\n"
    "(a file that starts with a valid ARJ main header) has no trailer; that is reported and is\n"
    "not a failure.\n\n"
    "A signed package (Authenticode, by osslsigncode or signtool) is checked as it was packed:\n"
    "the signer's certificate table at the end is not covered by the trailer, and the two header\n"
    "fields the signer rewrites are taken as they were packed. Every other byte is checked; the\n"
    "signature itself is checked by osslsigncode verify or by Windows.\n\n"
    "Then it shows what the package's installer will ask, its caption, the work directory in\n"
    "%TEMP% and the number of entries its bar counts to (from the texts resource 4444/2, or\n"
    "the installer's own in a package made before that resource existed).\n\n"
    "Last, of a signed package, it shows each signature, nested ones too: the digest algorithm,\n"
    "the signer's subject, issuer, serial number and validity period, and whether it is\n"
    "timestamped (an Authenticode counter-signature or an RFC 3161 timestamp) and when. It\n"
    "reads them and verifies nothing: whether a signature matches the package and is trusted is\n"
    "for osslsigncode verify or signtool verify to say.\n\n"
    "  --json               one JSON document on standard output instead, with the keys of\n"
    "                       sfx list --json but the entries (man sfx); errors still go to\n"
    "                       standard error, with the same exit codes\n"
    "  --require-signature  fail (exit code 1) unless the package holds a signature that\n"
    "                       can be read\n"
    "  --require-timestamp  fail (exit code 1) unless every signature is timestamped (and\n"
    "                       so the package is signed)\n\n"
    "Exit codes: 0 passed (or no trailer), 1 failed, unreadable, with a damaged texts\n"
    "resource (its installer refuses to start) or without what --require-* asks for, 2 usage.\n";

namespace {

// What --require-signature and --require-timestamp find missing, or "".
std::string MissingRequirement(const SignatureTable& table, bool signature, bool timestamp) {
  // When both flags are given, the missing-signature message names --require-signature.
  const char* flag = signature ? "--require-signature" : "--require-timestamp";
  // Also reached with only --require-timestamp: an unsigned package has no signature that could be
  // timestamped, and the message then names that flag. Which text is used depends on whether a
  // certificate table is present at all.
  if ((signature || timestamp) && table.signatures.empty())
    return std::string(table.present ? "the package's certificate table holds no signature that can be read"
                                     : "the package is not signed") +
           " (" + flag + ")";
  // Reached only when at least one signature could be read, or when --require-timestamp is off.
  if (timestamp && !AllTimestamped(table))
    return "a signature of the package is not timestamped (--require-timestamp)";
  return "";
}

}  // namespace

int RunCheck(const Args& arguments) {
  // The flags are taken out of a copy, so that exactly one argument, the package, must remain.
  Args args = arguments;
  bool json = TakeFlag(args, "--json");
  bool requireSignature = TakeFlag(args, "--require-signature");
  bool requireTimestamp = TakeFlag(args, "--require-timestamp");
  if (args.size() != 1) return UsageError(CheckHelp);
  Input input;
  // OpenInput is told of JSON mode and reports its own errors, so only the exit code is returned
  // here.
  if (!OpenInput(args[0], false, &input, json)) return Failed;
  bool damagedTexts = false;
  // The texts are checked in JSON mode too, because a damaged texts resource decides the exit
  // code.
  std::string texts = InstallerTextsReport(input, &damagedTexts);
  if (json) {
    JsonWriter document;
    document.BeginObject();
    WritePackageKeys(document, input);
    document.EndObject();
    PrintJson(document);
  } else {
    std::fputs(input.trailerReport.c_str(), stdout);
    std::fputs(texts.c_str(), stdout);
    std::fputs(SignatureReport(input.signatures).c_str(), stdout);
  }
  std::string missing = MissingRequirement(input.signatures, requireSignature, requireTimestamp);
  if (!missing.empty()) {
    // Standard output is flushed first, so that the report comes before the error when both go to
    // one terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "sfx check: %s\n", missing.c_str());
  }
  // A damaged texts resource or a missing requirement fails the check; a trailer's verdict reaches
  // the exit code only through OpenInput.
  return damagedTexts || !missing.empty() ? Failed : Ok;
}

}  // namespace tool
