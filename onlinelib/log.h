// The library's log: one line per step, "dd.mm.yyyy hh:mm:ss: message",
// written only when the log switch of the settings is on.  Secrets and
// personal data never reach the file: arguments are tagged when they are
// logged, and every line is scrubbed of credentials once more before writing.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

namespace tvx::online {

enum class Privacy { Plain, Secret };

// One argument of an export as its entry line shows it: AName: "value".  The
// value is turned into text only when the log is on.
class LogArg {
public:
    static LogArg text(std::string_view name, const char16_t* value, Privacy p = Privacy::Plain);
    static LogArg text(std::string_view name, const char* value, Privacy p = Privacy::Plain);
    static LogArg number(std::string_view name, long long value);
    // A flag as "true (1)" or "false (0)".
    static LogArg flag(std::string_view name, int32_t value);

    std::string render() const;

private:
    enum class Kind { Utf16, Utf8, Number, Flag };
    std::string_view m_name;
    Kind m_kind = Kind::Number;
    const void* m_text = nullptr;
    long long m_number = 0;
    Privacy m_privacy = Privacy::Plain;
};

class Log {
public:
    // The file is used as it is; the settings decide where it may be.
    void configure(bool enabled, std::filesystem::path file);
    bool enabled() const { return m_enabled.load(std::memory_order_relaxed); }
    // Scrubs the message, puts the local time in front and appends the line.
    void write(std::string_view message) noexcept;
    // printf-style; nothing is formatted while the log is off.
    void writef(const char* format, ...) noexcept __attribute__((format(printf, 2, 3)));

private:
    std::atomic<bool> m_enabled{false};
    std::mutex m_mutex;  // the background update check logs too
    std::filesystem::path m_file;
};

Log& log();

// "name - wywolanie (A: "x", B: 1)"
void log_entry(std::string_view export_name, std::initializer_list<LogArg> args) noexcept;

// The line as written, without its line end.
std::string log_line(const std::tm& local_time, std::string_view message);

// Replaces the value after a credential's name ("token=", "Haslo: ",
// "\"apiKey\": \"...\"", "Authorization: Bearer ...") with "***".
std::string mask_secrets(std::string_view text);

inline constexpr std::string_view kMasked = "***";

}  // namespace tvx::online
