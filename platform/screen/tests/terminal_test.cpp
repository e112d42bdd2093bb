// Runs the demo program of the screen layer in tmux (a real terminal with
// ncursesw) and reads what it shows with capture-pane, or on a
// pseudo-terminal of the test's own where the keys' timing matters.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fstream>
#include <string_view>
#include <thread>
#include <vector>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "key_sequences.h"
#include "screen/keys.h"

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

// The demo program on a pseudo-terminal of the test's own, so that the
// bytes of a key are written with a pause between them, as a slow remote
// link delivers them.  What the program draws is read and dropped.
class Pty {
public:
    Pty(const std::string& log, const char* escdelay) {
        winsize size{25, 80, 0, 0};
        m_pid = forkpty(&m_master, nullptr, nullptr, &size);
        if (m_pid == 0) {
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            setenv("TVX_KEY_LOG", log.c_str(), 1);
            if (escdelay) setenv("ESCDELAY", escdelay, 1);
            else unsetenv("ESCDELAY");
            execl(SCREEN_DEMO, SCREEN_DEMO, static_cast<char*>(nullptr));
            _exit(127);
        }
        if (m_pid > 0) m_reader = std::thread([this] { drain(); });
    }
    ~Pty() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_stop = true;
        if (m_reader.joinable()) m_reader.join();
        if (m_master >= 0) close(m_master);
    }
    bool started() const { return m_pid > 0; }
    void send(std::string_view bytes) {
        for (size_t at = 0; at < bytes.size();) {
            const ssize_t n = write(m_master, bytes.data() + at, bytes.size() - at);
            if (n <= 0) return;
            at += static_cast<size_t>(n);
        }
    }

private:
    void drain() {
        char buf[4096];
        while (!m_stop) {
            pollfd p{m_master, POLLIN, 0};
            if (poll(&p, 1, 50) > 0 && read(m_master, buf, sizeof buf) <= 0) break;
        }
    }
    pid_t m_pid = -1;
    int m_master = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
};

// The keys logged once there are at least `n` of them (at most about 10 s).
std::vector<int> keys_logged(const std::string& file, size_t n) {
    std::vector<int> keys;
    for (int i = 0; i < 200 && keys.size() < n; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        keys = logged_keys(file);
    }
    return keys;
}

// Home sent as Esc and, a slow link later, "[1~" is one Home key as long as
// the rest comes within the wait: ESCDELAY's when it is set, else 200 ms.
// A rest that comes later leaves the Esc key, which ends the demo.
TEST(Terminal, ASequenceSplitByASlowLinkIsStillOneKey) {
    using namespace tvx::screen;
    struct Case {
        const char* escdelay;  // nullptr: not set
        int gap_ms;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {nullptr, 150, {'x', K_HOME, 'y'}},
        {"600", 400, {'x', K_HOME, 'y'}},
        {"20", 150, {'x', K_ESC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("ESCDELAY=") + (c.escdelay ? c.escdelay : "(brak)") + ", " + std::to_string(c.gap_ms) +
                     " ms");
        const std::string log = "/tmp/tvx-split-" + std::to_string(getpid());
        std::remove(log.c_str());
        Pty t(log, c.escdelay);
        ASSERT_TRUE(t.started());
        // The demo reads keys once it has logged one.
        t.send("x");
        ASSERT_EQ(keys_logged(log, 1), std::vector<int>{'x'});
        t.send("\033");
        std::this_thread::sleep_for(std::chrono::milliseconds(c.gap_ms));
        t.send("[1~");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        t.send("y");
        EXPECT_EQ(keys_logged(log, c.keys.size()), c.keys);
        std::remove(log.c_str());
    }
}

}  // namespace
