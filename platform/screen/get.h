// Entry fields: @ row, col SAY ... GET var PICTURE ... VALID ... WHEN ...,
// then READ.  A field is bound to a value through a getter and a setter (or
// straight to a tvx::Value); its type (text, number, date, logical) comes
// from the value it starts with.
//
// Keys while reading: characters enter at the cursor (overwrite mode first,
// Ins toggles insert), Left/Right/Home/End move, BS and Del delete, Ctrl+Y
// clears to the end, Ctrl+U undoes the field; Enter, Down and Tab go to the
// next field, Up and Shift+Tab to the previous one; Enter on the last field
// ends the entry; PgUp/PgDn and Ctrl+W end it as well (unless switched off);
// Esc abandons it, leaving the field being edited unchanged.  A date field
// refuses an impossible date and a typed year outside 1900 to 2099, saying
// so on row 24 until the next key.  A picture
// with "@S<n>" shows the field in n columns and scrolls it under the cursor.  Hot keys of the
// screen (Screen::set_key) run their action while a field is active; the
// action reaches the field through active_get().
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/value.h"
#include "screen/colour.h"

namespace tvx::screen {

class Get {
public:
    using Getter = std::function<Value()>;
    using Setter = std::function<void(const Value&)>;
    using Check = std::function<bool(Get&)>;

    Get(int row, int col, Getter getter, Setter setter, std::string picture);

    int row() const { return m_row; }
    int col() const { return m_col; }
    const std::string& name() const { return m_name; }
    Get& name(std::string n) {
        m_name = std::move(n);
        return *this;
    }
    Get& valid(Check check) {
        m_valid = std::move(check);
        return *this;
    }
    Get& when(Check check) {
        m_when = std::move(check);
        return *this;
    }
    // Colours "unselected,enhanced" (two pairs); by default the unselected
    // and enhanced parts of the colour setting when the field was made.
    Get& colour(Attr unselected, Attr enhanced) {
        m_unselected = unselected;
        m_enhanced = enhanced;
        return *this;
    }
    // Typing to the end of the field keeps the cursor in it (SET CONFIRM
    // ON): an amount typed with its grosze is left with Enter, so that the
    // screen sees the Enter it may act on.
    Get& confirm() {
        m_confirm = true;
        return *this;
    }
    const std::string& picture() const { return m_picture; }
    int width() const;

    ValueType type() const { return m_type; }
    bool is_numeric() const { return m_type == ValueType::Number; }
    bool has_focus() const { return m_focus; }
    bool changed() const { return m_changed; }
    // The value as the field now reads (the edit buffer while it has focus).
    Value value() const;
    // Replaces the field's value; while the field has focus the edit buffer
    // takes it and the field counts as changed.
    void set_value(const Value& v);
    // Stores the buffer into the variable.
    void assign();
    void display();

    // Used by READ.
    bool run_when() { return !m_when || m_when(*this); }
    bool run_valid() { return !m_valid || m_valid(*this); }
    void focus();
    void blur();
    enum class Outcome { None, Enter, Next, Previous, Write, Escape, First, Typed };
    Outcome apply_key(int key);
    bool bad_date() const;

private:
    void load_buffer(const Value& v);
    Value parse_buffer() const;
    bool editable(int i) const;
    int first_editable() const;
    int next_editable(int i) const;
    int prev_editable(int i) const;
    bool accepts(int i, char32_t ch) const;
    void put_char(char32_t ch);
    void delete_at(int i);
    void jump_to_decimals();
    void clear_buffer();

    int m_row, m_col;
    std::string m_name;
    Getter m_getter;
    Setter m_setter;
    std::string m_picture;
    Check m_valid, m_when;
    Attr m_unselected, m_enhanced;
    ValueType m_type = ValueType::Text;
    int m_scale = 0;
    std::u32string m_tmpl;  // one template char per column ('X' where free)
    std::string m_functions;
    std::u32string m_buffer;
    std::u32string m_rest;  // text past the template, kept unchanged
    int m_pos = 0;
    int m_shown = 0;   // "@S<n>": columns shown (0: the whole field)
    int m_offset = 0;  // first character shown of a scrolling field
    bool m_focus = false;
    bool m_changed = false;
    bool m_clear = false;       // the first typed key clears the field
    bool m_whole_full = false;  // a number's whole part was just filled by typing
    bool m_confirm = false;     // typing to the end does not leave the field
};

class GetList {
public:
    // @ row, col GET var [PICTURE picture]: binds a Value.
    Get& add(int row, int col, Value& var, std::string picture = "");
    Get& add(int row, int col, Get::Getter getter, Get::Setter setter, std::string picture = "");
    size_t size() const { return m_gets.size(); }
    Get& operator[](size_t i) { return *m_gets[i]; }
    void display_all();
    void clear() { m_gets.clear(); }

private:
    std::vector<std::unique_ptr<Get>> m_gets;
};

struct ReadOptions {
    bool page_keys_end = true;  // PgUp/PgDn end the entry (READ_ switches this off)
    bool edges_end = false;     // Up on the first / Down on the last field end it (ReadExit)
};

struct ReadResult {
    bool updated = false;  // some field was changed and stored
    bool escaped = false;  // left with Esc
    int last_key = 0;
};

// READ: edits the fields until the entry ends.  The list is kept (CLEAR GETS
// is the caller's).
ReadResult read(GetList& gets, ReadOptions options = {});

// The field being edited (GETACTIVE), or nullptr outside READ.
Get* active_get();
// The insert mode of entry (READINSERT); returns the previous mode.
bool set_insert_mode(bool on);
bool insert_mode();

// @ row, col SAY value PICTURE picture.
void say(int row, int col, const Value& value, std::string_view picture = "");

}  // namespace tvx::screen
