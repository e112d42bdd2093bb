// Draws a laid-out document into a PDF with cairo; text through pango, so
// every Polish letter comes from a font that has it (DejaVu via fontconfig).
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <system_error>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/codec.h"
#include "base/files.h"
#include "base/helpers.h"
#include "report/errors.h"
#include "report/heap.h"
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
    void operator()(cairo_scaled_font_t* f) const { cairo_scaled_font_destroy(f); }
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

// Glyphs of one font shaped for a run of text, placed relative to the left
// end of their line's baseline, with the clusters that tie them to the
// text's bytes (so the PDF's text stays selectable and searchable).  A line
// of a wrapped text starts at (dx, dy) from its first line's left end.
struct Piece {
    Owned<cairo_scaled_font_t> font;
    double dx = 0, dy = 0;
    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
    std::string utf8;
};

// The glyphs of a page gathered by font and shown with one call a font:
// cairo records, analyses and writes each call as an operation of its own,
// and a register page holds hundreds of texts in a few fonts.  A font's
// texts go out line by line, left to right: the PDF then moves along a line
// with the text's own spacing, not with an absolute move before every text
// (a register's row alternates between its two lines from column to column).
// The pieces must outlive the show: the shaped texts' cache is emptied only
// between pages.
class GlyphBatches {
public:
    void add(const std::vector<Piece>& pieces, double x, double y) {
        for (const Piece& p : pieces) {
            Batch& b = batch(p.font.get());
            b.texts.push_back(Text{y, x, b.texts.size(), &p});
        }
    }

    void show(cairo_t* cr) {
        for (Batch& b : m_batches) {
            if (b.texts.empty()) continue;
            std::sort(b.texts.begin(), b.texts.end(), [](const Text& l, const Text& r) {
                if (l.y != r.y) return l.y < r.y;
                if (l.x != r.x) return l.x < r.x;
                return l.order < r.order;
            });
            for (const Text& t : b.texts) {
                const Piece& p = *t.piece;
                const size_t first = b.glyphs.size();
                b.glyphs.insert(b.glyphs.end(), p.glyphs.begin(), p.glyphs.end());
                for (size_t i = first; i < b.glyphs.size(); ++i) {
                    b.glyphs[i].x += t.x + p.dx;
                    b.glyphs[i].y += t.y + p.dy;
                }
                b.clusters.insert(b.clusters.end(), p.clusters.begin(), p.clusters.end());
                b.utf8 += p.utf8;
            }
            if (!b.glyphs.empty() || !b.utf8.empty()) {
                cairo_set_scaled_font(cr, b.font.get());
                cairo_show_text_glyphs(cr, b.utf8.data(), static_cast<int>(b.utf8.size()), b.glyphs.data(),
                                       static_cast<int>(b.glyphs.size()), b.clusters.data(),
                                       static_cast<int>(b.clusters.size()), cairo_text_cluster_flags_t(0));
            }
            b.texts.clear();
            b.glyphs.clear();
            b.clusters.clear();
            b.utf8.clear();
        }
    }

private:
    // A piece of a text whose first baseline's left end is at (x, y): the
    // pieces of a text of several lines go out together.
    struct Text {
        double y, x;
        size_t order;  // as added: texts drawn at one point keep their order
        const Piece* piece;
    };
    struct Batch {
        Owned<cairo_scaled_font_t> font;
        std::vector<Text> texts;
        std::vector<cairo_glyph_t> glyphs;
        std::vector<cairo_text_cluster_t> clusters;
        std::string utf8;
    };
    Batch& batch(cairo_scaled_font_t* font) {
        for (Batch& b : m_batches)
            if (b.font.get() == font) return b;
        Batch& b = m_batches.emplace_back();
        b.font.reset(cairo_scaled_font_reference(font));
        return b;
    }
    std::vector<Batch> m_batches;
};

// The outlines of a page's boxes of one width as the horizontal and vertical
// sides they are made of, each stretch of a side drawn once: a register page
// is a grid of hundreds of boxes whose neighbours share their sides.  Drawn
// with square caps, the sides cover what the boxes' outlines with their
// mitred corners cover.
class Outlines {
public:
    void add(const BoxRun& b) {
        const double x1 = std::min(b.x, b.x + b.w), x2 = std::max(b.x, b.x + b.w);
        const double y1 = std::min(b.y, b.y + b.h), y2 = std::max(b.y, b.y + b.h);
        m_across.push_back(Side{y1, x1, x2});
        m_across.push_back(Side{y2, x1, x2});
        m_down.push_back(Side{x1, y1, y2});
        m_down.push_back(Side{x2, y1, y2});
    }
    bool empty() const { return m_across.empty(); }

