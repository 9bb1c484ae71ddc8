// File names from the file system, arguments and a package's texts on the terminal: a hostile
// name or text must not drive it.
#pragma once

#include <string>

namespace tool {

// `name` as UTF-8 text with every control character (C0, DEL, C1) and every byte that is not
// part of a valid UTF-8 sequence written as \xNN.
std::string PrintablePath(const std::string& name);

// A value from the command line as a message names it: PrintablePath's escapes, and cut
// after 60 characters (a byte that is not UTF-8 counts as one) with "..." after it, so that
// a refused text as long as a file does not flood the terminal.
std::string ShownValue(const std::string& value);

// UTF-16 text from a package as UTF-8 with PrintablePath's escapes; a surrogate without its
// partner is shown as U+FFFD.
std::string PrintableText(const std::u16string& text);

}  // namespace tool
