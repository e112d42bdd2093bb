// Draws a laid-out document into a PDF with cairo; text through pango, so
// every Polish letter comes from a font that has it (DejaVu via fontconfig).
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <system_error>
#include <unordered_map>

#include "base/files.h"
#include "report/errors.h"
#include "report/report.h"

namespace tvx::report {
namespace {

namespace fs = std::filesystem;

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kPad = 0.5;  // mm between a box's side and its text

struct CairoDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    void operator()(cairo_t* c) const { cairo_destroy(c); }
    void operator()(PangoLayout* l) const { g_object_unref(l); }
    void operator()(PangoFontDescription* f) const { pango_font_description_free(f); }
};
template <class T>
using Owned = std::unique_ptr<T, CairoDeleter>;

PangoFontDescription* describe(const Font& f, double size) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, f.family.c_str());
    pango_font_description_set_size(d, static_cast<int>(size * PANGO_SCALE));
    pango_font_description_set_weight(d, f.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

class Painter {
public:
    Painter(cairo_t* cr, const Document& doc) : m_cr(cr), m_doc(doc) {
        m_layout.reset(pango_cairo_create_layout(cr));
        PangoContext* ctx = pango_layout_get_context(m_layout.get());
        // User space is millimetres: 25.4 units per inch turns point sizes into mm.
        pango_cairo_context_set_resolution(ctx, 25.4);
        // Glyphs rounded to whole user units would be rounded to whole millimetres.
        pango_context_set_round_glyph_positions(ctx, FALSE);
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(ctx, fo);
        cairo_font_options_destroy(fo);
        pango_layout_context_changed(m_layout.get());
        for (const Font& f : doc.fonts) m_fonts.emplace_back(describe(f, f.size));
    }

    void page(const Page& p) {
        for (const BoxRun& b : p.boxes) {
            if (b.fill < 0) continue;
            cairo_set_source_rgb(m_cr, b.fill, b.fill, b.fill);
            cairo_rectangle(m_cr, b.x, b.y, b.w, b.h);
            cairo_fill(m_cr);
        }
        cairo_set_source_rgb(m_cr, 0, 0, 0);
        // Outlines of one width go out as one path: far fewer PDF operators.
        double width = -1;
        auto flush = [&] {
            if (width > 0) cairo_stroke(m_cr);
        };
        for (const BoxRun& b : p.boxes) {
            if (b.width <= 0) continue;
            if (b.width != width) {
                flush();
                width = b.width;
                cairo_set_line_width(m_cr, width);
            }
            cairo_rectangle(m_cr, b.x, b.y, b.w, b.h);
        }
        for (const LineRun& l : p.lines) {
            if (l.width != width) {
                flush();
                width = l.width;
                cairo_set_line_width(m_cr, width);
            }
            cairo_move_to(m_cr, l.x1, l.y1);
            cairo_line_to(m_cr, l.x2, l.y2);
        }
        flush();
        for (const TextRun& t : p.texts) text(t);
    }

private:
    void set_font(int index) {
        if (index == m_font && !m_shrunk) return;
        size_t i = index >= 0 && static_cast<size_t>(index) < m_fonts.size() ? static_cast<size_t>(index) : 0;
        pango_layout_set_font_description(m_layout.get(), m_fonts[i].get());
        m_font = index;
        m_shrunk = false;
    }

    // Shaped single-line texts by font and text: registers repeat names,
    // dates and kinds on every page, and shaping is the costly part.
    struct Shaped {
        Owned<PangoLayout> layout;
        double w = 0, h = 0;
        double baseline = 0;
        PangoLayoutLine* line = nullptr;  // the only line, owned by the layout
    };
    static constexpr size_t kCacheLimit = 8192;

    const Shaped& shaped(const TextRun& t) {
        std::string key = std::to_string(t.font);
        key += '\0';
        key += t.text;
        auto it = m_cache.find(key);
        if (it != m_cache.end()) return it->second;
        if (m_cache.size() >= kCacheLimit) m_cache.clear();
        Shaped s;
        s.layout.reset(pango_layout_new(pango_layout_get_context(m_layout.get())));
        size_t i = t.font >= 0 && static_cast<size_t>(t.font) < m_fonts.size() ? static_cast<size_t>(t.font) : 0;
        pango_layout_set_font_description(s.layout.get(), m_fonts[i].get());
        pango_layout_set_text(s.layout.get(), t.text.c_str(), static_cast<int>(t.text.size()));
        PangoRectangle logical;
        pango_layout_get_extents(s.layout.get(), nullptr, &logical);
        s.w = static_cast<double>(logical.width) / PANGO_SCALE;
        s.h = static_cast<double>(logical.height) / PANGO_SCALE;
        s.baseline = static_cast<double>(pango_layout_get_baseline(s.layout.get())) / PANGO_SCALE;
        if (pango_layout_get_line_count(s.layout.get()) == 1)
            s.line = pango_layout_get_line_readonly(s.layout.get(), 0);
        return m_cache.emplace(std::move(key), std::move(s)).first->second;
    }

    void text(const TextRun& t) {
        if (!t.wrap) {
            const Shaped& s = shaped(t);
            if (t.fit != Fit::Shrink || s.w <= std::max(0.1, t.w - 2 * kPad)) {
                show(t, s.layout.get(), s.w, s.h, s.line, s.baseline);
                return;
            }
        }
        PangoLayout* layout = m_layout.get();
        set_font(t.font);
        const double avail = std::max(0.1, t.w - 2 * kPad);
        pango_layout_set_text(layout, t.text.c_str(), static_cast<int>(t.text.size()));
        if (t.wrap) {
            pango_layout_set_width(layout, static_cast<int>(avail * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_alignment(layout, t.align == Align::Left     ? PANGO_ALIGN_LEFT
                                               : t.align == Align::Center ? PANGO_ALIGN_CENTER
                                                                          : PANGO_ALIGN_RIGHT);
        } else {
            pango_layout_set_width(layout, -1);
            pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
        }
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        double tw = static_cast<double>(logical.width) / PANGO_SCALE;
        double th = static_cast<double>(logical.height) / PANGO_SCALE;
        if (t.fit == Fit::Shrink && !t.wrap && tw > avail) {
            size_t i = static_cast<size_t>(t.font) < m_doc.fonts.size() ? static_cast<size_t>(t.font) : 0;
            const Font& f = m_doc.fonts[i];
            Owned<PangoFontDescription> smaller(describe(f, f.size * avail / tw));
            pango_layout_set_font_description(layout, smaller.get());
            m_shrunk = true;
            pango_layout_get_extents(layout, nullptr, &logical);
            tw = static_cast<double>(logical.width) / PANGO_SCALE;
            th = static_cast<double>(logical.height) / PANGO_SCALE;
        }
        show(t, layout, tw, th);
    }

    void show(const TextRun& t, PangoLayout* layout, double tw, double th, PangoLayoutLine* line = nullptr,
              double baseline = 0) {
        const double avail = std::max(0.1, t.w - 2 * kPad);
        double x = t.x + kPad;
        if (!t.wrap) {
            if (t.align == Align::Center) x = t.x + (t.w - tw) / 2;
            else if (t.align == Align::Right) x = t.x + t.w - kPad - tw;
        }
        double y = t.y;
        if (t.valign == VAlign::Middle) y = t.y + (t.h - th) / 2;
        else if (t.valign == VAlign::Bottom) y = t.y + t.h - th;
        const bool clip = tw > avail + 0.01 || th > t.h + 0.01;
        if (clip) {
            cairo_save(m_cr);
            cairo_rectangle(m_cr, t.x, t.y, t.w, t.h);
            cairo_clip(m_cr);
        }
        if (line) {
            // A single line drawn at its baseline: the same result for less work.
            cairo_move_to(m_cr, x, y + baseline);
            pango_cairo_show_layout_line(m_cr, line);
        } else {
            cairo_move_to(m_cr, x, y);
            pango_cairo_show_layout(m_cr, layout);
        }
        if (clip) cairo_restore(m_cr);
    }

    cairo_t* m_cr;
    const Document& m_doc;
    Owned<PangoLayout> m_layout;
    std::vector<Owned<PangoFontDescription>> m_fonts;
    int m_font = -1;
    bool m_shrunk = false;
    std::unordered_map<std::string, Shaped> m_cache;
};

}  // namespace

namespace {

// The document drawn into the file `tmp`, which stands for `file`.
Status draw_pdf(const Document& doc, const fs::path& tmp, const fs::path& file) {
    auto fail = [&](const std::string& why) {
        return Error(kErrRender, "Nie można zapisać wydruku " + file.string() + ": " + why);
    };

    const Page& first = doc.pages.front();
    Owned<cairo_surface_t> surface(
        cairo_pdf_surface_create(tmp.c_str(), first.width * kPointsPerMm, first.height * kPointsPerMm));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return fail(cairo_status_to_string(cairo_surface_status(surface.get())));
    if (!doc.title.empty()) cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, doc.title.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Talvorex");
    {
        Owned<cairo_t> cr(cairo_create(surface.get()));
        cairo_scale(cr.get(), kPointsPerMm, kPointsPerMm);
        Painter painter(cr.get(), doc);
        for (const Page& p : doc.pages) {
            cairo_pdf_surface_set_size(surface.get(), p.width * kPointsPerMm, p.height * kPointsPerMm);
            painter.page(p);
            cairo_show_page(cr.get());
        }
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return fail(cairo_status_to_string(cairo_status(cr.get())));
    }
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return fail(cairo_status_to_string(cairo_surface_status(surface.get())));
    surface.reset();
    return {};
}

}  // namespace

Status render_pdf(const Document& doc, const fs::path& file) {
    if (doc.pages.empty()) return Error(kErrRender, "Wydruk nie ma żadnej strony");
    return write_file_atomic(file, [&](const fs::path& tmp) { return draw_pdf(doc, tmp, file); });
}

}  // namespace tvx::report
