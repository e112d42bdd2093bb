/*
 * Keeps the rows of EDEKLAR in step with the XML documents in the XML folder under the data
 * folder, and the correction texts of TRESCKOR. A stored document gets its row first, because the
 * file's name is made from the row's ID; if the file can't be put in place, the row is deleted
 * again. Later steps (signing, sending, the answer, deletion) change the caller's current row
 * through one helper that locks, commits and unlocks. A receipt is checked apart from the tables,
 * by comparing its XML with the stored document, the reference and the form code.
 */
#include "edecl/store.h"

#include <cctype>
#include <functional>
#include <system_error>

#include "base/files.h"
#include "base/helpers.h"
#include "base/os_errors.h"
#include "base/xbase.h"
#include "data/company.h"
#include "dbf/dbf.h"
#include "tables/table_access.h"
#include "xml/xml.h"

namespace tvx::edecl {

namespace fs = std::filesystem;

namespace {

// The aliases of this room's own jobs, so that a screen that has EDEKLAR or
// TRESCKOR open under its name is never in the way.
constexpr std::string_view kStoreAlias = "EDEK_ZAPIS";
constexpr std::string_view kTextAlias = "EDEK_TRESC";

// With no data folder set, paths are taken from the current directory.
fs::path data_root() {
    const fs::path& d = tables::data_folder();
    return d.empty() ? fs::path(".") : d;
}

// The file name without its extension: six digits with leading zeros, so ID 42 gives "000042".
std::string stem(uint32_t id) { return STRZERO(Decimal(static_cast<long long>(id)), 6); }

// Opening can end without an error and still without a table. That case becomes kErrStoreCancelled
// here, so callers may use the result without testing it again.
Result<tables::OpenTable> open_job(std::string_view table, std::string_view alias) {
    tables::OpenTable t = TRY(tables::open_in_new_area(table, alias, {}, table));
    if (!t) return Error(kErrStoreCancelled, "Nie otwarto zbioru " + std::string(table));
    return t;
}

// Writes what `change` put into the current row under its lock.
template <class Change>
Status change_row(dbf::Table& t, Change change) {
    TRYV(tables::BLOKADAR(t));
    // The number is taken before the change runs, so the unlock names the row that was locked. A
    // failed change skips the commit but still reaches the unlock.
    const uint32_t rec = t.recno();
    Status s = change();
    if (s.ok()) s = t.commit();
    t.unlock(rec);
    return s;
}

}  // namespace

bool is_saft(std::string_view code) { return UPPER(LEFT(code, 3)) == "JPK"; }

// Only the start of the code counts, in either letter case, so a version after it, as in
// "JPKKPR-3", makes no difference.
bool EDEKCZYDORAZNIE(std::string_view code) {
    const std::string c = UPPER(code);
    return c.rfind("JPKKPR", 0) == 0 || c.rfind("JPKEWP", 0) == 0;
}

fs::path documents_folder() { return find_nocase(data_root() / "XML"); }

// The extension comes with its dot: ID 42 with ".xml.sig" gives 000042.xml.sig in the documents
// folder.
fs::path EDEKNAZWAPLIKU(uint32_t id, std::string_view extension) {
    return find_nocase(documents_folder() / (stem(id) + std::string(extension)));
}

// The text is right-aligned in six characters: 200 becomes three spaces and "200".
std::string status_text(int status) { return STR(Decimal(status), 6); }

namespace {

// The row of a new document, and its file put into place by `put`.
Result<uint32_t> store_with(const NewDocument& document, const std::function<Status(const fs::path&)>& put) {
    // The appended row supplies the ID that names the file, so the row must exist before `put` can
    // be called.
    tables::OpenTable t = TRY(open_job("EDEKLAR", kStoreAlias));
    TRYV(tables::DOPAP(*t));
    auto fill = [&]() -> Status {
        TRYV(t->put("FIRMA", Value(data::IDENT_FIR.get())));
        TRYV(t->put("KOREKTA", Value(document.correction)));
        TRYV(t->put("RODZAJ", Value(document.code)));
        // A month or person of zero or less leaves its field as the append made it. March is
        // written as " 3", two characters wide.
        if (document.month > 0) TRYV(t->put("MIESIAC", Value(STR(Decimal(document.month), 2))));
        if (document.person > 0) {
            // The width is read from the table's structure, so the number is right-aligned to the
            // field as it is defined there.
            const int width = t->structure()[static_cast<size_t>(t->field_index("OSOBA"))].width;
            TRYV(t->put("OSOBA", Value(STR(Decimal(document.person), width))));
        }
        TRYV(t->put("UTWORZONO", Value(DateTime::now())));
        return t->commit();
    };
    // The outcome is held back until the ID is read and the locks are released, so a failed fill
    // doesn't leave the new row locked.
    const Status filled = fill();
    const uint32_t rec = t->recno();
    const uint32_t id = static_cast<uint32_t>(t->number("ID").to_int());
    t->unlock_all();
    if (!filled.ok()) return Error(kErrStoreRow, filled.error().message);

    auto write = [&]() -> Status {
        fs::path folder = documents_folder();
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) {
            folder = data_root() / "XML";
            // The error code of the creation is not looked at; the directory test after it
            // decides, so a folder that someone else made in the meantime is accepted.
            fs::create_directory(folder, ec);
            if (!fs::is_directory(folder, ec))
                return Error(kErrStoreFolder, "Nie można utworzyć katalogu " + folder.string());
        }
        const Status w = put(folder / (stem(id) + ".xml"));
        if (!w.ok()) return Error(kErrStoreFile, w.error().message);
        return {};
    };
    if (Status w = write(); !w.ok()) {
        // No live row may stand without its document.
        (void)t->go_to(rec);
        (void)change_row(*t, [&] { return t->delete_record(); });
        // The caller gets the reason the file failed; the results of going back to the row and
        // deleting it are dropped.
        return std::move(w).error();
    }
    return id;
}

}  // namespace

