// Lays a template out into pages: bands of fixed height placed top to bottom,
// a page break before a band that does not fit, page sums and carried sums
// kept per page, group and summary bands, variables assigned by the template.
#include <unordered_map>
#include <unordered_set>

#include "report/errors.h"
#include "report/heap.h"
#include "report/report.h"
#include "report/template_model.h"

namespace tvx::report {
namespace {

// Slack in millimetres for the rounding errors of added heights, so a band that exactly fills the
// page is not pushed to the next one.
constexpr double kEpsilon = 1e-6;

// The running amounts of one sum and the four named values that expressions read. The amounts are
// the master copy: after changing one, call publish(), or the template goes on seeing the old
// figure.
struct SumState {
    const Sum* def = nullptr;
    Decimal total, page, carried, group;
    Value* v_total = nullptr;
    Value* v_page = nullptr;
    Value* v_carried = nullptr;
    Value* v_group = nullptr;

    void publish() const {
        *v_total = Value(total);
        *v_page = Value(page);
        *v_carried = Value(carried);
        *v_group = Value(group);
    }
};

struct RowContext {
    const Record* row = nullptr;
};

// Walks the template's designs over the data and is itself the scope of their expressions. The
// cursor, current rows, sums and named values are all members, so what an expression yields
// depends on when it is evaluated. An object serves one run: run() moves the document out and
// nothing resets the state.
class Layouter final : public Scope {
public:
    Layouter(const Template& t, const DataStore& data, const LayoutOptions& opt)
        : m_t(t), m_data(data), m_opt(opt), m_part(opt.part ? opt.part : t.only_part) {}

    const Value* lookup(std::string_view name) const override {
        // Names come from the compiled expressions in upper case: they are
        // looked up as they are, each looked up for every row printed.
        if (has_lower(name)) return find(normalize_name(name));
        return find(name);
    }

    // The first match wins: the layouter's own names (PAGE, LINE, sums, variables), then the
    // fields of the current rows from the innermost dataset outwards, then the data store. A row
    // field called PAGE is therefore hidden by the page number.
    const Value* find(std::string_view key) const {
        auto it = m_names.find(key);
        if (it != m_names.end()) return &it->second;
        for (auto r = m_rows.rbegin(); r != m_rows.rend(); ++r) {
            // A row's field is looked up once when it holds a value; only a
            // nil tells a field left empty from one the row lacks.
            const Value& v = r->row->get(key);
            if (!v.is_nil() || r->row->has(key)) return &v;
        }
        return m_data.value(key);
    }

    // Names are set up before any page is started. Variables from the data come before the
    // template's, so a template variable's initial expression can read them and the variables
    // declared above it, but not the sums, which are registered last.
    Result<Document> run() {
        m_doc.fonts = m_t.fonts;
        // start_page() counts up before it publishes PAGE, so a first page of 1 starts from 0
        // here.
        m_page_no = m_opt.first_page - 1;
        m_v_page = &m_names["PAGE"];
        m_names["PAGES"] = Value(Decimal(m_opt.total_pages));
        m_v_final = &m_names["FINAL"];
        *m_v_final = Value(false);
        m_v_line = &m_names["LINE"];
        *m_v_line = Value(Decimal(0));
        for (const std::string& v : m_data.variables()) {
            // Copied into the layouter's names, so assignments made by the template leave the data
            // store as it was.
            m_names[v] = *m_data.value(v);
            m_assignable.insert(v);
        }
        for (const auto& v : m_t.variables) {
            Value init = TRY(v.init->eval(*this));
            const std::string name = normalize_name(v.name);
            m_names[name] = std::move(init);
            m_assignable.insert(name);
        }
        for (const auto& design : m_t.pages) TRYV(register_sums(design.data));
        for (const auto& design : m_t.pages) TRYV(run_design(design));
        return std::move(m_doc);
    }

private:
    // Claims four names for each sum, details included, and refuses one already taken, since two
    // owners would overwrite each other's value. All designs are registered before the first is
    // laid out. The key is the address of the Sum, so the template must stay in place during the
    // run.
    Status register_sums(const std::vector<DataBand>& bands) {
        for (const auto& d : bands) {
            for (const auto& s : d.sums) {
                const std::string name = normalize_name(s.name);
                for (const char* suffix : {"", "_PAGE", "_CARRIED", "_GROUP"}) {
                    if (m_names.count(name + suffix))
                        return Error(kErrTemplate, "Nazwa sumy \"" + s.name + suffix + "\" jest już zajęta");
                }
                SumState st;
                st.def = &s;
                st.v_total = &m_names[name];
                st.v_page = &m_names[name + "_PAGE"];
                st.v_carried = &m_names[name + "_CARRIED"];
                st.v_group = &m_names[name + "_GROUP"];
                st.publish();
                m_sums.emplace(&s, st);
            }
            TRYV(register_sums(d.details));
        }
        return {};
    }

