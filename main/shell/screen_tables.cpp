// What the screens add to the table routines: their notices on the screen
// and the entry screen of the table-bound forms.
#include "shell/table_access.h"

#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/messages.h"
#include "tables/notices.h"

namespace tvx::shell {

namespace {

class ScreenNotices : public TableNotices {
public:
    bool shown() const override { return screen::has_current(); }
    bool wait(std::string_view text) override {
        KOMUN(text);
        return screen::current().last_key() == screen::K_ESC;
    }
    void message(std::string_view text) override { KOM(5, 0, text); }
};

}  // namespace

void install_table_notices() {
    static ScreenNotices notices;
    set_table_notices(&notices);
}

screen::ReadResult READ_(screen::GetList& gets) {
    screen::Screen& s = screen::current();
    s.set_cursor_shape(screen::CursorShape::Underline);
    screen::ReadOptions options;
    options.page_keys_end = false;
    const screen::ReadResult r = screen::read(gets, options);
    s.set_cursor_shape(screen::CursorShape::Hidden);
    return r;
}

}  // namespace tvx::shell