Result<uint32_t> store_document(std::string_view xml, const NewDocument& document) {
    return store_with(document, [&](const fs::path& target) { return write_file_atomic(target, xml); });
}

// Takes a document already staged on disk and moves it to its final name, so its text isn't passed
// through memory here.
Result<uint32_t> store_document(StagedFile& xml, const NewDocument& document) {
    return store_with(document, [&](const fs::path& target) { return xml.move_to(target); });
}

// Backslashes become slashes, an absolute path is used as it is, and any other is taken under the
// data folder. An empty setting therefore means the data folder itself.
fs::path external_folder(std::string_view setting) {
    std::string s = ALLTRIM(setting);
    for (char& c : s)
        if (c == '\\') c = '/';
    const fs::path p(s);
    return p.is_absolute() ? p : data_root() / p;
}

// Writes a declaration outside the ledger: no row is made, and the name comes from the caller
// without ".xml". The name must be a bare one, since a separator in it would lead out of `folder`.
// Missing parent folders are created too.
Status save_external_declaration(const fs::path& folder, std::string_view name, std::string_view xml) {
    const std::string n = ALLTRIM(name);
    if (n.empty() || n.find('/') != std::string::npos || n.find('\\') != std::string::npos || n == "." || n == "..")
        return Error(kErrStoreName, "Nazwa pliku nie może być pusta ani wskazywać katalogu");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) return Error(kErrStoreFolder, std::string(kMsgNoFolder));
    const Status w = write_file_atomic(folder / (n + ".xml"), xml);
    if (!w.ok()) return Error(kErrStoreFile, w.error().message);
    return {};
}

// ---- TRESCKOR -------------------------------------------------------------------

std::string tresckor_key(std::string_view symbol, int64_t first, int64_t second) {
    // The key has fixed columns, 16 + 6 + 6 = 28 characters. "PIT4R", 12, 3 gives "PIT4R" with 11
    // spaces, then "12" and "3", each right-aligned in six. Reading and writing both seek by it,
    // so a change of width must reach both.
    return PADR(symbol, 16) + STR(Decimal(static_cast<long long>(first)), 6) +
           STR(Decimal(static_cast<long long>(second)), 6);
}

// A missing row is not an error: it gives an empty text, which the caller can't tell from a stored
// empty one.
Result<std::string> EDEKWCZYTAJTRESCKOR(std::string_view symbol, int64_t first, int64_t second) {
    tables::OpenTable t = TRY(open_job("TRESCKOR", kTextAlias));
    TRYV(t->seek(tresckor_key(symbol, first, second)));
    if (!t->found()) return std::string();
    return t->get("TRESC").text();
}

