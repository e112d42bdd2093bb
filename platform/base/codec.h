// Text codecs and UTF-8 helpers.  Text is UTF-8 in memory; CP852 and
// ISO-8859-2 exist only where a file is read or written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tvx {

enum class CodePage { Cp852, Iso88592 };

// Bytes of a code page -> UTF-8.
std::string to_utf8(std::string_view bytes, CodePage cp = CodePage::Cp852);
// The same appended to `out`.
void append_utf8(std::string& out, std::string_view bytes, CodePage cp = CodePage::Cp852);
// UTF-8 -> bytes of a code page; a character the code page lacks becomes '?'.
std::string from_utf8(std::string_view utf8, CodePage cp = CodePage::Cp852);
// The single byte of a code point in a code page, or -1.
int encode_char(char32_t cp, CodePage page = CodePage::Cp852);
char32_t decode_byte(unsigned char b, CodePage page = CodePage::Cp852);

namespace utf8 {

// Number of characters (code points); malformed bytes count one each.
size_t length(std::string_view s);
// Byte offset of character `index` (clamped to the end).
size_t offset(std::string_view s, size_t index);
// Characters [start, start+count) by character positions counted from 0.
std::string substr(std::string_view s, size_t start, size_t count = std::string::npos);
// Decodes one code point at byte position `pos`, advancing it.
char32_t next(std::string_view s, size_t& pos);
void append(std::string& out, char32_t cp);
std::string encode(char32_t cp);
bool valid(std::string_view s);

}  // namespace utf8
}  // namespace tvx
