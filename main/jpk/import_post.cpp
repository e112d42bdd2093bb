// The import loops: each chosen proposal fills the entry record the entry
// screen would fill and goes through the register's or the ledger's own
// posting operation; and the report of what happened.
#include <algorithm>

#include "base/xbase.h"
#include "dbf/dbf.h"
#include "jpk/import.h"
#include "jpk/writers.h"
#include "ledger/ledger.h"
#include "ledger/registers.h"

namespace tvx::jpk {

namespace {

std::string blank_brak(std::string_view text, int width) {
    const std::string_view t = alltrim_view(text);
    // UPPER keeps a text's length in bytes, and a text of no more bytes
    // than the width has no more letters either: most texts need neither.
    if (t.size() == 4 && UPPER(t) == "BRAK") return {};
    return t.size() <= static_cast<size_t>(width) ? std::string(t) : LEFT(t, width);
}

std::string opt(const Record& options, std::string_view key) { return options.get(key).text(); }

ReportEntry entry_of(const Proposal& p, std::string reason) {
    return ReportEntry{p.znumer, p.znr_ident, p.znazwa, p.zdatatran, std::move(reason)};
}

std::string day_for(const Proposal& p, const Record& options) {
    if (opt(options, "DataRej") == "W" || p.zdatas.empty()) return p.zdzien;
    return STR(Decimal(p.zdatas.day()), 2);
}

Decimal nets(const Proposal& p) { return p.zwartzw + p.zwart08 + p.zwart00 + p.zwart02 + p.zwart07 + p.zwart22; }

// A file's rows are posted in one pass: the index pages it passes through
// are seldom wanted again, so the index cache all tables share is held, for
// the pass, to a quarter of the file's size (at least 4 MB, never above its
// own budget).  Memory then grows with the file, not with the cache; the
// pages given up are on the disk.
class IndexCacheBound {
public:
    explicit IndexCacheBound(uint64_t file_bytes) : m_budget(dbf::index_cache_budget()) {
        constexpr uint64_t kLeast = 4u << 20;
        dbf::set_index_cache_budget(
            static_cast<size_t>(std::min<uint64_t>(m_budget, std::max(kLeast, file_bytes / 4))));
    }
    ~IndexCacheBound() { dbf::set_index_cache_budget(m_budget); }
    IndexCacheBound(const IndexCacheBound&) = delete;
    IndexCacheBound& operator=(const IndexCacheBound&) = delete;

private:
    size_t m_budget;
};

// The loop every kind shares: progress, the chosen test, the duplicate
// check, the posting and the lists of the report; `at` gives the i-th of
// `size` proposals, `count` of them chosen.
template <class At, class Post, class Exists>
ImportReport run_over(const JpkFile& file, size_t size, At at, int count, const Record& options,
                      const Progress& progress, Exists exists, Post post) {
    const IndexCacheBound bound(file.bytes);
    ImportReport report;
    int done = 0;
    const bool duplicates = opt(options, "ZezwolNaDuplikaty") == "T";
    for (size_t i = 0; i < size; ++i) {
        const auto& p = at(i);
        if (!chosen(file, p)) {
            const FileRow* row = nullptr;
            if (p.list == Proposal::List::Sales) row = &file.Sprzedaz[p.row];
            if (p.list == Proposal::List::Purchases) row = &file.Zakup[p.row];
            if (p.list == Proposal::List::Invoices) row = &file.Faktura[p.row];
            if (p.list == Proposal::List::Ledger) row = &file.Wiersze[p.row];
            report.ListaPom.push_back(
                entry_of(p, row != nullptr && !row->reason.empty() ? row->reason : std::string(kReasonNotChosen)));
            continue;
        }
        if (progress) progress(++done, count);
        const std::string number = JPKIMP_NRDOKUMENTU(blank_brak(p.znumer, 100));
        if (!duplicates) {
            auto found = exists(number);
            if (!found.ok()) {
                report.ListaPom.push_back(entry_of(p, found.error().message));
                continue;
            }
            if (*found) {
                report.ListaPom.push_back(entry_of(p, std::string(kReasonExists)));
                continue;
            }
        }
        if (Status s = post(p, number); !s.ok()) {
            report.ListaPom.push_back(entry_of(p, ALLTRIM(s.error().message)));
            continue;
        }
        ++report.Zaimportowano;
        if (p.KodWaluty != "PLN")
            report.ListaWal.push_back(entry_of(p, "Dokument w obcej walucie (" + p.KodWaluty + ")"));
        if (p.UwagaVat) report.ListaUwag.push_back(entry_of(p, ""));
    }
    return report;
}

// What a sales and a purchase entry take alike from a row of the file.
ledger::ImportedDocument imported(const Proposal& p, const std::string& number, const Record& options,
                                  const PostingContext& c) {
    ledger::ImportedDocument d;
    d.ZDZIEN = day_for(p, options);
    d.ZNAZWA = blank_brak(p.znazwa, 100);
    d.ZNR_IDENT = blank_brak(p.znr_ident, 30);
    d.ZNUMER = number;
    d.ZADRES = blank_brak(p.zadres, 100);
    d.ZTRESC = opt(options, "OpisZd");
    d.ZSYMB_REJ = opt(options, "Rejestr");
    fill_imported(d, p, c);
    return d;
}

template <class Post, class Exists>
ImportReport run(const JpkFile& file, const Proposals& proposals, const Record& options, const Progress& progress,
                 Exists exists, Post post) {
    return run_over(
        file, proposals.size(), [&](size_t i) { return proposals[i]; }, chosen_count(file, proposals), options,
        progress, exists, post);
}

}  // namespace

ImportReport JPKIMP_VATS_IMPORTUJ(ledger::RegisterBooks& books, const JpkFile& file, const Proposals& proposals,
                                  const Record& options, const PostingContext& c, const Progress& progress) {
    const ledger::PostingState& st = books.state();
    auto exists = [&](const std::string& number) {
        return number_exists(books.doc(), "rejs2", st.IDENT_FIR, st.MIESIAC, number);
    };
    // The options a sale takes, read once for the run.
    const std::string column = opt(options, "KolRej"), kind = ALLTRIM(opt(options, "RodzDow")),
                      groups = ALLTRIM(opt(options, "Oznaczenie")), procedures = ALLTRIM(opt(options, "Procedura"));
    const bool eu_export = opt(options, "Export") == "T";
    auto post = [&](const Proposal& p, const std::string& number) {
        ledger::ImportedDocument d = imported(p, number, options, c);
        d.ZKOLUMNA = column;
        d.ZWART08 = p.zwart08;
        d.ZRODZDOW = !p.RodzDow.empty() ? p.RodzDow : kind;
        d.ZEXPORT = p.zexport == "T" || (p.zue == "T" && eu_export) ? "T" : "N";
        d.ZOPCJE = !p.Oznaczenie.empty() ? p.Oznaczenie : groups;
        d.ZPROCEDUR = !p.Procedura.empty() ? p.Procedura : procedures;
        ledger::KrejsEntry e = ledger::imported_sale(d);
        // A file that does not mark the correction: a negative net makes it one.
        if (p.zkorekta == "N") e.ZKOREKTA = e.ZNETTO < Decimal(0) ? "T" : "N";
        return ledger::KREJS_KSIEGUJ(books, e);
    };
    return run(file, proposals, options, progress, exists, post);
}

ImportReport JPKIMP_VATZ_IMPORTUJ(ledger::RegisterBooks& books, const JpkFile& file, const Proposals& proposals,
                                  const Record& options, const PostingContext& c, const Progress& progress) {
    const ledger::PostingState& st = books.state();
    auto exists = [&](const std::string& number) {
        return number_exists(books.doc(), "rejz2", st.IDENT_FIR, st.MIESIAC, number);
    };
    auto post = [&](const Proposal& p, const std::string& number) {
        ledger::ImportedDocument d = imported(p, number, options, c);
        d.ZRODZDOW = p.RodzDow;
        d.ZEXPORT = p.zexport;
        d.fixed_asset = p.SierTrwaly;
        const ledger::KrejzEntry e = ledger::imported_purchase(d);
        return ledger::KREJZ_KSIEGUJ(books, e);
    };
    return run(file, proposals, options, progress, exists, post);
}

ImportReport JPKIMP_OPERS_IMPORTUJ(ledger::Books& books, const JpkFile& file, const Proposals& proposals,
                                   const Record& options, const Progress& progress) {
    const ledger::Context& ctx = books.context();
    auto exists = [&](const std::string& number) -> Result<bool> {
        dbf::Table* oper = TRY(books.oper());
        return number_exists(*oper, "oper2", ctx.IDENT_FIR, ctx.MIESIAC, number);
    };
    auto post = [&](const Proposal& p, const std::string& number) -> Status {
        ledger::OperEntry e;
        e.ZDZIEN = day_for(p, options);
        e.ZNAZWA = blank_brak(p.znazwa, 100);
        e.ZNUMER = number;
        e.ZADRES = blank_brak(p.zadres, 100);
        e.ZTRESC = opt(options, "OpisZd");
        const Decimal net = nets(p).round(2);
        if (ALLTRIM(opt(options, "KolRej")) == "8") e.ZUSLUGI = net;
        else e.ZWYR_TOW = net;
        e.ZROZRZAPK = "N";
        auto r = ledger::OPER_KSIEGUJ(books, e);
        if (!r.ok()) return r.error();
        return {};
    };
    return run(file, proposals, options, progress, exists, post);
}

ImportReport JPKIMP_PKPIR_IMPORTUJ(ledger::Books& books, const JpkFile& file, const Record& options,
                                   const Progress& progress) {
    const ledger::Context& ctx = books.context();
    // A ledger row's proposal is made as the row comes: a year's rows are
    // not kept twice.
    auto proposal = [&](size_t i) {
        const Record r = file.Wiersze[i].values.unpack();
        Proposal p;
        p.list = Proposal::List::Ledger;
        p.row = i;
        p.znumer = ALLTRIM(r.get("K_3").text());
        p.znazwa = ALLTRIM(r.get("K_4").text());
        p.zdatatran = r.get("K_2").date();
        return p;
    };
    int chosen_rows = 0;
    for (const FileRow& row : file.Wiersze) chosen_rows += row.Importuj ? 1 : 0;
    auto exists = [&](const std::string& number) -> Result<bool> {
        dbf::Table* oper = TRY(books.oper());
        return number_exists(*oper, "oper2", ctx.IDENT_FIR, ctx.MIESIAC, number);
    };
    auto post = [&](const Proposal& p, const std::string& number) -> Status {
        const Record r = file.Wiersze[p.row].values.unpack();
        ledger::OperEntry e;
        e.ZDZIEN = p.zdatatran.empty() ? std::string() : STR(Decimal(p.zdatatran.day()), 2);
        e.ZNAZWA = ALLTRIM(r.get("K_4").text());
        e.ZNUMER = number;
        e.ZADRES = ALLTRIM(r.get("K_5").text());
        e.ZTRESC = opt(options, "OpisZd");
        e.ZWYR_TOW = r.get("K_7").number();
        e.ZUSLUGI = r.get("K_8").number();
        e.ZZAKUP = r.get("K_10").number();
        e.ZUBOCZNE = r.get("K_11").number();
        e.ZWYNAGR_G = r.get("K_12").number();
        e.ZWYDATKI = r.get("K_13").number();
        e.ZPUSTA = r.get("K_15").number();
        e.ZUWAGI = ALLTRIM(r.get("K_17").text());
        e.ZK16WART = r.get("K_16B").number();
        e.ZK16OPIS = ALLTRIM(r.get("K_16A").text());
        auto posted = ledger::OPER_KSIEGUJ(books, e);
        if (!posted.ok()) return posted.error();
        return {};
    };
    return run_over(file, file.Wiersze.size(), proposal, chosen_rows, options, progress, exists, post);
}

}  // namespace tvx::jpk