// One text is kept for each key: a row that is found has only TRESC replaced, otherwise a new row
// is appended with the key's three parts.
Status EDEKZAPISZTRESCKOR(std::string_view symbol, int64_t first, int64_t second, std::string_view text) {
    tables::OpenTable t = TRY(open_job("TRESCKOR", kTextAlias));
    TRYV(t->seek(tresckor_key(symbol, first, second)));
    if (t->found()) return change_row(*t, [&] { return t->put("TRESC", Value(text)); });
    TRYV(tables::DOPAP(*t));
    auto fill = [&]() -> Status {
        TRYV(t->put("SYMBOL", Value(symbol)));
        TRYV(t->put("ID1", Value(static_cast<long long>(first))));
        TRYV(t->put("ID2", Value(static_cast<long long>(second))));
        TRYV(t->put("TRESC", Value(text)));
        return t->commit();
    };
    const Status s = fill();
    t->unlock_all();
    return s;
}

// ---- row changes --------------------------------------------------------------------

Status mark_signed(dbf::Table& t, bool with_certificate, bool saft_test) {
    return change_row(t, [&]() -> Status {
        TRYV(t.put("PODPISANY", Value(true)));
        TRYV(t.put("PODPISCER", Value(with_certificate)));
        // For a SAF-T document TEST can be set at signing, and it is never cleared here; for other
        // forms it is written when the sending is recorded.
        if (saft_test && is_saft(t.text("RODZAJ"))) TRYV(t.put("TEST", Value(true)));
        return {};
    });
}

Status record_declaration_sent(dbf::Table& t, std::string_view reference, int status, std::string_view description,
                               bool test_gateway) {
    return change_row(t, [&]() -> Status {
        TRYV(t.put("WYSLANO", Value(DateTime::now())));
        TRYV(t.put("SKROT", Value(reference)));
        TRYV(t.put("STATUS", Value(status_text(status))));
        TRYV(t.put("STATOPIS", Value(description)));
        return t.put("TEST", Value(test_gateway));
    });
}

// Unlike a declaration's sending, this leaves STATUS and TEST as they are.
Status record_saft_sent(dbf::Table& t, std::string_view reference) {
    return change_row(t, [&]() -> Status {
        TRYV(t.put("WYSLANO", Value(DateTime::now())));
        TRYV(t.put("SKROT", Value(ALLTRIM(reference))));
        return t.put("STATOPIS", Value("Dokument został wysłany"));
    });
}

Status record_answer(dbf::Table& t, int status, std::string_view description, bool receipt) {
    return change_row(t, [&]() -> Status {
        TRYV(t.put("STATUS", Value(status_text(status))));
        TRYV(t.put("STATOPIS", Value(description)));
        return t.put("JEST_UPO", Value(receipt));
    });
}

// The files go before the row, under the row's lock. If one can't be removed, the row is not
// deleted and the error names the file.
Status delete_document(dbf::Table& t, bool remove_files) {
    const uint32_t id = static_cast<uint32_t>(t.number("ID").to_int());
    return change_row(t, [&]() -> Status {
        if (remove_files) {
            for (const char* ext : {".xml", ".xml.sig"}) {
                std::error_code ec;
                const fs::path f = EDEKNAZWAPLIKU(id, ext);
                // Removing a file that doesn't exist sets no error, so an unsigned document
                // without its ".xml.sig" passes.
                fs::remove(f, ec);
                if (ec) return Error(kErrStoreFile, "Nie można usunąć pliku " + f.string() + ": " + os_error_text(ec));
            }
        }
        return t.delete_record();
    });
}

