/*
 * Works out which installer texts a package's installer will use and formats them as aligned
 * report lines. InstallerTextsInUse sorts the input into one of four cases (bare archive, no texts
 * resource, unreadable resource, readable resource), and both BarCount and InstallerTextsReport go
 * through it. The report then builds one Field line per text, adding the packer's refusal reason
 * whenever the matching pack rule returns a non-empty problem.
 */
#include "tools/texts_report.h"

#include "pack/installer_text_rules.h"
#include "pack/installer_texts.h"
#include "tools/printable_path.h"

namespace tool {

namespace {

// The count the installer's bar went to before packages said how many entries they hold.
constexpr uint32_t OldBarCount = 111;
// Eighteen spaces: the two-space margin plus the sixteen-column label, so continuation lines start
// under the value.
constexpr const char* Indent = "                  ";

std::string Field(const char* label, const std::string& value, const std::string& problem) {
  std::string line = std::string("  ") + label;
  // Pads the label to column 18. A label longer than 16 characters would be cut off by this resize
  // rather than pushing the value right.
  line.resize(2 + 16, ' ');
  line += value + "\n";
  if (!problem.empty()) line += std::string(Indent) + "(sfx pack would refuse it: it " + problem + ")\n";
  return line;
}

// One line a line of the question, each escaped, the later ones indented under the first.
std::string QuestionLines(const std::u16string& question) {
  std::string out;
  size_t start = 0;
  for (bool first = true;; first = false) {
    size_t end = question.find(u'\n', start);
    // On the last line `end` is npos, and npos as the length takes the rest of the string.
    std::string line = PrintableText(question.substr(start, end == std::u16string::npos ? end : end - start));
    // An empty later line gets no indent, so no line ends in spaces. For example
    // u"Install?\n\nNow" gives "Install?", an empty line, then Indent + "Now".
    if (!first) out += line.empty() ? "\n" : "\n" + std::string(Indent);
    out += line;
    if (end == std::u16string::npos) return out;
    start = end + 1;
  }
}

}  // namespace

std::optional<pack::InstallerTexts> InstallerTextsInUse(const Input& input, TextsSource* source) {
  if (input.kind != InputKind::Package) {
    *source = TextsSource::None;
    return std::nullopt;
  }
  if (!input.texts) {
    *source = TextsSource::InstallersOwn;
    pack::InstallerTexts texts = pack::DefaultInstallerTexts();
    // Only the bar count differs from the defaults: such packages carry no count, so the old fixed
    // one is reported.
    texts.entryCount = OldBarCount;
    return texts;
  }
  auto texts = pack::DecodeInstallerTexts(input.texts->data(), input.texts->size());
  *source = texts ? TextsSource::Resource : TextsSource::Damaged;
  return texts;
}

std::optional<uint32_t> BarCount(const Input& input) {
  TextsSource source;
  auto texts = InstallerTextsInUse(input, &source);
  if (!texts) return std::nullopt;
  return texts->entryCount;
}

std::string InstallerTextsReport(const Input& input, bool* damaged) {
  TextsSource source;
  auto texts = InstallerTextsInUse(input, &source);
  *damaged = source == TextsSource::Damaged;
  std::string report;
  switch (source) {
    case TextsSource::None: return "";
    case TextsSource::Damaged:
      // input.texts is set here, because Damaged only arises after the resource was found and
      // failed to decode.
      return "installer: FAILED: the texts resource (4444/2, " + std::to_string(input.texts->size()) +
             " bytes) is damaged; the installer will refuse to start\n";
    case TextsSource::InstallersOwn:
      report = "installer: no texts resource (a package made before it existed): the installer's own\n";
      break;
    case TextsSource::Resource: report = "installer: the package's texts (resource 4444/2)\n"; break;
  }
  report += Field("question", QuestionLines(texts->question), pack::QuestionProblem(texts->question));
  report += Field("caption", PrintableText(texts->caption), pack::CaptionProblem(texts->caption));
  report += Field("work directory", "%TEMP%\\" + PrintableText(texts->workDir),
                  pack::WorkDirProblem(texts->workDir));
  // The entry count has no pack rule, so it never carries a refusal note.
  report += Field("bar counts to", std::to_string(texts->entryCount) + " entries", "");
  return report;
}

}  // namespace tool
