#include "prog/test_screen.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/codec.h"
#include "base/files.h"
#include "base/xbase.h"
#include "dbf/io.h"
#include "screen/headless.h"
#include "screen/keys.h"

namespace tvx::prog {

using namespace screen;

namespace {

// Appends to the log as an ofstream opened for appending would, without the
// C++ streams: a start need not set up their locale for the tests' screen.
void append_to(const std::string& path, const std::string& text) {
    if (std::FILE* f = std::fopen(path.c_str(), "ae")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

class ScriptedBackend final : public HeadlessBackend {
public:
    explicit ScriptedBackend(std::string log) : m_log(std::move(log)) {}
    ~ScriptedBackend() override {
        dump("exit");
        std::string out = "=== tones\n";
        for (const auto& t : tones())
            out += std::to_string(t.frequency_hz) + ' ' + std::to_string(t.duration_ms) + '\n';
        append_to(m_log, out);
    }
    void dump(const std::string& label) {
        std::string out;
        // Room for the rows (a character takes at most three bytes here),
        // the colours and the cursor, so the text is not moved as it grows.
        out.reserve(label.size() + 64 + kRows * (3 * kCols + 1) + kRows * (5 + 2 * kCols + 1));
        out.append("=== ").append(label) += '\n';
        // Most cells are ASCII and go in without the encoder's call.
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                const char32_t ch = grid()[static_cast<size_t>(r * kCols + c)].ch;
                if (ch < 0x80) out.push_back(static_cast<char>(ch));
                else utf8::append(out, ch);
            }
            out += '\n';
        }
        // The colours of the rows: two hexadecimal digits a cell, a row
        // written whole.
        static constexpr char kHex[] = "0123456789abcdef";
        char line[5 + 2 * kCols + 1] = {'a', 't', 't', 'r', ' '};
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                const uint8_t a = grid()[static_cast<size_t>(r * kCols + c)].attr.value;
                line[5 + 2 * c] = kHex[a >> 4];
                line[5 + 2 * c + 1] = kHex[a & 15];
            }
            line[5 + 2 * kCols] = '\n';
            out.append(line, sizeof line);
        }
        out += "cursor " + std::to_string(cursor_row()) + ' ' + std::to_string(cursor_col()) + '\n';
        append_to(m_log, out);
    }

private:
    std::string m_log;
};

// A constant table, looked through in order: a script names a few keys, and
// a tree of the names was built at every start.
struct KeyName {
    std::string_view name;
    int code;
};
constexpr KeyName kKeyNames[] = {
    {"ENTER", K_ENTER},   {"ESC", K_ESC},       {"UP", K_UP},         {"DOWN", K_DOWN},       {"LEFT", K_LEFT},
    {"RIGHT", K_RIGHT},   {"HOME", K_HOME},     {"END", K_END},       {"PGUP", K_PGUP},       {"PGDN", K_PGDN},
    {"INS", K_INS},       {"DEL", K_DEL},       {"BS", K_BS},         {"TAB", K_TAB},         {"SPACE", K_SPACE},
    {"CLOSE", K_CLOSE},   {"F1", K_F1},         {"F2", K_F2},         {"F3", K_F3},           {"F4", K_F4},
    {"F5", K_F5},         {"F6", K_F6},         {"F7", K_F7},         {"F8", K_F8},           {"F9", K_F9},
    {"F10", K_F10},       {"F11", K_F11},       {"F12", K_F12},       {"CTRL_Y", K_CTRL_Y},   {"ALT_K", K_ALT_K},
    {"ALT_N", K_ALT_N},   {"ALT_F8", K_ALT_F8}, {"ALT_F9", K_ALT_F9}, {"ALT_F12", K_ALT_F12}, {"SH_F9", K_SH_F9},
    {"SH_F12", K_SH_F12}, {"CTRL_W", K_CTRL_W}, {"ALT_W", K_ALT_W},
};