namespace {

// The first element of a local name, whatever its prefix, or none.
xml::Element first_local(const xml::Element& top, std::string_view local) {
    if (top.local_view() == local) return top;
    xml::Element found;
    top.each_descendant([&](xml::Element e) {
        // Returning true goes on to the next element, false ends the walk at the first match. With
        // no match, `found` stays an empty element, which tests as false.
        if (e.local_view() != local) return true;
        found = e;
        return false;
    });
    return found;
}

// A form's name reduced to its letters and digits in capitals, so that the
// row's code "PIT4R-13" and the receipt's "PIT-4R (13)" or
// "PIT-4R(13)_v1-0E.xsd" compare; the ledger's SAF-T code "JPKKPR" is the
// schema's JPK_PKPIR.
std::string form_key(std::string_view form) {
    // "PIT-4R(13)_v1-0E.xsd" is cut to "PIT-4R(13)" and ends as "PIT4R13", the same as "PIT4R-13".
    // The search is for a small "v", so a name with "_V" is not cut there.
    if (const size_t v = form.find("_v"); v != std::string_view::npos) form = form.substr(0, v);
    if (const size_t x = form.find(".xsd"); x != std::string_view::npos) form = form.substr(0, x);
    std::string out;
    for (char c : form)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only the first six characters are exchanged and the version behind them stays: "JPKKPR3"
    // becomes "JPKPKPIR3".
    if (out.rfind("JPKKPR", 0) == 0) out = "JPKPKPIR" + out.substr(6);
    return out;
}

// The tax number of the document's subject, read as it goes (a SAF-T file
// may be large): only its header and subject are kept.
std::string subject_nip(const fs::path& document) {
    xml::RowReading reading;
    reading.is_row = [](const xml::Element&) { return false; };
    // Climbs from the element towards the root: anything in or under Podmiot1 is kept, and so is
    // the root itself, from which the search below starts.
    reading.keep = [](const xml::Element& e) {
        for (xml::Element up = e; up; up = up.parent())
            if (up.local_view() == "Podmiot1") return true;
        return !e.parent();
    };
    auto doc =
        xml::Document::read_file(document, reading, {.max_bytes = 1024ull * 1024 * 1024, .max_elements = 10'000});
    // A document that can't be read gives an empty number, and the caller then leaves out the
    // comparison of tax numbers.
    if (!doc) return {};
    const xml::Element subject = first_local(doc->root(), "Podmiot1");
    return subject ? NORMALIZUJNIPPL(first_local(subject, "NIP").text()) : std::string();
}

}  // namespace

// Returns an empty string when the receipt fits, otherwise the message for the first difference
// found. The reference number must be present and equal; the tax number and the form are compared
// only where the values for them are found.
std::string receipt_mismatch(const fs::path& receipt, const fs::path& document, std::string_view reference,
                             std::string_view code) {
    auto upo = xml::Document::parse_file(receipt, {.max_bytes = 20ull * 1024 * 1024, .max_elements = 100'000});
    if (!upo) return "UPO nie jest poprawnym dokumentem XML (" + upo.error().message + ")";
    const std::string wanted = ALLTRIM(std::string(reference));
    const std::string got = ALLTRIM(first_local(upo->root(), "NumerReferencyjny").text());
    if (got.empty()) return "UPO nie zawiera numeru referencyjnego dokumentu";
    if (got != wanted) return "UPO dotyczy innego dokumentu (nr ref. " + got + ", oczekiwany " + wanted + ")";
    if (const xml::Element nip1 = first_local(upo->root(), "NIP1")) {
        // Both numbers go through the same normalisation, so a different way of writing one number
        // is not taken for another taxpayer.
        const std::string theirs = NORMALIZUJNIPPL(nip1.text()), ours = subject_nip(document);
        if (!ours.empty() && theirs != ours)
            return "UPO dotyczy innego podatnika (NIP " + ALLTRIM(nip1.text()) + ", w dokumencie " + ours + ")";
    }
    std::string form;
    if (const xml::Element k = first_local(upo->root(), "KodFormularza")) form = k.attribute("kodSystemowy");
    // The kodSystemowy attribute has precedence; the name of the logical structure is used only
    // when that is missing or blank.
    if (ALLTRIM(form).empty()) form = first_local(upo->root(), "NazwaStrukturyLogicznej").text();
    if (!ALLTRIM(form).empty() && form_key(form) != form_key(code))
        return "UPO dotyczy innego formularza (" + ALLTRIM(form) + ", dokument " + ALLTRIM(std::string(code)) + ")";
    return {};
}

}  // namespace tvx::edecl
