// Runs the demo program of the screen layer in tmux (a real terminal with
// ncursesw) and reads what it shows with capture-pane.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fstream>
#include <string_view>
#include <thread>
#include <vector>
#include <unistd.h>

#include "key_sequences.h"

namespace {

std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf{};
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    pclose(p);
    return out;
}

class Tmux {
public:
    // A socket of its own per session: a server just killed may still be
    // going away when the next one starts, and must not be reached by it.
    Tmux() : m_socket("tvx-screen-" + std::to_string(getpid()) + "-" + std::to_string(next_number())) {}
    ~Tmux() { run(tmux() + " kill-server 2>/dev/null"); }
    std::string tmux() const { return "tmux -u -L " + m_socket; }
    bool start(const std::string& program, const std::string& term = "xterm-256color") {
        std::string cmd = "env -u TMUX LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color " + tmux() +
                          " -f /dev/null new-session -d -x 80 -y 25 -s demo 'TERM=" + term + " " + program +
                          "; sleep 30'";
        return std::system(cmd.c_str()) == 0;
    }
    std::string capture() { return run(tmux() + " capture-pane -p -t demo"); }
    std::string capture_with_colours() { return run(tmux() + " capture-pane -p -e -t demo"); }
    void send(const std::string& keys) { run(tmux() + " send-keys -t demo " + keys); }
    // Sends the bytes as they stand, as a terminal would.
    void send_bytes(std::string_view bytes) {
        std::string octal;
        for (unsigned char c : bytes) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            octal += buf;
        }
        run(tmux() + " send-keys -t demo -l \"$(printf '" + octal + "')\"");
    }
    // Waits until the pane shows the text (at most about 10 s).
    bool wait_for(const std::string& text) {
        for (int i = 0; i < 200; ++i) {
            if (capture().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    static int next_number() {
        static int n = 0;
        return ++n;
    }
    std::string m_socket;
};

TEST(Terminal, PolishLettersAndBoxLinesShowUnderNcurses) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    Tmux t;
    ASSERT_TRUE(t.start(SCREEN_DEMO));
    ASSERT_TRUE(t.wait_for("Esc - koniec")) << t.capture();
    std::string screen = t.capture();
    EXPECT_NE(screen.find("╔═════════════════════════════════════╗"), std::string::npos) << screen;
    EXPECT_NE(screen.find("║ Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ"), std::string::npos) << screen;
    EXPECT_NE(screen.find("╚═════════════════════════════════════╝"), std::string::npos) << screen;
    EXPECT_NE(screen.find("┌─────────────────────────────────────┐"), std::string::npos) << screen;
    EXPECT_NE(screen.find("│ ░▒▓█ ■ ► ◄ ↑ ↓"), std::string::npos) << screen;
    // Yellow (bright brown) on blue: the bright half of the 16 colours.
    std::string colours = t.capture_with_colours();
    EXPECT_NE(colours.find("\033[93m\033[44mZażółć"), std::string::npos) << colours;
    t.send("Down");
    EXPECT_TRUE(t.wait_for("klawisz: 24;")) << t.capture();
    t.send("F2");
    EXPECT_TRUE(t.wait_for("klawisz: -1;")) << t.capture();
    t.send("M-k");
    EXPECT_TRUE(t.wait_for("klawisz: 293;")) << t.capture();
    t.send("ł");
    EXPECT_TRUE(t.wait_for("klawisz: 136;")) << t.capture();  // CP852 byte of "ł"
    t.send("Escape");
    EXPECT_TRUE(t.wait_for("demo: koniec")) << t.capture();
}

// With the mouse on, its reports are decoded by curses as before.
TEST(Terminal, MouseReportsStillArriveOnceTheMouseIsOn) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    for (const char* term : {"xterm-256color", "screen-256color"}) {
        SCOPED_TRACE(term);
        Tmux t;
        ASSERT_TRUE(t.start(std::string("TVX_DEMO_MOUSE=1 ") + SCREEN_DEMO, term));
        ASSERT_TRUE(t.wait_for("Esc - koniec")) << t.capture();
        // A press on row 5, column 10 in the form the description names.
        t.send_bytes(std::string_view(term).starts_with("xterm") ? "\033[<0;10;5M" : "\033[M *%");
        EXPECT_TRUE(t.wait_for("klawisz: 1002;")) << t.capture();
        t.send("Escape");
        EXPECT_TRUE(t.wait_for("demo: koniec")) << t.capture();
    }
}

std::vector<int> logged_keys(const std::string& file) {
    std::vector<int> keys;
    std::ifstream in(file);
    for (int k; in >> k;) keys.push_back(k);
    return keys;
}

// The sequences of every common terminal, typed ahead in one go, under each
// TERM the program may be started with: each gives its key or nothing, and
// nothing else reaches the program (no Esc, no characters of a sequence).
TEST(Terminal, KeysOfEveryTerminalArriveWholeUnderEachTerm) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    std::string bytes;
    std::vector<int> want;
    std::vector<std::string> what;
    for (const auto& s : tvx::screen::testing::kKeySequences) {
        bytes += s.bytes;
        if (s.key) want.push_back(s.key), what.emplace_back(s.what);
    }
    bytes += "x";
    want.push_back('x');
    what.emplace_back("x");
    for (const char* term : {"xterm-256color", "xterm", "xterm-vt220", "screen-256color", "tmux-256color", "linux",
                             "rxvt-unicode-256color", "vt220"}) {
        SCOPED_TRACE(term);
        const std::string log = "/tmp/tvx-keys-" + std::to_string(getpid()) + "-" + term;
        std::remove(log.c_str());
        Tmux t;
        ASSERT_TRUE(t.start("TVX_KEY_LOG=" + log + " " + SCREEN_DEMO, term));
        ASSERT_TRUE(t.wait_for("Esc - koniec")) << t.capture();
        t.send_bytes(bytes);
        ASSERT_TRUE(t.wait_for("klawisz: 120;")) << t.capture();
        const std::vector<int> got = logged_keys(log);
        size_t same = 0;
        while (same < got.size() && same < want.size() && got[same] == want[same]) ++same;
        EXPECT_EQ(same, want.size()) << "the keys part at " << (same < what.size() ? what[same] : "the end") << ": got "
                                     << (same < got.size() ? std::to_string(got[same]) : "nothing");
        EXPECT_EQ(got.size(), want.size());
        // Esc alone is still the Esc key.
        t.send("Escape");
        EXPECT_TRUE(t.wait_for("demo: koniec")) << t.capture();
        std::remove(log.c_str());
    }
}

}  // namespace