// The disk of a script that fills it: the table engine's files go through
// it from the start, so that the fault strikes files opened before it.
// Never freed: tables may still be closed through it at the program's end.
dbf::FaultyFileSystem& scripted_disk() {
    static dbf::FaultyFileSystem* disk = [] {
        auto* d = new dbf::FaultyFileSystem(dbf::posix_file_system());
        dbf::set_file_system(d);
        return d;
    }();
    return *disk;
}

Result<int> key_code(const std::string& word) {
    if (word.size() >= 3 && word.front() == '\'' && word.back() == '\'') {
        const std::string inner = word.substr(1, word.size() - 2);
        size_t pos = 0;
        const char32_t ch = utf8::next(inner, pos);
        if (const int code = char_key(ch); code != 0) return code;
    }
    const std::string upper = UPPER(word);
    for (const KeyName& k : kKeyNames)
        if (k.name == upper) return k.code;
    char* end = nullptr;
    const long n = std::strtol(word.c_str(), &end, 10);
    if (end != word.c_str() && *end == '\0') return static_cast<int>(n);
    return Error(1, "nieznany klawisz w skrypcie: " + word);
}

}  // namespace

Result<std::unique_ptr<Backend>> scripted_screen(std::string_view script, const std::string& log_file) {
    auto backend = std::make_unique<ScriptedBackend>(log_file);
    ScriptedBackend* b = backend.get();
    for (size_t at = 0; at < script.size();) {
        size_t end = script.find('\n', at);
        if (end == std::string_view::npos) end = script.size();
        const std::string trimmed = ALLTRIM(script.substr(at, end - at));
        at = end + 1;
        if (trimmed.empty() || trimmed[0] == '#') continue;
        const size_t space = trimmed.find(' ');
        const std::string verb = UPPER(trimmed.substr(0, space));
        const std::string rest = space == std::string::npos ? "" : trimmed.substr(space + 1);
        if (verb == "KEYS") {
            // Words between white space, as a stream reads them.
            static constexpr std::string_view kWhite = " \t\n\v\f\r";
            for (size_t w = rest.find_first_not_of(kWhite); w != std::string::npos;
                 w = rest.find_first_not_of(kWhite, w)) {
                const size_t stop = std::min(rest.find_first_of(kWhite, w), rest.size());
                b->key(TRY(key_code(rest.substr(w, stop - w))));
                w = stop;
            }
        } else if (verb == "TEXT") {
            b->text(rest);
        } else if (verb == "DUMP") {
            b->then([b, rest] { b->dump(rest); });
        } else if (verb == "WAIT") {
            b->then([file = rest] {
                std::error_code ec;
                for (int i = 0; i < 6000 && !std::filesystem::exists(file, ec); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            });
        } else if (verb == "TELL") {
            b->then([file = rest] { std::ofstream(file, std::ios::app).flush(); });
        } else if (verb == "PAUSE") {
            b->pause(std::atoi(rest.c_str()));
        } else if (verb == "LIMIT") {
            b->set_exhausted_limit(std::atoi(rest.c_str()));
        } else if (verb == "DISKFULL") {
            dbf::FaultyFileSystem& disk = scripted_disk();
            b->then([&disk] {
                disk.fail_from(dbf::FaultyFileSystem::Op::Write, 1, dbf::FaultyFileSystem::Fault::NoSpace);
            });
        } else if (verb == "DISKFREE") {
            dbf::FaultyFileSystem& disk = scripted_disk();
            b->then([&disk] { disk.reset(); });
        } else {
            return Error(1, "nieznane polecenie skryptu: " + verb);
        }
    }
    std::unique_ptr<Backend> out = std::move(backend);
    return out;
}

Result<std::unique_ptr<Backend>> test_screen_from_env() {
    const char* script_file = std::getenv("TVX_TEST_SCREEN");
    if (script_file == nullptr || *script_file == '\0') return std::unique_ptr<Backend>();
    const std::string script = TRY(read_file(script_file));
    const char* log = std::getenv("TVX_TEST_SCREEN_LOG");
    return scripted_screen(script, log != nullptr ? log : "/dev/null");
}

}  // namespace tvx::prog
