/*
 * Edits form fields on the screen and runs the loop that moves between them. A Get copies its
 * variable through the getter into a buffer laid out by a template, changes the buffer key by key
 * in apply_key(), and turns it back into a value in parse_buffer() for the setter. While a field
 * has the focus the buffer is what counts; without it, each display() loads the variable again.
 * read() takes the fields in order: it asks whether a field may be entered, focuses it, feeds it
 * keys, then checks, assigns and validates before moving on. The insert mode and the active field
 * are shared by all fields.
 */
#include "screen/get.h"

#include <algorithm>
#include <cctype>

#include "base/codec.h"
#include "screen/keys.h"
#include "screen/picture.h"
#include "screen/screen.h"

namespace tvx::screen {
namespace {

// The field being edited by the innermost read(). Each read() puts the former one back as it
// leaves a field, so reads may be nested.
Get* g_active = nullptr;
bool g_insert = false;

std::string encode(const std::u32string& text) {
    std::string out;
    for (char32_t ch : text) utf8::append(out, ch);
    return out;
}

// One element for each code point, so that an index into the buffer is also a place in the
// template; UTF-8 bytes would not line up.
std::u32string decode(std::string_view text) {
    std::u32string out;
    size_t pos = 0;
    while (pos < text.size()) out.push_back(utf8::next(text, pos));
    return out;
}

bool is_digit(char32_t ch) { return ch >= U'0' && ch <= U'9'; }
bool is_letter(char32_t ch) { return (ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z') || ch >= 0xC0; }

constexpr std::u32string_view kDateTemplate = U"9999.99.99";
constexpr std::string_view kBadDate = "Nieprawidłowa data";
// The years a typed date may fall in: a slip of the keys ("14" typed over
// the year's last two digits gives 1424) is refused, not counted from.
constexpr int kFirstYear = 1900, kLastYear = 2099;

}  // namespace

// The getter is called here already, so what it reads must exist before the field is made. Without
// a current screen the colours are left as they are, and display() does nothing.
Get::Get(int row, int col, Getter getter, Setter setter, std::string picture)
    : m_row(row), m_col(col), m_getter(std::move(getter)), m_setter(std::move(setter)), m_picture(std::move(picture)) {
    if (has_current()) {
        m_unselected = current().colours().unselected();
        m_enhanced = current().colours().enhanced();
    }
    load_buffer(m_getter());
}

int Get::width() const { return static_cast<int>(m_buffer.size()); }

// Rebuilds the template, type, scale and buffer from the picture and the value. It overwrites
// whatever was typed, so on a focused field it is called only to replace the contents.
void Get::load_buffer(const Value& v) {
    Picture pic = Picture::parse(m_picture);
    m_functions = pic.functions;
    // "@S<n>": the field shows n columns and scrolls over the rest.
    m_shown = 0;
    if (size_t at = m_functions.find('S'); at != std::string::npos) {
        size_t end = at + 1;
        while (end < m_functions.size() && std::isdigit(static_cast<unsigned char>(m_functions[end]))) ++end;
        // For "S20" the digits end at index 3 and m_shown becomes 20. The whole function is then
        // cut out of m_functions, so its digits are not searched as functions later.
        if (end > at + 1) m_shown = std::stoi(m_functions.substr(at + 1, end - at - 1));
        m_functions.erase(at, end - at);
    }
    m_type = v.is_nil() ? ValueType::Text : v.type();
    m_rest.clear();
    switch (m_type) {
        case ValueType::Number: {
            m_tmpl = pic.tmpl.empty() ? default_numeric_template(v.number()) : pic.tmpl;
            size_t point = m_tmpl.find(U'.');
            // The scale is the number of digit places after the point, 2 for "999.99";
            // parse_buffer() rounds to it.
            m_scale = 0;
            if (point != std::u32string::npos)
                for (size_t i = point + 1; i < m_tmpl.size(); ++i)
                    if (Picture::is_slot(m_tmpl[i], true)) ++m_scale;
            pic.tmpl = m_tmpl;
            m_buffer = format_value(v, pic);
            break;
        }
        case ValueType::Date:
            m_tmpl = kDateTemplate;
            m_buffer = format_value(v, pic);
            break;
        case ValueType::Logical:
            m_tmpl = U"L";
            m_buffer = format_value(v, pic);
            break;
        default: {
            std::u32string text = decode(v.text());
            if (pic.tmpl.empty()) {
                // Without a template the field is exactly as wide as the present text, so an empty
                // text gives a field with no places to type in.
                m_tmpl = std::u32string(text.size(), pic.has('!') ? U'!' : U'X');
            } else {
                m_tmpl = pic.tmpl;
                size_t consumed = 0;
                for (char32_t t : m_tmpl)
                    if (Picture::is_slot(t, false) || !pic.has('R')) ++consumed;
                // Text beyond the template is kept aside and put back by parse_buffer(), so
                // editing does not cut it off: "abcdef" under "XXX" leaves "def" here. With the R
                // function only slots use up characters, as the literals are not part of the
                // value.
                if (consumed < text.size()) m_rest = text.substr(consumed);
            }
            m_buffer = format_value(Value(encode(text)), pic);
            break;
        }
    }
    // Gives every template place a character in the buffer, since the editing code uses one index
    // for both.
    if (m_buffer.size() < m_tmpl.size()) m_buffer.resize(m_tmpl.size(), U' ');
}

Value Get::parse_buffer() const {
    switch (m_type) {
        case ValueType::Number: {
            const bool european = m_functions.find('E') != std::string::npos;
            std::string t;
            bool negative = false;
            // The point is taken from the template's place for it, whatever character is displayed
            // there, and blanks and '+' are skipped. Under "9999.99" the buffer "  12.50" is read
            // as 12.50. A minus in any place makes the number negative.
            for (size_t i = 0; i < m_buffer.size(); ++i) {
                char32_t ch = m_buffer[i];
                if (is_digit(ch)) t += static_cast<char>(ch);
                else if (ch == U'-') negative = true;
                else if (!Picture::is_slot(m_tmpl[i], true) && m_tmpl[i] == U'.') t += '.';
                else if (Picture::is_slot(m_tmpl[i], true) && (ch == (european ? U',' : U'.'))) t += '.';
            }
            // An emptied numeric field counts as zero.
            if (t.empty() || t == ".") t.assign(1, '0');
            Decimal d = Decimal::parse(t).value_or(Decimal(0)).round(m_scale);
            return negative ? -d : d;
        }
        case ValueType::Date: {
            std::string digits;
            bool blank = true;
            for (char32_t ch : m_buffer) {
                if (is_digit(ch)) {
                    digits += static_cast<char>(ch);
                    blank = false;
                } else if (ch != U' ' && ch != U'.') {
                    blank = false;
                }
            }
            if (blank) return Date();
            // A nil value is the sign of an unfinished or impossible date, which bad_date()
            // reports and assign() refuses. "2024. 5.01" has only seven digits and ends here,
            // while an entirely blank field is a valid empty date.
            if (digits.size() != 8) return Value();
            auto d = Date::from_ymd(std::stoi(digits.substr(0, 4)), std::stoi(digits.substr(4, 2)),
                                    std::stoi(digits.substr(6, 2)));
            return d ? Value(*d) : Value();
        }
        case ValueType::Logical: return !m_buffer.empty() && (m_buffer[0] == U'T' || m_buffer[0] == U'Y');
        default: {
            std::u32string out;
            const bool insert_literals = m_functions.find('R') != std::string::npos;
            // With R the literals are left out of the value; without it they belong to the text
            // and are stored with it.
            for (size_t i = 0; i < m_buffer.size(); ++i)
                if (!insert_literals || Picture::is_slot(m_tmpl[i], false)) out.push_back(m_buffer[i]);
            return encode(out + m_rest);
        }
    }
}

bool Get::bad_date() const {
    if (m_type != ValueType::Date) return false;
    const Value v = parse_buffer();
    if (v.is_nil()) return true;
    // A date the field was given stays as it is; only a typed one is checked.
    const Date d = v.date();
    return m_changed && !d.empty() && (d.year() < kFirstYear || d.year() > kLastYear);
}

// During editing this gives what is typed so far, not yet assigned. A date that cannot be read
// falls back to the variable.
Value Get::value() const {
    if (m_focus) {
        Value v = parse_buffer();
        if (!v.is_nil()) return v;
    }
    return m_getter();
}

// On a focused field only the buffer changes. It is marked as changed so that read() assigns it
// when the field is left; otherwise the variable is set at once.
void Get::set_value(const Value& v) {
    if (m_focus) {
        load_buffer(v);
        m_changed = true;
        m_pos = first_editable();
    } else {
        m_setter(v);
    }
    display();
}

void Get::assign() {
    Value v = parse_buffer();
    if (v.is_nil()) return;
    m_setter(v);
}

void Get::display() {
    if (!has_current()) return;
    if (!m_focus) load_buffer(m_getter());
    // After the last place is filled m_pos equals width(), so the drawn cursor is held on the last
    // column. The inner max() covers a field of no width.
    const int cursor = std::min(m_pos, std::max(width() - 1, 0));
    if (m_shown <= 0 || m_shown >= width()) {
        current().write(m_row, m_col, encode(m_buffer), m_focus ? m_enhanced : m_unselected);
        if (m_focus) current().set_cursor(m_row, m_col + cursor);
        return;
    }
    // A scrolling field keeps the cursor inside its window; unfocused it
    // shows the beginning.
    if (!m_focus) m_offset = 0;
    else if (cursor < m_offset) m_offset = cursor;
    else if (cursor >= m_offset + m_shown) m_offset = cursor - m_shown + 1;
    // With 10 columns shown and the cursor moving to place 12, the offset goes from 0 to 3 and the
    // cursor is drawn in the tenth column.
    current().write(m_row, m_col, encode(m_buffer.substr(static_cast<size_t>(m_offset), static_cast<size_t>(m_shown))),
                    m_focus ? m_enhanced : m_unselected);
    if (m_focus) current().set_cursor(m_row, m_col + cursor - m_offset);
}

void Get::focus() {
    load_buffer(m_getter());
    m_focus = true;
    m_changed = false;
    m_pos = first_editable();
    // In a number field, or one with the K function, the first accepted character replaces the old
    // contents instead of being typed into them.
    m_clear = m_type == ValueType::Number || m_functions.find('K') != std::string::npos;
    display();
}

void Get::blur() {
    // The focus is dropped before drawing, so display() loads the variable again and typing that
    // was never assigned, as after Esc, disappears.
    m_focus = false;
    display();
}

bool Get::editable(int i) const {
    if (i < 0 || i >= width()) return false;
    if (m_type == ValueType::Number) return Picture::is_slot(m_tmpl[static_cast<size_t>(i)], true);
    return Picture::is_slot(m_tmpl[static_cast<size_t>(i)], false);
}

int Get::first_editable() const {
    for (int i = 0; i < width(); ++i)
        if (editable(i)) return i;
    return 0;
}

int Get::next_editable(int i) const {
    for (int j = i + 1; j < width(); ++j)
        if (editable(j)) return j;
    // Returning width() means there is no further place. Typing relies on it to see that the field
    // is full, just as -1 from prev_editable() tells that nothing lies to the left.
    return width();
}

int Get::prev_editable(int i) const {
    for (int j = i - 1; j >= 0; --j)
        if (editable(j)) return j;
    return -1;
}

// Judges the character as typed, before put_char() changes its case, so both cases of the logical
// letters are listed. For numbers, dates and logicals the type decides; otherwise the template
// place does.
bool Get::accepts(int i, char32_t ch) const {
    if (m_type == ValueType::Number) return is_digit(ch) || ch == U'-' || ch == U'+' || ch == U' ';
    if (m_type == ValueType::Logical)
        return ch == U'T' || ch == U't' || ch == U'N' || ch == U'n' || ch == U'Y' || ch == U'y' || ch == U'F' ||
               ch == U'f';
    if (m_type == ValueType::Date) return is_digit(ch) || ch == U' ';
    switch (m_tmpl[static_cast<size_t>(i)]) {
        case U'9': return is_digit(ch);
        case U'#': return is_digit(ch) || ch == U' ' || ch == U'-' || ch == U'+';
        case U'A':
        case U'a': return is_letter(ch);
        case U'N':
        case U'n': return is_letter(ch) || is_digit(ch);
        case U'L':
        case U'l':
        case U'Y':
        case U'y':
            return ch == U'T' || ch == U't' || ch == U'N' || ch == U'n' || ch == U'Y' || ch == U'y' || ch == U'F' ||
                   ch == U'f';
        default: return true;
    }
}

// The caller must have checked the place with editable() and accepts(). Logical answers are stored
// as T or N only, so Y becomes T and F becomes N, which parse_buffer() depends on.
void Get::put_char(char32_t ch) {
    const char32_t t = m_tmpl[static_cast<size_t>(m_pos)];
    if (m_type == ValueType::Logical || t == U'L' || t == U'l' || t == U'Y' || t == U'y') {
        ch = upper_char(ch);
        if (ch == U'Y') ch = U'T';
        if (ch == U'F') ch = U'N';
    }
    if (t == U'!' || m_functions.find('!') != std::string::npos) ch = upper_char(ch);
    if (g_insert) {
        // Shift the rest of this run of editable places right by one.
        int end = m_pos;
        while (end + 1 < width() && editable(end + 1)) ++end;
        // Copies from the right end so that nothing is overwritten before it has moved. The last
        // character of the run is lost: typing x at place 1 of "abcd" gives "axbc". Literals and
        // what lies beyond them stay put.
        for (int j = end; j > m_pos; --j) m_buffer[static_cast<size_t>(j)] = m_buffer[static_cast<size_t>(j - 1)];
    }
    m_buffer[static_cast<size_t>(m_pos)] = ch;
    m_changed = true;
    m_pos = next_editable(m_pos);
}

// Closes the gap only up to the next literal and blanks the last place of the run: deleting place
// 1 of "abcd" gives "acd ".
void Get::delete_at(int i) {
    if (!editable(i)) return;
    int end = i;
    while (end + 1 < width() && editable(end + 1)) ++end;
    for (int j = i; j < end; ++j) m_buffer[static_cast<size_t>(j)] = m_buffer[static_cast<size_t>(j + 1)];
    m_buffer[static_cast<size_t>(end)] = U' ';
    m_changed = true;
}

void Get::clear_buffer() {
    for (int i = 0; i < width(); ++i)
        if (editable(i)) m_buffer[static_cast<size_t>(i)] = U' ';
    m_pos = first_editable();
    m_changed = true;
}

void Get::jump_to_decimals() {
    size_t point = m_tmpl.find(U'.');
    if (point == std::u32string::npos) return;
    // The integer part typed so far goes right-aligned; the cursor goes to
    // the first decimal place.
    Value v = parse_buffer();
    Picture pic = Picture::parse(m_picture);
    pic.tmpl = m_tmpl;
    // Only this local copy loses the Z function; m_picture keeps it, so the next load_buffer()
    // formats with it again.
    pic.functions.erase(std::remove(pic.functions.begin(), pic.functions.end(), 'Z'), pic.functions.end());
    m_buffer = format_value(v, pic);
    m_changed = true;
    m_pos = next_editable(static_cast<int>(point));
}

Get::Outcome Get::apply_key(int key) {
    // Both flags last for one key: they are read into locals and cleared, so moving the cursor
    // first, for instance, keeps the old contents and lets typing edit them.
    const bool clear_first = m_clear;
    m_clear = false;
    const bool whole_full = m_whole_full;
    m_whole_full = false;
    switch (key) {
        case K_ENTER: return Outcome::Enter;
        case K_DOWN:
        case K_TAB: return Outcome::Next;
        case K_UP:
        case K_SH_TAB: return Outcome::Previous;
        case K_PGUP:
        case K_PGDN:
        case K_CTRL_W: return Outcome::Write;
        case K_ESC: return Outcome::Escape;
        case K_CTRL_HOME: return Outcome::First;
        // The mode is global and stays on in the next field. The cursor shape follows when read()
        // sets it before the next key.
        case K_INS: g_insert = !g_insert; return Outcome::None;
        case K_LEFT:
            if (int p = prev_editable(m_pos); p >= 0) m_pos = p;
            break;
        case K_RIGHT:
            if (int p = next_editable(m_pos); p < width()) m_pos = p;
            break;
        case K_HOME: m_pos = first_editable(); break;
        case K_END: {
            int last = -1;
            for (int i = 0; i < width(); ++i)
                if (editable(i) && m_buffer[static_cast<size_t>(i)] != U' ') last = i;
            int p = last < 0 ? first_editable() : next_editable(last);
            // The cursor goes just after the last filled place. When the field is full there is no
            // such place, and it stays on the last character.
            if (p >= width()) p = last;
            m_pos = p;
            break;
        }
        case K_BS:
            if (int p = prev_editable(m_pos); p >= 0) {
                m_pos = p;
                delete_at(p);
            }
            break;
        case K_DEL: delete_at(m_pos); break;
        case K_CTRL_Y:
            for (int i = m_pos; i < width(); ++i)
                if (editable(i)) m_buffer[static_cast<size_t>(i)] = U' ';
            m_changed = true;
            break;
        case K_CTRL_U:
            load_buffer(m_getter());
            m_changed = false;
            m_pos = first_editable();
            break;
        default: {
            if (!is_printable(key)) return Outcome::None;
            std::u32string chars = decode(key_char(key));
            if (chars.empty()) return Outcome::None;
            char32_t ch = chars[0];
            // Both point and comma go to the decimals, and they are handled before the whole_full
            // test so that they still work when the whole part is full.
            if (m_type == ValueType::Number && (ch == U'.' || ch == U',')) {
                jump_to_decimals();
                break;
            }
            // A full field that waits for confirmation leaves the cursor past its end; the next
            // character then goes over the last editable place.
            if (m_pos >= width()) m_pos = std::max(prev_editable(width()), 0);
            if (!editable(m_pos) || !accepts(m_pos, ch)) break;
            if (whole_full && is_digit(ch)) {
                // One digit more than the field's whole part holds would
                // slip into the decimals and change the number unseen: it
                // is refused with a tone, the point goes on to the decimals.
                if (has_current()) current().tone(700, 1);
                m_whole_full = true;
                break;
            }
            if (clear_first) clear_buffer();
            const int at = m_pos;
            put_char(ch);
            if (m_type == ValueType::Number && is_digit(ch)) {
                const size_t point = m_tmpl.find(U'.');
                // Set when this digit took the last whole place and the cursor skipped over the
                // point. In "999.99" the third digit goes to place 2 and the cursor jumps to 4,
                // past the point at 3.
                m_whole_full =
                    point != std::u32string::npos && at < static_cast<int>(point) && m_pos > static_cast<int>(point);
            }
            if (m_pos >= width() && !m_confirm) {
                display();
                return Outcome::Typed;  // typed past the end: on to the next field
            }
            break;
        }
    }
    display();
    return Outcome::None;
}

Get& GetList::add(int row, int col, Value& var, std::string picture) {
    // The field keeps a pointer to the variable, so the variable must outlive the list.
    Value* p = &var;
    return add(
        row, col, [p] { return *p; }, [p](const Value& v) { *p = v; }, std::move(picture));
}

Get& GetList::add(int row, int col, Get::Getter getter, Get::Setter setter, std::string picture) {
    // Each field is allocated on its own, so the reference returned stays valid when more fields
    // are added.
    m_gets.push_back(std::make_unique<Get>(row, col, std::move(getter), std::move(setter), std::move(picture)));
    m_gets.back()->display();
    return *m_gets.back();
}

void GetList::display_all() {
    for (auto& g : m_gets) g->display();
}

ReadResult read(GetList& gets, ReadOptions options) {
    ReadResult result;
    const int n = static_cast<int>(gets.size());
    if (n == 0 || !has_current()) return result;
    Screen& s = current();
    gets.display_all();
    const CursorShape old_shape = s.cursor_shape();
    Get* const outer = g_active;
    using Outcome = Get::Outcome;

    int pos = 0;
    // The way the last field was left. A field that may not be entered takes it over as its own
    // outcome, so skipping goes on in the same direction, and Enter before a skipped last field
    // still ends the read.
    Outcome direction = Outcome::Next;
    // Set when the walk turns back at an edge and cleared when a field is entered. Reaching the
    // other edge with one still set means that no field can be entered, and the loop ends instead
    // of going round for ever.
    bool bump_top = false, bump_bottom = false;
    for (;;) {
        Get& g = gets[static_cast<size_t>(pos)];
        Outcome out = direction;
        if (g.run_when()) {
            bump_top = bump_bottom = false;
            g.focus();
            g_active = &g;
            bool message_shown = false;
            Region message;
            for (;;) {
                s.set_cursor_shape(g_insert ? CursorShape::Half : CursorShape::Underline);
                g.display();
                int key = s.read_key();
                if (message_shown) {
                    // The notice stays until the next key of whatever kind, then what it covered
                    // is put back.
                    s.restore(message);
                    message_shown = false;
                }
                if (key == 0) continue;
                if (!options.page_keys_end && (key == K_PGUP || key == K_PGDN)) continue;
                out = g.apply_key(key);
                result.last_key = key;
                if (out == Outcome::None) continue;
                // Esc leaves before the date check, the assignment and the validation, so the
                // variable keeps its value.
                if (out == Outcome::Escape) break;
                if (g.bad_date()) {
                    // On the message row: row 0 holds the screen's hot-key
                    // caption, which the notice would leave half covered.
                    const int col = kCols - static_cast<int>(utf8::length(kBadDate));
                    message = s.save(kRows - 1, col, kRows - 1, kCols - 1);
                    s.write(kRows - 1, col, kBadDate, s.standard());
                    message_shown = true;
                    continue;
                }
                if (g.changed()) {
                    // The variable is set before run_valid(), so a check that reads it sees the
                    // new value. If the check refuses, focus() loads the variable again and
                    // editing starts over from the first place.
                    g.assign();
                    result.updated = true;
                }
                if (!g.run_valid()) {
                    g.focus();
                    continue;
                }
                // A check may put a value of its own into the field (a
                // picker's choice): the variable takes it as well.
                if (g.changed()) g.assign();
                break;
            }
            g.blur();
            g_active = outer;
            if (out == Outcome::Escape) {
                result.escaped = true;
                break;
            }
            // Write ends the whole read at once; the fields after this one are not visited.
            if (out == Outcome::Write) break;
        }
        const int last = pos;
        switch (out) {
            case Outcome::Previous: --pos; break;
            case Outcome::First:
                pos = 0;
                // Going to the first field counts as a forward move, so if that one may not be
                // entered the search continues downwards.
                out = Outcome::Next;
                break;
            default: ++pos; break;
        }
        const bool entered = out == Outcome::Enter || out == Outcome::Typed;
        direction = out == Outcome::Previous ? Outcome::Previous : entered ? Outcome::Enter : Outcome::Next;
        if (pos < 0) {
            if (options.edges_end || bump_bottom) break;
            bump_top = true;
            pos = last;
            direction = Outcome::Next;
        } else if (pos >= n) {
            if (options.edges_end || entered || bump_top) break;
            bump_bottom = true;
            // The same field is tried again, and its entry condition is asked again. Going
            // backwards from here finds the nearest field above if it no longer lets the cursor
            // in.
            pos = last;
            direction = Outcome::Previous;
        }
    }
    s.set_cursor_shape(old_shape);
    return result;
}

// Null when no field is being edited. While a field's entry condition runs it is still the outer
// read's field, because g_active is set only after that.
Get* active_get() { return g_active; }

// Returns the former mode so that a caller can put it back.
bool set_insert_mode(bool on) {
    bool old = g_insert;
    g_insert = on;
    return old;
}

bool insert_mode() { return g_insert; }

// Draws once and keeps no link to the value, unlike a Get. It needs a current screen.
void say(int row, int col, const Value& value, std::string_view picture) {
    std::string text = format_text(value, picture);
    current().say(row, col, text);
}

}  // namespace tvx::screen