    // No condition means visible, and nil counts as false, so a condition on an absent name hides
    // the object. Any other value that is not logical is an error.
    Result<bool> test(const ExprPtr& e) {
        if (!e) return true;
        Value v = TRY(e->eval(*this));
        if (v.is_logical()) return v.logical();
        if (v.is_nil()) return false;
        return Error(kErrExpression, "Warunek widoczności nie daje wartości logicznej");
    }

    Result<std::string> text_of(const TextObject& o) {
        // An object that is one expression is formatted from its value directly, and a bare name
        // even without copying that value. In mixed text the object's format applies to each
        // expression and the literals go in unchanged.
        if (o.segments.size() == 1 && o.segments[0].expr) {
            const Expression& e = *o.segments[0].expr;
            std::string_view bare = e.bare_name();
            if (!bare.empty()) {
                const Value* v = lookup(bare);
                return v ? format_value(*v, o.format) : std::string();
            }
            return format_value(TRY(e.eval(*this)), o.format);
        }
        std::string out;
        for (const auto& s : o.segments) {
            if (s.expr) out += format_value(TRY(s.expr->eval(*this)), o.format);
            else out += s.literal;
        }
        return out;
    }

    bool part_wanted(int part) const { return m_part == 0 || m_part == part; }

    // The pages (one per part) an object of `part` is drawn on.
    template <class F>
    void for_parts(int part, F&& f) {
        // Part 2 is m_cur[1], and part 0 means all of them. A part beyond the design's count is
        // drawn nowhere.
        for (size_t i = 0; i < m_cur.size(); ++i) {
            if (part == 0 || static_cast<size_t>(part) == i + 1) f(m_cur[i]);
        }
    }

    Status place(const Band& band, double top) {
        // Assignments run before anything is drawn, so the band's own texts already show the new
        // values. Only variables may be assigned; PAGE, LINE or a sum is refused unless a variable
        // was declared under that name.
        for (const auto& s : band.sets) {
            const std::string var = normalize_name(s.var);
            if (!m_assignable.count(var))
                return Error(kErrTemplate, "Szablon nie może zmieniać wartości \"" + s.var + "\": nie jest zmienną");
            Value v = TRY(s.value->eval(*this));
            m_names[var] = std::move(v);
        }
        // When only pages are counted, the assignments above are still needed, as later visibility
        // tests, and so the page breaks, may depend on them. Drawing is skipped, and errors in the
        // objects' own expressions do not show up.
        if (m_opt.pages_only) return {};
        const double left = m_pd->margin_left;
        for (const auto& b : band.boxes) {
            if (!TRY(test(b.visible))) continue;
            for_parts(b.part, [&](Page& p) {
                p.boxes.push_back(BoxRun{left + b.x, top + b.y, b.w, b.h, b.width, b.fill});
            });
        }
        for (const auto& l : band.lines) {
            if (!TRY(test(l.visible))) continue;
            for_parts(l.part, [&](Page& p) {
                p.lines.push_back(LineRun{left + l.x1, top + l.y1, left + l.x2, top + l.y2, l.width});
            });
        }
        for (const auto& o : band.texts) {
            if (!TRY(test(o.visible))) continue;
            std::string text = TRY(text_of(o));
            const double x = left + o.x, y = top + o.y;
            // The text is copied only for a page of a wide printout that
            // shows it besides another; the last page it is on takes it.
            size_t pages_left = 0;
            for_parts(o.part, [&](Page&) { ++pages_left; });
            for_parts(o.part, [&](Page& p) {
                const bool last = --pages_left == 0;
                // A full border goes into one box together with the fill. With only some sides
                // set, the box carries the fill alone with border width 0, and the sides are drawn
                // as lines.
                if (o.fill >= 0 || o.border.all())
                    p.boxes.push_back(BoxRun{x, y, o.w, o.h, o.border.all() ? o.border_width : 0, o.fill});
                if (o.border.any() && !o.border.all()) {
                    if (o.border.left) p.lines.push_back(LineRun{x, y, x, y + o.h, o.border_width});
                    if (o.border.right) p.lines.push_back(LineRun{x + o.w, y, x + o.w, y + o.h, o.border_width});
                    if (o.border.top) p.lines.push_back(LineRun{x, y, x + o.w, y, o.border_width});
                    if (o.border.bottom) p.lines.push_back(LineRun{x, y + o.h, x + o.w, y + o.h, o.border_width});
                }
                // An empty text still gets its fill and border but leaves no run on the page.
                if (text.empty()) return;
                TextRun& r = p.texts.emplace_back();
                r.x = x;
                r.y = y;
                r.w = o.w;
                r.h = o.h;
                r.text = last ? std::move(text) : text;
                r.object = o.name;
                r.font = o.font;
                r.align = o.align;
                r.valign = o.valign;
                r.wrap = o.wrap;
                r.fit = o.fit;
            });
        }
        return {};
    }

