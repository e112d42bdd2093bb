/*
 * Builds log lines and appends them to one file, hiding credentials on the way. log_entry renders
 * a call's arguments and writef formats printf-style text; both end in Log::write, which masks,
 * stamps and appends the line. So a value can be hidden twice: by its argument's privacy mark, and
 * by mask_secrets from the name in front of it. When logging is off each returns early, and the
 * writing functions let no exception out.
 */
#include "onlinelib/log.h"

#include "base/utf16.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace tvx::online {

// Keeps only the pointer, so the text has to live until render is called.
LogArg LogArg::text(std::string_view name, const char16_t* value, Privacy p) {
    LogArg a;
    a.m_name = name;
    a.m_kind = Kind::Utf16;
    a.m_text = value;
    a.m_privacy = p;
    return a;
}

LogArg LogArg::text(std::string_view name, const char* value, Privacy p) {
    LogArg a;
    a.m_name = name;
    a.m_kind = Kind::Utf8;
    a.m_text = value;
    a.m_privacy = p;
    return a;
}

// Sets no kind and so relies on the default one; flag calls this and then changes the kind.
LogArg LogArg::number(std::string_view name, long long value) {
    LogArg a;
    a.m_name = name;
    a.m_number = value;
    return a;
}

LogArg LogArg::flag(std::string_view name, int32_t value) {
    LogArg a = number(name, value);
    a.m_kind = Kind::Flag;
    return a;
}

std::string LogArg::render() const {
    std::string out(m_name);
    out += ": ";
    switch (m_kind) {
        case Kind::Number: return out + std::to_string(m_number);
        case Kind::Flag: return out + (m_number != 0 ? "true (" : "false (") + std::to_string(m_number) + ")";
        case Kind::Utf16:
        case Kind::Utf8: break;
    }
    std::string value;
    // Null is tested before privacy, so the log still tells a secret that was not given from one
    // that was.
    if (m_text == nullptr) {
        value = "<nil>";
    } else if (m_privacy == Privacy::Secret) {
        value = kMasked;
    } else if (m_kind == Kind::Utf16) {
        value = utf16::to_utf8(static_cast<const char16_t*>(m_text));
    } else {
        value = static_cast<const char*>(m_text);
    }
    return out + "\"" + value + "\"";
}

void Log::configure(bool enabled, std::filesystem::path file) {
    std::lock_guard lock(m_mutex);
    m_file = std::move(file);
    // An empty path turns logging off even when it is asked for. The file name is guarded by the
    // mutex, which write takes before using it.
    m_enabled.store(enabled && !m_file.empty(), std::memory_order_relaxed);
}

