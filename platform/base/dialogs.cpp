#include "base/dialogs.h"

#include "base/xbase.h"

namespace tvx {
namespace {
Dialogs* g_dialogs = nullptr;
}  // namespace

void set_dialogs(Dialogs* d) { g_dialogs = d; }
Dialogs* dialogs() { return g_dialogs; }

std::string FPSFILESAVEDIALOG() {
    if (!g_dialogs) return "";
    SaveFileRequest req;
    req.title = "Zapisz jako...";
    req.filters = {{"Arkusz Excel XML (*.xlsx)", "*.xlsx"},
                   {"Arkusz LibreOffice/OpenOffice (*.ods)", "*.ods"},
                   {"Arkusz Excel 97-2003 (*.xls)", "*.xls"}};
    req.confirm_overwrite = true;
    const SaveFileAnswer a = g_dialogs->save_file(req);
    if (a.path.empty()) return "";
    const std::string lower = LOWER(a.path);
    for (const auto& f : req.filters) {
        const std::string ext = f.pattern.substr(1);
        if (lower.size() >= ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0) return a.path;
    }
    const size_t i = a.filter_index >= 0 && static_cast<size_t>(a.filter_index) < req.filters.size()
                         ? static_cast<size_t>(a.filter_index)
                         : 0;
    return a.path + req.filters[i].pattern.substr(1);
}

std::string SHBROWSEFORFOLDER(std::string_view title, int flags, std::string_view root) {
    if (!g_dialogs) return "";
    return g_dialogs->browse_folder(title.empty() ? "Select a Folder" : title, flags, root);
}

}  // namespace tvx
