// The screens of printer profiles: the picker, the profile editor, the
// small print dialog for a ready text, the screen copy and the settings of
// graphic printing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/value.h"

namespace tvx::print {

// WYBIERZPROFILDRUKARKI: a framed list of this workstation's profiles
// starting on position `index` (from 1); the chosen position, 0 on Esc.
int WYBIERZPROFILDRUKARKI(int index);

}  // namespace tvx::print
