// The PDF page device: cairo draws, pango shapes the text.  User space is
// device pixels (kDpi to the inch), so positions computed the way a printer
// driver computes them land where it would put them.
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "base/codec.h"
#include "base/helpers.h"
#include "printer/errors_int.h"
#include "printer/page_device.h"

namespace tvx::printer {
namespace {

// Draws text pages into a PDF held in memory. begin() sets up the cairo surface, the scale to
// device pixels and the pango layout; set_font() measures the cell that text() then uses to place
// each character; finish() completes the document and hands over its bytes. Before begin() the
// drawing calls do nothing and finish() returns an error. A device can be started again, which
// drops the document in progress.
constexpr double kA4WidthPt = 595.2756;   // 210 mm
constexpr double kA4HeightPt = 841.8898;  // 297 mm
// 600 / 72 gives about 8.33 pixels to a point, which makes the A4 page 4961 by 7016 pixels.
constexpr double kPixelsPerPoint = PdfDevice::kDpi / 72.0;

// Cairo delivers the document in pieces. The closure is the address of Impl::out, so that string
// must stay in place as long as the surface lives.
cairo_status_t append_to(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

struct PdfDevice::Impl {
    std::string out;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    PangoLayout* layout = nullptr;
    PangoFontDescription* font = nullptr;

    ~Impl() { release(); }
    // Frees in the reverse order of creation, as the layout was made from the context and the
    // context from the surface. The pointers are cleared so that a second call does nothing.
    void release() {
        if (font) pango_font_description_free(font);
        if (layout) g_object_unref(layout);
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
        font = nullptr;
        layout = nullptr;
        cr = nullptr;
        surface = nullptr;
    }
};

PdfDevice::PdfDevice() : m_impl(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
PdfDevice::~PdfDevice() = default;

int PdfDevice::page_width() const { return static_cast<int>(nearest_whole(kA4WidthPt * kPixelsPerPoint)); }
int PdfDevice::page_height() const { return static_cast<int>(nearest_whole(kA4HeightPt * kPixelsPerPoint)); }

Status PdfDevice::begin(std::string_view title) {
    Impl& d = *m_impl;
    // Releasing must come before clearing: destroying an unfinished surface can still write its
    // remaining bytes to out.
    d.release();
    d.out.clear();
    d.surface = cairo_pdf_surface_create_for_stream(append_to, &d.out, kA4WidthPt, kA4HeightPt);
    if (cairo_surface_status(d.surface) != CAIRO_STATUS_SUCCESS)
        return make_error(kErrRender, cairo_status_to_string(cairo_surface_status(d.surface)));
    // Cairo wants a terminated string, which a string_view does not promise.
    const std::string t(title);
    cairo_pdf_surface_set_metadata(d.surface, CAIRO_PDF_METADATA_TITLE, t.c_str());
    cairo_pdf_surface_set_metadata(d.surface, CAIRO_PDF_METADATA_CREATOR, "Talvorex");
    d.cr = cairo_create(d.surface);
    // One unit becomes 0.12 pt, so 600 units make an inch.
    cairo_scale(d.cr, 1 / kPixelsPerPoint, 1 / kPixelsPerPoint);
    d.layout = pango_cairo_create_layout(d.cr);
    PangoContext* ctx = pango_layout_get_context(d.layout);
    // Must match the scale above: a 12 pt font then measures 12 * 600 / 72 = 100 pixels.
    pango_cairo_context_set_resolution(ctx, kDpi);
    cairo_font_options_t* fo = cairo_font_options_create();
    // Without this, character advances could be rounded to whole units and the measured width
    // would be off.
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(ctx, fo);
    cairo_font_options_destroy(fo);
    // The layout was made before the context's settings changed and has to be told.
    pango_layout_context_changed(d.layout);
    m_pages = 1;
    set_font(DeviceFont{});
    return {};
}

void PdfDevice::new_page() {
    if (!m_impl->cr) return;
    cairo_show_page(m_impl->cr);
    ++m_pages;
}

void PdfDevice::set_font(const DeviceFont& f) {
    Impl& d = *m_impl;
    if (!d.layout) return;
    // The layout keeps its own copy of the description, so the old one can be freed before the new
    // one is set.
    if (d.font) pango_font_description_free(d.font);
    d.font = pango_font_description_new();
    pango_font_description_set_family(d.font, f.face.empty() ? "monospace" : f.face.c_str());
    pango_font_description_set_size(d.font, static_cast<int>(std::max(1.0, f.size_pt) * PANGO_SCALE));
    pango_layout_set_font_description(d.layout, d.font);
    // The font's own advance and height, measured on a digit.
    pango_layout_set_text(d.layout, "0", 1);
    PangoRectangle logical;
    pango_layout_get_extents(d.layout, nullptr, &logical);
    // At least 1, since the width ratio below divides by it.
    const double own = std::max(1.0, static_cast<double>(logical.width) / PANGO_SCALE);
    m_font_height = std::max(1, static_cast<int>(nearest_whole(static_cast<double>(logical.height) / PANGO_SCALE)));
    if (f.chars > 0 && f.inches > 0) {
        // 17 characters to 1 inch give 600 / 17 = 35.3, so a cell of 35 pixels. The scale is taken
        // from the rounded cell: a digit 60 pixels wide is squeezed by 35 / 60.
        m_char_width = std::max(1, static_cast<int>(nearest_whole(f.inches * kDpi / f.chars)));
        m_scale_x = m_char_width / own;
    } else {
        m_char_width = static_cast<int>(nearest_whole(own));
        m_scale_x = 1;
    }
}

void PdfDevice::text(int x, int y, std::string_view utf8) {
    Impl& d = *m_impl;
    if (!d.cr || utf8.empty()) return;
    // One character per cell, so columns stay where a fixed-pitch printer puts them.
    cairo_set_source_rgb(d.cr, 0, 0, 0);
    size_t pos = 0;
    int i = 0;
    while (pos < utf8.size()) {
        const size_t start = pos;
        // next() moves pos past one character, so pos - start is its length in bytes; "ł" takes
        // two bytes but one cell.
        const char32_t ch = utf8::next(utf8, pos);
        if (ch != U' ') {
            pango_layout_set_text(d.layout, utf8.data() + start, static_cast<int>(pos - start));
            cairo_save(d.cr);
            // The move comes before the scaling, so the squeeze affects the glyph and not its
            // position. With x = 100 and cells of 60, the third character starts at 220.
            cairo_translate(d.cr, x + static_cast<double>(i) * m_char_width, y);
            cairo_scale(d.cr, m_scale_x, 1);
            pango_cairo_show_layout(d.cr, d.layout);
            cairo_restore(d.cr);
        }
        // Spaces draw nothing but still use up a cell.
        ++i;
    }
}

Result<std::string> PdfDevice::finish() {
    Impl& d = *m_impl;
    if (!d.surface) return make_error(kErrRender, "dokument nie został rozpoczęty");
    cairo_show_page(d.cr);
    // Finishing writes the rest of the document through append_to. The status has to be read after
    // this and before release() drops the surface.
    cairo_surface_finish(d.surface);
    const cairo_status_t st = cairo_surface_status(d.surface);
    d.release();
    if (st != CAIRO_STATUS_SUCCESS) return make_error(kErrRender, cairo_status_to_string(st));
    return std::move(d.out);
}

std::vector<std::string> fixed_pitch_fonts() {
    std::vector<std::string> out;
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoFontFamily** families = nullptr;
    int n = 0;
    pango_font_map_list_families(map, &families, &n);
    for (int i = 0; i < n; ++i)
        if (pango_font_family_is_monospace(families[i])) out.emplace_back(pango_font_family_get_name(families[i]));
    // Only the array is ours to free; the families belong to the font map.
    g_free(families);
    // unique() drops only neighbouring duplicates, so the sort must come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace tvx::printer
