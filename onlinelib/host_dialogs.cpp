/*
 * Reads the host's window value as the address of a dialog table and checks it before use.
 */
#include "onlinelib/host_dialogs.h"

#include "onlinelib/frame.h"

namespace tvx::online {

const TvxHostDialogs* host_dialogs() {
    const auto* d = reinterpret_cast<const TvxHostDialogs*>(state().host_window);
    // The version is compared first, since the entries are read by this version's layout.
    if (d == nullptr || d->version != TVX_HOST_DIALOGS_VERSION) return nullptr;
    if (!d->settings_form || !d->text_viewer || !d->progress_open || !d->progress_update || !d->progress_close ||
        !d->open_file || !d->message_box)
        return nullptr;
    return d;
}

}  // namespace tvx::online
