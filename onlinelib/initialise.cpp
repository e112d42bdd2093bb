#include "onlinelib/initialise.h"

#include "cbshim/cbshim.h"
#include "onlinelib/account.h"
#include "onlinelib/document_service.h"
#include "onlinelib/frame.h"
#include "onlinelib/instance_marker.h"
#include "onlinelib/log.h"
#include "onlinelib/secrets.h"
#include "onlinelib/update.h"

#include <libxml/xmlerror.h>
#include <libxml/globals.h>

#include <system_error>

namespace tvx::online {

namespace {

void apply_settings(const FrameSettings& s, const SettingsPlaces& places) {
    if (s.log_enabled && places.user_logs && s.log_file.parent_path() == *places.user_logs) {
        std::error_code ec;
        if (!std::filesystem::exists(*places.user_logs, ec) &&
            std::filesystem::create_directories(*places.user_logs, ec))
            std::filesystem::permissions(*places.user_logs, std::filesystem::perms::owner_all, ec);
    }
    log().configure(s.log_enabled, s.log_file);
    state().ceidg_key = s.ceidg_key;
    state().services = s.services;
}

void install_xml_hooks() {
    // libxml2 keeps this per thread; the default for new threads too, so the
    // background update check stays silent as well.
    xmlSetGenericErrorFunc(nullptr, fphXml2CallbackDumb);
    xmlThrDefSetGenericErrorFunc(nullptr, fphXml2CallbackDumb);
}

}  // namespace

void detail::run_pending_setup() noexcept {
    LibraryState& st = state();
    if (!st.xml_hooks_pending) return;
    st.xml_hooks_pending = false;
    install_xml_hooks();
}

uint32_t initialise(const InitRequest& r, const SettingsPlaces& places) {
    LibraryState& st = state();
    // 1. The marker that tells an installer a program runs.
    hold_instance_marker();
    // 2. The version list and the account are read afresh; the validator kind.
    forget_version_list();
    forget_account();
    forget_secret_place();
    st.validator_kind = r.validator_kind;
    // 3. The library has no window framework or COM to start on this system.
    // 4. Transport: 2 the socket client, anything else the default client.
    st.transport = r.transport == 2 ? Transport::Socket : Transport::Http;
    // 5. The version check; nothing after it runs for another version.
    if (r.version != kInterfaceVersion) return 0;
    // 6. Settings files.
    apply_settings(read_frame_settings(places), places);
    // 7. The host window owns every window of the library.
    st.host_window = r.window;
    // 8. The SOAP clients use st.transport when they are created.
    // 9. SHA-256 needs nothing beyond the crypto library that is always linked.
    st.sha256 = r.hash_kind == 2;
    // 10. libxml2 prints nothing of its own, from the next export on.
    st.xml_hooks_pending = r.validator_kind == 1;
    // 11. The document service's account.
    (void)ensure_program_id(places.data_folder);
    const DocumentServiceAccount service = read_document_service(places.data_folder);
    st.program_id = service.program_id;
    st.document_service_key = service.key;
    st.document_service_user = service.user;
    st.document_service_test = service.test;
    st.initialised = true;
    return kInterfaceVersion;
}

}  // namespace tvx::online
