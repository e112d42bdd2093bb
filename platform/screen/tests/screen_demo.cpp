// A small program of the screen layer in a real terminal: frames, Polish
// letters and colours, then the code of every key read until Esc (also
// appended, one a line, to the file TVX_KEY_LOG names); with TVX_DEMO_MOUSE
// set the mouse is turned on.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "screen/screen.h"
#include "screen/terminal.h"

using namespace tvx::screen;

int main() {
    auto backend = open_terminal();
    if (!backend) {
        std::fprintf(stderr, "%s\n", backend.error().message.c_str());
        return 1;
    }
    {
        Screen s(std::move(*backend));
        install(&s);
        s.set_colour("GR/N");
        s.clear_all();
        s.box(1, 2, 5, 40, kBoxDouble, Attr(kYellow, kBlue));
        s.write(3, 4, "Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ", Attr(kYellow, kBlue));
        s.box(7, 2, 9, 40, kBoxSingle);
        s.write(8, 4, "░▒▓█ ■ ► ◄ ↑ ↓", s.standard());
        s.write(11, 2, "Esc - koniec", s.standard());
        s.set_cursor_shape(CursorShape::Hidden);
        if (std::getenv("TVX_DEMO_MOUSE")) s.enable_mouse(true);
        const char* log_name = std::getenv("TVX_KEY_LOG");
        std::ofstream log;
        if (log_name) log.open(log_name, std::ios::app);
        for (;;) {
            int k = s.inkey(kWaitForever);
            if (log_name) log << k << std::endl;
            std::string line = "klawisz: " + std::to_string(k) + ";      ";
            s.write(13, 2, line, s.standard());
            if (k == K_ESC) break;
        }
        install(nullptr);
    }
    std::printf("demo: koniec\n");  // after the terminal is given back
    return 0;
}
