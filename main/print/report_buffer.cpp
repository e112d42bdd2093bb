/*
 * Cuts report lines by characters, not bytes, into two-field records held in one buffer that the
 * whole program shares.
 */
#include "print/report_buffer.h"

#include "base/codec.h"

namespace tvx::print {

void ReportBuffer::append(std::string_view line) {
    Record r;
    r.LINIA_L = utf8::substr(line, 0, kFieldWidth);
    r.LINIA_P = utf8::substr(line, kFieldWidth, kFieldWidth);
    m_records.push_back(std::move(r));
}

std::string ReportBuffer::line(size_t i) const { return m_records[i].LINIA_L + m_records[i].LINIA_P; }

ReportBuffer& report_buffer() {
    static ReportBuffer buffer;
    return buffer;
}

// Cut before append, so a 200-character text loses its last 10 and LINIA_P stays empty.
void RL(std::string_view text) { report_buffer().append(utf8::substr(text, 0, ReportBuffer::kFieldWidth)); }

}  // namespace tvx::print
