/*
 * Packs and unpacks deflate data in three framings: gzip, zlib and bare. zlib is run only on the
 * bare stream, and the headers and checksums around it are written and checked here by hand.
 * compress frames the result of deflate_raw as asked; decompress tells the framing from the first
 * bytes, and inflate_raw reports where the stream ended so that the trailer can be found.
 */
#include "onlinelib/compression.h"

#include <zlib.h>

#include <cstdint>

namespace tvx::online {

namespace {

// The caller makes sure that four bytes exist at `at`. Bytes 78 56 34 12 give 0x12345678; without
// the unsigned cast, bytes from 0x80 up could extend their sign over the others.
uint32_t little_endian(std::string_view s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    return v;
}

uint32_t big_endian(std::string_view s, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

void put_little_endian(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void put_big_endian(std::string& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::optional<std::string> deflate_raw(std::string_view data, int level) {
    z_stream z{};
    // Negative window bits make zlib leave out its own header and checksum.
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete;
    // the string is cut to the real length afterwards.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int r = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (r != Z_STREAM_END) return std::nullopt;
    return out;
}

// Inflates the raw deflate stream at the start of `data`; `used` says how
// many bytes it took.  Nothing unless the stream ends properly within the
// limit.
std::optional<std::string> inflate_raw(std::string_view data, size_t limit, size_t& used) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char block[65536];
    int r = Z_OK;
    while (r == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(block);
        z.avail_out = sizeof block;
        r = inflate(&z, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END) break;
        const size_t n = sizeof block - z.avail_out;
        // Tested before the append, so the output never grows past the limit; exactly `limit`
        // bytes are still accepted. The error code only serves to fail the Z_STREAM_END test
        // below.
        if (out.size() + n > limit) {
            r = Z_MEM_ERROR;
            break;
        }
        out.append(block, n);
        if (r == Z_OK && n == 0 && z.avail_in == 0) break;  // truncated: no more input, no end
    }
    // inflate stops at the end of the stream, so the input it left over is the trailer or whatever
    // else follows.
    used = data.size() - z.avail_in;
    inflateEnd(&z);
    if (r != Z_STREAM_END) return std::nullopt;
    return out;
}

bool zlib_header(std::string_view d) {
    if (d.size() < 2) return false;
    const auto cmf = static_cast<unsigned char>(d[0]), flg = static_cast<unsigned char>(d[1]);
    // Method 8 with a window of at most 32 KB, and the two bytes as one number divisible by 31: 78
    // 9C is 30876 = 31 * 996.
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256u + flg) % 31 == 0;
}

}  // namespace

// level_index picks stored, fastest, default or best compression; another index gives nothing. A
// framing other than the two named ones returns the bare stream.
std::optional<std::string> compress(std::string_view data, int level_index, int framing) {
    static constexpr int kLevels[] = {0, 1, Z_DEFAULT_COMPRESSION, 9};
    if (level_index < 0 || level_index > 3) return std::nullopt;
    std::optional<std::string> body = deflate_raw(data, kLevels[level_index]);
    if (!body) return std::nullopt;
    std::string out;
    if (framing == kFramingGzip) {
        // The length is given because the header contains zero bytes, at which a plain literal
        // would end. The flags are zero, so no optional fields follow these 10 bytes.
        out = std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x00", 10);
        out += *body;
        put_little_endian(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                                           static_cast<uInt>(data.size()))));
        // gzip keeps the length modulo 2^32, which the cast produces; decompress compares it the
        // same way.
        put_little_endian(out, static_cast<uint32_t>(data.size()));
    } else if (framing == kFramingZlib) {
        out = "\x78\x9C";
        out += *body;
        put_big_endian(out, static_cast<uint32_t>(adler32(1, reinterpret_cast<const Bytef*>(data.data()),
                                                          static_cast<uInt>(data.size()))));
    } else {
        out = std::move(*body);
    }
    return out;
}

// The optional gzip fields must be skipped in this order, as each one starts where the previous
// ended.
std::optional<std::string> decompress(std::string_view d, size_t limit) {
    size_t used = 0;
    if (d.size() >= 3 && static_cast<unsigned char>(d[0]) == 0x1F && static_cast<unsigned char>(d[1]) == 0x8B &&
        static_cast<unsigned char>(d[2]) == 0x08) {
        if (d.size() < 10) return std::nullopt;
        const auto flags = static_cast<unsigned char>(d[3]);
        size_t at = 10;
        if (flags & 0x04) {  // FEXTRA: two length bytes, then the field
            if (d.size() < at + 2) return std::nullopt;
            // Length bytes 04 00 move the position from 10 to 16: two for the length itself and
            // four for the field.
            at += 2 + (static_cast<unsigned char>(d[at]) |
                       (static_cast<size_t>(static_cast<unsigned char>(d[at + 1])) << 8));
        }
        for (unsigned char zero_ended : {0x08, 0x10}) {  // FNAME, FCOMMENT
            if (!(flags & zero_ended)) continue;
            const size_t end = d.find('\0', at);
            if (end == std::string_view::npos) return std::nullopt;
            at = end + 1;
        }
        if (flags & 0x02) at += 2;  // FHCRC
        // The skips above can run past the end, and substr would throw there.
        if (at > d.size()) return std::nullopt;
        std::optional<std::string> out = inflate_raw(d.substr(at), limit, used);
        // Eight bytes must remain after the stream, the CRC and then the length, before
        // little_endian may read them.
        if (!out || d.size() < at + used + 8) return std::nullopt;
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(out->data()), static_cast<uInt>(out->size())));
        if (little_endian(d, at + used) != crc || little_endian(d, at + used + 4) != static_cast<uint32_t>(out->size()))
            return std::nullopt;
        return out;
    }
    if (zlib_header(d)) {
        const size_t at = (static_cast<unsigned char>(d[1]) & 0x20) ? 6 : 2;  // FDICT: the dictionary's id
        if (d.size() < at) return std::nullopt;
        std::optional<std::string> out = inflate_raw(d.substr(at), limit, used);
        // The zlib trailer is a single Adler-32 of four bytes, high byte first, unlike gzip's.
        if (!out || d.size() < at + used + 4) return std::nullopt;
        const uint32_t sum = static_cast<uint32_t>(
            adler32(1, reinterpret_cast<const Bytef*>(out->data()), static_cast<uInt>(out->size())));
        if (big_endian(d, at + used) != sum) return std::nullopt;
        return out;
    }
    // Bare deflate has no checksum, so here only the stream's proper end and the limit decide.
    return inflate_raw(d, limit, used);
}

}  // namespace tvx::online
