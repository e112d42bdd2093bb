/*
 * Turns printer text into print jobs and hands them to one job sink, which is CUPS unless another
 * has been installed. DRUKUJNOWY chooses the way by the profile's driver: "WIN" text is laid out
 * as a PDF, "WN2" goes through TWinPrinter, and other drivers get the text as raw bytes. The "WIN"
 * way also depends on a shared flag, set at start by WINPRINTINIT; while it is false the user is
 * offered a PDF file instead of a printout. The layout itself draws on an abstract page device and
 * knows nothing of jobs.
 */
#include "print/drukuj.h"

#include <algorithm>

#include "base/codec.h"
#include "base/files.h"
#include "base/xbase.h"
#include "print/errors.h"
#include "printer/page_device.h"
#include "printer/printer.h"
#include "print/text_print.h"
#include "print/win_printer.h"
#include "screen/screen.h"
#include "shell/alert.h"

namespace tvx::print {
namespace {

// Not owned: whoever installs a sink must keep it alive until it is replaced or reset with
// nullptr.
printer::JobSink* g_sink = nullptr;
bool g_library = false;

// The divisor is 25.4, the millimetres in an inch. A margin of 10 mm at 300 dpi is 118.11, rounded
// to 118 pixels.
int mm_to_px(const Decimal& mm, int dpi) {
    return static_cast<int>((mm * Decimal(dpi) / Decimal::from_raw(254, 1)).round(0).to_int());
}

// Length of the printer code starting with ESC at `i` (ESC included), for
// the codes the "WIN" layout leaves out.
size_t escape_length(std::string_view t, size_t i) {
    if (i + 1 >= t.size()) return 1;
    const char c = t[i + 1];
    switch (c) {
        case 'J':
        case '3':
        case 'A':
        case 'Q':
        case 'l':
        // Codes with one parameter byte: ESC, letter and parameter make 3. The cap keeps a code
        // cut off at the end of the text from reaching past it, so ESC "J" as the last two bytes
        // gives 2.
        case 'x': return std::min<size_t>(3, t.size() - i);
        case 'P': return (i + 2 < t.size() && t[i + 2] == 0x0F) ? 3 : 2;
        default: return 2;
    }
}

// The "WIN" layout of a text as a PDF document.
Result<std::string> win_pdf(std::string_view text, const PrinterProfile& profile) {
    printer::PdfDevice dev;
    auto begun = dev.begin(kJobTitle);
    if (!begun.ok()) return make_error(kPrintFailed, begun.error().message);
    winprint_layout(dev, without_nul(text), profile);
    auto pdf = dev.finish();
    if (!pdf.ok()) return make_error(kPrintFailed, pdf.error().message);
    return std::move(*pdf);
}

// A "WIN" text that no print system takes: the user is told why and may
// keep it as a PDF file in the data folder, laid out only when wanted.
Status not_printed(std::string_view text, const PrinterProfile& profile) {
    // This error is returned on every path, even after the PDF was saved, because nothing reached
    // a printer.
    const Error refused = make_error(kNotPrinted, "sterownik wydruku WIN został wyłączony przy starcie programu");
    // Without a screen nobody can be asked, so the refusal is returned at once. Answer 1 is the
    // first button, "Zapisz PDF".
    if (!screen::has_current() ||
        shell::ALERT(std::string(kWinSwitchedOff) + ";" + std::string(kOfferPdf), {"Zapisz PDF", "Nie"}) != 1)
        return refused;
    std::string stamp = DateTime::now().iso();
    std::erase(stamp, '-');
    std::erase(stamp, ':');
    const std::string name = "wydruk_" + stamp + ".pdf";
    auto pdf = win_pdf(text, profile);
    // A failed layout and a failed write end in one status, so a single message below serves both.
    const Status written = pdf.ok() ? write_file_atomic(name, *pdf) : Status(pdf.error());
    if (!written.ok()) shell::ALERT("Nie udało się zapisać pliku " + name + ": " + written.error().message, {"OK"});
    else shell::ALERT("Wydruk zapisano w pliku " + name + " w folderze danych.", {"OK"});
    return refused;
}

Result<int> send(const printer::PrintJob& job) {
    auto id = job_sink().submit(job);
    if (!id.ok()) return make_error(kPrintFailed, id.error().message);
    return id;
}

}  // namespace

std::string without_nul(std::string_view text) {
    std::string out(text);
    out.erase(std::remove(out.begin(), out.end(), '\0'), out.end());
    return out;
}

void set_job_sink(printer::JobSink* sink) { g_sink = sink; }
printer::JobSink& job_sink() { return g_sink ? *g_sink : printer::cups_sink(); }

bool WINPRINTINIT() {
    g_library = printer::available();
    return g_library;
}
bool print_library_start() {
    if (WINPRINTINIT()) return true;
    if (screen::has_current()) shell::ALERT(kNoPrintLibrary, {"OK"});
    return false;
}

void WINPRINTDONE() { g_library = false; }
bool print_library_loaded() { return g_library; }
bool splits_pages(const PrinterProfile& profile) {
    return profile.podzialstr && (g_library || profile.sterownik != "WIN");
}
void set_print_library(bool loaded) { g_library = loaded; }

int WINPRINTPRINTERSETUPDLG(std::string_view printer) {
    if (!g_library || ALLTRIM(printer).empty()) return 0;
    return printer::setup_dialog(ALLTRIM(printer));
}

Status DRUKUJNOWY(std::string_view text, int copies, const PrinterProfile& profile) {
    if (text.empty()) return {};
    // Written before the driver is chosen, so the copy exists even when printing fails. Its own
    // failure is ignored and does not stop the printout.
    if (TRYBSERWISOWY.get()) (void)write_file_atomic("bufor.txt", from_utf8(text));
    const std::string name = ALLTRIM(profile.drukarka);
    const std::string& driver = profile.sterownik;
    if (driver == "WIN") {
        if (!g_library) return not_printed(text, profile);
        std::string pdf = TRY(win_pdf(text, profile));
        TRY(send({name, std::string(kJobTitle), std::move(pdf), printer::JobFormat::Pdf, 1}));
        return {};
    }
    if (driver == "WN2") return WINPRINTERDRUKUJ(profile, without_nul(text), copies);
    // Raw jobs carry the text converted from UTF-8 with its printer codes left in. Fewer than one
    // copy counts as one.
    TRY(send({name, std::string(kJobTitle), from_utf8(text), printer::JobFormat::Raw, copies > 0 ? copies : 1}));
    return {};
}

Status DRUKUJNOWY(std::string_view text, int copies) { return DRUKUJNOWY(text, copies, profile_in_use()); }

bool print_tape(const std::vector<std::string>& lines) {
    const PrinterProfile* chosen = profiles().default_profile();
    const PrinterProfile profile = chosen ? *chosen : profile_in_use();
    // Checked before anything is built, so a printer unknown to the sink gives false with nothing
    // sent.
    if (!job_sink().has_printer(profile.drukarka)) return false;
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return DRUKUJNOWY(text, 1, profile).ok();
}

Status DRUKUJNOWY() {
    const std::string text = print_state().BUFORDRUKU;
    return DRUKUJNOWY(text, 1, profile_in_use());
}

Status print_pdf_file(const std::filesystem::path& pdf, const std::string& printer, std::string_view pages,
                      int copies) {
    auto bytes = read_file(pdf);
    if (!bytes.ok()) return make_error(kPrintFailed, bytes.error().message);
    printer::PrintJob job{ALLTRIM(printer),        std::string(kJobTitle),  std::move(*bytes),
                          printer::JobFormat::Pdf, copies > 0 ? copies : 1, std::string(pages)};
    TRY(send(job));
    return {};
}

Status WINPRINTERDRUKUJ(const PrinterProfile& profile, std::string_view text, int copies, std::string_view title) {
    TWinPrinter p(profile);
    if (!p.Inicjuj())
        return make_error(kPrintFailed, "Nie udało się zainicjować drukarki: " + ALLTRIM(profile.drukarka));
    return p.Drukuj(text, copies, title);
}

// Gathers plain characters in `run` and draws them in one piece when a control code or the end of
// the text comes. The position is kept as a column and a pixel height `y`.
void winprint_layout(printer::PageDevice& dev, std::string_view text, const PrinterProfile& p) {
    // The font must be set first, since the font height and character width read below depend on
    // it. A size of zero or less becomes 12.
    dev.set_font({ALLTRIM(p.czcionka), static_cast<double>(p.czcionrozm > 0 ? p.czcionrozm : 12), 0, 0});
    const int left = mm_to_px(p.marginl, dev.dpi_x());
    const int top = mm_to_px(p.marging, dev.dpi_y());
    const int bottom = dev.page_height() - mm_to_px(p.margind, dev.dpi_y());
    // Whole-number division: 8 lines to the inch at 300 dpi give 37 pixels. Without a line density
    // the font's own height is used.
    const int line_height = p.lininacal > 0 ? dev.dpi_y() / p.lininacal : dev.font_height();
    int y = top, column = 0, lines = 0;
    bool pending = false;  // a page was ended; the next text starts a new one
    std::string run;
    auto flush = [&] {
        // A run of blanks draws nothing and starts no page, yet still moves the column, so indents
        // are kept while trailing blanks make no empty page.
        if (run.find_first_not_of(' ') != std::string::npos) {
            if (pending) {
                dev.new_page();
                pending = false;
                y = top;
                lines = 0;
            }
            dev.text(left + column * dev.char_width(), y, run);
        }
        // Counts characters, not bytes, so a Polish letter of two bytes moves the text by one
        // column.
        column += static_cast<int>(utf8::length(run));
        run.clear();
    };
    auto new_line = [&] {
        flush();
        column = 0;
        y += line_height;
        ++lines;
        // The page ends when its line limit is reached or when one more line would pass the bottom
        // margin. It is only marked here; the new page starts with the next visible text, so a
        // text that exactly fills a page leaves no blank one after it.
        if ((p.lininastr > 0 && lines >= p.lininastr) || y + line_height > bottom) pending = true;
    };
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == 0x1B) {
            flush();
            i += escape_length(text, i);
        } else if (c == '\n') {
            new_line();
            ++i;
        } else if (c == '\r') {
            // Back to the left margin on the same line: text after a lone CR is drawn over what is
            // already there.
            flush();
            column = 0;
            ++i;
        } else if (c == '\f') {
            flush();
            // Several form feeds in a row set the same mark, so they give one page change and no
            // empty pages.
            pending = true;
            ++i;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            ++i;  // SI, DC2 and the other codes have no place on a rendered page
        } else {
            size_t next = i;
            // Steps over a whole UTF-8 character, so a run is never cut inside one.
            utf8::next(text, next);
            run.append(text, i, next - i);
            i = next;
        }
    }
    // Draws the last line when the text does not end with a line end.
    flush();
}

}  // namespace tvx::print
