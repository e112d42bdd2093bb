/*
 * Builds the print job of a report line by line. PrinterPager keeps the job text in BUFORDRUKU and
 * the line count in WIERSZ, both in the PrintState it shares with its caller. start() must come
 * first, because it zeroes the count and opens the job; line() then adds the report lines, and
 * end() repeats the kept lines for further copies and sends what is left. Page boundaries come
 * from WIERSZ divided by the lines per page. file_line() does the same work for a text file, with
 * the same counter but no buffer or hooks.
 */
#include "print/pager.h"

#include "base/codec.h"
#include "base/xbase.h"
#include "print/printer_codes.h"

namespace tvx::print {
namespace {

// The comparison is made in 64 bits before the cast, so a huge stored number falls back instead of
// wrapping. A stored 0 for DRUK_2 gives 60, which matters because the line count is later divided
// by that setting.
int setting(const NumVar& var, int low, int high, int fallback) {
    const Value& v = var.value();
    if (!v.is_number()) return fallback;
    const int64_t n = v.number().to_int();
    return n < low || n > high ? fallback : static_cast<int>(n);
}

// Corners and the up and down tees count as dashes, while the side tees and the cross count as
// bars, so a converted frame keeps unbroken horizontal edges.
bool is_dash(char32_t c) { return std::u32string_view(U"─┌┐┘└┬┴").find(c) != std::u32string_view::npos; }
bool is_bar(char32_t c) { return std::u32string_view(U"│├┤┼").find(c) != std::u32string_view::npos; }

bool is_double(char32_t c) {
    // "═", the mixed single and double corners and tees of the old box set,
    // and the characters of code page 852 at those corners' byte positions.
    if (std::u32string_view(U"═╞╡╒╘╕╪╤╧").find(c) != std::u32string_view::npos) return true;
    for (unsigned char b : {0xC6, 0xB5, 0xD5, 0xD4, 0xB8, 0xD8, 0xD1, 0xCF})
        if (decode_byte(b) == c) return true;
    return false;
}

}  // namespace

DrukSettings DrukSettings::from_store() {
    DrukSettings s;
    s.paper = setting(DRUK_1, 1, 2, 1);
    s.lines = setting(DRUK_2, 1, 99, 60);
    s.spacing = setting(DRUK_3, 1, 2, 2);
    s.margin = setting(DRUK_4, 0, 99, 0);
    s.feed = setting(DRUK_5, 1, 2, 1);
    s.quality = setting(DRUK_6, 1, 2, 2);
    s.copies = setting(DRUK_7, 1, 99, 1);
    s.pitch = setting(DRUK_8, 1, 3, 1);
    s.own_pitch = DRUK_82.get();
    return s;
}

void DrukSettings::to_store() const {
    DRUK_1.set(paper);
    DRUK_2.set(lines);
    DRUK_3.set(spacing);
    DRUK_4.set(margin);
    DRUK_5.set(feed);
    DRUK_6.set(quality);
    DRUK_7.set(copies);
    DRUK_8.set(pitch);
    DRUK_82.set(PADR(own_pitch, 40));
}

// KOD_17CP must already hold its driver's text when this runs. If it is still blank, DRUK_82
// becomes 40 blanks, which start_codes() treats as no own code.
void default_settings_to_store() {
    const DrukSettings d;
    DRUK_1.set(d.paper);
    DRUK_2.set(d.lines);
    DRUK_3.set(d.spacing);
    DRUK_4.set(d.margin);
    DRUK_5.set(d.feed);
    DRUK_6.set(d.quality);
    DRUK_7.set(d.copies);
    DRUK_8.set(d.pitch);
    const std::string condensed = PADR(KOD_17CP.get(), 40);
    DRUK_81.set(condensed);
    DRUK_82.set(condensed);
}

int64_t page_number(const PrintState& st, int lines, int output, int szercal) {
    // Integer division: with 60 lines a page, WIERSZ 59 gives 0 and so page 1, while 60 gives page
    // 2. WIERSZ 130 is page 3, or page 2 for a later part.
    int64_t p = st.WIERSZ / lines;
    const bool later_part = output == kPrinter && szercal == 10 && (st.CZESC == 2 || st.CZESC == 3);
    return later_part ? p : p + 1;
}

std::string page_number_line(int64_t page, const ReportVars& vars) {
    return PADL("str. " + std::to_string(page), vars.PRAWA - vars.LEWA + 1);
}

std::string printed_columns(std::string_view line, const ReportVars& vars) {
    // Both edges are included, so LEWA 81 and PRAWA 160 give 80 columns. Edges that cross give an
    // empty text, which line() still prints and counts as a blank line.
    const int64_t width = vars.PRAWA - vars.LEWA + 1;
    if (width <= 0) return {};
    return SUBSTR(line, vars.LEWA, width);
}

std::string fast_print(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    // Works by character and not by byte: a box character of several bytes becomes one ASCII
    // character, so the columns stay aligned.
    size_t pos = 0;
    while (pos < line.size()) {
        const char32_t c = utf8::next(line, pos);
        if (is_dash(c)) out += '-';
        else if (is_bar(c)) out += '|';
        else if (is_double(c)) out += '=';
        else utf8::append(out, c);
    }
    return out;
}

// The state and the buffer are held by reference and must outlive the pager; the settings, codes
// and hooks are its own.
PrinterPager::PrinterPager(PrintState& state, ReportBuffer& buffer, DrukSettings settings, Codes codes,
                           bool split_pages, int szercal, Hooks hooks)
    : m_state(state), m_buffer(buffer), m_settings(std::move(settings)), m_codes(std::move(codes)),
      m_split(split_pages), m_szercal(szercal), m_hooks(std::move(hooks)) {}

void PrinterPager::start(const std::string& start_codes) {
    m_state.WIERSZ = 0;
    // Kept apart from the buffer because page_break() opens each split page with these codes
    // again, without the reset.
    m_state.KODSTARTDRUKU = start_codes;
    m_state.BUFORDRUKU = m_codes.reset + "\r" + start_codes;
    m_buffer.clear();
}

int64_t PrinterPager::page() const { return page_number(m_state, m_settings.lines, kPrinter, m_szercal); }

// Ends the page in the buffer; with page splitting the page goes out as a
// job of its own and, on single sheets, the user changes the paper.
Status PrinterPager::page_break(bool ask_for_paper) {
    PrintState& st = m_state;
    if (!st.BUFORDRUKU.empty()) st.BUFORDRUKU += KOD_EJECT;
    if (!m_split) return {};
    TRYV(m_hooks.send(st.BUFORDRUKU));
    st.BUFORDRUKU = st.KODSTARTDRUKU;
    // The page has already been sent when the question comes, so Esc loses nothing printed so far.
    // WIERSZ is 0 when end() has just restarted the count for a copy, and that copy then begins
    // without the question.
    if (ask_for_paper && st.WIERSZ != 0 && m_settings.paper == 1 && !m_hooks.change_paper())
        return make_error(kAbandoned);
    return {};
}

Status PrinterPager::line(const ReportVars& vars, std::string_view text) {
    PrintState& st = m_state;
    const std::string margin(static_cast<size_t>(m_settings.margin), ' ');
    const bool keep = m_settings.copies != 1;
    // Taken before anything is counted, so the page-number line and the text below it fall on the
    // same page. With 60 lines, page 1 holds 60 report lines and no number line; page 2 has its
    // number at count 60 and its first report line at 61.
    const int64_t p = page();
    const bool in_range = st.STRONAP <= p && p <= st.STRONAK;
    auto emit = [&](const std::string& l) {
        // The line is kept after column cutting and conversion but without the margin, which end()
        // puts in front again for each copy.
        if (keep) m_buffer.append(l);
        st.BUFORDRUKU += margin + l + m_codes.lf;
    };
    if (st.WIERSZ % m_settings.lines == 0 && p > 1) {
        // Only a page after the first printed one is ejected; the first page
        // of a range starts the job as page 1 does.
        if (in_range && p > st.STRONAP) {
            Status s = page_break(true);
            if (!s.ok()) {
                // With the buffer emptied, a later end() finds no lines to repeat.
                if (abandoned(s)) m_buffer.clear();
                return s;
            }
        }
        // The page-number line counts on every page, printed or not, so a
        // page of a range holds the same lines as in the whole printout.
        if (vars.STRONA) {
            if (in_range) emit(page_number_line(p, vars));
            ++st.WIERSZ;
        }
    }
    std::string l = printed_columns(text, vars);
    if (m_settings.quality == 2) l = fast_print(l);
    if (in_range) emit(l);
    ++st.WIERSZ;
    return {};
}

Status PrinterPager::end(const ReportVars&) {
    PrintState& st = m_state;
    const std::string margin(static_cast<size_t>(m_settings.margin), ' ');
    for (int copy = 2; copy <= m_settings.copies; ++copy) {
        // With a feed after printing, a copy starts at count 0 and so on a new page. Without one
        // it runs on: after 130 lines of 60 a page, the copy begins on the third page and breaks
        // at 180.
        if (m_settings.feed == 1) st.WIERSZ = 0;
        bool stop = false;
        for (size_t i = 0; i < m_buffer.size() && !stop; ++i) {
            // Every page of a copy is a real page, so each one (the copy's
            // first included) is ejected as the pages of the first copy are.
            if (st.WIERSZ % m_settings.lines == 0) {
                Status s = page_break(true);
                if (abandoned(s)) {
                    stop = true;  // Esc at the paper question ends the copies, not the printout
                    break;
                }
                TRYV(s);
            }
            st.BUFORDRUKU += margin + RTRIM(m_buffer.line(i)) + m_codes.lf;
            ++st.WIERSZ;
        }
        if (stop) break;
    }
    if (m_settings.feed == 1) {
        if (!st.BUFORDRUKU.empty()) st.BUFORDRUKU += KOD_EJECT;
        if (m_split) {
            if (!st.BUFORDRUKU.empty()) TRYV(m_hooks.send(st.BUFORDRUKU));
            // Emptied so that the last send below does not print the final page twice.
            st.BUFORDRUKU.clear();
        }
    } else {
        st.BUFORDRUKU += m_codes.reset + "\r";
    }
    m_buffer.clear();
    Status s = st.BUFORDRUKU.empty() ? Status{} : m_hooks.send(st.BUFORDRUKU);
    st.BUFORDRUKU.clear();
    return s;
}

// An own pitch that is blank falls back to KOD_17CP. With the Epson set and default settings the
// result is bytes 27 80 15 for the pitch, 27 50 for the spacing and 13.
Result<std::string> start_codes(const DrukSettings& s) {
    std::string pitch;
    if (s.pitch == 3) pitch = TRY(eval_code(KOD_12CP));
    else if (s.pitch == 2 && !ALLTRIM(s.own_pitch).empty()) pitch = TRY(eval_code(s.own_pitch));
    else pitch = TRY(eval_code(KOD_17CP));
    const std::string spacing = TRY(eval_code(s.spacing == 1 ? KOD_8WC : KOD_6WC));
    return pitch + spacing + "\r";
}

Result<PrinterPager::Codes> pager_codes() {
    PrinterPager::Codes c;
    c.reset = TRY(eval_code(KOD_RES));
    c.lf = TRY(eval_code(KOD_LF));
    return c;
}

std::string file_line(PrintState& st, const DrukSettings& settings, const ReportVars& vars, std::string_view text) {
    std::string out;
    // Unlike the printer output, page 1 gets a number line too, so each page of 60 holds 59 report
    // lines. Without STRONA there are neither number lines nor form feeds.
    if (vars.STRONA && st.WIERSZ % settings.lines == 0) {
        if (st.WIERSZ > 0) out += '\f';
        out += page_number_line(st.WIERSZ / settings.lines + 1, vars) + "\r\n";
        ++st.WIERSZ;
    }
    std::string l = printed_columns(text, vars);
    if (settings.quality == 2) l = fast_print(l);
    out += l + "\r\n";
    ++st.WIERSZ;
    return out;
}

}  // namespace tvx::print
