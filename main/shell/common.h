// Pieces every room's screens share: the mode caption of row 23, the help
// lines, a failure shown in the notice box and the record lock that waits
// with the program's notices.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::shell {

// How a mode caption stands on row 23's frame of "■".
enum class CaptionFrame {
    // Three "■" on each side in the status-bar colour, the caption in the
    // status colour, the rest of the row blank; "" clears the row.
    Around,
    // The caption centred in a whole row of "■" in the current colour; ""
    // the frame alone.
    Row,
};

// Row 23: a spaced mode caption ("M O D Y F I K A C J A").
void mode_caption(std::string_view text, CaptionFrame frame = CaptionFrame::Around);

// The help lines of a screen, padded to one width, until a key.
void show_help(const std::vector<std::string>& lines);

// A failure of a table routine or a refused computation in the notice box.
void refuse(const Error& e);

// BLOKADAR of a table held outside the work areas, for the routines that
// take their record lock as a callback.
std::function<Status(dbf::Table&)> record_lock();

}  // namespace tvx::shell