    // Adds the sides to the current path and forgets them.
    void path(cairo_t* cr) {
        for (const Side& s : merged(m_across)) {
            cairo_move_to(cr, s.from, s.at);
            cairo_line_to(cr, s.to, s.at);
        }
        for (const Side& s : merged(m_down)) {
            cairo_move_to(cr, s.at, s.from);
            cairo_line_to(cr, s.at, s.to);
        }
        m_across.clear();
        m_down.clear();
    }

private:
    // A side on the line `at`, from `from` to `to` along it (millimetres).
    struct Side {
        double at, from, to;
    };
    // Sides closer than this are one: far below what a printer can show.
    static constexpr double kSame = 1e-4;

    static std::vector<Side>& merged(std::vector<Side>& sides) {
        std::sort(sides.begin(), sides.end(),
                  [](const Side& a, const Side& b) { return a.at != b.at ? a.at < b.at : a.from < b.from; });
        size_t out = 0;
        for (size_t i = 0; i < sides.size(); ++i) {
            if (out > 0) {
                Side& last = sides[out - 1];
                if (sides[i].at - last.at <= kSame && sides[i].from <= last.to + kSame) {
                    last.to = std::max(last.to, sides[i].to);
                    continue;
                }
            }
            sides[out++] = sides[i];
        }
        sides.resize(out);
        return sides;
    }

    std::vector<Side> m_across, m_down;
};

// What pango makes of single characters and of pairs of them in one font,
// learnt by shaping each once.  A register's texts are mostly numbers,
// dates and document numbers, each new, but made of a few dozen characters:
// such a text is put together from its characters' glyphs and the kerning
// of its neighbours, as the shaper would place them, without shaping it.
// A character or pair that shapes in any other way (a ligature, a mark, a
// fallback font, right to left) sends the texts with it to pango.
class Composer {
public:
    // Shapes a short text as a single line: its width and height, its
    // baseline (pango units) and its glyphs.
    using Shape = std::function<bool(std::string_view, int& w, int& h, int& baseline, std::vector<Piece>&)>;
    explicit Composer(Shape shape) : m_shape(std::move(shape)) {}

    bool compose(std::string_view text, int& w, int& h, int& baseline, std::vector<Piece>& pieces) {
        if (text.empty() || !utf8::valid(text)) return false;
        m_chars.clear();
        for (size_t pos = 0; pos < text.size();) {
            const size_t start = pos;
            const char32_t c = utf8::next(text, pos);
            const Char* info = character(c, text.substr(start, pos - start));
            if (info == nullptr) return false;
            m_chars.push_back({info, static_cast<int>(pos - start), c});
        }
        Piece p;
        p.glyphs.reserve(m_chars.size());
        p.clusters.reserve(m_chars.size());
        int x = 0;
        for (size_t i = 0; i < m_chars.size(); ++i) {
            int width = m_chars[i].info->width;
            if (i + 1 < m_chars.size()) {
                const std::optional<int> kern = pair(m_chars[i], m_chars[i + 1]);
                if (!kern) return false;
                width += *kern;
            }
            p.glyphs.push_back(cairo_glyph_t{m_chars[i].info->glyph, static_cast<double>(x) / PANGO_SCALE, 0});
            p.clusters.push_back(cairo_text_cluster_t{m_chars[i].bytes, 1});
            x += width;
        }
        p.font.reset(cairo_scaled_font_reference(m_font.get()));
        p.utf8.assign(text);
        pieces.push_back(std::move(p));
        w = x;
        h = m_height;
        baseline = m_baseline;
        return true;
    }

private:
    struct Char {
        bool ok = false;  // shaped as one glyph of the font's own
        unsigned long glyph = 0;
        int width = 0;
    };
    struct Placed {
        const Char* info;
        int bytes;
        char32_t c;
    };

