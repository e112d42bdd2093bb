/*
 * Translates function key numbers, Alt letters and typed characters into key codes, and printable
 * codes back into UTF-8. Code 0 means that there is no such key.
 */
#include "screen/keys.h"

#include "base/codec.h"

namespace tvx::screen {

int f_key(int n) {
    if (n == 1) return K_F1;
    // F2 to F10 run downwards from -1, so 10 gives -9. F1, F11 and F12 lie outside that run.
    if (n >= 2 && n <= 10) return 1 - n;
    if (n == 11) return K_F11;
    if (n == 12) return K_F12;
    return 0;
}

int shift_f_key(int n) {
    if (n >= 1 && n <= 10) return -9 - n;
    if (n == 11) return K_SH_F11;
    if (n == 12) return K_SH_F12;
    return 0;
}

int ctrl_f_key(int n) {
    if (n >= 1 && n <= 10) return -19 - n;
    if (n == 11) return K_CTRL_F11;
    if (n == 12) return K_CTRL_F12;
    return 0;
}

int alt_f_key(int n) {
    if (n >= 1 && n <= 10) return -29 - n;
    if (n == 11) return K_ALT_F11;
    if (n == 12) return K_ALT_F12;
    return 0;
}

int alt_letter(char letter) {
    // Listed in alphabetical order because the codes follow the keyboard rows and cannot be
    // computed from the letter.
    static constexpr int kCodes[26] = {K_ALT_A, K_ALT_B, K_ALT_C, K_ALT_D, K_ALT_E, K_ALT_F, K_ALT_G, K_ALT_H, K_ALT_I,
                                       K_ALT_J, K_ALT_K, K_ALT_L, K_ALT_M, K_ALT_N, K_ALT_O, K_ALT_P, K_ALT_Q, K_ALT_R,
                                       K_ALT_S, K_ALT_T, K_ALT_U, K_ALT_V, K_ALT_W, K_ALT_X, K_ALT_Y, K_ALT_Z};
    if (letter >= 'a' && letter <= 'z') return kCodes[letter - 'a'];
    if (letter >= 'A' && letter <= 'Z') return kCodes[letter - 'A'];
    return 0;
}

bool is_mouse(int key) { return key >= K_MOUSEMOVE && key <= K_MWBACKWARD; }

int char_key(char32_t ch) {
    if (ch < 128) return static_cast<int>(ch);
    int b = encode_char(ch, CodePage::Cp852);
    return b < 0 ? 0 : b;
}

// 127 is left out because it is K_CTRL_BS. Codes above 255 are Alt, mouse and other special keys.
bool is_printable(int key) { return (key >= 32 && key <= 126) || (key >= 128 && key <= 255); }

std::string key_char(int key) {
    if (!is_printable(key)) return {};
    if (key < 128) return std::string(1, static_cast<char>(key));
    return utf8::encode(decode_byte(static_cast<unsigned char>(key), CodePage::Cp852));
}

}  // namespace tvx::screen
