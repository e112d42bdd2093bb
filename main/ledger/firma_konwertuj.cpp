/*
 * Turns a company into one of the other bookkeeping kind by building a second company beside it. A
 * proposal is made from the FIRMA row, checked for symbol and column, and then carried out. The
 * run reads the live sales and purchase documents into memory, copies the company's rows under a
 * new key, and last posts the documents again through KREJS_KSIEGUJ and KREJZ_KSIEGUJ. The new
 * FIRMA record number ties this together: padded to a key, it marks the copied rows and the
 * posting state. The tables opened directly are closed before the postings open theirs.
 */
#include "ledger/firma_konwertuj.h"

#include <vector>

#include "base/month.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/folder.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "ledger/registers.h"
#include "vat/vat_slots.h"

namespace tvx::ledger {

namespace {

// Looks the alias up in the dictionary, which gives the file name and the indexes. A file that is
// not in the folder yet is created first, so a missing table reads as an empty one; an unknown
// alias is an error.
Result<std::unique_ptr<dbf::Table>> open_table(const std::filesystem::path& folder, std::string_view alias) {
    const data::Entry* e = data::DBFZNAJDZTABLICE(alias);
    if (!e) return Error(kErrRegisterTable, "Nieznany zbiór " + std::string(alias));
    const auto dir = data::folder_or_current(folder);
    auto path = data::find_file(dir, e->file);
    if (!path) {
        TRYV(data::DBFUTWORZTABELE(e->alias, dir / e->file));
        path = dir / e->file;
    }
    auto t = TRY(dbf::Table::open(*path));
    for (const data::IndexSpec& spec : e->indexes) TRYV(t->attach_index(spec.def()));
    return t;
}

// A company is known by its record number in FIRMA, right-aligned to three characters: record 7
// has the key "  7".
std::string key_of(uint32_t recno) { return PADL(std::to_string(recno), 3); }

// Appends a copy of the current row of `from` to `to` with field values
// replaced as given (FIRMA_IMPORTREC).
Result<uint32_t> copy_row(dbf::Table& from, dbf::Table& to, const Fields& values) {
    // The source row is read whole first: it may be a row of the same table.
    Fields copied;
    // AutoInc fields are left out, so the copy does not carry the source row's number, and so are
    // fields the target table lacks.
    for (const auto& f : from.structure())
        if (f.type != dbf::FieldType::AutoInc && to.field_index(f.name) >= 0)
            copied.emplace_back(f.name, from.get(f.name));
    if (!to.lock_append()) return Error(kErrRegisterTable, "Nie można dopisać rekordu");
    Status st = to.append_blank();
    const uint32_t recno = to.recno();
    for (const auto& [name, value] : copied) {
        if (!st.ok()) break;
        st = to.put(name, value);
    }
    // The replacements go in after the copied values, so they win where both name the same field.
    for (const auto& [name, value] : values) {
        if (!st.ok()) break;
        if (to.field_index(name) >= 0) st = to.put(name, value);
    }
    if (st.ok()) st = to.flush();
    // The first failed put is kept in `st` and ends the loops without returning, so the locks are
    // released on failure too; the error goes out only afterwards.
    to.unlock_all();
    TRYV(st);
    return recno;
}

Result<uint32_t> append_row(dbf::Table& to, const Fields& values) {
    if (!to.lock_append()) return Error(kErrRegisterTable, "Nie można dopisać rekordu");
    Status st = to.append_blank();
    const uint32_t recno = to.recno();
    for (const auto& [name, value] : values) {
        if (!st.ok()) break;
        st = to.put(name, value);
    }
    if (st.ok()) st = to.flush();
    to.unlock_all();
    TRYV(st);
    return recno;
}

// Two marks decide: the table's own deleted flag and the DEL field, which has to hold "+".
bool live(const dbf::Table& t) { return !t.deleted() && t.text("DEL") == "+"; }

// An empty VATFORDR falls back on VATOKRES: "K" there gives "7K", another value gives "7".
std::string form_code(const dbf::Table& firma) {
    std::string code = ALLTRIM(firma.text("VATFORDR"));
    if (code.empty()) code = ALLTRIM(firma.text("VATOKRES")) == "K" ? "7K" : "7";
    return code;
}

}  // namespace

Result<ConversionProposal> FIRMA_KONWERTUJ_PROPOZYCJA(const std::filesystem::path& folder, uint32_t company) {
    auto firma = TRY(open_table(folder, "FIRMA"));
    TRYV(firma->go_to(company));
    if (firma->eof() || !live(*firma)) return Error(kErrEntry, "Brak firmy do konwersji");
    const std::string code = form_code(*firma);
    // The company must have VAT set to "T" and its form code must come out as "7" or "7K"; other
    // companies get no proposal.
    if (firma->text("VAT") != "T" || (code != "7" && code != "7K"))
        return Error(kErrEntry, "Konwersja jest możliwa tylko dla płatników VAT");
    ConversionProposal p;
    p.to_ledger = firma->text("RYCZALT") == "T";
    p.title = std::string("Konwersja ") + (p.to_ledger ? "RYCZAŁT -> ZASADY OGÓLNE" : "ZASADY OGÓLNE -> RYCZAŁT");
    const std::string symbol = ALLTRIM(firma->text("SYMBOL"));
    // "ABC" becomes "ABCK", while the ten-character "ABCDEFGHIJ" gives up its last letter and
    // becomes "ABCDEFGHIK", so the proposal stays within ten characters.
    p.plan.symbol = (LEN(symbol) >= 10 ? LEFT(symbol, 9) : symbol) + "K";
    p.plan.column = p.to_ledger ? "7" : "5";
    (void)firma->close();
    return p;
}

// The answer is the refusal text itself, and an empty string lets the plan through. A FIRMA table
// that cannot be opened is reported the same way, with the message of its error.
std::string FIRMA_KONWERTUJ_SPRAWDZ(const std::filesystem::path& folder, const ConversionProposal& p) {
    const std::string symbol = ALLTRIM(UPPER(p.plan.symbol));
    if (symbol.empty() || LEN(symbol) > 10) return "Podaj nowy symbol firmy";
    auto firma = open_table(folder, "FIRMA");
    if (!firma.ok()) return firma.error().message;
    for (uint32_t r = 1; r <= (*firma)->reccount(); ++r) {
        if (!(*firma)->go_to(r).ok()) break;
        // Only live rows count, so the symbol of a deleted company can be taken again.
        if (live(**firma) && ALLTRIM((*firma)->text("SYMBOL")) == symbol) return "Taki symbol już istnieje";
    }
    const int c = column_number(p.plan.column);
    if (p.to_ledger ? (c != 7 && c != 8) : (c < 5 || c > 13))
        return p.to_ledger ? "Domyślna kolumna księgi: 7 lub 8" : "Domyślna kolumna ewidencji: od 5 do 13";
    return {};
}

Result<std::string> FIRMA_KONWERTUJ_WYKONAJ(const std::filesystem::path& folder, uint32_t company,
                                            const ConversionProposal& p, std::string_view year,
                                            const std::function<void(std::string_view)>& progress) {
    auto say = [&](std::string_view line) {
        if (progress) progress(line);
    };
    // The plan is checked again before anything is written, so the run does not depend on the
    // caller having done it.
    if (std::string refusal = FIRMA_KONWERTUJ_SPRAWDZ(folder, p); !refusal.empty()) return Error(kErrEntry, refusal);
    const std::string old_key = key_of(company);

    say("Krok 1 z 6: pobieranie danych firmy");
    auto firma = TRY(open_table(folder, "FIRMA"));
    TRYV(firma->go_to(company));
    if (firma->eof() || !live(*firma)) return Error(kErrEntry, "Brak firmy do konwersji");
    const std::string old_kind = firma->text("RYCZALT");
    auto spolka = TRY(open_table(folder, "SPOLKA"));
    auto dane_mc = TRY(open_table(folder, "DANE_MC"));
    auto kat_spr = TRY(open_table(folder, "KAT_SPR"));
    auto kat_zak = TRY(open_table(folder, "KAT_ZAK"));
    auto suma_mc = TRY(open_table(folder, "SUMA_MC"));

    say("Krok 2 z 6: pobieranie rejestru sprzedaży");
    PostingState source;
    source.IDENT_FIR = old_key;
    source.PARAM_ROK = std::string(year);
    std::vector<std::pair<std::string, KrejsEntry>> sales;
    {
        // The documents are collected in memory and the table is closed again, because step 5
        // opens REJS anew for posting. The month is kept beside each entry, as the posting takes
        // it from the state and not from the entry.
        auto rejs = TRY(open_table(folder, "REJS"));
        for (uint32_t r = 1; r <= rejs->reccount(); ++r) {
            TRYV(rejs->go_to(r));
            if (!live(*rejs) || rejs->text("FIRMA") != RTRIM(old_key)) continue;
            sales.push_back({PADL(rejs->text("MC"), 2), KREJS_WCZYTAJ(*rejs, source)});
        }
        (void)rejs->close();
    }
    say("Krok 3 z 6: pobieranie rejestru zakupów");
    std::vector<std::pair<std::string, KrejzEntry>> purchases;
    {
        auto rejz = TRY(open_table(folder, "REJZ"));
        for (uint32_t r = 1; r <= rejz->reccount(); ++r) {
            TRYV(rejz->go_to(r));
            if (!live(*rejz) || rejz->text("FIRMA") != RTRIM(old_key)) continue;
            purchases.push_back({PADL(rejz->text("MC"), 2), KREJZ_WCZYTAJ(*rejz, source)});
        }
        (void)rejz->close();
    }

    say("Krok 4 z 6: zapisywanie danych firmy");
    const bool to_flat_rate = !p.to_ledger;
    TRYV(firma->go_to(company));
    const uint32_t new_recno = TRY(copy_row(
        *firma, *firma,
        Fields{
            {"DEL", "+"}, {"SYMBOL", PADR(ALLTRIM(UPPER(p.plan.symbol)), 10)}, {"RYCZALT", to_flat_rate ? "T" : "N"}}));
    const std::string new_key = key_of(new_recno);
    // The table is moved to the copy, because RODZNRKS and LICZBA for the posting state are read
    // from its current row.
    TRYV(firma->go_to(new_recno));
    PostingState target;
    target.IDENT_FIR = new_key;
    target.PARAM_ROK = std::string(year);
    target.ZRYCZALT = to_flat_rate;
    target.FIRMA_RODZNRKS = firma->text("RODZNRKS");
    target.LICZBA = std::max<int>(1, static_cast<int>(firma->number("LICZBA").to_int()));
    (void)old_kind;
    // The new company gets a SUMA_MC row for each of the twelve months before the first document
    // is posted; the old company's sums are not copied, as the postings build new ones.
    for (int m = 1; m <= 12; ++m)
        TRY(append_row(*suma_mc, Fields{{"DEL", "+"}, {"FIRMA", new_key}, {"MC", Month(m).key()}}));
    // The row numbers are gathered before copying, since the copies are appended to the same table
    // that is being scanned.
    std::vector<uint32_t> owners;
    for (uint32_t r = 1; r <= spolka->reccount(); ++r) {
        TRYV(spolka->go_to(r));
        if (live(*spolka) && spolka->text("FIRMA") == RTRIM(old_key)) owners.push_back(r);
    }
    for (uint32_t r : owners) {
        TRYV(spolka->go_to(r));
        const uint32_t owner = TRY(copy_row(*spolka, *spolka, Fields{{"FIRMA", new_key}}));
        // The twelve DANE_MC rows of a copied SPOLKA row are made new, not copied. They are tied
        // to it by its record number, padded to five characters, and start with shares of 1/1.
        for (int m = 1; m <= 12; ++m)
            TRY(append_row(*dane_mc, Fields{{"DEL", "+"},
                                            {"IDENT", PADL(std::to_string(owner), 5)},
                                            {"MC", Month(m).key()},
                                            {"G_UDZIAL1", " 1/1  "},
                                            {"G_UDZIAL2", " 1/1  "},
                                            {"N_UDZIAL1", " 1/1  "},
                                            {"N_UDZIAL2", " 1/1  "}}));
    }
    for (dbf::Table* kat : {kat_spr.get(), kat_zak.get()}) {
        std::vector<uint32_t> rows;
        for (uint32_t r = 1; r <= kat->reccount(); ++r) {
            TRYV(kat->go_to(r));
            if (live(*kat) && kat->text("FIRMA") == RTRIM(old_key)) rows.push_back(r);
        }
        for (uint32_t r : rows) {
            TRYV(kat->go_to(r));
            TRY(copy_row(*kat, *kat, Fields{{"FIRMA", new_key}}));
        }
    }
    for (auto* t : {firma.get(), spolka.get(), dane_mc.get(), kat_spr.get(), kat_zak.get(), suma_mc.get()})
        TRYV(t->close());

    dbf::Workspace ws;
    auto count = [&](size_t done, size_t all) {
        say(PADR("Zapisano " + std::to_string(done) + " z " + std::to_string(all), 20));
    };
    say("Krok 5 z 6: zapis rejestru sprzedaży");
    {
        auto books = TRY(RegisterBooks::OPENOPER(ws, folder, "REJS", target));
        size_t done = 0;
        for (auto& [month, e] : sales) {
            books->state().MIESIAC = Month::from_key(month);
            e.INS = true;
            // A split document is joined before posting: 100 and 50 become a single 150 in the
            // plan's column, whatever two columns they stood in before.
            e.ZNETTO = e.ZNETTO + e.ZNETTO2;
            e.ZNETTO2 = Decimal(0);
            e.ZKOLUMNA = p.plan.column;
            e.ZKOLUMNA2.clear();
            // The number goes through as it stands (the SAF-T import's
            // number normaliser comes with the import).
            TRYV(KREJS_KSIEGUJ(*books, e));
            count(++done, sales.size());
        }
    }
    say("Krok 6 z 6: zapis rejestru zakupów");
    {
        auto books = TRY(RegisterBooks::OPENOPER(ws, folder, "REJZ", target));
        size_t done = 0;
        for (auto& [month, e] : purchases) {
            books->state().MIESIAC = Month::from_key(month);
            e.INS = true;
            if (p.to_ledger) {
                Decimal amount = e.ZNETTO + e.ZNETTO2;
                // When the entry holds no amount to book, the net sum of its VAT slots is taken,
                // so the document still reaches column 10 with a value.
                if (amount.is_zero()) amount = vat::net_sum(e);
                e.ZNETTO = amount;
                e.ZKOLUMNA = "10";
                // A flat-rate company keeps no booking dates: its documents
                // are booked on their register dates.
                if (e.ZDATAKS.empty())
                    e.ZDATAKS =
                        Date::from_ymd(static_cast<int>(VAL(year).to_int()), static_cast<int>(VAL(month).to_int()),
                                       static_cast<int>(VAL(e.ZDZIEN).to_int()))
                            .value_or(Date());
            } else {
                // Towards the flat-rate record a purchase is posted without a column; its first
                // amount is left as read and the second is set to 0 below.
                e.ZKOLUMNA.clear();
            }
            e.ZNETTO2 = Decimal(0);
            e.ZKOLUMNA2.clear();
            TRYV(KREJZ_KSIEGUJ(*books, e));
            count(++done, purchases.size());
        }
    }
    ws.close_all();
    return new_key;
}

}  // namespace tvx::ledger
