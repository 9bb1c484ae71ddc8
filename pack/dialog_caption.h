// The caption of the installer's progress dialog (dialog template 1), which the publisher's
// title replaces: the stub has no code of its own for it, so the builder rewrites the template.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pack {

constexpr uint16_t DialogType = 5, ProgressDialogId = 1;

// `dialog`, a DLGTEMPLATE, with `caption` (no zero units) in place of its caption; every
// other byte the same, the controls moved to keep their 4-byte boundaries. Nullopt, with the
// reason in *error, when the template is not one read strictly: an extended template
// (DLGTEMPLATEEX), a text or control that does not end inside the bytes, padding before a
// control that is not zeros, or anything after the last control but zeros to a 4-byte
// boundary.
std::optional<std::vector<uint8_t>> WithDialogCaption(const std::vector<uint8_t>& dialog,
                                                      const std::u16string& caption, std::string* error);

// The caption of `dialog`, read with the same rules; nullopt with the reason in *error.
std::optional<std::u16string> DialogCaption(const std::vector<uint8_t>& dialog, std::string* error);

}  // namespace pack
