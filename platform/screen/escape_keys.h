// Keys from the characters a terminal sends, decoded by the screen itself
// rather than by the terminal description: the description often does not
// match the terminal in front of the user (tmux under TERM=xterm-256color
// sends Home as ESC [ 1 ~, which that description does not list), and a
// sequence read as Esc followed by characters would cancel a screen and
// type into the next one.
//
// Forms understood (ESC is 0x1B; CSI is ESC [ or the single 0x9B, SS3 is
// ESC O or 0x8F; m is xterm's modifier parameter, 1 + Shift 1, Alt 2,
// Ctrl 4, Meta 8):
//   CSI A..D, H, F           arrows, Home, End (CSI 1;m X and CSI m X with modifiers)
//   SS3 A..D, H, F, P..S     the same in application cursor mode, F1..F4 (SS3 m X)
//   CSI 1;m P..S             F1..F4 with modifiers
//   CSI n ~, CSI n;m ~       VT220 editing and function keys: 1/7 Home, 2 Ins,
//                            3 Del, 4/8 End, 5 PgUp, 6 PgDn, 11..15 F1..F5,
//                            17..21 F6..F10, 23 F11, 24 F12, 25..34 F13..F20
//                            (Shift+F3..Shift+F10)
//   CSI n $, n ^, n @        rxvt: the same with Shift, Ctrl, Ctrl+Shift
//   CSI a..d, SS3 a..d       rxvt: arrows with Shift, with Ctrl
//   CSI [ A..E               the Linux console's F1..F5
//   CSI n z                  xterm's Sun function-key mode
//   CSI Z                    Shift+Tab
//   SS3 M, SS3 j..y, SS3 X   the keypad in application mode: Enter, * + , - . / 0..9, =
//   CSI 27;m;c ~, CSI c;m u  a character with modifiers (modifyOtherKeys, CSI u)
//   ESC followed by a key    that key with Alt
// Shift does not change a cursor or editing key, as on the PC keyboard; a
// key with modifiers the program has no code for, and any other sequence,
// is dropped whole.
#pragma once

#include <deque>
#include <optional>
#include <string>

namespace tvx::screen {

// How long the rest of a sequence may take to arrive after its first
// character; an Esc followed by nothing for this long is the Esc key.  The
// milliseconds of ESCDELAY when it is set, as curses programs take it;
// otherwise long enough for a sequence split by a slow remote link, short
// enough that a lone Esc still answers at once.
inline constexpr int kSequenceWaitMs = 200;
// What a value of ESCDELAY gives (nullptr: not set; a value that is no
// whole number of milliseconds up to a minute counts as not set).
int sequence_wait_ms(const char* escdelay);
// The environment's, read once.
int sequence_wait_ms();

class EscapeDecoder {
public:
    // One character as the terminal sent it (a Unicode code point).
    void feed(char32_t ch);
    // Nothing more came within sequence_wait_ms(): what was begun is finished.
    void expire();
    // True while a sequence is begun and the next character is waited for.
    bool waiting() const { return m_state != State::Idle; }
    // The next decoded INKEY code, in the order the keys were typed.
    std::optional<int> take();
    // Forgets what was begun and what was decoded (typeahead thrown away).
    void clear() {
        reset();
        m_ready.clear();
    }

private:
    enum class State { Idle, Escape, Csi, Ss3, LinuxF, MouseBytes };

    void finish_csi(char32_t final_ch);
    void finish_ss3(char32_t final_ch);
    void emit(int key);
    void reset();

    State m_state = State::Idle;
    bool m_alt = false;    // an ESC came before the sequence
    std::string m_params;  // parameter and intermediate characters of a CSI or SS3
    int m_skip = 0;        // raw mouse report bytes still to swallow
    std::deque<int> m_ready;
};

}  // namespace tvx::screen
