// The library-wide state and the frame every export runs in: failures become
// a result code plus the last-error text, and each service export logs its
// entry, its failure and its exit.
#pragma once

#include "base/result.h"
#include "onlinelib/log.h"
#include "onlinelib/settings.h"
#include "onlinelib/talvorex.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tvx::online {

inline constexpr uint32_t kInterfaceVersion = TVX_TALVOREX_INTERFACE_VERSION;

enum class Transport { Undecided = 0, Http = 1, Socket = 2 };

// One instance per loaded library, used from the host's thread only; the
// background work reaches the host's thread through host_calls.h.
struct LibraryState {
    std::u16string last_error;
    std::string last_response;  // UTF-8
    Transport transport = Transport::Undecided;
    bool sha256 = false;
    uint32_t validator_kind = 0;
    TvxWindow host_window = 0;
    bool initialised = false;
    // libxml2's silence, asked for by kvrInicjuj, is set up before the next
    // export runs: libxml2 is not loaded before a service needs it.
    bool xml_hooks_pending = false;
    std::string ceidg_key;
    std::string document_service_key;
    std::string document_service_user;
    bool document_service_test = false;
    std::string program_id;
    ServiceSettings services;
    // The program folder the update and the deployment's keys belong to;
    // empty: the library's own folder.
    std::filesystem::path program_folder;
};

LibraryState& state();

// The folder of the file that holds the library's code (libtalvorex.so, or
// a test program linking it): the program folder, with "xsd" and "klucze".
std::filesystem::path library_folder();
// state().program_folder, else library_folder().
std::filesystem::path program_folder();

void set_last_error(std::string_view utf8);

// What an export answers when its work fails unexpectedly: its code and the
// prefix of the last-error text.
struct FailurePolicy {
    int32_t code;
    std::string_view prefix = {};
};

// The failure of a service this build of the library does not carry yet.
Error unavailable(const FailurePolicy& policy);
inline constexpr std::string_view kUnavailableText = "Ta usługa nie jest jeszcze dostępna";

namespace detail {
// What kvrInicjuj left for the first export after it (initialise.cpp).
void run_pending_setup() noexcept;
void record_failure(std::string_view name, std::string_view message) noexcept;
void log_exit(std::string_view name, long long result) noexcept;
void log_exit(std::string_view name) noexcept;
}  // namespace detail

// Runs a service export's body, which returns its result code or an Error
// whose code is the result and whose message becomes the last-error text.
template <class Body>
int32_t run_export(std::string_view name, const FailurePolicy& policy, std::initializer_list<LogArg> args,
                   Body&& body) noexcept {
    detail::run_pending_setup();
    log_entry(name, args);
    int32_t code = policy.code;
    try {
        Result<int32_t> r = body();
        if (r) {
            code = *r;
        } else {
            code = r.error().code;
            detail::record_failure(name, r.error().message);
        }
    } catch (const std::exception& e) {
        detail::record_failure(name, std::string(policy.prefix) + e.what());
    } catch (...) {
        detail::record_failure(name, std::string(policy.prefix) + "Nieznany błąd");
    }
    detail::log_exit(name, code);
    return code;
}

// The same for exports without a result.
template <class Body>
void run_void_export(std::string_view name, const FailurePolicy& policy, std::initializer_list<LogArg> args,
                     Body&& body) noexcept {
    detail::run_pending_setup();
    log_entry(name, args);
    try {
        Status s = body();
        if (!s) detail::record_failure(name, s.error().message);
    } catch (const std::exception& e) {
        detail::record_failure(name, std::string(policy.prefix) + e.what());
    } catch (...) {
        detail::record_failure(name, std::string(policy.prefix) + "Nieznany błąd");
    }
    detail::log_exit(name);
}

// Copies `text` into a caller buffer of `capacity` characters without a
// terminating zero; returns the number copied.
int32_t copy_to_buffer(std::u16string_view text, char16_t* buffer, int32_t capacity) noexcept;

// The same for a buffer whose capacity is the characters before its first
// zero (the caller fills it with blanks); the number copied goes to `length`.
void copy_over_blanks(std::u16string_view text, char16_t* buffer, int32_t* length) noexcept;

}  // namespace tvx::online
