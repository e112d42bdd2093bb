#include "fuzz_entry.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "xml/xml.h"
#include "xmlprint/readers.h"

namespace tvx::xmlprint::fuzz {

namespace {

// Small budgets, so that an input can reach them.
constexpr xml::ParseOptions kOptions{.max_bytes = 1024 * 1024, .max_elements = 20'000};

void read_tree(const xml::Document& d) {
    for (const Record& r : {EDEKXMLNAGLOWEK(d), EDEKXMLPODMIOT1(d), EDEKXMLPODMIOT2(d),
                            EDEKXMLGRUPA(d, "PozycjeSzczegolowe"), EDEKXMLGRUPA(d, "Potwierdzenie", false)})
        (void)XMLWARTOSCH(r, "P_10", Value("0"));
    (void)EDEKXMLGRUPATAB(d, "Ewidencja", "SprzedazWiersz");
    (void)EDEKXMLORDZU(d);
    (void)XML2DATE(EDEKXMLPOBIERZWARTOSC(d, "DataWytworzeniaJPK", Value("")).text(), Date());
    for (const xml::Element& e : d.elements()) {
        (void)e.attributes();
        (void)xml::leaf_values(e);
    }
}

// The file the reading as it goes reads: one per process, removed by its
// destructor when the process ends (an atexit handler registered while the
// static was being made would run after the static is gone).
struct Scratch {
    std::filesystem::path path;
    Scratch() {
        std::string name = (std::filesystem::temp_directory_path() / "tvx-xmlprint-fuzz-XXXXXX").string();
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
    if (auto d = xml::Document::parse_text(bytes, kOptions)) read_tree(*d);
    std::ofstream(scratch(), std::ios::binary | std::ios::trunc) << bytes;
    xml::RowReading rows;
    rows.is_row = [](const xml::Element& e) {
        return e.local_view() == "SprzedazWiersz" || e.local_view() == "ZakupWiersz" || e.local_view() == "Faktura";
    };
    rows.row = [](const xml::Element& e) -> Status {
        for (xml::Element c = e.first_child(); c; c = c.next_sibling()) (void)c.text();
        (void)xml::leaf_values(e);
        return {};
    };
    rows.keep = [](const xml::Element& e) { return e.local_view() != "a"; };
    if (auto d = xml::Document::read_file(scratch(), rows, kOptions)) read_tree(*d);
}

}  // namespace tvx::xmlprint::fuzz
