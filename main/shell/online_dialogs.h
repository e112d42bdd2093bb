// The windows of the online-services library drawn as screens of the
// program: the table of host dialogs whose address prog hands to
// kvrInicjuj as its window (the settings form "Parametry usług on-line",
// the update information viewer, the download's progress box, the
// open-file dialog and message boxes).
#pragma once

extern "C" struct TvxHostDialogs;  // onlinelib/talvorex.h

namespace tvx::shell {

// The table, alive for the whole run.
const TvxHostDialogs* online_dialogs();

}  // namespace tvx::shell
