// Creation of empty tables from the dictionary, and a record made blank.
#include <algorithm>
#include <string>
#include <system_error>
#include <vector>
#include <unistd.h>

#include "base/files.h"
#include "base/os_errors.h"
#include "data/dictionary_internal.h"
#include "data/folder.h"
#include "data/maintenance_internal.h"
#include "data/settings_defaults.h"
#include "data/table_maintenance.h"

namespace tvx::data {

namespace fs = std::filesystem;

namespace detail {

std::string normalize_extension(std::string_view extension) {
    std::string ext(extension);
    if (ext.empty()) return ".dbf";
    if (ext.front() != '.') ext.insert(ext.begin(), '.');
    if (lower(ext) == ".dbf") return ".dbf";
    return ext;
}

fs::path staging_folder(const fs::path& folder, std::string_view extension) {
    const fs::path base = folder_or_current(folder);
    std::string name = normalize_extension(extension).substr(1);
    return find_file(base, name).value_or(base / name);
}

Status create_table_file(const Entry& entry, const fs::path& target) {
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const fs::path scratch = dir / (".tvx-new-" + std::string(entry.alias) + "-" + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(scratch, ec);
    if (!fs::create_directory(scratch, ec) || ec)
        return Error(kErrFolder, "Nie można utworzyć folderu " + scratch.string() + ": " + os_error_text(ec));
    const fs::path made = scratch / target.filename();
    if (Status st = dbf::Table::create(made, entry.structure()); !st) {
        fs::remove_all(scratch, ec);
        return st;
    }
    // Companion files first, the table itself last: the table's name only
    // ever shows a complete table.
    std::vector<fs::path> files;
    for (fs::directory_iterator it(scratch, ec), end; !ec && it != end; it.increment(ec))
        if (it->path() != made) files.push_back(it->path());
    files.push_back(made);
    for (const fs::path& f : files) {
        fs::rename(f, dir / f.filename(), ec);
        if (ec) {
            const std::string why = os_error_text(ec);
            fs::remove_all(scratch, ec);
            return Error(kErrFolder, "Nie można utworzyć zbioru " + (dir / f.filename()).string() + ": " + why);
        }
    }
    fs::remove_all(scratch, ec);
    return {};
}

Status create_new_folder_table(const Entry& entry, const fs::path& target) {
    TRYV(create_table_file(entry, target));
    // A new folder computes VAT, pay and income tax from its first document:
    // the domestic VAT rates in force since 2011, and the EU countries' VAT
    // rates, the pay-tax table, the income-tax scale and the middle-class
    // relief of the newest built-in set that has them, as "D" on their
    // screens would restore them.  A set names its tables by their aliases.
    static constexpr std::string_view kFromSet[] = {"tab_vatue", "tab_pla", "tab_doch", "tab_dochuks"};
    const bool domestic = entry.alias == "tab_vat";
    const bool from_set = std::find(std::begin(kFromSet), std::end(kFromSet), entry.alias) != std::end(kFromSet);
    if (!domestic && !from_set) return {};
    const std::string_view key = entry.alias;
    List rows;
    if (domestic) {
        rows.emplace_back(Record{{"ODDNIA", *Date::from_ymd(2011, 1, 1)},
                                 {"STAWKA_A", 23},
                                 {"STAWKA_B", 8},
                                 {"STAWKA_C", 5},
                                 {"STAWKA_D", 7}});
    } else {
        std::string newest;
        for (const auto& [year, set] : DOMYSLNEPARAMETRY())
            if (set.is_record() && set.record().get(key).is_list() && year > newest) newest = year;
        if (!newest.empty()) rows = DOMYSLNEPARAMETRY().get(newest).record().get(key).list();
    }
    // No index file is made here: a folder without any is rebuilt whole at
    // its first start.
    auto t = TRY(dbf::Table::open(target, {dbf::Share::Exclusive, dbf::Access::ReadWrite}));
    const int del = t->field_index("DEL");
    for (const Value& row : rows) {
        TRYV(t->append_blank());
        for (const auto& [field, value] : row.record())
            if (const int i = t->field_index(field); i >= 0) TRYV(t->put(i, value));
        if (del >= 0) TRYV(t->put(del, Value("+")));
    }
    TRYV(t->sync());
    return t->close();
}

}  // namespace detail

Status DBFUTWORZTABELE(std::string_view alias, const fs::path& file) {
    const Entry* entry = DBFZNAJDZTABLICE(alias);
    if (entry == nullptr)
        return Error(kErrUnknownTable, "Zbioru " + detail::upper(alias) + " nie ma w słowniku danych");
    std::error_code ec;
    if (fs::exists(file, ec)) return Error(dbf::kErrExists, "Zbiór " + file.string() + " już istnieje");
    return detail::create_table_file(*entry, file);
}

namespace {

// A lower-case name against another name taken in lower case (ASCII
// letters, as the folder's names are matched), compared as bytes.
int compare_lowered(std::string_view lower_name, std::string_view name) {
    const size_t n = std::min(lower_name.size(), name.size());
    for (size_t i = 0; i < n; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (lower_name[i] != c)
            return static_cast<unsigned char>(lower_name[i]) < static_cast<unsigned char>(c) ? -1 : 1;
    }
    return lower_name.size() < name.size() ? -1 : lower_name.size() > name.size() ? 1 : 0;
}

}  // namespace

Status DBFUTWORZWSZYSTKO(const fs::path& folder, std::string_view extension, const Progress& progress) {
    const fs::path base = folder_or_current(folder);
    const std::string ext = detail::normalize_extension(extension);
    const bool staging = ext != ".dbf";
    const fs::path dir = staging ? detail::staging_folder(base, ext) : base;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return Error(kErrFolder, "Nie można utworzyć folderu " + dir.string() + ": " + os_error_text(ec));
    // The folder's names read once (or the reading of the caller's
    // FolderListingScope): a folder's tables are all there but at its first
    // start, so a table is looked for on the disk only when the reading
    // lacks it.  A structure is made only for a table to create.
    const auto entries = TABLICEDBF();
    const int count = static_cast<int>(entries.size());
    std::vector<char> present(entries.size(), 0);  // by entry
    if (!staging) {
        // The entries by their file name (lower case), so that each name of
        // the reading is looked for by halving, compared in lower case as it
        // stands: the folder's names are neither copied nor sorted.  The
        // dictionary lists its tables in that order already.
        std::vector<size_t> by_file(entries.size());
        for (size_t i = 0; i < by_file.size(); ++i) by_file[i] = i;
        const auto by_name = [&](size_t a, size_t b) { return compare_lowered(entries[a].file, entries[b].file) < 0; };
        if (!std::is_sorted(by_file.begin(), by_file.end(), by_name))
            std::sort(by_file.begin(), by_file.end(), by_name);
        each_folder_name(dir, [&](std::string_view name) {
            // Only a ".dbf" name can be a table's: indexes, memos and
            // settings are passed over at once.
            if (name.size() <= 4 || compare_lowered(".dbf", name.substr(name.size() - 4)) != 0) return false;
            auto it = std::lower_bound(by_file.begin(), by_file.end(), name, [&](size_t i, std::string_view n) {
                return compare_lowered(entries[i].file, n) < 0;
            });
            if (it != by_file.end() && compare_lowered(entries[*it].file, name) == 0) present[*it] = 1;
            return false;
        });
    }
    int current = 1;
    for (const Entry& e : entries) {
        if (progress) progress(e, current, count);
        const size_t index = static_cast<size_t>(current - 1);
        ++current;
        const std::string file = std::string(e.alias) + ".dbf";
        if (!staging) {
            // An existing table keeps its data.
            if (present[index] || find_file(dir, file)) continue;
            TRYV(detail::create_new_folder_table(e, dir / file));
            continue;
        }
        // A former attempt's staging table of this alias is ours to replace.
        for (const char* companion : {".dbf", ".fpt"})
            if (auto old = find_file(dir, std::string(e.alias) + companion)) fs::remove(*old, ec);
        TRYV(detail::create_table_file(e, dir / file));
    }
    return {};
}

Status clear_fields_from(dbf::Table& t, int n) {
    const auto& fields = t.structure();
    for (size_t i = static_cast<size_t>(std::max(n, 1) - 1); i < fields.size(); ++i) {
        switch (fields[i].type) {
            case dbf::FieldType::Char:
            case dbf::FieldType::Memo: TRYV(t.put(static_cast<int>(i), Value(""))); break;
            case dbf::FieldType::Numeric:
            case dbf::FieldType::Integer: TRYV(t.put(static_cast<int>(i), Value(Decimal(0)))); break;
            case dbf::FieldType::Date: TRYV(t.put(static_cast<int>(i), Value(Date()))); break;
            case dbf::FieldType::Logical: TRYV(t.put(static_cast<int>(i), Value(false))); break;
            case dbf::FieldType::AutoInc:
            case dbf::FieldType::Timestamp: break;
        }
    }
    return {};
}

}  // namespace tvx::data