    const Char* character(char32_t c, std::string_view bytes) {
        auto it = m_known.find(c);
        if (it == m_known.end()) it = m_known.emplace(c, learn(bytes)).first;
        return it->second.ok ? &it->second : nullptr;
    }

    Char learn(std::string_view bytes) {
        Char out;
        // Controls and spaces of other widths are the layout's business.
        if (static_cast<unsigned char>(bytes[0]) < 0x20 || bytes[0] == 0x7f) return out;
        int w = 0, h = 0, baseline = 0;
        std::vector<Piece> pieces;
        if (!m_shape(bytes, w, h, baseline, pieces) || pieces.size() != 1 || pieces[0].glyphs.size() != 1) return out;
        const Piece& p = pieces[0];
        const cairo_glyph_t& g = p.glyphs[0];
        if (g.x != 0 || g.y != 0) return out;
        if (!m_font && !primary()) return out;
        if (p.font.get() != m_font.get() || h != m_height || baseline != m_baseline) return out;
        out.ok = true;
        out.glyph = g.index;
        out.width = w;
        return out;
    }

    // The font's own face, known by the digit zero that every font of a
    // printout has, so a first character from a fallback font is not taken for it.
    bool primary() {
        int w = 0, h = 0, baseline = 0;
        std::vector<Piece> pieces;
        if (!m_shape("0", w, h, baseline, pieces) || pieces.size() != 1) return false;
        m_font.reset(cairo_scaled_font_reference(pieces[0].font.get()));
        m_height = h;
        m_baseline = baseline;
        return true;
    }

    // What the shaper adds to the first one's advance when `b` follows `a`;
    // nothing when the pair shapes otherwise than as the two glyphs.
    std::optional<int> pair(const Placed& a, const Placed& b) {
        const uint64_t key = (static_cast<uint64_t>(a.c) << 32) | b.c;
        auto it = m_pairs.find(key);
        if (it != m_pairs.end()) return it->second;
        std::string text;
        utf8::append(text, a.c);
        utf8::append(text, b.c);
        std::optional<int> kern;
        int w = 0, h = 0, baseline = 0;
        std::vector<Piece> pieces;
        if (m_shape(text, w, h, baseline, pieces) && pieces.size() == 1 && pieces[0].glyphs.size() == 2 &&
            pieces[0].font.get() == m_font.get() && h == m_height && baseline == m_baseline) {
            const cairo_glyph_t* g = pieces[0].glyphs.data();
            const int second = static_cast<int>(nearest_whole(g[1].x * PANGO_SCALE));
            if (g[0].index == a.info->glyph && g[1].index == b.info->glyph && g[0].x == 0 && g[0].y == 0 &&
                g[1].y == 0 && static_cast<double>(second) / PANGO_SCALE == g[1].x && w - second == b.info->width)
                kern = second - a.info->width;
        }
        m_pairs.emplace(key, kern);
        return kern;
    }

    Shape m_shape;
    Owned<cairo_scaled_font_t> m_font;  // the font's own glyphs come from it
    int m_height = 0, m_baseline = 0;
    std::unordered_map<char32_t, Char> m_known;
    std::unordered_map<uint64_t, std::optional<int>> m_pairs;
    std::vector<Placed> m_chars;
};

class Painter {
public:
    Painter(cairo_t* cr, const Document& doc) : m_cr(cr), m_font_list(doc.fonts) {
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
        m_shaper.reset(pango_layout_new(ctx));
        if (m_font_list.empty()) m_font_list.emplace_back();
        for (const Font& f : m_font_list) m_fonts.emplace_back(describe(f, f.size));
        m_cache.resize(m_fonts.size());
        m_wrapped.resize(m_fonts.size());
        for (size_t i = 0; i < m_cache.size(); ++i)
            m_composers.emplace_back(
                [this, i](std::string_view text, int& w, int& h, int& baseline, std::vector<Piece>& pieces) {
                    return shape(i, text, w, h, baseline, pieces);
                });
    }

