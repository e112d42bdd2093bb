#pragma once

#include "onlinelib/settings.h"
#include "onlinelib/talvorex.h"

#include <cstdint>

namespace tvx::online {

struct InitRequest {
    uint32_t version = 0;
    TvxWindow window = 0;
    uint32_t transport = 1;
    uint32_t hash_kind = 1;
    uint32_t validator_kind = 1;
};

// The steps of kvrInicjuj in their order; a wrong version stops after the
// transport and initialises nothing more.  Returns the interface version or 0.
uint32_t initialise(const InitRequest& request, const SettingsPlaces& places);

}  // namespace tvx::online