void Log::write(std::string_view message) noexcept {
    if (!enabled()) return;
    try {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // The masking runs over the complete message, so text from writef and log_entry goes
        // through it alike, and before the lock is taken.
        const std::string line = log_line(local, mask_secrets(message)) + "\n";
        std::lock_guard lock(m_mutex);
        // Opened for every line, so that several programs may share one log
        // and a removed file is simply created again.
        const int fd = ::open(m_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return;
        size_t done = 0;
        while (done < line.size()) {
            // A short write goes on from where it stopped; an error or zero ends the loop.
            const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    } catch (...) {
        // A log that cannot be written must not fail the export.
    }
}

void Log::writef(const char* format, ...) noexcept {
    if (!enabled() || format == nullptr) return;
    try {
        va_list args;
        va_start(args, format);
        va_list again;
        va_copy(again, args);
        // The first pass only measures. vsnprintf uses up its argument list, so the second pass
        // needs the copy, and the extra byte is for the final zero, which is not logged.
        const int n = std::vsnprintf(nullptr, 0, format, args);
        va_end(args);
        if (n < 0) {
            va_end(again);
            return;
        }
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, again);
        va_end(again);
        write(std::string_view(buf.data(), static_cast<size_t>(n)));
    } catch (...) {}
}

Log& log() {
    static Log l;
    return l;
}

void log_entry(std::string_view export_name, std::initializer_list<LogArg> args) noexcept {
    if (!log().enabled()) return;
    try {
        std::string line(export_name);
        line += " - wywolanie";
        if (args.size() > 0) {
            line += " (";
            bool first = true;
            for (const LogArg& a : args) {
                if (!first) line += ", ";
                first = false;
                line += a.render();
            }
            line += ")";
        }
        log().write(line);
    } catch (...) {}
}

std::string log_line(const std::tm& t, std::string_view message) {
    // The Polish short date and long time, as the log always had.
    std::array<char, 80> stamp{};
    // tm_mon counts from 0 and tm_year from 1900: 2 and 124 print as "03" and "2024".
    std::snprintf(stamp.data(), stamp.size(), "%02d.%02d.%04d %02d:%02d:%02d: ", t.tm_mday, t.tm_mon + 1,
                  t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return std::string(stamp.data()) + std::string(message);
}

namespace {

// Names whose value is a credential wherever they appear in a logged text.
constexpr std::array<std::string_view, 16> kSecretNames = {
    "token",  "access_token", "haslo",    "hasło", "password", "passwd",  "pass",   "secret",
    "apikey", "api_key",      "kluczapi", "klucz", "key",      "req_sig", "cookie", "authorization",
};

// Bytes from 0x80 up count as letters, so a UTF-8 name such as "hasło" stays one word.
bool name_char(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The whole word must match, ignoring ASCII case: "Token" does, "tokens" does not. The underscore
// belongs to a name, which is why "access_token" has its own entry.
bool is_secret_name(std::string_view word) {
    const std::string w = lower_ascii(word);
    for (std::string_view n : kSecretNames)
        if (w == n) return true;
    return false;
}

}  // namespace

// Copies the text, replacing the value after a secret name: "token=abc&x=1" keeps "token=" and
// "&x=1" with the mask between them.
std::string mask_secrets(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!name_char(c) || (i > 0 && name_char(static_cast<unsigned char>(text[i - 1])))) {
            out.push_back(text[i++]);
            continue;
        }
        size_t end = i;
        while (end < text.size() && name_char(static_cast<unsigned char>(text[end]))) ++end;
        const std::string_view word = text.substr(i, end - i);
        out.append(word);
        i = end;
        if (!is_secret_name(word)) continue;
        // name, an optional closing quote of a JSON key, blanks, "=" or ":".
        size_t j = i;
        if (j < text.size() && text[j] == '"') ++j;
        while (j < text.size() && text[j] == ' ') ++j;
        // Without "=" or ":" the word is ordinary text. Only j has moved, so copying resumes right
        // after the word and nothing is lost.
        if (j >= text.size() || (text[j] != '=' && text[j] != ':')) continue;
        ++j;
        while (j < text.size() && text[j] == ' ') ++j;
        // These header values contain blanks, commas and semicolons, so unless quoted they are
        // hidden up to the line's end or a double quote.
        const bool header = lower_ascii(word) == "authorization" || lower_ascii(word) == "cookie";
        char quote = 0;
        if (j < text.size() && (text[j] == '"' || text[j] == '\'')) quote = text[j++];
        size_t v = j;
        while (v < text.size()) {
            const char ch = text[v];
            if (quote != 0 ? ch == quote
                           : (ch == '\r' || ch == '\n' || ch == '"' ||
                              (!header && (ch == '&' || ch == ' ' || ch == ',' || ch == ';' || ch == '\t' ||
                                           ch == '\'' || ch == '<'))))
                break;
            ++v;
        }
        // The separator and opening quote are kept as they were, and an empty value gets no mask.
        // The character that ended the value is left for the main loop to copy.
        out.append(text.substr(i, j - i));
        if (v > j) out.append(kMasked);
        i = v;
    }
    return out;
}

}  // namespace tvx::online