    // Places a band at the cursor, breaking the page first when it does not fit.
    Status emit(const Band& band, double keep_with = 0, bool body = true) {
        // An absent or hidden band takes no room and runs no assignments. Visibility is tested
        // before a possible page break, the band's contents after it, so a PAGE printed in the
        // band is that of the new page.
        if (!band.present) return {};
        if (!TRY(test(band.visible))) return {};
        // keep_with is the height that must still fit below the band: a header of 10 mm with a row
        // of 5 mm asks for 15 mm, so the header is not left alone at the foot of the page.
        TRYV(ensure(band.height + keep_with));
        TRYV(place(band, m_y));
        m_y += band.height;
        if (body) m_has_body = true;
        return {};
    }

    Status ensure(double height) {
        // With the body ending at 275 and the cursor at 265, a band of 15 mm would reach 280 and
        // breaks the page. A page without body content is not broken: a band taller than the page
        // is placed anyway, instead of starting new pages forever.
        if (m_y + height > m_body_bottom + kEpsilon && m_has_body) TRYV(new_page());
        return {};
    }

    Status new_page() {
        TRYV(finish_page(false));
        return start_page();
    }

    Status finish_page(bool final) {
        *m_v_final = Value(final);
        // The footer has a fixed place above the bottom margin and does not move the cursor. It is
        // placed before start_page() rolls the sums over, so its page sums are those of the page
        // being closed. FINAL is true only while the footer of a design's last page is handled.
        const Band& f = m_pd->page_footer;
        if (f.present && TRY(test(f.visible))) TRYV(place(f, m_pd->height - m_pd->margin_bottom - f.height));
        m_sizes.resize(m_cur.size());
        for (size_t i = 0; i < m_cur.size(); ++i) {
            const Page& p = m_cur[i];
            // The counts must be taken before the page is moved away. Parts that are not wanted
            // are laid out like the others and dropped here, so page numbers and breaks do not
            // depend on the chosen part.
            m_sizes[i] = {p.boxes.size(), p.lines.size(), p.texts.size()};
            if (part_wanted(static_cast<int>(i) + 1)) m_parts[i].push_back(std::move(m_cur[i]));
        }
        m_cur.clear();
        *m_v_final = Value(false);
        return {};
    }

