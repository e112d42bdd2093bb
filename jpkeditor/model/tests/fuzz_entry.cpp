#include "fuzz_entry.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "model/imports.h"
#include "model/kinds.h"
#include "model/sheet.h"

namespace tvx::jpkeditor::fuzz {

namespace {

// The file the readings of a file read: one per process, removed by its
// destructor when the process ends (an atexit handler registered while the
// static was being made would run after the static is gone).
struct Scratch {
    std::filesystem::path path;
    Scratch() {
        std::string name = (std::filesystem::temp_directory_path() / "tvx-qxjpk-fuzz-XXXXXX").string();
        const int fd = ::mkstemp(name.data());
        if (fd >= 0) ::close(fd);
        path = name;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

const std::filesystem::path& scratch() {
    static const Scratch file;
    return file.path;
}

}  // namespace

void run_one(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto d = read_document(bytes))
        for (const auto& [key, value] : d->hash) (void)value.is_list();
    std::ofstream(scratch(), std::ios::binary | std::ios::trunc) << bytes;
    (void)open_document(scratch());
    EditorDocument into = new_document(editor_kinds()[2]);  // JPK_VAT (3)
    (void)import_csv(into, {scratch(), true, true});
    (void)import_xml(into, {scratch(), true, true});
}

}  // namespace tvx::jpkeditor::fuzz
