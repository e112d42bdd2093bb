/*
 * Runs the text-mode dialogs for saving a file, opening a file and choosing a folder. Each
 * TextDialogs method builds a FileDialog in one of three modes and calls run(), which draws, reads
 * a key and repeats until Enter yields an accepted path or Esc gives an empty one. enter() reads a
 * folder from disk into the folder list and m_all_files, filter_files() picks the files to show,
 * and take() turns the focused part into a path. TextDialogs keeps the folder of the last choice
 * in its own m_folder, the first candidate for where the next dialog starts.
 */
#include "prog/file_dialogs.h"

#include <fnmatch.h>

#include <algorithm>
#include <system_error>

#include "base/codec.h"
#include "base/xbase.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"

namespace tvx::prog {
namespace {

namespace fs = std::filesystem;
using namespace screen;

// The box and its parts, in screen rows and columns.
constexpr int kTop = 2, kLeft = 1, kBottom = 22, kRight = 78;
constexpr int kFolderRow = 3;
constexpr int kListTop = 4, kListBottom = 16;  // the lists' frames
// Eleven rows, 5 to 15, between the frame lines at 4 and 16; also the step of PgUp and PgDn.
constexpr int kListRows = kListBottom - kListTop - 1;
constexpr int kFoldersLeft = 3, kFoldersRight = 30;
constexpr int kFilesLeft = 32, kFilesRight = 76;
constexpr int kNameRow = 17, kFilterRow = 18, kKeysRow = 20;
constexpr int kFieldCol = 17, kFieldWidth = kRight - 2 - kFieldCol;

enum class Mode { Save, Open, Folder };
enum class Part { Folders, Files, Name, Filter };

// Polish letters sort in the alphabet's order, case and all, before any
// other character; names that differ only in that keep their byte order.
std::vector<uint32_t> sort_key(std::string_view name) {
    // The two strings must stay parallel, letter for letter, so that a capital gets the index of
    // its small letter.
    static const std::u32string kAlphabet = U"aąbcćdeęfghijklłmnńoópqrsśtuvwxyzźż";
    static const std::u32string kCapitals = U"AĄBCĆDEĘFGHIJKLŁMNŃOÓPQRSŚTUVWXYZŹŻ";
    std::vector<uint32_t> key;
    for (size_t pos = 0; pos < name.size();) {
        const char32_t c = utf8::next(name, pos);
        size_t at = kAlphabet.find(c);
        if (at == std::u32string::npos) at = kCapitals.find(c);
        // Letters get 0 to 34 and the rest 100 plus the code point: ć is 4, d is 5 and the digit 1
        // is 149, so digits come after letters.
        key.push_back(at != std::u32string::npos ? static_cast<uint32_t>(at) : 100 + static_cast<uint32_t>(c));
    }
    return key;
}

void sort_names(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const auto ka = sort_key(a), kb = sort_key(b);
        // Equal keys fall back on the bytes, so Ala comes before ala.
        return ka != kb ? ka < kb : a < b;
    });
}

// A name as the screen can show it: bytes that are not UTF-8 (a name copied
// from another system) become "?".
std::string shown(std::string_view name) {
    if (utf8::valid(name)) return std::string(name);
    std::string out;
    // One bad byte sends the whole name through this loop, where a valid ł also becomes two
    // question marks. The result is for display only; paths are built from the raw names.
    for (char c : name) out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
    return out;
}

// The text cut to `width` characters, its end kept (a long path).
std::string tail(std::string_view text, int width) {
    const size_t n = utf8::length(text);
    if (n <= static_cast<size_t>(width)) return std::string(text);
    // The + 1 gives up one character for the ellipsis, so the result is `width` characters long.
    return "…" + utf8::substr(text, n - static_cast<size_t>(width) + 1);
}

