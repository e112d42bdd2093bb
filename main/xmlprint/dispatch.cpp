// The dispatch of stored documents, the receipt's mapper and DRUKUJ_DEKLARXML.
#include <map>

#include "base/xbase.h"
#include "data/tax_office_codes.h"
#include "declprint/declprint.h"
#include "print/graphic_report.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "xmlprint/readers.h"
#include "xmlprint/stored_forms.h"
#include "xmlprint/xmlprint.h"

namespace tvx::xmlprint {

namespace {

// Every code a stored document may carry, with its mapper and its form; the
// justification of the newer VAT returns has its own form edition.
constexpr DispatchEntry kTable[] = {
    {"PIT4R-6", "DANEXML_PIT4RW6", "frf/pit4r_w6.frf"},
    {"PIT4R-8", "DANEXML_PIT4RW8", "frf/pit4r_w8.frf"},
    {"PIT4R-9", "DANEXML_PIT4RW9", "frf/pit4r_w9.frf"},
    {"PIT4R-10", "DANEXML_PIT4RW10", "frf/pit4r_w10.frf"},
    {"PIT4R-11", "DANEXML_PIT4RW11", "frf/pit4r_w11.frf"},
    {"PIT4R-12", "DANEXML_PIT4RW12", "frf/pit4r_w12.frf"},
    {"PIT4R-13", "DANEXML_PIT4RW13", "frf/pit4r_w13.frf"},
    {"PIT8AR-6", "DANEXML_PIT8ARW6", "frf/pit8ar_w6.frf"},
    {"PIT8AR-7", "DANEXML_PIT8ARW7", "frf/pit8ar_w7.frf"},
    {"PIT8AR-8", "DANEXML_PIT8ARW8", "frf/pit8ar_w8.frf"},
    {"PIT8AR-9", "DANEXML_PIT8ARW9", "frf/pit8ar_w9.frf"},
    {"PIT8AR-10", "DANEXML_PIT8ARW10", "frf/pit8ar_w10.frf"},
    {"PIT8AR-11", "DANEXML_PIT8ARW11", "frf/pit8ar_w11.frf"},
    {"PIT8AR-12", "DANEXML_PIT8ARW12", "frf/pit8ar_w12.frf"},
    {"PIT8AR-13", "DANEXML_PIT8ARW13", "frf/pit8ar_w13.frf"},
    {"PIT11-22", "DANEXML_PIT11W22", "frf/pit11_w22.frf"},
    {"PIT11-23", "DANEXML_PIT11W23", "frf/pit11_w23.frf"},
    {"PIT11-24", "DANEXML_PIT11W24", "frf/pit11_w24.frf"},
    {"PIT11-25", "DANEXML_PIT11W25", "frf/pit11_w25.frf"},
    {"PIT11-26", "DANEXML_PIT11W25", "frf/pit11_w26.frf"},
    {"PIT11-27", "DANEXML_PIT11W27", "frf/pit11_w27.frf"},
    {"PIT11-29", "DANEXML_PIT11W29", "frf/pit11_w29.frf"},
    {"VAT7-15", "DANEXML_VAT7W15", "frf/vat7_w15.frf"},
    {"VAT7-16", "DANEXML_VAT7W16", "frf/vat7_w16.frf"},
    {"VAT7-17", "DANEXML_VAT7W17", "frf/vat7_w17.frf", 0, true},
    {"VAT7-18", "DANEXML_VAT7W18", "frf/vat7_w18.frf", 0, true},
    {"VAT7-19", "DANEXML_VAT7W19", "frf/vat7_w19.frf", 0, true},
    {"VAT7-20", "DANEXML_VAT7W20", "frf/vat7_w20.frf", 0, true},
    {"VAT7K-9", "DANEXML_VAT7KW9", "frf/vat7k_w9.frf"},
    {"VAT7K-10", "DANEXML_VAT7KW10", "frf/vat7k_w10.frf"},
    {"VAT7K-11", "DANEXML_VAT7KW11", "frf/vat7k_w11.frf"},
    {"VAT7K-12", "DANEXML_VAT7KW12", "frf/vat7k_w12.frf"},
    {"VAT7K-13", "DANEXML_VAT7KW13", "frf/vat7k_w13.frf"},
    {"VAT7K-14", "DANEXML_VAT7KW14", "frf/vat7k_w14.frf"},
    {"VAT7D-6", "DANEXML_VAT7DW6", "frf/vat7d_w6.frf"},
    {"VAT7D-7", "DANEXML_VAT7DW7", "frf/vat7d_w7.frf"},
    {"VAT7D-8", "DANEXML_VAT7DW8", "frf/vat7d_w8.frf"},
    {"VAT8-11", "DANEXML_VAT8W11", "frf/vat8_w11.frf", 0, true},
    {"VAT9M-10", "DANEXML_VAT9MW10", "frf/vat9m_w10.frf", 0, true},
    {"VATUE-3", "DANEXML_VATUEW3", "frf/vatue_w3.frf"},
    {"VATUE-4", "DANEXML_VATUEW4", "frf/vatue_w4.frf"},
    {"VATUE-5", "DANEXML_VATUEW5", "frf/vatue_w5.frf"},
    {"VATUEK-4", "DANEXML_VATUEKW4", "frf/vatuek_w4.frf"},
    {"VATUEK-5", "DANEXML_VATUEKW5", "frf/vatuek_w5.frf"},
    {"VIUDO-1", "DANEXML_VIUDOW1", "frf/viudo_w1.frf"},
    {"VAT27-1", "DANEXML_VAT27W1", "frf/vat27_w1.frf"},
    {"VAT27K-1", "DANEXML_VAT27W1", "frf/vat27_w1.frf"},
    {"VAT27-2", "DANEXML_VAT27W2", "frf/vat27_w2.frf"},
    {"IFT1-13", "DANEXML_IFT1W13", "frf/ift1_w13.frf"},
    {"IFT1R-13", "DANEXML_IFT1W13", "frf/ift1_w13.frf"},
    {"IFT1-15", "DANEXML_IFT1W15", "frf/ift1_w15.frf"},
    {"IFT1R-15", "DANEXML_IFT1W15", "frf/ift1_w15.frf"},
    {"IFT1-16", "DANEXML_IFT1W16", "frf/ift1_w16.frf"},
    {"IFT1R-16", "DANEXML_IFT1W16", "frf/ift1_w16.frf"},
    {"IFT2-9", "DANEXML_IFT2W9", "frf/ift2_w9.frf"},
    {"IFT2R-9", "DANEXML_IFT2W9", "frf/ift2_w9.frf"},
    {"IFT2-10", "DANEXML_IFT2W9", "frf/ift2_w10.frf"},
    {"IFT2R-10", "DANEXML_IFT2W9", "frf/ift2_w10.frf"},
    {"JPKV7M-1", "DANEXML_JPKV7W1", "", 1},
    {"JPKV7K-1", "DANEXML_JPKV7W1", "", 1},
    {"JPKV7M-2", "DANEXML_JPKV7W2", "", 2},
    {"JPKV7K-2", "DANEXML_JPKV7W2", "", 2},
    {"JPKVAT-2", "DANEXML_JPKVATW2", "frf/jpkvat_w2.frf"},
    {"JPKVAT-3", "DANEXML_JPKVATW3", "frf/jpkvat_w3.frf"},
    {"JPKKPR-2", "DANEXML_JPKPKPIRW2", "frf/jpkpkpir_w2.frf"},
    {"JPKEWP-1", "DANEXML_JPKEWPW1", "frf/jpkewp_w1.frf"},
    {"JPKEWP-2", "DANEXML_JPKEWPW2", "frf/jpkewp_w2.frf"},
    {"JPKEWP-3", "DANEXML_JPKEWPW3", "frf/jpkewp_w3.frf"},
    {"JPKFA-3", "DANEXML_JPKFAW3", "frf/jpkfa_w3.frf"},
    {"JPKFA-4", "DANEXML_JPKFAW4", "frf/jpkfa_w4.frf"},
    {"UPO", "DANEXML_UPO", "frf/upo_w6.frf"},
};

// Declared ahead because ensure_builtin_mappers calls it, while its definition at the end uses
// register_mapper.
void register_builtin_mappers();

// The stored forms' own mappers are registered when the first mapper is
// wanted, not at start-up.  (The program asks for them from its one screen
// thread.)
void ensure_builtin_mappers() {
    static bool registered = false;
    if (registered) return;
    // Set before the call, because registering leads back here: register_mapper calls mappers(),
    // which calls this function again. With the flag still false that would recurse without end.
    registered = true;
    register_builtin_mappers();
}

declprint::MapperRegistry<Mapper>& mappers() {
    static declprint::MapperRegistry<Mapper> m;
    // The registry is constructed before the built-in mappers load, so the nested mappers() call
    // made by register_mapper finds a finished object. Loading them inside the static's own
    // initialiser would re-enter it.
    ensure_builtin_mappers();
    return m;
}

}  // namespace

std::span<const DispatchEntry> dispatch_table() { return kTable; }

// Gives null for a code that is not in the table; stored_form and stored_data test for that.
const DispatchEntry* find_code(std::string_view code) { return declprint::find_entry(dispatch_table(), code); }

// The mappers registered with their mapping as the file is read; a mapper
// registered again by name alone is called on the whole document.
std::map<std::string, const SaftMapping*, std::less<>>& streamed_mappers() {
    // std::less<> lets find take a string_view without building a string. The map holds plain
    // pointers and does not own the mappings.
    static std::map<std::string, const SaftMapping*, std::less<>> m;
    // Needed here as well as in mappers(): stored_data asks saft_mapping first, and without this
    // call the map would still be empty on the first document.
    ensure_builtin_mappers();
    return m;
}

void register_mapper(std::string_view name, Mapper mapper) {
    // mappers() loads the built-in mappers first, so a registration from elsewhere comes after
    // them and is not overwritten by their later loading.
    mappers().set(name, std::move(mapper));
    // A plain mapper works on the whole document, so a mapping left under its name has to go;
    // otherwise stored_data would still read by rows and pass over the new mapper.
    if (auto it = streamed_mappers().find(name); it != streamed_mappers().end()) streamed_mappers().erase(it);
}

void register_saft_mapper(std::string_view name, const SaftMapping& mapping) {
    // The lambda and the map both keep this address, so the mapping must outlive them, as a static
    // object does.
    const SaftMapping* m = &mapping;
    register_mapper(name, [m](const xml::Document& d, const Value& r) { return map_saft(*m, d, r); });
    // Has to follow register_mapper, which erases the name from this map. The lambda above serves
    // callers with a whole document tree, while stored_data uses the mapping itself.
    streamed_mappers()[std::string(name)] = m;
}

const SaftMapping* saft_mapping(std::string_view mapper) {
    // A null result makes stored_data parse the document whole and call the registered mapper.
    const auto it = streamed_mappers().find(mapper);
    return it == streamed_mappers().end() ? nullptr : it->second;
}

const Mapper* find_mapper(std::string_view name) { return mappers().find(name); }

Result<Record> DANEXML_UPO(const xml::Document& document) {
    static constexpr const char* kKeys[] = {"NazwaPodmiotuPrzyjmujacego",
                                            "NumerReferencyjny",
                                            "DataWplyniecia",
                                            "SkrotDokumentu",
                                            "SkrotZlozonejStruktury",
                                            "NazwaStrukturyLogicznej",
                                            "Podmiot1Typ",
                                            "Podmiot1Nr",
                                            "Podmiot2Typ",
                                            "Podmiot2Nr",
                                            "KodUrzedu",
                                            "NazwaUrzedu",
                                            "StempelCzasu",
                                            "UPOSigningTime"};
    const xml::Element receipt = document.first("Potwierdzenie");
    // stored_data recognises this error code and turns it into a notice for the user; a mapper's
    // other errors are passed on as failures.
    if (!receipt) return Error(kErrNoReceipt, "Brak potwierdzenia odbioru");
    Record upo;
    // With each key present as empty text from the start, the record has the same shape for every
    // receipt, and has() in the walk below can pick out the elements to keep.
    for (const char* key : kKeys) upo.set(key, Value(""));
    receipt.each_descendant([&](xml::Element e) {
        const std::string name = e.name();
        // The last character is the subject's number and the rest its kind: NIP1 sets Podmiot1Typ
        // to "NIP" and Podmiot1Nr to the element's text, PESEL2 does the same for Podmiot2.
        if (name == "NIP1" || name == "PESEL1" || name == "NIP2" || name == "PESEL2") {
            const char subject = name.back();
            upo.set(std::string("Podmiot") + subject + "Typ", Value(name.substr(0, name.size() - 1)));
            upo.set(std::string("Podmiot") + subject + "Nr", Value(e.text()));
        } else if (upo.has(name)) {
            upo.set(name, Value(e.text()));
        }
        // True keeps the walk going to the next descendant.
        return true;
    });
    // Comes after the walk because it needs KodUrzedu; it replaces an office name taken from the
    // document.
    upo.set("NazwaUrzedu", Value(data::KODUS2NAZWA(upo.get("KodUrzedu").text())));
    // Searched from the document and not from the receipt, so a signature standing outside
    // Potwierdzenie is found too.
    if (const xml::Element signed_at = document.first("xades:SigningTime"))
        upo.set("UPOSigningTime", Value(signed_at.text()));
    return upo;
}

std::optional<StoredForm> stored_form(std::string_view code) {
    // The form names of the families as their documents' "kodSystemowy"
    // spell them, before the bracket; the IFT codes of either kind take the
    // annual and the period form alike.
    struct Family {
        std::string_view prefix, form, also;
    };
    // The prefixes end in a dash, so "VAT7-" does not match "VAT7K-14", and the order of the
    // entries has no effect.
    static constexpr Family kFamilies[] = {
        {"PIT4R-", "PIT-4R", ""},         {"PIT8AR-", "PT-8AR", ""},    {"PIT11-", "PIT-11", ""},
        {"VAT7-", "VAT-7", ""},           {"VAT7K-", "VAT-7K", ""},     {"VAT7D-", "VAT-7D", ""},
        {"VAT8-", "VAT-8", ""},           {"VAT9M-", "VAT-9M", ""},     {"VATUE-", "VAT-UE", ""},
        {"VATUEK-", "VATUEK", ""},        {"VIUDO-", "VIU-DO", ""},     {"VAT27-", "VAT-27", ""},
        {"VAT27K-", "VAT-27", "VAT-27K"}, {"IFT1-", "IFT-1", "IFT-1R"}, {"IFT1R-", "IFT-1R", "IFT-1"},
        {"IFT2-", "IFT-2", "IFT-2R"},     {"IFT2R-", "IFT-2R", "IFT-2"}};
    if (find_code(code) == nullptr) return std::nullopt;
    // SAF-T codes are resolved here because the families below have no row for them.
    if (auto saft = stored_saft_form(code)) return saft;
    // What follows the prefix is the variant: "VAT7K-14" gives the form "VAT-7K" and the variant
    // "14", and "IFT1R-16" gives "IFT-1R" and "16" with "IFT-1" accepted as well.
    for (const Family& f : kFamilies)
        if (code.substr(0, f.prefix.size()) == f.prefix)
            return StoredForm{std::string(f.form), std::string(code.substr(f.prefix.size())), std::string(f.also)};
    return std::nullopt;
}

std::string refused_document(const xml::Document& document, std::string_view code, const std::string& file) {
    const auto expected = stored_form(code);
    // An empty string means that there is no objection. A code without an expected form, such as
    // one missing from the table, is therefore not checked against the header.
    if (!expected) return {};
    const Record header = EDEKXMLNAGLOWEK(document);
    std::string form = header.get("KodFormularza:kodSystemowy").text();
    // The attribute carries the variant in brackets: "PIT-11 (29)" is cut at the bracket and
    // trimmed to "PIT-11". The variant compared below comes from WariantFormularza instead.
    if (const size_t bracket = form.find('('); bracket != std::string::npos) form = form.substr(0, bracket);
    form = ALLTRIM(form);
    // A header without the attribute is judged by the text of KodFormularza itself.
    if (form.empty()) form = ALLTRIM(header.get("KodFormularza").text());
    const std::string variant = ALLTRIM(header.get("WariantFormularza").text());
    // Form and variant must both agree: a PIT-11 of variant 27 stored under "PIT11-29" is refused.
    if ((form == expected->form || (!expected->also.empty() && form == expected->also)) && variant == expected->variant)
        return {};
    return "Plik " + file + " nie jest dokumentem " + expected->form + " (" + expected->variant + ") (jest: " + form +
           " (" + variant + "))";
}

namespace {

// A stored SAF-T file read as it goes: the rows of the mapping's datasets
// (below an element "JPK") converted as they come and kept packed, the rest
// of the document kept as its tree.  A file of a hundred thousand rows never
// has its whole tree in memory, nor its rows as records of many keys.
struct SaftRead {
    xml::Document document;
    // The list at index i belongs to the mapping's dataset at index i, and stored_data relies on
    // that order when it attaches the keys.
    std::vector<std::vector<PackedRecord>> rows;
};

Result<SaftRead> read_saft(const std::string& file, const SaftMapping& mapping, const xml::ParseOptions& options) {
    std::vector<std::vector<PackedRecord>> rows(mapping.datasets.size());
    struct Name {
        std::string_view prefix, local;
    };
    // The names are views into the mapping's own strings, so the mapping has to live through the
    // reading.
    std::vector<Name> names;
    for (const SaftDataset& d : mapping.datasets) {
        // A row name such as "tns:Wiersz" splits into the prefix "tns" and the local name
        // "Wiersz"; a name without a colon matches only elements without a prefix.
        const size_t colon = d.row.find(':');
        names.push_back(colon == std::string_view::npos ? Name{{}, d.row}
                                                        : Name{d.row.substr(0, colon), d.row.substr(colon + 1)});
    }
    auto dataset_of = [&](const xml::Element& e) -> int {
        for (size_t i = 0; i < names.size(); ++i)
            if (e.local_view() == names[i].local && e.prefix_view() == names[i].prefix) return static_cast<int>(i);
        return -1;
    };
    xml::RowReading reading;
    reading.is_row = [&](const xml::Element& e) {
        // The name is tested first, so the climb through the parents runs just for likely rows.
        // The climb keeps an element of the same name outside JPK from being taken as a row.
        if (dataset_of(e) < 0) return false;
        for (xml::Element up = e.parent(); up; up = up.parent())
            if (up.local_view() == "JPK" && up.prefix_view().empty()) return true;
        return false;
    };
    reading.row = [&](const xml::Element& e) -> Status {
        // is_row has already accepted this element, so the index cannot be -1 and may be used
        // without a test.
        const int i = dataset_of(e);
        const SaftDataset& d = mapping.datasets[static_cast<size_t>(i)];
        size_t elements = 0;
        // A first walk counts the elements so that the record can reserve its space once, with
        // d.room on top, and need not grow key by key.
        e.each_descendant([&](xml::Element) {
            ++elements;
            return true;
        });
        Record r;
        r.reserve(elements + d.room);
        e.each_descendant([&](xml::Element c) {
            r.set(c.name(), Value(c.text()));
            return true;
        });
        // Conversion runs on the full record, before it is packed; after that the record is
        // dropped and the packed row alone remains.
        d.convert(r);
        rows[static_cast<size_t>(i)].emplace_back(r);
        return {};
    };
    xml::Document document = TRY(xml::Document::read_file(file, reading, options));
    // Lists grown row by row hold spare capacity, which adds up over a large file; this asks for
    // it back once the reading is over.
    for (auto& list : rows) list.shrink_to_fit();
    return SaftRead{std::move(document), std::move(rows)};
}

}  // namespace

Result<StoredData> stored_data(const std::string& file, std::string_view code, const Value& reference) {
    // Stored documents come from outside: a DOCTYPE and an oversized file are
    // refused before anything in them is read.
    const bool saft = code.substr(0, 3) == "JPK";
    xml::ParseOptions options;
    // 268,435,456 bytes for SAF-T and 20,971,520 for the rest. The notices below spell these sizes
    // out as text and have to change with them, while the element limit is inserted from the
    // options.
    options.max_bytes = (saft ? 256ull : 20ull) * 1024 * 1024;
    // A tree costs many times its text: a declaration's whole tree, or a
    // SAF-T file's parts beside the row it reads, is held to a number of
    // elements no document of its kind comes near, so that a file of empty
    // elements cannot take the memory.
    options.max_elements = saft ? 100'000 : 200'000;
    const DispatchEntry* entry = find_code(code);
    // Reading by rows needs a SAF-T code, a table entry and a mapper registered with a mapping. If
    // one of them is lacking, the document is parsed whole under the same limits.
    const SaftMapping* mapping = saft && entry != nullptr ? saft_mapping(entry->mapper) : nullptr;
    std::vector<std::vector<PackedRecord>> rows;
    // Called on the spot so that TRY returns from the lambda and not from stored_data: a reading
    // error lands in document and becomes a notice below.
    auto document = [&]() -> Result<xml::Document> {
        if (mapping == nullptr) return xml::Document::parse_file(file, options);
        SaftRead read = TRY(read_saft(file, *mapping, options));
        rows = std::move(read.rows);
        return std::move(read.document);
    }();
    StoredData out;
    if (!document) {
        std::string why;
        if (document.error().code == xml::kErrDoctype) why = " (DTD lub encje)";
        else if (document.error().code == xml::kErrTooLarge) why = saft ? " (ponad 256 MB)" : " (ponad 20 MB)";
        else if (document.error().code == xml::kErrElements)
            why = " (ponad " + std::to_string(options.max_elements) + " elementów)";
        out.notice = "Nie można odczytać pliku: " + file + why;
        return out;
    }
    // Done before the mapping, so that a mapper does not receive a document of another form or
    // variant.
    if (std::string refused = refused_document(*document, code, file); !refused.empty()) {
        out.notice = std::move(refused);
        return out;
    }
    const Mapper* mapper = declprint::mapper_of(entry, code, mappers());
    if (mapper == nullptr) return out;
    Result<Record> mapped = Record{};
    if (mapping != nullptr) {
        // The hash holds an empty list where each dataset's rows go; they
        // stay packed beside it.
        std::vector<List> placeholders(rows.size());
        // The placeholder lists are empty, so finish learns the numbers of rows from here:
        // datasets with 2, 0 and 5 rows give the counts 2, 0 and 5.
        std::vector<size_t> counts;
        for (const auto& list : rows) counts.push_back(list.size());
        mapped = mapping->finish(*document, reference, placeholders, counts);
    } else {
        mapped = (*mapper)(*document, reference);
    }
    if (!mapped) {
        if (mapped.error().code != kErrNoReceipt) return std::move(mapped).error();
        out.notice = "Plik nie zawiera potwierdzenia odbioru (UPO): " + file;
        return out;
    }
    out.hash = std::move(*mapped);
    // The rows are moved, after finish has succeeded, so the packed data is not duplicated. Index
    // i pairs each list with the key of its dataset.
    if (mapping != nullptr)
        for (size_t i = 0; i < rows.size(); ++i)
            out.rows.emplace_back(std::string(mapping->datasets[i].key), std::move(rows[i]));
    return out;
}

// Joins the hash with its packed rows for callers that want a single record; without a hash the
// result is an empty record.
Record StoredData::whole() const { return hash ? declprint::with_rows(*hash, rows) : Record{}; }

Status DRUKUJ_DEKLARXML(print::GraphicReports& reports, const std::string& file, std::string_view code,
                        const Value& reference) {
    StoredData data = TRY(stored_data(file, code, reference));
    // Without a hash there is nothing to print. The notice, if there is one, goes to the user and
    // the status stays a success; real failures have already left through TRY above.
    if (!data.hash) {
        if (!data.notice.empty() && reports.notice) reports.notice(data.notice);
        return {};
    }
    const DispatchEntry* entry = find_code(code);
    Record hash = std::move(*data.hash);

    declprint::FormPrint job;
    std::vector<std::string> forms;
    // The JPKV7 entries have an empty template_file; their templates are chosen from the variant
    // and the content of the hash.
    if (entry->jpk_variant != 0) {
        forms = declprint::jpk_v7_templates(entry->jpk_variant, hash);
    } else {
        forms.emplace_back(entry->template_file);
    }
    // The attachments print after the form, in this order.
    std::vector<declprint::FormPart> attachments;
    // The edition comes from the code's table row: VAT7-16 prints the justification on
    // frf/ordzu_w2.frf, VAT7-17 on frf/ordzu_w3.frf. The attachments must be collected before the
    // loop below moves the hash away.
    if (const Value& ordzu = hash.get("ORDZU"); ordzu.is_record())
        attachments.push_back({ordzu.record(), entry->ordzu_w3 ? "frf/ordzu_w3.frf" : "frf/ordzu_w2.frf"});
    // Presence is not enough for VATZZ and VATZD: their "rob" must also be true, or the attachment
    // is left out.
    if (const Value& zz = hash.get("VATZZ"); zz.is_record() && zz.record().get("rob").logical())
        attachments.push_back({zz.record(), "frf/vatzz_w5.frf"});
    if (const Value& zd = hash.get("VATZD"); zd.is_record() && zd.record().get("rob").logical())
        attachments.push_back({zd.record(), "frf/vatzd_w1.frf"});
    // The last form takes the hash itself: a large file's rows are not copied once more.
    for (size_t i = 0; i < forms.size(); ++i) {
        // With two templates the first part copies the hash and the second takes it over. The
        // parts point to data.rows, so data has to stay in place until print_forms returns.
        if (i + 1 < forms.size()) job.parts.push_back({hash, std::move(forms[i]), &data.rows});
        else job.parts.push_back({std::move(hash), std::move(forms[i]), &data.rows});
    }
    for (declprint::FormPart& part : attachments) job.parts.push_back(std::move(part));
    // Computed after the attachments are added, because they count too: one form with a
    // justification makes two parts and so a composite job.
    job.composite = job.parts.size() > 1;
    job.double_pass = true;
    return declprint::print_forms(reports, job);
}

namespace {

void register_builtin_mappers() {
    // Wrapped in a lambda because the registry's mappers also take a reference value, which the
    // receipt does not use.
    register_mapper("DANEXML_UPO", [](const xml::Document& document, const Value&) { return DANEXML_UPO(document); });
    register_stored_payer_mappers();
    register_stored_pit11_mappers();
    register_stored_eu_mappers();
    register_stored_vat_mappers();
    register_stored_jpk_mappers();
}

}  // namespace

void register_xmlprint_routines(std::function<print::GraphicReports*()> reports) {
    // The mappers register themselves when the first is wanted (mappers()).
    shell::register_routine("DRUKUJ_DEKLARXML", [reports](std::span<const Value> args) {
        print::GraphicReports* r = reports ? reports() : nullptr;
        // The file and the code are required, the reference is optional. Without a reports object
        // or with fewer than two arguments the routine is announced as not available.
        if (r == nullptr || args.size() < 2) {
            shell::not_available("DRUKUJ_DEKLARXML");
            return Value();
        }
        const Value reference = args.size() > 2 ? args[2] : Value();
        // Errors are shown here as a message, and the routine returns an empty Value in either
        // case, so its caller cannot tell success from failure by the result.
        if (Status st = DRUKUJ_DEKLARXML(*r, args[0].text(), args[1].text(), reference); !st.ok())
            shell::KOMUN(st.error().message);
        return Value();
    });
}

}  // namespace tvx::xmlprint
