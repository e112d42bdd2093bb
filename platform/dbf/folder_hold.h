// Every table of a folder held at once, for work on the folder's files as a
// whole.  A copy reads them under each table's table lock (other
// workstations go on reading, their writes wait), so it never holds a
// half-posted document; a deletion or a restore holds them exclusively, so
// nobody has one open while they change.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tvx::dbf {

enum class Hold { TableLock, Exclusive };

struct HoldOptions {
    Hold how = Hold::TableLock;
    // Tables left alone (by file name), such as the report buffers.
    std::function<bool(std::string_view name)> skip;
    // Called while a table is busy (held by someone else); true tries again,
    // false (or none) gives up with kErrBusy naming the table.
    std::function<bool(const std::string& name)> wait;
};

// The held tables; destroying it (or release()) lets them go.
class HeldTables {
public:
    HeldTables() = default;
    HeldTables(HeldTables&& other) noexcept : m_files(std::move(other.m_files)) { other.m_files.clear(); }
    HeldTables& operator=(HeldTables&& other) noexcept;
    ~HeldTables() { release(); }
    size_t size() const { return m_files.size(); }
    void release();

private:
    friend Result<HeldTables> hold_tables(const std::filesystem::path&, const HoldOptions&);
    std::vector<int> m_files;
};

// Holds every "*.dbf" (any letter case) directly in `folder` with the
// engine's own locks, so a file need not be a readable table to be held.
// Nothing is held when one fails: a file that cannot be opened, or a busy
// one given up.
Result<HeldTables> hold_tables(const std::filesystem::path& folder, const HoldOptions& options = {});

}  // namespace tvx::dbf
