// Runs the demo program of the screen layer in tmux (a real terminal with
// ncursesw) and reads what it shows with capture-pane.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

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
    Tmux() : m_socket("tvx-screen-" + std::to_string(getpid())) {}
    ~Tmux() { run(tmux() + " kill-server 2>/dev/null"); }
    std::string tmux() const { return "tmux -u -L " + m_socket; }
    bool start(const std::string& program) {
        std::string cmd = "env -u TMUX LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color " + tmux() +
                          " -f /dev/null new-session -d -x 80 -y 25 -s demo 'TERM=xterm-256color " + program + "; sleep 30'";
        return std::system(cmd.c_str()) == 0;
    }
    std::string capture() { return run(tmux() + " capture-pane -p -t demo"); }
    std::string capture_with_colours() { return run(tmux() + " capture-pane -p -e -t demo"); }
    void send(const std::string& keys) { run(tmux() + " send-keys -t demo " + keys); }
    // Waits until the pane shows the text (at most about 10 s).
    bool wait_for(const std::string& text) {
        for (int i = 0; i < 200; ++i) {
            if (capture().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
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

}  // namespace
