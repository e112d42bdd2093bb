// UTF-16 at the edges: the online-services library and its callers exchange
// texts as 16-bit units; everything in memory stays UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tvx::utf16 {

// UTF-8 -> UTF-16; malformed bytes become U+FFFD.
std::u16string from_utf8(std::string_view utf8);
// UTF-16 -> UTF-8; an unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::u16string_view text);
// Length of a zero-terminated text in 16-bit units; a null pointer is empty.
size_t length(const char16_t* text);

}  // namespace tvx::utf16
