#include "tools/branding_options.h"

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

}  // namespace

Taken TakeBrandingOption(const Args& args, size_t& i, pack::Branding* branding, std::string* problem) {
  const std::string& option = args[i];
  auto* text = TextField(option, &branding->version);
  if (!text && option != "--version" && option != "--icon") return Taken::None;
  if (i + 1 >= args.size()) return *problem = option + " needs a value", Taken::Refused;
  const std::string& value = args[++i];
  std::string why;
  if (text) {
    if (!pack::CheckVersionText(value, &why))
      return *problem = option + " '" + value + "' " + why, Taken::Refused;
    *text = value;
  } else if (option == "--version") {
    auto version = pack::ParseVersion(value, &why);
    if (!version) return *problem = "--version '" + value + "': " + why, Taken::Refused;
    branding->version.version = *version;
  } else {
    // Read like every other input: a regular file only (a directory, FIFO or device such as
    // /dev/zero or COM1 is refused before it is read), up to the size it had when opened,
    // named in UTF-8 on every host.
    std::vector<uint8_t> bytes;
    if (!host::ReadRegularFile(value, IconSizeLimit, &bytes, &why))
      return *problem = "--icon " + value + ": " + why, Taken::Refused;
    auto icon = pack::ParseIconFile(bytes, &why);
    if (!icon) return *problem = "--icon " + value + ": " + why, Taken::Refused;
    branding->icon = std::move(*icon);
  }
  return Taken::Taken;
}

}  // namespace tool
