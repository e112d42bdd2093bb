// The save-file, open-file and folder dialogs.  The kit only states what it
// asks; the screen layer implements Dialogs (text mode in prog, Qt when the
// screen is the graphic window) and installs it with set_dialogs().
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvx {

struct FileFilter {
    std::string caption;  // "Arkusz Excel XML (*.xlsx)"
    std::string pattern;  // "*.xlsx"; "*.*" lists every file
};

struct SaveFileRequest {
    std::string title;
    std::vector<FileFilter> filters;
    bool confirm_overwrite = true;
    std::string default_name;       // suggested file name ("raport")
    std::string default_extension;  // added to a name typed without one ("txt")
};

struct SaveFileAnswer {
    std::string path;      // "" when cancelled
    int filter_index = 0;  // the filter chosen, from 0
};

struct OpenFileRequest {
    std::string title;
    std::vector<FileFilter> filters;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The file to write, its name completed by save_file_name(); an existing
    // file is offered only after the user agreed to replace it (when the
    // request asks so).
    virtual SaveFileAnswer save_file(const SaveFileRequest& request) = 0;
    // The file to read, "" when cancelled.  The caller checks that it exists.
    virtual std::string open_file(const OpenFileRequest& request) = 0;
    // The chosen folder, "" when cancelled; `root` "" means the top of the file system.
    virtual std::string browse_folder(std::string_view title, int flags, std::string_view root) = 0;
};

// The installed dialogs (nullptr before the screen layer installs them).
void set_dialogs(Dialogs* dialogs);
Dialogs* dialogs();

// The name a save dialog hands back for the name typed with a filter chosen:
// a name ending in one of the request's filter extensions is kept; otherwise
// the chosen filter's extension is added, or, when that filter is "*.*",
// the default extension to a name that has none.
std::string save_file_name(std::string_view typed, const SaveFileRequest& request, int filter_index);

// The spreadsheet save dialog: "Zapisz jako..." with the .xlsx, .ods and
// .xls filters; a name without one of these extensions gets the chosen
// filter's; "" when cancelled or when no dialogs are installed.
std::string FPSFILESAVEDIALOG();
// The folder picker; "" when cancelled or when no dialogs are installed.
std::string SHBROWSEFORFOLDER(std::string_view title = "Select a Folder", int flags = 0, std::string_view root = {});

}  // namespace tvx