bool matches(const FileFilter& filter, const std::string& name) {
    // fnmatch would demand a dot for *.* and so hide names such as README; here it stands for all
    // files.
    if (filter.pattern.empty() || filter.pattern == "*" || filter.pattern == "*.*") return true;
    return fnmatch(filter.pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

fs::path normal(const fs::path& p) {
    fs::path n = p.lexically_normal();
    const std::string s = n.string();
    // lexically_normal turns /a/b/.. into /a/, and the end slash would spoil the comparisons with
    // m_root and parent_path(). The root / itself is kept.
    if (s.size() > 1 && s.back() == '/') n = s.substr(0, s.size() - 1);
    return n;
}

// A one-line text field that scrolls sideways under the cursor.
class Field {
public:
    // A name the dialog puts in (the proposed one, a file chosen in the
    // list) is replaced by the first character typed, unless the cursor was
    // moved or the name edited first, as an entry field's is.
    void set(std::string_view text) {
        m_text.clear();
        // Stored as code points, so that one step of m_pos is one character whatever its length in
        // UTF-8.
        for (size_t pos = 0; pos < text.size();) m_text += utf8::next(text, pos);
        m_pos = static_cast<int>(m_text.size());
        m_proposed = !m_text.empty();
    }
    std::string text() const {
        std::string out;
        for (char32_t c : m_text) utf8::append(out, c);
        return out;
    }
    bool empty() const { return m_text.empty(); }
    // True when the key edited the field.
    bool key(int k) {
        // The mark is taken off first, so after a cursor move or a deletion the proposed text
        // stays and is edited; a key the field does not know puts the mark back.
        const bool proposed = m_proposed;
        m_proposed = false;
        const int size = static_cast<int>(m_text.size());
        switch (k) {
            case K_LEFT: m_pos = std::max(0, m_pos - 1); return true;
            case K_RIGHT: m_pos = std::min(size, m_pos + 1); return true;
            case K_HOME: m_pos = 0; return true;
            case K_END: m_pos = size; return true;
            case K_BS:
                if (m_pos > 0) m_text.erase(static_cast<size_t>(--m_pos), 1);
                return true;
            case K_DEL:
                if (m_pos < size) m_text.erase(static_cast<size_t>(m_pos), 1);
                return true;
            case K_CTRL_Y: m_text.erase(static_cast<size_t>(m_pos)); return true;
            default: break;
        }
        if (!is_printable(k)) {
            m_proposed = proposed;
            return false;
        }
        if (proposed) {
            m_text.clear();
            m_pos = 0;
        }
        const std::string ch = key_char(k);
        size_t pos = 0;
        m_text.insert(static_cast<size_t>(m_pos++), 1, utf8::next(ch, pos));
        return true;
    }
    void draw(Screen& s, int row, int col, int width, Attr attr, bool focused) {
        // The window shifts just enough to hold the cursor: with a width of 59 and the cursor at
        // 59, m_scroll goes from 0 to 1 and the cursor stands in the last column.
        if (m_pos < m_scroll) m_scroll = m_pos;
        if (m_pos >= m_scroll + width) m_scroll = m_pos - width + 1;
        std::string visible;
        for (int i = m_scroll; i < static_cast<int>(m_text.size()) && i < m_scroll + width; ++i)
            utf8::append(visible, m_text[static_cast<size_t>(i)]);
        s.write(row, col, PADR(visible, width), attr);
        if (focused) s.set_cursor(row, col + m_pos - m_scroll);
    }

private:
    std::u32string m_text;
    // An index into m_text from 0 to its size, where the size itself means behind the last
    // character.
    int m_pos = 0;
    bool m_proposed = false;
    int m_scroll = 0;
};

// A list with a bar: `pos` is the chosen name and `top` the one on the first row. Code that
// replaces `names` must reset both, since current() indexes by `pos` without a range check.
struct List {
    std::vector<std::string> names;
    int pos = 0;
    int top = 0;
    // True when the key moved the bar.
    bool key(int k) {
        const int n = static_cast<int>(names.size());
        switch (k) {
            case K_UP: pos -= 1; break;
            case K_DOWN: pos += 1; break;
            case K_PGUP: pos -= kListRows; break;
            case K_PGDN: pos += kListRows; break;
            case K_HOME:
            case K_CTRL_PGUP: pos = 0; break;
            case K_END:
            case K_CTRL_PGDN: pos = n - 1; break;
            default: return false;
        }
        // PgDn from 5 in a list of 12 asks for 16 and gets 11. The inner max keeps the upper bound
        // at 0 for an empty list, where it would otherwise be -1 and below the lower one.
        pos = std::clamp(pos, 0, std::max(0, n - 1));
        return true;
    }
    void draw(Screen& s, int left, int right, std::string_view caption, bool focused) {
        s.box(kListTop, left, kListBottom, right, kBoxSingle);
        shell::show(kListTop, left + 2, caption, s.standard());
        if (pos < top) top = pos;
        // Position 11 with `top` at 0 gives a `top` of 1, which leaves the bar on the last row.
        if (pos >= top + kListRows) top = pos - kListRows + 1;
        const int width = right - left - 1;
        for (int i = 0; i < kListRows; ++i) {
            const int at = top + i;
            const bool here = at < static_cast<int>(names.size());
            const std::string line = here ? " " + tail(shown(names[static_cast<size_t>(at)]), width - 2) : "";
            const Attr attr = here && at == pos ? (focused ? s.enhanced() : s.unselected()) : s.standard();
            s.write(kListTop + 1 + i, left + 1, PADR(line, width), attr);
        }
    }
    std::string current() const { return names.empty() ? "" : names[static_cast<size_t>(pos)]; }
    // The screen row of the bar (after draw()).
    int bar_row() const { return kListTop + 1 + pos - top; }
};

class FileDialog {
public:
    FileDialog(Mode mode, std::string title, std::vector<FileFilter> filters, fs::path folder, fs::path root)
        : m_mode(mode), m_title(std::move(title)), m_filters(std::move(filters)), m_root(normal(root)) {
        // Other methods index m_filters by m_filter without a test, so it must hold at least one
        // entry.
        if (m_filters.empty()) m_filters.push_back({"Wszystkie pliki", "*.*"});
        // Comes before the focus is chosen, which depends on whether the folder has files to show.
        // m_folder is still empty here, and that makes enter() try the parents of a failing folder
        // instead of showing a message.
        enter(folder);
        m_focus = mode == Mode::Save                             ? Part::Name
                  : mode == Mode::Open && !m_files.names.empty() ? Part::Files
                                                                 : Part::Folders;
        if (mode == Mode::Folder) m_name.set(m_folder.string());
    }

    void set_name(std::string_view name) { m_name.set(name); }
    const fs::path& folder() const { return m_folder; }
    int filter() const { return m_filter; }

    // Runs until a choice (the path) or Esc ("").  `accept` decides about a
    // path typed or picked: true ends the dialog with it.
    template <class Accept>
    std::string run(Accept accept) {
        Screen& s = current();
        auto saved = shell::ScopedRegion::whole_screen();
        shell::ScopedColour colour(shell::COLDLG());
        // The two guards bring back the screen and the colour; the cursor shape is put back by
        // hand after the loop.
        const CursorShape shape = s.cursor_shape();
        std::string chosen;
        for (;;) {
            draw(s);
            const int k = s.read_key();
            if (k == K_ESC) break;
            if (k == K_TAB || k == K_SH_TAB) {
                move_focus(k == K_TAB ? 1 : -1);
                continue;
            }
            if (k == K_ENTER) {
                // accept() runs only when take() gave a path. It may refuse, as a declined
                // overwrite does, and then the dialog stays open.
                if (std::optional<fs::path> p = take(); p && accept(*p)) {
                    chosen = p->string();
                    break;
                }
                continue;
            }
            key(k);
        }
        s.set_cursor_shape(shape);
        return chosen;
    }

private:
    std::vector<Part> parts() const {
        // The order here is the order of Tab. Files and Filter are absent in Folder mode, so
        // m_focus must not be set to them there.
        if (m_mode == Mode::Folder) return {Part::Folders, Part::Name};
        return {Part::Folders, Part::Files, Part::Name, Part::Filter};
    }

    void move_focus(int step) {
        const auto all = parts();
        const int n = static_cast<int>(all.size());
        int i = static_cast<int>(std::find(all.begin(), all.end(), m_focus) - all.begin());
        // The added n serves Shift+Tab on the first part: -1 % 4 is -1 in C++, and adding 4 gives
        // 3, the last part.
        m_focus = all[static_cast<size_t>(((i + step) % n + n) % n)];
    }

    bool at_root() const { return m_folder == m_root || m_folder == m_folder.root_path(); }

    // Lists a folder; one that cannot be read is said so and the dialog
    // stays where it was.
    bool enter(const fs::path& folder) {
        fs::path target = normal(folder.is_absolute() ? folder : fs::absolute(folder));
        std::error_code ec;
        // Names are gathered in locals first, so that a failed move leaves the lists on the screen
        // as they were.
        std::vector<std::string> dirs, files;
        for (fs::directory_iterator it(target, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // Names that start with a dot are not listed, but they can still be typed.
            if (name.empty() || name[0] == '.') continue;
            // A separate code: an entry whose type cannot be read is listed as a file, while an
            // error put into `ec` would end the loop.
            std::error_code type_ec;
            if (it->is_directory(type_ec)) dirs.push_back(name);
            else files.push_back(name);
        }
        if (ec && !m_folder.empty()) {
            shell::KOMUN("Nie można otworzyć folderu " + shown(target.string()));
            return false;
        }
        // A start folder that cannot be read: its parent, up to the top.
        if (ec && target != target.root_path() && target != m_root) return enter(target.parent_path());
        // Must be worked out before m_folder changes. Going from /a/b to /a gives b; a move that
        // is not to the parent gives an empty name.
        const std::string from = m_folder.parent_path() == target ? m_folder.filename().string() : "";
        m_folder = target;
        sort_names(dirs);
        sort_names(files);
        // Added after the sort so that it stays first, and after m_folder is set, because
        // at_root() looks at the new folder.
        if (!at_root()) dirs.insert(dirs.begin(), "..");
        m_dirs = {std::move(dirs), 0, 0};
        // Back in the parent the bar stands on the folder just left.
        if (auto it = std::find(m_dirs.names.begin(), m_dirs.names.end(), from);
            !from.empty() && it != m_dirs.names.end())
            m_dirs.pos = static_cast<int>(it - m_dirs.names.begin());
        m_all_files = std::move(files);
        filter_files();
        if (m_mode == Mode::Folder) m_name.set(m_folder.string());
        return true;
    }

    void filter_files() {
        // Also puts the bar back on the first file, as the old position could lie beyond the end
        // of the new list.
        m_files = {};
        for (const auto& f : m_all_files)
            if (matches(m_filters[static_cast<size_t>(m_filter)], f)) m_files.names.push_back(f);
    }

    void open_highlighted() {
        const std::string d = m_dirs.current();
        if (d.empty()) return;
        enter(d == ".." ? m_folder.parent_path() : m_folder / d);
    }

    // Enter: the path to hand over, or nothing when Enter only moved the
    // dialog (into a folder) or the name was refused.
    std::optional<fs::path> take() {
        if (m_focus == Part::Folders) {
            open_highlighted();
            return std::nullopt;
        }
        if (m_focus == Part::Files) {
            if (m_files.names.empty()) return std::nullopt;
            return m_folder / m_files.current();
        }
        // Reached from the type field as well as from the name field, so Enter on the type takes
        // the typed name.
        const std::string typed = ALLTRIM(m_name.text());
        if (typed.empty()) return std::nullopt;
        // A relative name is joined to the folder shown, not to the working folder of the process:
        // with /a open, ../b gives /b.
        const fs::path p = normal(fs::path(typed).is_absolute() ? fs::path(typed) : m_folder / typed);
        std::error_code ec;
        if (m_mode == Mode::Folder) {
            if (fs::is_directory(p, ec)) return p;
            shell::KOMUN("Folder nie istnieje: " + shown(p.string()));
            return std::nullopt;
        }
        if (fs::is_directory(p, ec)) {
            // A folder typed in a file dialog is opened rather than returned. The name is cleared
            // only when that worked, so a failed one can be corrected.
            if (enter(p)) m_name.set("");
            return std::nullopt;
        }
        // Only the parent folder has to exist; the file itself is not tested here, since a save
        // may be about to create it.
        if (!fs::is_directory(p.parent_path(), ec)) {
            shell::KOMUN("Folder nie istnieje: " + shown(p.parent_path().string()));
            return std::nullopt;
        }
        return p;
    }

    // The file type one step back or on; false when the dialog has no types.
    bool step_filter(int k) {
        if (m_mode == Mode::Folder) return false;
        const int n = static_cast<int>(m_filters.size());
        // Adding n - 1 steps back without going below 0: with 3 types, 0 becomes 2.
        if (k == K_LEFT) m_filter = (m_filter + n - 1) % n;
        else if (k == K_RIGHT) m_filter = (m_filter + 1) % n;
        else return false;
        filter_files();
        return true;
    }

    // What is typed always lands in the name field: a character or a
    // deletion on a list or on the type moves there and edits the name.
    static bool edits_text(int k) { return is_printable(k) || k == K_BS || k == K_DEL || k == K_CTRL_Y; }

    void key(int k) {
        // Space is left to the part in focus: on the type it steps to the next one, and on the
        // lists it does nothing.
        if (m_focus != Part::Name && k != K_SPACE && edits_text(k)) {
            m_focus = Part::Name;
            // Typing on a list replaces a proposed name with the first character, while Backspace
            // only shortens it.
            m_name.key(k);
            return;
        }
        switch (m_focus) {
            case Part::Folders:
                // Left and Right are not list keys, so they reach step_filter().
                if (!m_dirs.key(k)) step_filter(k);
                break;
            case Part::Files:
                if (m_files.key(k)) {
                    // The name follows the bar, so Tab leads to a field already filled with the
                    // highlighted file.
                    if (!m_files.names.empty()) m_name.set(m_files.current());
                } else {
                    step_filter(k);
                }
                break;
            case Part::Name:
                // With nothing typed the arrows have no text to move in:
                // they change the type, as the key line says.
                if (m_name.empty() && step_filter(k)) break;
                m_name.key(k);
                break;
            case Part::Filter:
                if (k == K_SPACE) step_filter(K_RIGHT);
                else step_filter(k);
                break;
        }
    }

    void draw(Screen& s) {
        s.box(kTop, kLeft, kBottom, kRight, std::string(kBoxDouble) + " ");
        const std::string title = " " + m_title + " ";
        shell::show(kTop, kLeft + (kRight - kLeft + 1 - static_cast<int>(utf8::length(title))) / 2, title,
                    s.standard());
        constexpr std::string_view label = " Folder: ";
        shell::show(kFolderRow, kLeft + 1, label, s.standard());
        const int label_width = static_cast<int>(utf8::length(label));
        // Behind the 9 characters of the label the path has columns 11 to 77, and its text is cut
        // to 66 so that one blank stays before the frame.
        s.write(
            kFolderRow, kLeft + 1 + label_width,
            PADR(tail(shown(m_folder.string()), kRight - kLeft - 2 - label_width), kRight - kLeft - 1 - label_width),
            s.standard());
        const bool folders_only = m_mode == Mode::Folder;
        m_dirs.draw(s, kFoldersLeft, folders_only ? kFilesRight : kFoldersRight, " Foldery ", m_focus == Part::Folders);
        if (!folders_only) m_files.draw(s, kFilesLeft, kFilesRight, " Pliki ", m_focus == Part::Files);
        const Attr field = m_focus == Part::Name ? s.enhanced() : s.unselected();
        shell::show(kNameRow, kFoldersLeft, folders_only ? "Folder:" : "Nazwa pliku:", s.standard());
        m_name.draw(s, kNameRow, kFieldCol, kFieldWidth, field, m_focus == Part::Name);
        if (!folders_only) {
            shell::show(kFilterRow, kFoldersLeft, "Typ pliku:", s.standard());
            const std::string caption = m_filters.size() > 1
                                            ? "◄ " + m_filters[static_cast<size_t>(m_filter)].caption + " ►"
                                            : m_filters[0].caption;
            shell::show(kFilterRow, kFieldCol, PADR(caption, kFieldWidth),
                        m_focus == Part::Filter ? s.enhanced() : s.unselected());
        }
        const std::string keys = folders_only
                                     ? "Tab-następne pole  Enter-otwórz folder / wybierz  Esc-rezygnacja"
                                     : "Tab-następne pole  Enter-otwórz / wybierz  ←→-typ pliku  Esc-rezygnacja";
        shell::show(kKeysRow, kLeft + 1, PADC(keys, kRight - kLeft - 1), s.standard());
        // The cursor stands where the keys go, also where a terminal shows
        // a hidden cursor all the same.
        if (m_focus == Part::Folders) s.set_cursor(m_dirs.bar_row(), kFoldersLeft + 1);
        else if (m_focus == Part::Files) s.set_cursor(m_files.bar_row(), kFilesLeft + 1);
        else if (m_focus == Part::Filter) s.set_cursor(kFilterRow, kFieldCol);
        s.set_cursor_shape(m_focus == Part::Name ? CursorShape::Underline : CursorShape::Hidden);
    }

    Mode m_mode;
    std::string m_title;
    std::vector<FileFilter> m_filters;
    // The folder in which the list no longer offers the way up.
    fs::path m_root;
    fs::path m_folder;
    List m_dirs, m_files;
    // The files of m_folder before filtering, kept so that a change of type needs no new read of
    // the disk.
    std::vector<std::string> m_all_files;
    Field m_name;
    int m_filter = 0;
    Part m_focus = Part::Folders;
};

fs::path start_folder(const fs::path& remembered) {
    std::error_code ec;
    // The remembered folder may have been deleted since; then the working folder serves, or / when
    // even that cannot be had.
    if (!remembered.empty() && fs::is_directory(remembered, ec)) return remembered;
    fs::path cwd = fs::current_path(ec);
    return ec ? fs::path("/") : cwd;
}

}  // namespace

SaveFileAnswer TextDialogs::save_file(const SaveFileRequest& request) {
    FileDialog d(Mode::Save, request.title, request.filters, start_folder(m_folder), "/");
    d.set_name(request.default_name);
    std::string final_name;
    const std::string path = d.run([&](const fs::path& p) {
        // The checks below use this name, not the path from the dialog, because this is the one
        // handed back to the caller.
        final_name = save_file_name(p.string(), request, d.filter());
        std::error_code ec;
        if (fs::is_directory(final_name, ec)) {
            shell::KOMUN("To jest folder: " + shown(final_name));
            return false;
        }
        if (request.confirm_overwrite && fs::exists(final_name, ec))
            return shell::TNESC(" Plik " + shown(fs::path(final_name).filename().string()) +
                                " już istnieje. Zastąpić? (T/N) ");
        return true;
    });
    // `path` is tested rather than final_name: after a declined overwrite and then Esc, final_name
    // still holds the refused name.
    if (path.empty()) return {"", d.filter()};
    m_folder = fs::path(final_name).parent_path();
    return {final_name, d.filter()};
}

std::string TextDialogs::open_file(const OpenFileRequest& request) {
    FileDialog d(Mode::Open, request.title, request.filters, start_folder(m_folder), "/");
    const std::string path = d.run([](const fs::path&) { return true; });
    if (!path.empty()) m_folder = fs::path(path).parent_path();
    return path;
}

std::string TextDialogs::browse_folder(std::string_view title, int, std::string_view root) {
    const fs::path top = root.empty() ? fs::path("/") : normal(fs::absolute(fs::path(root)));
    fs::path from = start_folder(m_folder);
    // A folder outside the root starts at the root.
    const auto rel = from.lexically_relative(top);
    // With the root /srv and a start of /home/a the relative path is ../home/a, so the dialog
    // begins at /srv. A start equal to the root gives a single dot and is kept.
    if (rel.empty() || *rel.begin() == "..") from = top;
    FileDialog d(Mode::Folder, std::string(title), {}, from, top);
    const std::string path = d.run([](const fs::path&) { return true; });
    // The chosen folder itself is remembered, not its parent as for a file.
    if (!path.empty()) m_folder = path;
    return path;
}

}  // namespace tvx::prog
