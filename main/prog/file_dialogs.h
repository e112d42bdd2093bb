// The save, open and folder dialogs of the text screen, installed by MAIN
// unless the screen brings its own (the graphic window's Qt dialogs).
//
// A framed box: the current folder, its sub-folders (".." first) and the
// files the chosen filter lists, the name field and the filter.  Tab moves
// between them; Enter opens a folder or takes the name; Left/Right change the
// filter; Esc cancels.  The working folder is never changed: each dialog
// opens where the last one chose, at first in the folder given (the working
// folder by default).
#pragma once

#include <filesystem>

#include "base/dialogs.h"

namespace tvx::prog {

class TextDialogs final : public Dialogs {
public:
    explicit TextDialogs(std::filesystem::path start = {}) : m_folder(std::move(start)) {}
    SaveFileAnswer save_file(const SaveFileRequest& request) override;
    std::string open_file(const OpenFileRequest& request) override;
    // `flags` (the options of the Windows picker) change nothing here.
    std::string browse_folder(std::string_view title, int flags, std::string_view root) override;

private:
    std::filesystem::path m_folder;
};

}  // namespace tvx::prog
