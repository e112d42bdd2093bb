/*
 * Turns printer text with Epson codes into pages on a PageDevice and submits the result to the job
 * sink as a PDF. render() resets the layout state and feeds the text through NastepnyZnak(), which
 * collects characters in m_bufor until a line end or a code calls for DrukujBufor(). Pages open
 * late: a full page or a form feed only sets m_nowa_strona, and the next run that is not blank
 * starts the new page.
 */
#include "print/win_printer.h"

#include <algorithm>

#include "base/codec.h"
#include "base/xbase.h"
#include "print/drukuj.h"
#include "print/errors.h"
#include "printer/page_device.h"
#include "printer/printer.h"

namespace tvx::print {
namespace {

constexpr char kEsc = 0x1B;

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

TWinPrinter::TWinPrinter(PrinterProfile profile) : m_profile(std::move(profile)) {}
TWinPrinter::~TWinPrinter() = default;

// Millimetres to device pixels at 25.4 mm to the inch: 10 mm at 300 dpi is 118.11, rounded to 118.
int TWinPrinter::px(const Decimal& mm, int dpi) const {
    return static_cast<int>((mm * Decimal(dpi) / Decimal::from_raw(254, 1)).round(0).to_int());
}

bool TWinPrinter::Inicjuj() {
    m_ready = job_sink().has_printer(ALLTRIM(m_profile.drukarka));
    return m_ready;
}

Status TWinPrinter::Drukuj(std::string_view text, int copies, std::string_view title) {
    if (ALLTRIM(text).empty()) return {};
    const std::string name = ALLTRIM(m_profile.drukarka);
    // After one success the printer is not looked up again; after a failure the next call tries
    // anew.
    if (!m_ready && !Inicjuj()) return make_error(kPrintFailed, "Nie udało się zainicjować drukarki: " + name);
    printer::PdfDevice dev;
    if (!dev.begin(title).ok()) return make_error(kPrintFailed, "Nie można rozpocząć drukowania. Drukarka: " + name);
    render(dev, text);
    auto pdf = dev.finish();
    if (!pdf.ok()) return make_error(kPrintFailed, pdf.error().message);
    auto id = job_sink().submit(
        {name, std::string(title), std::move(*pdf), printer::JobFormat::Pdf, copies > 0 ? copies : 1});
    if (!id.ok()) return make_error(kPrintFailed, id.error().message);
    return {};
}

void TWinPrinter::render(printer::PageDevice& device, std::string_view text) {
    // The helpers draw through m_dev, so they may run only inside render(), and it must be set
    // before UstawCzcionke() reads the resolution.
    m_dev = &device;
    // Inicjuj's page geometry: A4 upright, margins in device pixels.
    m_left = px(m_profile.marginl, device.dpi_x());
    m_right = device.page_width() - px(m_profile.marginp, device.dpi_x());
    m_top = px(m_profile.marging, device.dpi_y());
    m_bottom = device.page_height() - px(m_profile.margind, device.dpi_y());
    m_dane = std::string(text);
    m_bufor.clear();
    m_indeks = 0;
    m_nowa_strona = false;
    m_cpi = 2;
    m_cpl = 1;
    m_x = m_left;
    m_y = m_top;
    UstawCzcionke();
    while (m_indeks < m_dane.size()) NastepnyZnak();
    DrukujBufor();  // a last line without its line feed still prints
    m_dev = nullptr;
}

// Handles one character or one code. Each path must move m_indeks forward, since render() loops
// until it reaches the end of m_dane.
void TWinPrinter::NastepnyZnak() {
    const char c = m_dane[m_indeks];
    // Looks k bytes ahead and gives 0 past the end, so an ESC as the last byte falls to the
    // default case and is taken as text.
    auto next = [&](size_t k) -> char { return m_indeks + k < m_dane.size() ? m_dane[m_indeks + k] : '\0'; };
    switch (c) {
        case '\n':
            ++m_indeks;
            NowaLinia();
            return;
        case '\r':
            ++m_indeks;
            m_x = m_left;
            return;
        case '\f':
            ++m_indeks;
            // A second form feed in a row is ignored, and one at the end of the text adds no blank
            // page.
            if (!m_nowa_strona) {
                DrukujBufor();
                m_nowa_strona = true;
            }
            return;
        case 0x12: ++m_indeks; return;  // DC2: 10 cpi off, meaningless here
        case kEsc: break;
        default: {
            size_t pos = m_indeks;
            utf8::next(m_dane, pos);
            m_bufor.append(m_dane, m_indeks, pos - m_indeks);
            m_indeks = pos;
            return;
        }
    }
    const char code = next(1);
    switch (code) {
        case '0':
            // The run collected so far belongs to the old spacing, so it is drawn before
            // UstawCzcionke() changes the font.
            DrukujBufor();
            m_cpl = 2;
            UstawCzcionke();
            m_indeks += 2;
            return;
        case '2':
            DrukujBufor();
            m_cpl = 1;
            UstawCzcionke();
            m_indeks += 2;
            return;
        case 'P':
            if (next(2) == 0x0F) {
                DrukujBufor();
                m_cpi = 3;
                UstawCzcionke();
                m_indeks += 3;
            } else {
                const size_t n = std::min<size_t>(3, m_dane.size() - m_indeks);
                m_bufor.append(m_dane, m_indeks, n);
                m_indeks += n;
            }
            return;
        case '@':
            // The reset drops the collected run instead of drawing it; m_x and m_y stay where they
            // are.
            m_bufor.clear();
            m_cpi = 2;
            m_cpl = 1;
            UstawCzcionke();
            m_indeks += 2;
            return;
        case 'M':
            DrukujBufor();
            m_cpi = 2;
            UstawCzcionke();
            m_indeks += 2;
            return;
        default: {
            // ESC and the next character are text, as the printer class takes them.
            const size_t n = std::min<size_t>(2, m_dane.size() - m_indeks);
            m_bufor.append(m_dane, m_indeks, n);
            m_indeks += n;
            return;
        }
    }
}

void TWinPrinter::UstawCzcionke() {
    printer::DeviceFont f;
    f.face = ALLTRIM(m_profile.czcionka);
    switch (m_cpi) {
        case 1:
            f.inches = m_profile.cpi10c;
            f.chars = m_profile.cpi10z;
            break;
        case 3:
            f.inches = m_profile.cpi17c;
            f.chars = m_profile.cpi17z;
            break;
        default:
            f.inches = m_profile.cpi12c;
            f.chars = m_profile.cpi12z;
            break;
    }
    const Decimal lpi = m_cpl == 2 ? m_profile.lpi8l : m_profile.lpi6l;
    f.size_pt = m_cpl == 2 ? m_profile.lpi8z : m_profile.lpi6z;
    // Pixels per line: 6 lines per inch at 300 dpi give 50. A profile value that is not positive
    // cannot be divided by, so the device's font height serves instead.
    m_line_height = lpi.sign() > 0 ? static_cast<int>((Decimal(m_dev->dpi_y()) / lpi).to_int()) : m_dev->font_height();
    if (m_line_height < 1) m_line_height = 1;
    m_dev->set_font(f);
}

void TWinPrinter::start_pending_page() {
    m_dev->new_page();
    m_nowa_strona = false;
    m_x = m_left;
    m_y = m_top;
}

void TWinPrinter::DrukujBufor() {
    if (m_bufor.empty()) return;
    // m_x moves on by the width of blank runs too, so text that follows them on the line keeps its
    // column.
    const int width = static_cast<int>(utf8::length(m_bufor)) * m_dev->char_width();
    if (!blank(m_bufor)) {
        if (m_nowa_strona) start_pending_page();
        m_dev->text(m_x, m_y, m_bufor);
    }
    m_x += width;
    m_bufor.clear();
}

void TWinPrinter::NowaLinia() {
    DrukujBufor();
    m_x = m_left;
    m_y += m_line_height;
    // A line needs its full height above m_bottom. With m_bottom at 1000 and a height of 50 a line
    // at 950 still fits, and the step to 1000 marks the page as full.
    if (m_y + m_line_height > m_bottom) {
        // Line feeds met while a page is pending do not push its text down, because
        // start_pending_page() sets m_y to the top again.
        if (m_nowa_strona) {
            m_x = m_left;
            m_y = m_top;
        } else {
            m_nowa_strona = true;
        }
    }
}

}  // namespace tvx::print
