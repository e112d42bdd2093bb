/*
 * Turns the characters a terminal sends, fed one at a time, into INKEY codes.
 * EscapeDecoder::feed() runs a small state machine: it collects the parameters of a sequence in
 * m_params and hands the final character to finish_csi() or finish_ss3(). These reduce the
 * sequence to a Named key with modifier bits, or to a character with modifier bits, and key_with()
 * or char_with() looks up the code. Codes pass through emit() into a queue that take() empties.
 * Because a lone Esc looks like the start of a sequence, the caller has to call expire() when
 * nothing follows in time.
 */
#include "screen/escape_keys.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "screen/keys.h"

namespace tvx::screen {
namespace {

constexpr char32_t kEsc = 0x1B, kCsi8 = 0x9B, kSs38 = 0x8F;
constexpr size_t kLongest = 32;  // longer is no key: dropped

// Modifier bits, as xterm counts them in its parameter (value - 1).
constexpr unsigned kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;

// F1 must stay the last name: F2 and up have no names of their own and are the values after it,
// which is why key_with() tests for function keys with >= Named::F1.
enum class Named { None, Up, Down, Left, Right, Home, End, Ins, Del, PgUp, PgDn, F1 };

Named f(int n) { return static_cast<Named>(static_cast<int>(Named::F1) + n - 1); }

struct Pressed {
    Named key = Named::None;
    unsigned mods = 0;
};

// Takes 1 off the parameter and keeps the bits known here: 6 gives 5, Shift and Ctrl; 9 gives 8,
// Meta, which counts as Alt. Absent parameters arrive as -1 and mean no modifiers, and bits above
// Meta are ignored.
unsigned mods_of(int param) {
    if (param <= 1) return 0;
    const unsigned v = static_cast<unsigned>(param - 1);
    return (v & kShift) | ((v & (kAlt | kMeta)) ? kAlt : 0) | (v & kCtrl);
}

// The INKEY code of a named key with modifiers; 0 when the program has none.
int key_with(Pressed p) {
    if (p.key == Named::None) return 0;
    if (p.key >= Named::F1) {
        const int n = static_cast<int>(p.key) - static_cast<int>(Named::F1) + 1;
        // A function key takes at most one modifier, so Ctrl+Shift+F1 gives 0 and is dropped.
        switch (p.mods) {
            case 0: return f_key(n);
            case kShift: return shift_f_key(n);
            case kCtrl: return ctrl_f_key(n);
            case kAlt: return alt_f_key(n);
            default: return 0;
        }
    }
    // Shift is masked out for the cursor and editing keys, so Shift+Up gives K_UP and
    // Ctrl+Shift+Up gives K_CTRL_UP. Whatever includes Alt finds no code in the table and gives 0.
    const unsigned mods = p.mods & ~kShift;
    struct Codes {
        Named key;
        int plain, ctrl;
    };
    static constexpr Codes kCodes[] = {
        {Named::Up, K_UP, K_CTRL_UP},
        {Named::Down, K_DOWN, K_CTRL_DOWN},
        {Named::Left, K_LEFT, K_CTRL_LEFT},
        {Named::Right, K_RIGHT, K_CTRL_RIGHT},
        {Named::Home, K_HOME, K_CTRL_HOME},
        {Named::End, K_END, K_CTRL_END},
        {Named::Ins, K_INS, 0},
        {Named::Del, K_DEL, 0},
        {Named::PgUp, K_PGUP, K_CTRL_PGUP},
        {Named::PgDn, K_PGDN, K_CTRL_PGDN},
    };
    for (const auto& c : kCodes)
        if (c.key == p.key) return mods == 0 ? c.plain : mods == kCtrl ? c.ctrl : 0;
    return 0;
}

// A character with modifiers (modifyOtherKeys, CSI u).
int char_with(int ch, unsigned mods) {
    const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    if (letter) {
        if (mods == 0) return ch;
        if (mods == kShift) return ch >= 'a' ? ch - 32 : ch;
        // The low five bits make the control code: 'c' is 99, and 99 & 31 is 3. Shift is ignored
        // beside Ctrl or Alt, while Ctrl and Alt together fall through to 0.
        if ((mods & ~kShift) == kCtrl) return ch & 31;
        if ((mods & ~kShift) == kAlt) return alt_letter(static_cast<char>(ch));
        return 0;
    }
    switch (ch) {
        case 13: return mods == 0 ? K_ENTER : mods == kCtrl ? K_CTRL_ENTER : 0;
        case 9: return mods == 0 ? K_TAB : mods == kShift ? K_SH_TAB : 0;
        case 27: return mods == 0 ? K_ESC : 0;
        case 8:
        case 127: return mods == 0 ? K_BS : mods == kCtrl ? K_CTRL_BS : 0;
        default: break;
    }
    // Also catches the -1 of a missing parameter. From here on Shift is accepted but changes
    // nothing, since the character is taken as the terminal gave it.
    if (ch < 32 || ch > 0x10FFFF || (mods & ~kShift) != 0) return 0;
    return char_key(static_cast<char32_t>(ch));
}

// The number of a VT220-style key (CSI n ~).
Pressed tilde_key(int n) {
    switch (n) {
        case 1:
        case 7: return {Named::Home};
        case 2: return {Named::Ins};
        case 3: return {Named::Del};
        case 4:
        case 8: return {Named::End};
        case 5: return {Named::PgUp};
        case 6: return {Named::PgDn};
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return {f(n - 10)};
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return {f(n - 11)};
        case 23: return {f(11)};
        case 24: return {f(12)};
        // F13..F20 of the VT220 keyboard, which its descendants send for Shift+F3..Shift+F10.
        case 25: return {f(3), kShift};
        case 26: return {f(4), kShift};
        case 28: return {f(5), kShift};
        case 29: return {f(6), kShift};
        case 31: return {f(7), kShift};
        case 32: return {f(8), kShift};
        case 33: return {f(9), kShift};
        case 34: return {f(10), kShift};
        default: return {};
    }
}

// xterm's Sun function-key mode (CSI n z).
Pressed sun_key(int n) {
    if (n >= 224 && n <= 235) return {f(n - 223)};
    switch (n) {
        case 192: return {f(11)};
        case 193: return {f(12)};
        case 2: return {Named::Ins};
        case 3: return {Named::Del};
        case 214: return {Named::Home};
        case 220: return {Named::End};
        case 216: return {Named::PgUp};
        case 222: return {Named::PgDn};
        default: return {};
    }
}

// Used for both CSI and SS3 finals. The lower-case rxvt forms reach it after 32 is taken off, so
// 'a' is looked up as 'A'.
Named letter_key(char32_t final_ch) {
    switch (final_ch) {
        case 'A': return Named::Up;
        case 'B': return Named::Down;
        case 'C': return Named::Right;
        case 'D': return Named::Left;
        case 'H': return Named::Home;
        case 'F': return Named::End;
        case 'P': return f(1);
        case 'Q': return f(2);
        case 'R': return f(3);
        case 'S': return f(4);
        default: return Named::None;
    }
}

// The numbers of "n;m;..." (an empty one is -1); false when something else is there.
bool numbers(const std::string& text, std::vector<int>& out) {
    // An empty text gives an empty list, whereas "5;" gives 5 and -1, and ";5" gives -1 and 5.
    // Callers rely on this to tell no parameters from an empty one.
    out.clear();
    if (text.empty()) return true;
    int v = -1;
    for (char c : text) {
        if (c == ';') {
            out.push_back(v);
            v = -1;
        } else if (c >= '0' && c <= '9') {
            v = (v < 0 ? 0 : v) * 10 + (c - '0');
            // Stopping at the highest Unicode code point also keeps v small enough that the next
            // multiplication by ten cannot overflow an int.
            if (v > 0x10FFFF) return false;
        } else {
            return false;
        }
    }
    out.push_back(v);
    return true;
}

int plain_key(char32_t ch) {
    if (ch == 127) return K_BS;
    // Control characters pass as their own numbers, so Ctrl+A is 1. A NUL becomes 0, which emit()
    // drops.
    if (ch < 32) return static_cast<int>(ch);
    if (ch >= 0x80 && ch < 0xA0) return 0;  // C1 controls are no keys
    return char_key(ch);
}

}  // namespace

int sequence_wait_ms(const char* escdelay) {
    // At most five digits are let through, so atoi() below cannot overflow. "0" is accepted and
    // gives no wait, while "60001" passes the digit test but falls back to the default.
    if (escdelay == nullptr || *escdelay == '\0' || std::strlen(escdelay) > 5) return kSequenceWaitMs;
    for (const char* c = escdelay; *c; ++c)
        if (*c < '0' || *c > '9') return kSequenceWaitMs;
    const int ms = std::atoi(escdelay);
    return ms <= 60000 ? ms : kSequenceWaitMs;
}

int sequence_wait_ms() {
    // The static is set on the first call, so a later change of the environment has no effect.
    static const int ms = sequence_wait_ms(std::getenv("ESCDELAY"));
    return ms;
}

void EscapeDecoder::reset() {
    m_state = State::Idle;
    m_alt = false;
    m_params.clear();
    m_skip = 0;
}

void EscapeDecoder::emit(int key) {
    // Zero means "no code" throughout the lookups, so they can be passed straight in without a
    // test at each call.
    if (key != 0) m_ready.push_back(key);
}

std::optional<int> EscapeDecoder::take() {
    if (m_ready.empty()) return std::nullopt;
    int k = m_ready.front();
    m_ready.pop_front();
    return k;
}

void EscapeDecoder::feed(char32_t ch) {
    switch (m_state) {
        case State::Idle:
            if (ch == kEsc) {
                m_state = State::Escape;
            } else if (ch == kCsi8) {
                m_state = State::Csi;
            } else if (ch == kSs38) {
                m_state = State::Ss3;
            } else {
                emit(plain_key(ch));
            }
            return;
        case State::Escape:
            if (ch == '[') {
                m_state = State::Csi;
            } else if (ch == 'O') {
                m_state = State::Ss3;
            } else if (ch == kEsc) {
                // ESC ESC: the second begins a key sent with Alt; a third
                // means the first two were Esc pressed with Alt.
                if (m_alt) emit(K_ESC);
                m_alt = true;
            } else {
                // Alt with a character: only Alt+letter has a code.
                const bool alt = !m_alt && ch < 128;
                // The alt flag is worked out before this reset because reset() clears m_alt. After
                // ESC ESC an ordinary character is dropped together with both escapes.
                reset();
                if (alt) emit(alt_letter(static_cast<char>(ch)));
            }
            return;
        // Once m_params holds kLongest characters its first one is overwritten with '!'. That is
        // neither a digit nor a marker, so numbers() later fails and the whole sequence is
        // dropped, but only after its final character has been consumed. The SS3 state does the
        // same.
        case State::Csi:
            if (m_params.empty() && ch == '[') {
                m_state = State::LinuxF;
            } else if (ch == '$' && !m_params.empty()) {
                finish_csi(ch);  // rxvt's Shift mark ends the sequence
            } else if (ch >= 0x20 && ch <= 0x3F) {
                // An overlong sequence is read to its end all the same, and dropped.
                if (m_params.size() < kLongest) m_params += static_cast<char>(ch);
                else m_params[0] = '!';
            } else if (ch >= 0x40 && ch <= 0x7E) {
                finish_csi(ch);
            } else {
                // A character that cannot belong to the sequence abandons it and is swallowed too.
                // An ESC is fed again, now from Idle, so that the key it begins is not lost.
                reset();
                if (ch == kEsc) feed(ch);
            }
            return;
        case State::Ss3:
            if ((ch >= '0' && ch <= '9') || ch == ';') {
                if (m_params.size() < kLongest) m_params += static_cast<char>(ch);
                else m_params[0] = '!';
            } else if (ch >= 0x40 && ch <= 0x7E) {
                finish_ss3(ch);
            } else {
                reset();
                if (ch == kEsc) feed(ch);
            }
            return;
        case State::LinuxF: {
            // The Alt flag has to be read before reset() clears it.
            const unsigned mods = m_alt ? kAlt : 0;
            reset();
            if (ch >= 'A' && ch <= 'E') emit(key_with({f(static_cast<int>(ch - 'A') + 1), mods}));
            return;
        }
        case State::MouseBytes:
            if (--m_skip <= 0) reset();
            return;
    }
}

void EscapeDecoder::expire() {
    switch (m_state) {
        // ESC ESC followed by silence also ends here and gives a single K_ESC. An unfinished CSI
        // gives nothing.
        case State::Escape: emit(K_ESC); break;
        case State::Ss3:
            // ESC O and nothing more: Alt+Shift+O.
            if (!m_alt && m_params.empty()) emit(K_ALT_O);
            break;
        default: break;
    }
    reset();
}

void EscapeDecoder::finish_csi(char32_t final_ch) {
    const unsigned alt = m_alt ? kAlt : 0;
    // A copy, because reset() below empties m_params before the numbers have been used.
    std::string text = m_params;
    char marker = 0;
    if (!text.empty() && (text[0] == '<' || text[0] == '=' || text[0] == '>' || text[0] == '?')) {
        marker = text[0];
        text.erase(0, 1);
    }
    std::vector<int> p;
    const bool plain_numbers = numbers(text, p);
    // The decoder goes back to Idle before the sequence is judged, so every return below leaves it
    // ready for the next key. The mouse case must set its state after this, or it would be wiped
    // out.
    reset();
    // A mouse report that reached us undecoded: dropped with its three bytes.
    if (final_ch == 'M' && text.empty() && marker == 0) {
        m_state = State::MouseBytes;
        m_skip = 3;
        return;
    }
    if (!plain_numbers || marker == '<' || marker == '=' || marker == '?') return;
    auto param = [&](size_t i) { return i < p.size() ? p[i] : -1; };

    switch (final_ch) {
        case '~':
        case '$':
        case '^':
        case '@': {
            if (marker) return;
            // In CSI 27;5;13 ~ the modifiers come second and the character third: 5 means Ctrl and
            // 13 is Enter, which gives K_CTRL_ENTER.
            if (final_ch == '~' && param(0) == 27 && p.size() >= 3) {
                emit(char_with(param(2), mods_of(param(1)) | alt));
                return;
            }
            Pressed k = tilde_key(param(0));
            k.mods |= mods_of(param(1)) | alt;
            // The final character adds its modifiers to those of the parameter: CSI 11 ^ is
            // Ctrl+F1.
            if (final_ch == '$') k.mods |= kShift;
            if (final_ch == '^') k.mods |= kCtrl;
            if (final_ch == '@') k.mods |= kCtrl | kShift;
            emit(key_with(k));
            return;
        }
        case 'u':
            if (!marker) emit(char_with(param(0), mods_of(param(1)) | alt));
            return;
        case 'z': {
            Pressed k = sun_key(param(0));
            k.mods |= mods_of(param(1)) | alt;
            emit(key_with(k));
            return;
        }
        case 'Z':
            if (p.empty() && !alt) emit(K_SH_TAB);
            return;
        case 'a':
        case 'b':
        case 'c':
        case 'd':
            // Only the bare form is a key. A terminal's reply such as CSI > 0;1;0 c has
            // parameters, so it is not taken for Shift+Right.
            if (p.empty()) emit(key_with({letter_key(static_cast<char32_t>(final_ch - 32)), kShift | alt}));
            return;
        default: break;
    }
    const Named key = letter_key(final_ch);
    if (key == Named::None) return;
    // F1..F4 come as CSI only with their modifiers; a bare CSI P..S is no key.
    if (key >= Named::F1 && p.empty()) return;
    // With two parameters the second holds the modifiers, with one the first does: CSI 1;5 A and
    // CSI 5 A both give K_CTRL_UP, and CSI A has none.
    const int m = p.size() >= 2 ? param(1) : param(0);
    emit(key_with({key, mods_of(m) | alt}));
}

void EscapeDecoder::finish_ss3(char32_t final_ch) {
    const unsigned alt = m_alt ? kAlt : 0;
    std::vector<int> p;
    const bool ok = numbers(m_params, p);
    reset();
    if (!ok) return;
    const int m = p.size() >= 2 ? p[1] : p.empty() ? -1 : p[0];
    const unsigned mods = mods_of(m) | alt;
    if (final_ch == 'M') {
        // Enter with Shift or Alt has no code and is dropped here.
        emit(mods == 0 ? K_ENTER : mods == kCtrl ? K_CTRL_ENTER : 0);
        return;
    }
    // The keypad in application mode gives its characters.
    static constexpr char kKeypad[] = "*+,-./0123456789";
    // The sixteen letters j to y index the sixteen characters in order: 'j' gives '*', 'p' gives
    // '0' and 'y' gives '9'. Shift is ignored, while Ctrl or Alt drops the key.
    if (final_ch >= 'j' && final_ch <= 'y') {
        if ((mods & ~kShift) == 0) emit(kKeypad[final_ch - 'j']);
        return;
    }
    if (final_ch == 'X') {
        if ((mods & ~kShift) == 0) emit('=');
        return;
    }
    if (final_ch >= 'a' && final_ch <= 'd') {
        emit(key_with({letter_key(final_ch - 32), kCtrl | alt}));
        return;
    }
    // An unknown final letter becomes Named::None, which key_with() turns into 0 and emit() drops.
    emit(key_with({letter_key(final_ch), mods}));
}

}  // namespace tvx::screen
