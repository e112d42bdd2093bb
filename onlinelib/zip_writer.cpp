// Layout (all numbers little-endian): a local file header (signature
// 0x04034b50, version 20, flags with bit 11 for a UTF-8 name, method 8,
// DOS time and date, CRC-32, compressed and plain sizes, name length, no
// extra field), the name, the raw deflate stream; then the central
// directory entry (0x02014b50) and the end record (0x06054b50).
#include "onlinelib/zip_writer.h"

#include <zlib.h>

#include <cstdint>
#include <limits>

namespace tvx::online {

namespace {

void u16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void u32(std::string& out, uint32_t v) {
    u16(out, v & 0xFFFF);
    u16(out, v >> 16);
}

bool is_ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

Result<std::string> deflate_raw(std::string_view data) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return Error(1, "Nie udalo sie skompresowac pliku");
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return Error(1, "Nie udalo sie skompresowac pliku");
    return out;
}

}  // namespace

Result<std::string> zip_single_entry(std::string_view name, std::string_view data, std::time_t modified) {
    if (data.size() >= std::numeric_limits<uint32_t>::max() || name.size() > 0xFFFF)
        return Error(1, "Nie udalo sie skompresowac pliku");
    const std::string packed = TRY(deflate_raw(data));
    const auto crc =
        static_cast<uint32_t>(crc32_z(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), data.size()));
    std::tm tm{};
    localtime_r(&modified, &tm);
    if (tm.tm_year < 80) tm = std::tm{0, 0, 0, 1, 0, 80, 0, 0, 0, 0, nullptr};
    const uint32_t dos_time = static_cast<uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    const uint32_t dos_date = static_cast<uint32_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    const uint32_t flags = is_ascii(name) ? 0 : 0x0800;

    std::string zip;
    zip.reserve(packed.size() + 2 * name.size() + 100);
    u32(zip, 0x04034b50);
    u16(zip, 20);
    u16(zip, flags);
    u16(zip, 8);
    u16(zip, dos_time);
    u16(zip, dos_date);
    u32(zip, crc);
    u32(zip, static_cast<uint32_t>(packed.size()));
    u32(zip, static_cast<uint32_t>(data.size()));
    u16(zip, static_cast<uint32_t>(name.size()));
    u16(zip, 0);
    zip += name;
    zip += packed;

    const auto directory_at = static_cast<uint32_t>(zip.size());
    u32(zip, 0x02014b50);
    u16(zip, 20);  // made by: MS-DOS compatible, version 2.0
    u16(zip, 20);
    u16(zip, flags);
    u16(zip, 8);
    u16(zip, dos_time);
    u16(zip, dos_date);
    u32(zip, crc);
    u32(zip, static_cast<uint32_t>(packed.size()));
    u32(zip, static_cast<uint32_t>(data.size()));
    u16(zip, static_cast<uint32_t>(name.size()));
    u16(zip, 0);  // extra field
    u16(zip, 0);  // comment
    u16(zip, 0);  // disk
    u16(zip, 0);  // internal attributes
    u32(zip, 0);  // external attributes
    u32(zip, 0);  // offset of the local header
    zip += name;
    const auto directory_size = static_cast<uint32_t>(zip.size() - directory_at);

    u32(zip, 0x06054b50);
    u16(zip, 0);
    u16(zip, 0);
    u16(zip, 1);
    u16(zip, 1);
    u32(zip, directory_size);
    u32(zip, directory_at);
    u16(zip, 0);
    if (zip.size() >= std::numeric_limits<uint32_t>::max()) return Error(1, "Nie udalo sie skompresowac pliku");
    return zip;
}

}  // namespace tvx::online
