/*
 * Keeps the one LibraryState and the helpers that the export frame calls around each body. state()
 * creates the state at first use; the last-error text and the chosen program folder live in it.
 * run_export and run_void_export call record_failure when a body fails and log_exit at the end, so
 * neither helper may let an exception out. The copy helpers add no terminating zero.
 */
#include "onlinelib/frame.h"

#include "base/utf16.h"

#include <dlfcn.h>

#include <algorithm>

namespace tvx::online {

std::filesystem::path library_folder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&library_folder), &info) == 0 || info.dli_fname == nullptr) return {};
    std::error_code ec;
    // The main program is named as it was started, which may be relative to
    // a folder left long ago; the kernel knows its real place.
    std::filesystem::path object = info.dli_fname;
    if (!object.is_absolute()) object = std::filesystem::read_symlink("/proc/self/exe", ec);
    object = std::filesystem::weakly_canonical(object, ec);
    return ec ? std::filesystem::path() : object.parent_path();
}

std::filesystem::path program_folder() {
    const std::filesystem::path& set = state().program_folder;
    return set.empty() ? library_folder() : set;
}

LibraryState& state() {
    static LibraryState s;
    return s;
}

void set_last_error(std::string_view utf8) { state().last_error = utf16::from_utf8(utf8); }

Error unavailable(const FailurePolicy& policy) {
    return Error(policy.code, std::string(policy.prefix) + std::string(kUnavailableText));
}

namespace detail {

void record_failure(std::string_view name, std::string_view message) noexcept {
    try {
        // The text is stored before the log is touched, so a failing log write leaves the last
        // error in place.
        set_last_error(message);
        if (log().enabled()) log().write(std::string(name) + " - blad: " + std::string(message));
    } catch (...) {
        // Out of memory while reporting: the result code still tells the host.
    }
}

void log_exit(std::string_view name, long long result) noexcept {
    try {
        if (log().enabled()) log().write(std::string(name) + " - wyjscie: " + std::to_string(result));
    } catch (...) {}
}

void log_exit(std::string_view name) noexcept {
    try {
        if (log().enabled()) log().write(std::string(name) + " - wyjscie");
    } catch (...) {}
}

}  // namespace detail

int32_t copy_to_buffer(std::u16string_view text, char16_t* buffer, int32_t capacity) noexcept {
    if (buffer == nullptr || capacity <= 0) return 0;
    // The minimum is at most capacity, so the cast back fits: 10 characters into room for 4 copy 4
    // and return 4.
    const auto n = static_cast<int32_t>(std::min<size_t>(text.size(), static_cast<size_t>(capacity)));
    std::copy_n(text.data(), n, buffer);
    return n;
}

}  // namespace tvx::online

namespace tvx::online {

void copy_over_blanks(std::u16string_view text, char16_t* buffer, int32_t* length) noexcept {
    if (length == nullptr) return;
    int32_t capacity = 0;
    // The scan needs a zero in the buffer. With 5 blanks before it, a text of 3 sets length to 3
    // and leaves 2 blanks.
    if (buffer != nullptr)
        while (buffer[capacity] != u'\0') ++capacity;
    *length = copy_to_buffer(text, buffer, capacity);
}

}  // namespace tvx::online
