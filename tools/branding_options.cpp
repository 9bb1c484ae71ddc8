#include "tools/branding_options.h"

#include "pack/installer_text_rules.h"
#include "tools/printable_path.h"
#include "win32/host.h"

namespace tool {

namespace {

// The package must stay below 2 GiB, and so must everything in it.
constexpr uint64_t IconSizeLimit = uint64_t(1) << 31;

std::optional<std::string>* TextField(const std::string& option, pack::VersionInfo* info) {
  if (option == "--product") return &info->product;
  if (option == "--description") return &info->description;
  if (option == "--company") return &info->company;
  if (option == "--copyright") return &info->copyright;
  return nullptr;
}

// The installer's texts: each option, where its value goes and the rules it is read by.
struct InstallerTextOption {
  const char* name;
  std::optional<std::u16string> pack::Branding::*field;
  std::optional<std::u16string> (*read)(const std::string& utf8, std::string* error);
};
const InstallerTextOption InstallerTextOptions[] = {
    {"--prompt", &pack::Branding::question, pack::QuestionText},
    {"--title", &pack::Branding::caption, pack::CaptionText},
    {"--workdir", &pack::Branding::workDir, pack::WorkDirName},
};

const InstallerTextOption* InstallerText(const std::string& option) {
  for (const InstallerTextOption& o : InstallerTextOptions)
    if (option == o.name) return &o;
  return nullptr;
}

}  // namespace

Taken TakeBrandingOption(const Args& args, size_t& i, pack::Branding* branding, std::string* problem) {
  const std::string& option = args[i];
  auto* text = TextField(option, &branding->version);
  const InstallerTextOption* installerText = InstallerText(option);
  if (!text && !installerText && option != "--version" && option != "--icon") return Taken::None;
  if (i + 1 >= args.size()) return *problem = option + " needs a value", Taken::Refused;
  const std::string& value = args[++i];
  std::string why;
  if (text) {
    if (!pack::CheckVersionText(value, &why))
      return *problem = option + " '" + ShownValue(value) + "' " + why, Taken::Refused;
    *text = value;
  } else if (installerText) {
    auto read = installerText->read(value, &why);
    if (!read) return *problem = option + " '" + ShownValue(value) + "' " + why, Taken::Refused;
    branding->*installerText->field = std::move(*read);
  } else if (option == "--version") {
    auto version = pack::ParseVersion(value, &why);
    if (!version) return *problem = "--version '" + ShownValue(value) + "': " + why, Taken::Refused;
    branding->version.version = *version;
  } else {
    // Read like every other input: a regular file only (a directory, FIFO or device such as
    // /dev/zero or COM1 is refused before it is read), up to the size it had when opened,
    // named in UTF-8 on every host.
    std::vector<uint8_t> bytes;
    if (!host::ReadRegularFile(value, IconSizeLimit, &bytes, &why))
      return *problem = "--icon " + PrintablePath(value) + ": " + why, Taken::Refused;
    auto icon = pack::ParseIconFile(bytes, &why);
    if (!icon) return *problem = "--icon " + PrintablePath(value) + ": " + why, Taken::Refused;
    branding->icon = std::move(*icon);
  }
  return Taken::Taken;
}

}  // namespace tool
