// Error codes of the settings routines (Error::code); the messages are the
// Polish texts a user may see.
#pragma once

namespace tvx::data {

enum SettingsErrc : int {
    kErrSettingsData = 601,   // the built-in data file cannot be read (a build defect)
    kErrSettingsFile = 602,   // a settings file cannot be read or written
    kErrSettingsTable = 603,  // a tax table cannot be opened, locked or written
    kErrSettingsValue = 604,  // a value of a set does not fit its variable or field
};

}  // namespace tvx::data