    void page(const Page& p) {
        // The page's batches point at the pieces of the shaped texts: the
        // caches are bounded here, before any is drawn.
        for (auto& cache : m_cache)
            if (cache.size() >= kCacheLimit) cache.clear();
        for (auto& cache : m_wrapped)
            if (cache.size() >= kCacheLimit) cache.clear();
        if (m_shrunk.size() >= kCacheLimit) m_shrunk.clear();
        // Fills of one grey that follow one another are one path, filled once.
        double grey = -1;
        for (const BoxRun& b : p.boxes) {
            if (b.fill < 0) continue;
            if (b.fill != grey) {
                if (grey >= 0) cairo_fill(m_cr);
                grey = b.fill;
                cairo_set_source_rgb(m_cr, grey, grey, grey);
            }
            cairo_rectangle(m_cr, b.x, b.y, b.w, b.h);
        }
        if (grey >= 0) cairo_fill(m_cr);
        cairo_set_source_rgb(m_cr, 0, 0, 0);
        // Everything is stroked in black, so the order of the strokes does
        // not show: outlines and lines go out by width, as few paths.
        for (const BoxRun& b : p.boxes)
            if (b.width > 0) outlines(b.width).add(b);
        for (const LineRun& l : p.lines) lines(l.width).push_back(l);
        cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_SQUARE);
        for (auto& [width, o] : m_outlines) {
            if (o.empty()) continue;
            cairo_set_line_width(m_cr, width);
            o.path(m_cr);
            cairo_stroke(m_cr);
        }
        cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_BUTT);
        for (auto& [width, ls] : m_lines) {
            if (ls.empty()) continue;
            cairo_set_line_width(m_cr, width);
            for (const LineRun& l : ls) {
                cairo_move_to(m_cr, l.x1, l.y1);
                cairo_line_to(m_cr, l.x2, l.y2);
            }
            cairo_stroke(m_cr);
            ls.clear();
        }
        for (const TextRun& t : p.texts) text(t);
        m_batches.show(m_cr);
        m_wrapped_batches.show(m_cr);
    }

