/*
 * Checks the installer's question, caption and work directory against the header's limits and says
 * why a text is refused. Each *Problem function returns "" for an acceptable text and otherwise
 * the reason. The functions taking UTF-8 convert to UTF-16 first and then go through Checked,
 * which fills *error and yields nullopt on any problem. Only QuestionText folds CR LF into LF
 * before checking.
 */
#include "pack/installer_text_rules.h"

#include <cstdio>

#include "pack/source_dir.h"
#include "pack/utf16_text.h"

namespace pack {

namespace {

// Covers C0 controls, DEL and the C1 range; LF is among them, so callers decide whether to let it
// through.
bool IsControl(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// At most four hex digits follow "U+", so 16 bytes always suffice; 0x0D gives "U+000D".
std::string CodePoint(char16_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", unsigned(c));
  return text;
}

// A surrogate without its partner: no character at all, and Windows shows it as a box.
bool HasLoneSurrogate(const std::u16string& text) {
  // A high surrogate followed by a low one is a pair and both units are skipped; any other
  // surrogate unit, high or low, is lone.
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
      ++i;
    else if (c >= 0xD800 && c <= 0xDFFF)
      return true;
  }
  return false;
}

// The problems every text shares; `lineBreaks` tells whether LF is allowed.
std::string TextProblem(const std::u16string& text, size_t maxUnits, bool lineBreaks) {
  // The first failing check is the one reported: emptiness, then control characters, then
  // surrogates, then length.
  if (text.empty()) return "is empty";
  for (char16_t c : text)
    if (IsControl(c) && !(lineBreaks && c == u'\n'))
      return "holds a control character (" + CodePoint(c) + ")" +
             (lineBreaks ? "; line breaks (LF or CR LF) are the only ones it may hold" : "");
  if (HasLoneSurrogate(text)) return "holds half of a surrogate pair, which is no character";
  // Length is counted in UTF-16 units, so a character outside the BMP counts twice.
  if (text.size() > maxUnits) return TooManyUnits(text.size(), maxUnits);
  return "";
}

std::optional<std::u16string> Checked(std::optional<std::u16string> text,
                                      std::string (*problem)(const std::u16string&), std::string* error) {
  // A missing text means the UTF-8 conversion failed; otherwise *error is overwritten, left "" on
  // success.
  if (!text) return *error = "is not valid UTF-8", std::nullopt;
  *error = problem(*text);
  if (!error->empty()) return std::nullopt;
  return text;
}

}  // namespace

std::string QuestionProblem(const std::u16string& question) {
  std::string problem = TextProblem(question, MaxQuestionUnits, true);
  if (!problem.empty()) return problem;
  // One more line than LFs: "a\nb" has two, and a trailing LF adds an empty last line.
  size_t lines = 1;
  for (char16_t c : question) lines += c == u'\n';
  if (lines > MaxQuestionLines)
    return "has " + std::to_string(lines) + " lines, more than the " + std::to_string(MaxQuestionLines) +
           " a message box shows whole on a small screen";
  return "";
}

std::string CaptionProblem(const std::u16string& caption) {
  return TextProblem(caption, MaxCaptionUnits, false);
}

std::string WorkDirProblem(const std::u16string& workDir) {
  if (workDir.empty()) return "is empty";
  std::string name;
  for (char16_t c : workDir) {
    // SETUP.EXE runs in it: a program of the ANSI code page could not name a directory
    // outside it, and ASCII lies inside every one.
    if (c >= 0x80)
      return "holds characters outside ASCII; the work directory's name must read the same in every "
             "code page, as the product's file names do";
    // Reached only for c below 0x80, so a C1 control is reported as non-ASCII instead.
    if (IsControl(c)) return "holds a control character (" + CodePoint(c) + ")";
    name += char(c);
  }
  if (name == "." || name == "..") return "names %TEMP% or the folder above it, not a directory of its own";
  if (name.size() > MaxWorkDirLength)
    return "is " + std::to_string(name.size()) + " characters long, more than the " +
           std::to_string(MaxWorkDirLength) + " that leave room in the installer's 260-character paths for " +
           "%TEMP% (" + std::to_string(TempPathOfOrdinaryLength) +
           " characters for C:\\Users\\ and a 20-character user name), the name and a 175-character file "
           "name";
  return NameProblem(name);
}

std::optional<std::u16string> QuestionText(const std::string& utf8, std::string* error) {
  std::optional<std::u16string> text = Utf8ToUtf16(utf8);
  if (text) {
    std::u16string lf;
    // A CR is dropped only before an LF: "a\r\nb" becomes "a\nb", while "a\rb" keeps its CR and is
    // then refused as a control character.
    for (size_t i = 0; i < text->size(); ++i)
      if (!((*text)[i] == u'\r' && i + 1 < text->size() && (*text)[i + 1] == u'\n')) lf += (*text)[i];
    text = lf;
  }
  return Checked(text, QuestionProblem, error);
}

std::optional<std::u16string> CaptionText(const std::string& utf8, std::string* error) {
  return Checked(Utf8ToUtf16(utf8), CaptionProblem, error);
}

std::optional<std::u16string> WorkDirName(const std::string& utf8, std::string* error) {
  return Checked(Utf8ToUtf16(utf8), WorkDirProblem, error);
}

}  // namespace pack
