// The host's dialogs the library's windows are drawn with: the table whose
// address the host gave kvrInicjuj as its window.
#pragma once

#include "onlinelib/talvorex.h"

namespace tvx::online {

// The table, or nullptr when the host gave none (or one of another version,
// or with an entry missing): the windowed exports then cancel.
const TvxHostDialogs* host_dialogs();

}  // namespace tvx::online
