// What the table routines show while another workstation holds what they
// need, and the one message they give.  The screen framework installs its
// notices at start-up (main/shell); without them (the rooms' own tests)
// nobody is there to answer, so an open gives up at once and a lock that
// must be had fails as busy.
#pragma once

#include <string_view>

namespace tvx::tables {

class TableNotices {
public:
    virtual ~TableNotices() = default;
    // Whether anybody sees the notices now.
    virtual bool shown() const = 0;
    // A waiting notice until a key; true when the key was Esc.
    virtual bool wait(std::string_view text) = 0;
    // A message on the bottom row for a few seconds.
    virtual void message(std::string_view text) = 0;
};

// Not owned; nullptr: none.
void set_table_notices(TableNotices* notices);
// Whether notices are installed and seen now.
bool notices_shown();

}  // namespace tvx::tables
