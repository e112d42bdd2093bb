// The printout of a document: its data for the report engine.
#include "model/printout.h"

#include "model/sheet.h"

namespace tvx::jpkeditor {

// Turns an editor document into data for the report engine, and that data into a PDF. Each value
// goes in under an address of the form "dataset:row:field": header fields become name and value
// rows of "naglowek", and the rows of a JPK_VAT document go to the datasets named after their list
// keys. The PDF step loads the template, fills the same report object, prepares it and saves it,
// and a failing step ends the run with its status. The document's kind must be set, since both
// steps read through it unchecked.
Status fill_report(const EditorDocument& d, report::Report& r) {
    r.add_dataset("naglowek");
    r.add_dataset("sprzedaz");
    r.add_dataset("zakup");
    // The header page lists the fields of the page "Nagłówek", by name.
    static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        {"KodFormularza", "KodFormularza"},
        {"WariantFormularza", "WariantFormularza"},
        {"CelZlozenia", "CelZlozenia"},
        {"DataWytworzeniaJPK", "DataWytworzenia"},
        {"DataOd", "DataOd"},
        {"DataDo", "DataDo"},
        {"DomyslnyKodWaluty", "DomyslnyKodWaluty"},
        {"KodUrzedu", "KodUrzedu"},
        {"NIP", "PodmiotNIP"},
        {"PelnaNazwa", "PodmiotNazwa"},
        {"REGON", "PodmiotREGON"},
        {"KodKraju", "AdresKodKraju"},
        {"Wojewodztwo", "AdresWojewodztwo"},
        {"Powiat", "AdresPowiat"},
        {"Gmina", "AdresGmina"},
        {"Ulica", "AdresUlica"},
        {"NrDomu", "AdresNrDomu"},
        {"NrLokalu", "AdresNrLokalu"},
        {"Miejscowosc", "AdresMiejscowosc"},
        {"KodPocztowy", "AdresKodPocztowy"},
        {"Poczta", "AdresPoczta"}};
    int row = 0;
    for (const auto& [key, name] : kNames) {
        const HeaderField* field = nullptr;
        for (const HeaderField& f : header_fields(*d.kind))
            if (f.key == key) field = &f;
        // A key that the kind's header fields lack would still print its row, with an empty value.
        const std::string value = field ? cell_text(header_value(d, *field), field->kind) : "";
        // Rows count from 0, so the first pair is written as "naglowek:0:nazwa" and
        // "naglowek:0:wartosc".
        const std::string at = "naglowek:" + std::to_string(row++) + ":";
        TRYV(r.add_value(at + "nazwa", Value(std::string(name))));
        TRYV(r.add_value(at + "wartosc", Value(value)));
    }
    // The other kinds end here, with "sprzedaz" and "zakup" declared but empty.
    if (d.kind->Kod != "JPK_VAT") return {};
    for (const ListDef& list : lists_of(*d.kind)) {
        const List& rows = jpkeditor::rows(d, list);
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string at = std::string(list.key) + ":" + std::to_string(i) + ":";
            for (const Column& c : list.columns) {
                const Value& v = rows[i].record().get(c.key);
                if (v.is_nil()) continue;
                TRYV(r.add_value(at + std::string(c.key), v.is_text() ? Value(v.text()) : v));
            }
            // Every row needs one field for the row to count.
            TRYV(r.add_value(at + "wiersz", Value(Decimal(static_cast<int64_t>(i + 1)))));
        }
    }
    return {};
}

Status print_pdf(const EditorDocument& d, const std::filesystem::path& folder, const std::filesystem::path& pdf) {
    report::Report r;
    TRYV(r.load_from_file(folder / (d.kind->Kod == "JPK_VAT" ? kPrintTemplate : kHeaderTemplate)));
    TRYV(fill_report(d, r));
    r.set_double_pass(true);
    TRYV(r.prepare());
    return r.save_pdf(pdf);
}

}  // namespace tvx::jpkeditor
