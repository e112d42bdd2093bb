// A list of record numbers kept in memory for the list browser.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/list_browser.h"

namespace tvx::shell {

// Record numbers in memory in the list's order, browsed by WYBOR.
class RecordList {
public:
    void load(std::vector<uint32_t> recnos);
    ListSource& source() { return *m_source; }
    bool empty() const { return m_recnos.empty(); }
    size_t size() const { return m_recnos.size(); }
    const std::vector<uint32_t>& recnos() const { return m_recnos; }
    // The current row's record (0 past the end).
    uint32_t current() const;
    size_t index() const { return m_source->index(); }
    // The row of that record made current (the first when it is absent).
    void go_to_record(uint32_t recno);
    // The row of that index made current (the last when past the end).
    void go_to_index(size_t index);

private:
    std::vector<uint32_t> m_recnos;
    std::optional<MemorySource> m_source;
};

}  // namespace tvx::shell
