// What sfx pack accepts as the installer's question, caption and work directory, and why it
// refuses the rest. The same rules say which texts of a package sfx would not have written.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace pack {

// The question: what a message box shows whole on a 1024 x 768 screen at 96 DPI. Its lines
// take about 15 pixels; the box wraps a line at some 100 Latin or 50 CJK characters, so 1024
// units make at most about 20 wrapped lines, and with 20 lines of their own the box stays
// within the 728 pixels above the taskbar, its caption and buttons included.
constexpr size_t MaxQuestionUnits = 1024, MaxQuestionLines = 20;
// The caption: a title bar shows far less (the progress dialog's, 240 dialog units wide, about
// 50 characters) and cuts the rest with an ellipsis; the limit keeps out what is plainly not
// a caption, such as a file's contents.
constexpr size_t MaxCaptionUnits = 128;
// The work directory: every extracted file is %TEMP%\NAME\FILE, FILE up to 175 characters
// (the installer's longest entry name), and the whole path must fit the installer's and
// Windows' 260-character paths (259 and the NUL). %TEMP% of ordinary length is
// C:\Users\ + a user name of 20 characters (Windows' longest) + \AppData\Local\Temp\, 49
// characters with its last backslash: 259 - 49 - 175 - 1 (the backslash after NAME) = 34.
constexpr size_t TempPathOfOrdinaryLength = 49, MaxWorkDirLength = 34;

// The question from UTF-8. Line breaks are LF; a CR LF pair becomes LF, so that a text
// written on Windows gives the same package. Nullopt, with the reason in *error, for an
// empty text, bytes that are not UTF-8, any other control character (a lone CR included),
// more than MaxQuestionUnits UTF-16 units or more than MaxQuestionLines lines.
std::optional<std::u16string> QuestionText(const std::string& utf8, std::string* error);

// The caption from UTF-8: one line, the same refusals, at most MaxCaptionUnits units.
std::optional<std::u16string> CaptionText(const std::string& utf8, std::string* error);

// The work directory's name: a name Windows creates exactly as written (the rules of the
// product's file names: ASCII, no separators, ':', wildcards or control characters, no
// trailing dot or blank, no device name), not "." or "..", at most MaxWorkDirLength
// characters.
std::optional<std::u16string> WorkDirName(const std::string& utf8, std::string* error);

// Why sfx pack would not have written these texts (a package from another builder, or one
// made by hand), or "".
std::string QuestionProblem(const std::u16string& question);
std::string CaptionProblem(const std::u16string& caption);
std::string WorkDirProblem(const std::u16string& workDir);

}  // namespace pack
