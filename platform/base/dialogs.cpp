/*
 * Puts the save and folder dialogs behind one process-wide pointer. A request is built here and
 * passed to the installed Dialogs, and the path that comes back goes through save_file_name(),
 * which leaves an already completed name unchanged. Without installed dialogs both calls return
 * "", the same answer as a cancel.
 */
#include "base/dialogs.h"

#include "base/xbase.h"

namespace tvx {
namespace {

// Not owned: nothing here frees it, so the installed object must outlive its use.
Dialogs* g_dialogs = nullptr;

// ".xlsx" of "*.xlsx"; "" of "*.*" or "*".
std::string extension_of(const FileFilter& f) {
    if (f.pattern.size() < 3 || f.pattern.compare(0, 2, "*.") != 0 || f.pattern == "*.*") return "";
    return f.pattern.substr(1);
}

bool ends_with_nocase(std::string_view name, std::string_view ext) {
    return name.size() >= ext.size() &&
           LOWER(std::string(name.substr(name.size() - ext.size()))) == LOWER(std::string(ext));
}

}  // namespace

void set_dialogs(Dialogs* d) { g_dialogs = d; }
Dialogs* dialogs() { return g_dialogs; }

std::string save_file_name(std::string_view typed, const SaveFileRequest& request, int filter_index) {
    std::string name(typed);
    if (name.empty()) return name;
    for (const auto& f : request.filters) {
        // An extension of another filter wins over the chosen one: "a.xls" stays "a.xls" with
        // *.xlsx chosen.
        const std::string ext = extension_of(f);
        if (!ext.empty() && ends_with_nocase(name, ext)) return name;
    }
    const size_t i = filter_index >= 0 && static_cast<size_t>(filter_index) < request.filters.size()
                         ? static_cast<size_t>(filter_index)
                         : 0;
    const std::string ext = i < request.filters.size() ? extension_of(request.filters[i]) : "";
    if (!ext.empty()) return name + ext;
    const size_t slash = name.find_last_of('/');
    // The search starts after the last slash, so the dot of a folder is not taken for an
    // extension: "/a.b/raport" has none.
    const bool has_extension = name.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
    if (!has_extension && !request.default_extension.empty()) name += "." + request.default_extension;
    return name;
}

std::string FPSFILESAVEDIALOG() {
    if (!g_dialogs) return "";
    SaveFileRequest req;
    req.title = "Zapisz jako...";
    req.filters = {{"Arkusz Excel XML (*.xlsx)", "*.xlsx"},
                   {"Arkusz LibreOffice/OpenOffice (*.ods)", "*.ods"},
                   {"Arkusz Excel 97-2003 (*.xls)", "*.xls"}};
    req.confirm_overwrite = true;
    const SaveFileAnswer a = g_dialogs->save_file(req);
    return save_file_name(a.path, req, a.filter_index);
}

std::string SHBROWSEFORFOLDER(std::string_view title, int flags, std::string_view root) {
    if (!g_dialogs) return "";
    return g_dialogs->browse_folder(title.empty() ? "Select a Folder" : title, flags, root);
}

}  // namespace tvx