    Status start_page() {
        ++m_page_no;
        *m_v_page = Value(Decimal(m_page_no));
        m_cur.assign(static_cast<size_t>(m_pd->parts), Page{});
        for (size_t i = 0; i < m_cur.size(); ++i) {
            m_cur[i].width = m_pd->width;
            m_cur[i].height = m_pd->height;
            m_cur[i].number = m_page_no;
            m_cur[i].part = static_cast<int>(i) + 1;
            // A page of a long printout holds about what the one before it
            // held: room made for that at once instead of growing row by row.
            if (i < m_sizes.size()) {
                m_cur[i].boxes.reserve(m_sizes[i].boxes);
                m_cur[i].lines.reserve(m_sizes[i].lines);
                m_cur[i].texts.reserve(m_sizes[i].texts);
            }
        }
        // The rollover comes before the headers so that they can print the carried amount: with a
        // total of 300 so far, the new page starts with carried 300 and page sum 0.
        for (auto& [def, s] : m_sums) {
            s.carried = s.total;
            s.page = Decimal();
            s.publish();
        }
        m_y = m_pd->margin_top;
        // Must be false before the headers are emitted: ensure() then cannot break the page, which
        // would call this method again from within itself. The headers pass body = false to keep
        // it so.
        m_has_body = false;
        if (m_first_page_of_design) {
            m_first_page_of_design = false;
            TRYV(emit(m_pd->report_header, 0, false));
        }
        TRYV(emit(m_pd->page_header, 0, false));
        // Outer datasets come first, so nested headers reappear in the order they were first
        // printed.
        for (const DataBand* d : m_repeat) TRYV(emit(d->header, 0, false));
        return {};
    }

    Status run_design(const PageDesign& design) {
        m_pd = &design;
        m_first_page_of_design = true;
        // Room for the footer is set aside on each page, even where its visibility test hides it:
        // 297 high, a margin of 10 and a footer of 12 leave the body ending at 275.
        m_body_bottom = design.height - design.margin_bottom - design.page_footer.height;
        m_parts.assign(static_cast<size_t>(design.parts), {});
        TRYV(start_page());
        for (const auto& d : design.data) TRYV(emit_data(d, ""));
        TRYV(emit(design.summary));
        TRYV(finish_page(true));
        // Pages come out part by part: two parts of three pages give pages 1, 2, 3 of part 1, then
        // 1, 2, 3 of part 2. Numbering runs on into the next design, as m_page_no is not reset.
        for (auto& part : m_parts) {
            for (auto& p : part) m_doc.pages.push_back(std::move(p));
        }
        return {};
    }

    // Adds the current row to the band's sums. Nil and text that is no number count as zero; a
    // date or a logical is an error. Each sum is published at once, so the next one's expression
    // can already read it.
    Status accumulate(const DataBand& d) {
        for (const auto& s : d.sums) {
            Value v = TRY(s.value->eval(*this));
            Decimal n;
            if (v.is_number()) n = v.number();
            else if (v.is_text()) n = Decimal::parse(v.text()).value_or(Decimal());
            else if (!v.is_nil())
                return Error(kErrExpression, "Suma \"" + s.name + "\" dostaje wartość, która nie jest liczbą");
            SumState& st = m_sums.at(&s);
            st.total += n;
            st.page += n;
            st.group += n;
            st.publish();
        }
        return {};
    }

    void reset_group(const DataBand& d) {
        for (const auto& s : d.sums) {
            SumState& st = m_sums.at(&s);
            st.group = Decimal();
            st.publish();
        }
    }

