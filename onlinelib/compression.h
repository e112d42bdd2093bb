// The deflate framings the document service speaks: gzip (RFC 1952), zlib
// (RFC 1950) and raw deflate (RFC 1951), over zlib.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tvx::online {

// The framing argument of compress: 1 gzip, 0 zlib, anything else raw.
inline constexpr int kFramingGzip = 1;
inline constexpr int kFramingZlib = 0;
inline constexpr int kFramingRaw = 2;

// The most an answer may inflate to.
inline constexpr size_t kMaxInflatedBytes = 256u << 20;

// `level_index` 0 to 3 is the zlib level 0, 1, the default or 9.  A gzip
// header has no name, time 0, extra flags 0 and system 0.
std::optional<std::string> compress(std::string_view data, int level_index, int framing);

// gzip when the data begins 1F 8B 08 (its optional fields skipped, CRC-32
// and length checked); zlib when the first two bytes are a real zlib header
// (method 8, a window of at most 32 KiB, the header check); raw deflate
// otherwise.  Nothing when the stream is damaged, truncated, fails its
// check or inflates beyond `limit`.
std::optional<std::string> decompress(std::string_view data, size_t limit = kMaxInflatedBytes);

}  // namespace tvx::online
