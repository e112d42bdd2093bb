// The report buffer: the lines of the current text printout, for the
// viewer and for further printed copies.  One record is one line, its
// first 190 characters in LINIA_L and the rest (up to 190 more) in LINIA_P,
// as in the in-memory table of the same layout; the line reads back as
// LINIA_L + LINIA_P.  Form routines write their page into it with RL.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::print {

class ReportBuffer {
public:
    static constexpr size_t kFieldWidth = 190;  // characters of LINIA_L and of LINIA_P

    struct Record {
        std::string LINIA_L;
        std::string LINIA_P;
    };

    // Appends a line, cut into the two fields (characters past 380 are lost).
    void append(std::string_view line);
    size_t size() const { return m_records.size(); }
    bool empty() const { return m_records.empty(); }
    const Record& record(size_t i) const { return m_records[i]; }
    // LINIA_L + LINIA_P of record i (0-based).
    std::string line(size_t i) const;
    void clear() { m_records.clear(); }

private:
    std::vector<Record> m_records;
};

// The program's report buffer (RAPTEMP in the program's variables).
ReportBuffer& report_buffer();

// RL: appends one record to the report buffer, with `text` as LINIA_L (an
// empty line without one).
void RL(std::string_view text = {});

}  // namespace tvx::print
