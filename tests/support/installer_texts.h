// The publisher's texts as a built package carries them (resource 4444/2), for tests that
// give the installer a module of their own making: the builder's own encoding, so the
// installer is tested against what sfx pack writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/installer_texts.h"

namespace fixture {

// The question a package shows without --prompt.
inline std::u16string DefaultQuestion() {
  return pack::DefaultInstallerTexts().question;
}

// The resource: the entry count, then the three texts; the defaults unless given.
inline std::vector<uint8_t> TextsResource(
    uint32_t entries, const std::u16string& question = DefaultQuestion(),
    const std::u16string& caption = pack::DefaultInstallerTexts().caption,
    const std::u16string& workDir = pack::DefaultInstallerTexts().workDir) {
  return pack::EncodeInstallerTexts({question, caption, workDir, entries});
}

}  // namespace fixture
