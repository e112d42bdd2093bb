// The text of settings_defaults.txt, embedded by the build.
#pragma once

#include <string_view>

namespace tvx::data {
extern const std::string_view kSettingsDefaultsText;
}
