/*
 * Pairs a vector of record numbers with a browser source whose keys are the row positions, so a
 * row index leads back to its record. `load` makes the source, so it must run before the row is
 * read or moved.
 */
#include "shell/record_list.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace tvx::shell {

void RecordList::load(std::vector<uint32_t> recnos) {
    m_recnos = std::move(recnos);
    std::vector<std::string> keys;
    keys.reserve(m_recnos.size());
    char key[24];
    for (size_t i = 0; i < m_recnos.size(); ++i) {
        // Zero padding makes text order equal row order: 0000000002 sorts before 0000000010, where
        // "2" would sort after "10".
        std::snprintf(key, sizeof key, "%010zu", i);
        keys.emplace_back(key);
    }
    m_source.emplace(std::move(keys));
}

uint32_t RecordList::current() const {
    const size_t i = m_source->index();
    return i < m_recnos.size() ? m_recnos[i] : 0;
}

void RecordList::go_to_record(uint32_t recno) {
    const auto it = std::find(m_recnos.begin(), m_recnos.end(), recno);
    m_source->go_to(it == m_recnos.end() ? 1 : static_cast<uint64_t>(it - m_recnos.begin()) + 1);
}

void RecordList::go_to_index(size_t index) {
    // An empty list gives min(index, 0) + 1 = 1, which avoids the wrap of size() - 1.
    m_source->go_to(std::min(index, m_recnos.empty() ? 0 : m_recnos.size() - 1) + 1);
}

}  // namespace tvx::shell