private:
    Outlines& outlines(double width) {
        for (auto& [w, o] : m_outlines)
            if (w == width) return o;
        return m_outlines.emplace_back(width, Outlines{}).second;
    }
    std::vector<LineRun>& lines(double width) {
        for (auto& [w, l] : m_lines)
            if (w == width) return l;
        return m_lines.emplace_back(width, std::vector<LineRun>{}).second;
    }

    size_t font_index(int index) const {
        return index >= 0 && static_cast<size_t>(index) < m_fonts.size() ? static_cast<size_t>(index) : 0;
    }

    // Shaped single-line texts by font and text: registers repeat names,
    // dates and kinds on every page, and shaping is the costly part.
    struct Shaped {
        double w = 0, h = 0;
        double baseline = 0;
        bool glyphs = false;        // pieces hold the whole text
        std::vector<Piece> pieces;  // its glyphs, when they can be drawn so
        Owned<PangoLayout> layout;  // else the layout that pango draws
    };
    static constexpr size_t kCacheLimit = 8192;

    // The glyphs of a one-line layout as pieces; false when the text needs
    // pango's own drawing (right to left, a raised run, a glyph the font lacks).
    static bool take_glyphs(PangoLayout* layout, std::vector<Piece>& pieces) {
        if (pango_layout_get_line_count(layout) != 1) return false;
        return take_line(pango_layout_get_line_readonly(layout, 0), pango_layout_get_text(layout), pieces);
    }

    // The glyphs of every line of a layout as pieces, each line placed where
    // pango draws it (its own left end and baseline, from the layout's
    // top-left corner); false as above.
    static bool take_lines(PangoLayout* layout, std::vector<Piece>& pieces) {
        const char* text = pango_layout_get_text(layout);
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        bool ok = true;
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            const int baseline = pango_layout_iter_get_baseline(iter);
            const size_t first = pieces.size();
            if (!take_line(pango_layout_iter_get_line_readonly(iter), text, pieces)) {
                ok = false;
                break;
            }
            for (size_t i = first; i < pieces.size(); ++i) {
                pieces[i].dx = static_cast<double>(logical.x) / PANGO_SCALE;
                pieces[i].dy = static_cast<double>(baseline) / PANGO_SCALE;
            }
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        return ok;
    }

    // The glyphs of one line of a layout whose text is `text`.
    static bool take_line(PangoLayoutLine* line, const char* text, std::vector<Piece>& pieces) {
        int x = 0;  // pango units from the line's start
        for (GSList* l = line->runs; l != nullptr; l = l->next) {
            auto* run = static_cast<PangoGlyphItem*>(l->data);
            const PangoItem* item = run->item;
            if (item->analysis.level % 2 != 0 || run->y_offset != 0 || run->start_x_offset != 0 ||
                run->end_x_offset != 0 || (item->analysis.flags & PANGO_ANALYSIS_FLAG_CENTERED_BASELINE) != 0 ||
                item->analysis.extra_attrs != nullptr || !PANGO_IS_CAIRO_FONT(item->analysis.font))
                return false;
            cairo_scaled_font_t* font = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(item->analysis.font));
            if (font == nullptr || cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) return false;
            const PangoGlyphString* gs = run->glyphs;
            Piece& p = pieces.emplace_back();
            p.font.reset(cairo_scaled_font_reference(font));
            p.glyphs.reserve(static_cast<size_t>(gs->num_glyphs));
            for (int i = 0; i < gs->num_glyphs; ++i) {
                const PangoGlyphInfo& g = gs->glyphs[i];
                if ((g.glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0) return false;
                if (g.glyph != PANGO_GLYPH_EMPTY)
                    p.glyphs.push_back(cairo_glyph_t{g.glyph,
                                                     static_cast<double>(x + g.geometry.x_offset) / PANGO_SCALE,
                                                     static_cast<double>(g.geometry.y_offset) / PANGO_SCALE});
                x += g.geometry.width;
            }
            p.utf8.assign(text + item->offset, static_cast<size_t>(item->length));
            PangoGlyphItemIter it;
            for (gboolean more = pango_glyph_item_iter_init_start(&it, run, text); more;
                 more = pango_glyph_item_iter_next_cluster(&it)) {
                int glyphs = 0;
                for (int i = it.start_glyph; i < it.end_glyph; ++i)
                    if (gs->glyphs[i].glyph != PANGO_GLYPH_EMPTY) ++glyphs;
                p.clusters.push_back(cairo_text_cluster_t{it.end_index - it.start_index, glyphs});
            }
        }
        return true;
    }

    const Shaped& shaped(const TextRun& t) {
        auto& cache = m_cache[font_index(t.font)];
        auto it = cache.find(std::string_view(t.text));
        if (it != cache.end()) return it->second;
        const size_t font = font_index(t.font);
        Shaped s;
        int w = 0, h = 0, baseline = 0;
        if (m_composers[font].compose(t.text, w, h, baseline, s.pieces)) {
            s.glyphs = true;
            extents(s, w, h, baseline);
        } else {
            s = by_pango(m_fonts[font].get(), t.text);
        }
        return cache.emplace(t.text, std::move(s)).first->second;
    }

    static void extents(Shaped& s, int w, int h, int baseline) {
        s.w = static_cast<double>(w) / PANGO_SCALE;
        s.h = static_cast<double>(h) / PANGO_SCALE;
        s.baseline = static_cast<double>(baseline) / PANGO_SCALE;
    }

    // The text shaped by pango as one line in the font: its glyphs when they
    // can be drawn so, else a layout of its own.
    Shaped by_pango(const PangoFontDescription* font, std::string_view text) {
        Shaped s;
        int w = 0, h = 0, baseline = 0;
        s.glyphs = shape(font, text, w, h, baseline, s.pieces);
        if (!s.glyphs) {
            s.pieces.clear();
            // The shaper is used again for the next text: this one keeps a layout of its own.
            s.layout.reset(pango_layout_copy(m_shaper.get()));
        }
        extents(s, w, h, baseline);
        return s;
    }

    // The text shaped by pango as one line in the font: its extents and, when
    // they can be drawn so, its glyphs.
    bool shape(size_t font, std::string_view text, int& w, int& h, int& baseline, std::vector<Piece>& pieces) {
        return shape(m_fonts[font].get(), text, w, h, baseline, pieces);
    }
    bool shape(const PangoFontDescription* font, std::string_view text, int& w, int& h, int& baseline,
               std::vector<Piece>& pieces) {
        PangoLayout* layout = m_shaper.get();
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        w = logical.width;
        h = logical.height;
        baseline = pango_layout_get_baseline(layout);
        return take_glyphs(layout, pieces);
    }

    // Wrapped texts by font, width, alignment and text: the column heads of
    // a register are laid out again on every page otherwise.
    const Shaped& wrapped(const TextRun& t) {
        const double avail = std::max(0.1, t.w - 2 * kPad);
        const int width = static_cast<int>(avail * PANGO_SCALE);
        std::string key = std::to_string(width);
        key += static_cast<char>('0' + static_cast<int>(t.align));
        key += t.text;
        auto& cache = m_wrapped[font_index(t.font)];
        auto it = cache.find(key);
        if (it != cache.end()) return it->second;
        Shaped s;
        s.layout.reset(pango_layout_new(pango_layout_get_context(m_layout.get())));
        PangoLayout* layout = s.layout.get();
        pango_layout_set_font_description(layout, m_fonts[font_index(t.font)].get());
        pango_layout_set_text(layout, t.text.c_str(), static_cast<int>(t.text.size()));
        pango_layout_set_width(layout, width);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout, t.align == Align::Left     ? PANGO_ALIGN_LEFT
                                           : t.align == Align::Center ? PANGO_ALIGN_CENTER
                                                                      : PANGO_ALIGN_RIGHT);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        s.w = static_cast<double>(logical.width) / PANGO_SCALE;
        s.h = static_cast<double>(logical.height) / PANGO_SCALE;
        // Its lines go out with the page's other glyphs: a show of its own
        // costs the PDF more than its glyphs do, and a register's column
        // heads are a dozen wrapped texts on every page.
        s.glyphs = take_lines(layout, s.pieces);
        if (s.glyphs) s.layout.reset();
        else s.pieces.clear();
        return cache.emplace(std::move(key), std::move(s)).first->second;
    }

    void text(const TextRun& t) {
        if (t.wrap) return show(t, wrapped(t));
        const Shaped& s = shaped(t);
        const double avail = std::max(0.1, t.w - 2 * kPad);
        if (t.fit != Fit::Shrink || s.w <= avail) return show(t, s);
        return show(t, shrunk(t, s, avail));
    }

    // A text too wide for its box, shrunk to a size a step below the one it
    // would just fit at.  A printout shrinks many texts (long names in narrow
    // columns) and the sizes in steps repeat: each text is shrunk once, and
    // its glyphs go out with the page's others.  Glyph positions are not
    // rounded nor hinted, so the glyphs of the text at its own size, scaled,
    // are where pango would put them at the smaller one; a text drawn by
    // pango itself is laid out again.
    static constexpr double kShrinkSteps = 8;  // a step is an eighth of a point
    const Shaped& shrunk(const TextRun& t, const Shaped& full, double avail) {
        const size_t font = font_index(t.font);
        const Font& f = m_font_list[font];
        const int steps = std::max(1, static_cast<int>(f.size * avail / full.w * kShrinkSteps));
        std::string key = std::to_string(font);
        key += ' ';
        key += std::to_string(steps);
        key += ' ';
        key += t.text;
        auto it = m_shrunk.find(key);
        if (it != m_shrunk.end()) return it->second;
        const double size = steps / kShrinkSteps;
        const double k = size / f.size;
        Shaped s;
        const bool scalable = full.glyphs && std::all_of(full.pieces.begin(), full.pieces.end(), [&](const Piece& p) {
                                  return scaled(p.font.get(), k, steps) != nullptr;
                              });
        if (scalable) {
            for (const Piece& p : full.pieces) {
                Piece& q = s.pieces.emplace_back();
                q.font.reset(cairo_scaled_font_reference(scaled(p.font.get(), k, steps)));
                q.dx = p.dx * k;
                q.dy = p.dy * k;
                q.glyphs = p.glyphs;
                for (cairo_glyph_t& g : q.glyphs) {
                    g.x *= k;
                    g.y *= k;
                }
                q.clusters = p.clusters;
                q.utf8 = p.utf8;
            }
            s.glyphs = true;
            s.w = full.w * k;
            s.h = full.h * k;
            s.baseline = full.baseline * k;
            return m_shrunk.emplace(std::move(key), std::move(s)).first->second;
        }
        const Owned<PangoFontDescription> description(describe(f, size));
        return m_shrunk.emplace(std::move(key), by_pango(description.get(), t.text)).first->second;
    }

    // The font at `k` times its size, made once for a size in steps;
    // nullptr when cairo cannot make it.
    cairo_scaled_font_t* scaled(cairo_scaled_font_t* font, double k, int steps) {
        Owned<cairo_scaled_font_t>& out = m_scaled[{font, steps}];
        if (!out) {
            cairo_matrix_t matrix, ctm;
            cairo_scaled_font_get_font_matrix(font, &matrix);
            cairo_scaled_font_get_ctm(font, &ctm);
            cairo_matrix_scale(&matrix, k, k);
            cairo_font_options_t* options = cairo_font_options_create();
            cairo_scaled_font_get_font_options(font, options);
            out.reset(cairo_scaled_font_create(cairo_scaled_font_get_font_face(font), &matrix, &ctm, options));
            cairo_font_options_destroy(options);
            // Kept, so the key's font is not another one made at its address later.
            m_scaled_from.emplace_back(cairo_scaled_font_reference(font));
        }
        return cairo_scaled_font_status(out.get()) == CAIRO_STATUS_SUCCESS ? out.get() : nullptr;
    }

    struct Placed {
        double x = 0, y = 0;  // the text's top-left corner
        bool clip = false;    // wider or taller than its box
    };

    static Placed place(const TextRun& t, double tw, double th) {
        const double avail = std::max(0.1, t.w - 2 * kPad);
        Placed at{t.x + kPad, t.y, tw > avail + 0.01 || th > t.h + 0.01};
        if (!t.wrap) {
            if (t.align == Align::Center) at.x = t.x + (t.w - tw) / 2;
            else if (t.align == Align::Right) at.x = t.x + t.w - kPad - tw;
        }
        if (t.valign == VAlign::Middle) at.y = t.y + (t.h - th) / 2;
        else if (t.valign == VAlign::Bottom) at.y = t.y + t.h - th;
        return at;
    }

    template <class Draw>
    void clip_and(Draw&& draw, const TextRun& t, const Placed& at) {
        if (!at.clip) return draw();
        cairo_save(m_cr);
        cairo_rectangle(m_cr, t.x, t.y, t.w, t.h);
        cairo_clip(m_cr);
        draw();
        cairo_restore(m_cr);
    }

    void show(const TextRun& t, const Shaped& s) {
        const Placed at = place(t, s.w, s.h);
        if (!s.glyphs) {
            clip_and(
                [&] {
                    cairo_move_to(m_cr, at.x, at.y);
                    pango_cairo_show_layout(m_cr, s.layout.get());
                },
                t, at);
            return;
        }
        // A wrapped text's lines go out after the single lines, so that they
        // do not come between the texts of a line in the PDF's reading order.
        if (!at.clip) return (t.wrap ? m_wrapped_batches : m_batches).add(s.pieces, at.x, at.y + s.baseline);
        // A text cut at its box is drawn at once, inside its clip.
        clip_and(
            [&] {
                m_clipped.add(s.pieces, at.x, at.y + s.baseline);
                m_clipped.show(m_cr);
            },
            t, at);
    }

    cairo_t* m_cr;
    std::vector<Font> m_font_list;  // the document's, or the default one
    Owned<PangoLayout> m_layout;    // the context of wrapped texts
    Owned<PangoLayout> m_shaper;    // single lines, shaped for the cache
    std::vector<Owned<PangoFontDescription>> m_fonts;
    std::vector<ByName<Shaped>> m_cache;                                                  // by font
    std::vector<std::unordered_map<std::string, Shaped>> m_wrapped;                       // by font
    std::unordered_map<std::string, Shaped> m_shrunk;                                     // by font, size and text
    std::map<std::pair<cairo_scaled_font_t*, int>, Owned<cairo_scaled_font_t>> m_scaled;  // by font and size
    std::vector<Owned<cairo_scaled_font_t>> m_scaled_from;
    std::vector<Composer> m_composers;  // by font
    GlyphBatches m_batches;
    GlyphBatches m_wrapped_batches;
    GlyphBatches m_clipped;
    std::vector<std::pair<double, Outlines>> m_outlines;           // by width
    std::vector<std::pair<double, std::vector<LineRun>>> m_lines;  // by width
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
    keep_heap_room();
    return write_file_atomic(file, [&](const fs::path& tmp) { return draw_pdf(doc, tmp, file); });
}

}  // namespace tvx::report
