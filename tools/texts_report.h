// What the installer of a package will ask and where it will work, for sfx list and check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pack/installer_texts.h"
#include "tools/package_input.h"

namespace tool {

// The question, its caption, the work directory and the count the bar goes to, escaped for
// the terminal: from the package's texts resource, or the installer's own for a package made
// before it existed; "" for a bare archive. *damaged is set, and the report says so, when
// the resource cannot be read as one: the installer then refuses to start.
std::string InstallerTextsReport(const Input& input, bool* damaged);

// Where the texts a package's installer uses come from.
enum class TextsSource { Resource, InstallersOwn, Damaged, None };

// The texts the installer of `input` uses: the package's resource, or the installer's own for
// a package made before it existed; nullopt for a damaged resource and a bare archive (*source
// says which).
std::optional<pack::InstallerTexts> InstallerTextsInUse(const Input& input, TextsSource* source);

// The number of entries the installer's bar counts to, when the package's texts say so.
std::optional<uint32_t> BarCount(const Input& input);

}  // namespace tool
