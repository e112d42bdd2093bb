// The library's settings files: Windows-style INI text ("[Section]",
// "Key=Value", ";" comments), names compared without regard to letter case.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tvx {

class IniFile {
public:
    static IniFile parse(std::string_view text);
    // Nothing when the file is missing or cannot be read.
    static std::optional<IniFile> load(const std::filesystem::path& file);

    std::optional<std::string> text(std::string_view section, std::string_view key) const;
    // A whole number other than 0, "true" or "yes" is on; 0, "false" or "no" off;
    // anything else, or no key, gives nothing.
    std::optional<bool> boolean(std::string_view section, std::string_view key) const;

private:
    std::map<std::string, std::string> m_values;  // "section\nkey" in lower case
};

// The INI text with `key` of `section` set to `value` (nothing: the key
// removed), every other line kept as it was; a missing section or key is
// added.  Lines end with CR LF, as the Windows writer leaves them.
std::string ini_with(std::string_view text, std::string_view section, std::string_view key,
                     const std::optional<std::string>& value);

// The user's own settings folder of the program: $XDG_CONFIG_HOME/talvorex,
// else ~/.config/talvorex; nothing without a home folder.
std::optional<std::filesystem::path> user_config_folder();

// The file `name` in `folder`, whatever the letter case of its name.
std::optional<std::filesystem::path> find_any_case(const std::filesystem::path& folder, std::string_view name);

}  // namespace tvx