    // Prints one dataset with its header, groups, rows, nested details and footer, calling itself
    // for the details. The rows come from the declared dataset or from the lines of a text. An
    // undeclared or empty dataset prints nothing at all, not even its header.
    Status emit_data(const DataBand& d, const std::string& parent) {
        std::vector<Record> line_rows;
        const std::vector<Record>* rows = nullptr;
        std::string full;
        if (d.lines_of) {
            Value v = TRY(d.lines_of->eval(*this));
            const std::string& text = v.text();
            size_t b = 0;
            // Each line becomes a row with the field LINIA: "a\r\n\r\nb" gives "a", "" and "b". A
            // newline at the very end adds no further row.
            while (b < text.size()) {
                size_t e = text.find('\n', b);
                if (e == std::string::npos) e = text.size();
                std::string line = text.substr(b, e - b);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                line_rows.push_back(Record{{"LINIA", Value(std::move(line))}});
                b = e + 1;
            }
            rows = &line_rows;
        } else {
            // A detail's data hangs under its parent row, counted from 0: dataset "B" below row 2
            // of "A" is looked up as "A:2:B".
            full = normalize_name(parent.empty() ? d.dataset : parent + ":" + d.dataset);
            const Dataset* ds = m_data.dataset(full);
            if (!ds) return {};
            rows = &ds->rows;
        }
        if (rows->empty()) return {};

        // Emitted before it joins m_repeat; the other way round, a page break made here would
        // print the header twice.
        if (d.header.present) TRYV(emit(d.header, d.row.height, false));
        if (d.repeat_header) m_repeat.push_back(&d);
        Value prev_key;
        const Value saved_line = *m_v_line;
        for (size_t i = 0; i < rows->size(); ++i) {
            m_rows.push_back(RowContext{&(*rows)[i]});
            *m_v_line = Value(Decimal(static_cast<long long>(i + 1)));
            if (d.group) {
                Value key = TRY(d.group->by->eval(*this));
                if (i > 0 && !(key == prev_key)) {
                    m_rows.back().row = &(*rows)[i - 1];
                    *m_v_line = Value(Decimal(static_cast<long long>(i)));
                    TRYV(emit(d.group->footer));
                    reset_group(d);
                    m_rows.back().row = &(*rows)[i];
                    *m_v_line = Value(Decimal(static_cast<long long>(i + 1)));
                }
                if (i == 0 || !(key == prev_key)) TRYV(emit(d.group->header, d.row.height));
                prev_key = std::move(key);
            }
            if (TRY(test(d.row.visible))) {
                // The order matters. A break has to come before the row is added, or its amount
                // would count in the footer of the page it did not fit on and be carried too.
                // Adding comes before placing, so the row can show a running total that includes
                // itself. A hidden row adds nothing to the sums, yet its details are still
                // printed.
                TRYV(ensure(d.row.height));
                TRYV(accumulate(d));
                TRYV(place(d.row, m_y));
                m_y += d.row.height;
                m_has_body = true;
            }
            if (!d.details.empty()) {
                std::string prefix = full + ":" + std::to_string(i);
                for (const auto& detail : d.details) TRYV(emit_data(detail, prefix));
                *m_v_line = Value(Decimal(static_cast<long long>(i + 1)));
            }
            m_rows.pop_back();
        }
        // No key change follows the last row, so the last group is closed here, with that row back
        // in scope.
        if (d.group) {
            m_rows.push_back(RowContext{&rows->back()});
            TRYV(emit(d.group->footer));
            reset_group(d);
            m_rows.pop_back();
        }
        // Taken off before the dataset's footer, so a footer that moves to a new page does not
        // bring the column header along.
        if (d.repeat_header) m_repeat.pop_back();
        m_rows.push_back(RowContext{&rows->back()});
        TRYV(emit(d.footer));
        m_rows.pop_back();
        *m_v_line = saved_line;
        return {};
    }

    const Template& m_t;
    const DataStore& m_data;
    const LayoutOptions& m_opt;
    const int m_part;

    Document m_doc;
    // SumState and the m_v_ pointers point into this map. Growth of an unordered_map leaves its
    // elements where they are, but erasing one of these entries would leave a pointer dangling.
    ByName<Value> m_names;
    std::unordered_set<std::string> m_assignable;
    std::unordered_map<const Sum*, SumState> m_sums;
    Value* m_v_page = nullptr;
    Value* m_v_final = nullptr;
    Value* m_v_line = nullptr;
    // The rows being printed, outermost first; each pointer needs its row vector to stay unchanged
    // while the row is on the stack.
    std::vector<RowContext> m_rows;
    std::vector<const DataBand*> m_repeat;

    const PageDesign* m_pd = nullptr;
    std::vector<Page> m_cur;                 // the page being filled, one per part
    std::vector<std::vector<Page>> m_parts;  // finished pages of the design, per part
    struct Sizes {
        size_t boxes = 0, lines = 0, texts = 0;
    };
    std::vector<Sizes> m_sizes;  // what the last finished page of each part held
    int m_page_no = 0;
    double m_y = 0;
    double m_body_bottom = 0;
    bool m_has_body = false;
    bool m_first_page_of_design = true;
};

}  // namespace

// PAGES shows options.total_pages as given; the layout does not work it out.
Result<Document> lay_out(const Template& tpl, const DataStore& data, const LayoutOptions& options) {
    keep_heap_room();
    return Layouter(tpl, data, options).run();
}

}  // namespace tvx::report
