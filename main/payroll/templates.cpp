/*
 * Fills contract documents from text templates and handles the template files themselves.
 * contract_placeholders builds an ordered list of names and finished texts, fill_template puts
 * them into a template, and placeholder_names derives the list of names from the same builder.
 * Text is UTF-8 in memory and CP852 on the disk, converted in read_template and write_template
 * alone. A name given by the user goes through template_path first, since reading and writing take
 * the path as it comes.
 */
#include "payroll/templates.h"

#include <algorithm>
#include <system_error>

#include "base/codec.h"
#include "base/files.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "payroll/contracts.h"
#include "payroll/errors.h"

namespace tvx::payroll {

namespace fs = std::filesystem;

namespace {

// Amounts and rates are formatted to a fixed width, so that "@" keeps columns aligned while "#"
// trims: a rate of 9 is " 9.00" with "@" and "9.00" with "#".
std::string amount(const Decimal& v) { return KWOTA(v, 11, 2); }
std::string rate(const Decimal& v) { return STR(v, 5, 2); }

}  // namespace

// The order of the calls matters, because fill_template takes the first name that the text begins
// with. No name here is the beginning of another; a new one such as "DOM2" would have to be added
// before "DOM", or "@DOM2" would print the house number followed by "2".
Placeholders contract_placeholders(const Contract& c, const Record& p, const Record& company, const Date& today) {
    Placeholders v;
    auto add = [&v](std::string name, std::string value) { v.emplace_back(std::move(name), std::move(value)); };
    auto person = [&](const char* name, const char* field) { add(name, p.get(field).text()); };
    auto firm = [&company](const char* field) { return ALLTRIM(company.get(field).text()); };
    add("DZISIAJ", DTOC(today));
    person("NAZWISKO", "NAZWISKO");
    person("IMIE1", "IMIE1");
    person("IMIE2", "IMIE2");
    person("IMIE_O", "IMIE_O");
    person("IMIE_M", "IMIE_M");
    person("MIEJSC_UR", "MIEJSC_UR");
    add("DATA_UR", DTOC(p.get("DATA_UR").date()));
    person("ZATR", "ZATRUD");
    person("PESEL", "PESEL");
    person("NIP", "NIP");
    person("MIEJSC_ZAM", "MIEJSC_ZAM");
    person("KOD", "KOD_POCZT");
    person("GMINA", "GMINA");
    person("ULICA", "ULICA");
    person("DOM", "NR_DOMU");
    person("LOKAL", "NR_MIESZK");
    person("DOWOD", "DOWOD_OSOB");
    add("FIRMA", company.get("NAZWA").text());
    // The parts are trimmed before joining, or their padding would stand inside the address:
    // "Polna", "5" and "2" give "Polna 5/2".
    add("UL_FIRMY", firm("ULICA") + " " + firm("NR_DOMU") + "/" + firm("NR_MIESZK"));
    add("ADR_FIRMY", company.get("MIEJSC").text());
    // Padded to a fixed width so that "@UMOWA" takes five characters whatever the length of the
    // number; the two subject lines take 70 in the same way.
    add("UMOWA", PADR(c.NUMER, 5));
    add("DATA_UM", DTOC(c.DATA_UMOWY));
    add("DATA_WYP", DTOC(c.DATA_WYP));
    add("DATA_RA", DTOC(c.DATA_RACH));
    add("TERMIN", DTOC(c.TERMIN));
    add("TEMAT1", PADR(c.TEMAT1, 70));
    add("TEMAT2", PADR(c.TEMAT2, 70));
    add("BRUTTO", amount(c.BRUT_RAZEM));
    add("BSLOW", SLOWNIE(c.BRUT_RAZEM));
    // The percent sign is part of the name: "@%KOSZT" gives the rate and "@KOSZT" the amount.
    add("%KOSZT", rate(c.KOSZTY));
    add("KOSZT", amount(c.KOSZT));
    add("DOCHOD", amount(c.DOCHOD));
    add("%PODATEK", rate(c.STAW_PODAT));
    add("PODATEK", amount(c.PODATEK));
    add("NETTO", amount(c.DO_WYPLATY));
    add("NSLOW", SLOWNIE(c.DO_WYPLATY));
    // The first entry spells out std::pair so that the bare braces after it take its type. The
    // entries point into the contract, which outlives the loop, so no value is copied.
    for (auto [name, value] : {std::pair{"STAW_PUE", &c.STAW_PUE},
                               {"STAW_PUR", &c.STAW_PUR},
                               {"STAW_PUC", &c.STAW_PUC},
                               {"STAW_PSUM", &c.STAW_PSUM},
                               {"STAW_PUW", &c.STAW_PUW},
                               {"STAW_PUZ", &c.STAW_PUZ},
                               {"STAW_PZK", &c.STAW_PZK},
                               {"STAW_FUE", &c.STAW_FUE},
                               {"STAW_FUR", &c.STAW_FUR},
                               {"STAW_FUC", &c.STAW_FUC},
                               {"STAW_FUW", &c.STAW_FUW},
                               {"STAW_FUZ", &c.STAW_FUZ},
                               {"STAW_FSUM", &c.STAW_FSUM},
                               {"STAW_FFP", &c.STAW_FFP},
                               {"STAW_FFG", &c.STAW_FFG}})
        add(name, rate(*value));
    // The counterparts of the rates above, formatted as amounts; a new contribution needs an entry
    // in both lists.
    for (auto [name, value] : {std::pair{"WAR_PUE", &c.WAR_PUE},
                               {"WAR_PUR", &c.WAR_PUR},
                               {"WAR_PUC", &c.WAR_PUC},
                               {"WAR_PSUM", &c.WAR_PSUM},
                               {"WAR_PUW", &c.WAR_PUW},
                               {"WAR_PUZ", &c.WAR_PUZ},
                               {"WAR_PZK", &c.WAR_PZK},
                               {"WAR_FUE", &c.WAR_FUE},
                               {"WAR_FUR", &c.WAR_FUR},
                               {"WAR_FUC", &c.WAR_FUC},
                               {"WAR_FUW", &c.WAR_FUW},
                               {"WAR_FUZ", &c.WAR_FUZ},
                               {"WAR_FSUM", &c.WAR_FSUM},
                               {"WAR_FFP", &c.WAR_FFP},
                               {"WAR_FFG", &c.WAR_FFG}})
        add(name, amount(*value));
    add("POTRACENIA", amount(c.POTRACENIA));
    add("PPKZS1", rate(c.PPKZS1));
    add("PPKZK1", amount(c.PPKZK1));
    add("PPKZS2", rate(c.PPKZS2));
    add("PPKZK2", amount(c.PPKZK2));
    add("PPKPK1", amount(c.PPKPK1));
    add("PPKPS2", rate(c.PPKPS2));
    add("PPKPK2", amount(c.PPKPK2));
    add("PPKPPM", amount(c.PPKPPM));
    add("ZASI_BZUS", amount(c.ZASI_BZUS));
    return v;
}

// Runs the builder on empty records just for the names, so contract_placeholders has to cope with
// blank fields and empty dates.
std::vector<std::string> placeholder_names() {
    std::vector<std::string> out;
    // The names come from the one list, so the editor offers exactly what is filled.
    for (const auto& [name, value] : contract_placeholders(Contract(), Record(), Record(), Date())) {
        (void)value;
        out.push_back("@" + name);
        out.push_back("#" + name);
    }
    return out;
}

// Copies the text character by character and jumps over a recognised placeholder as a whole: for
// "#UMOWA" with the value "12   " it appends "12" and moves on by six. Names are matched with
// letter case and need no end mark, so "@DOMEK" prints the house number followed by "EK".
std::string fill_template(std::string_view text, const Placeholders& values) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '@' || c == '#') {
            // For a sign at the very end this is an empty view, which matches no name, so the sign
            // is copied as it is.
            const std::string_view rest = text.substr(i + 1);
            const auto hit =
                std::find_if(values.begin(), values.end(), [&](const auto& v) { return rest.starts_with(v.first); });
            if (hit != values.end()) {
                out += c == '@' ? hit->second : ALLTRIM(hit->second);
                i += 1 + hit->first.size();
                continue;
            }
        }
        // Also reached by an "@" or "#" with no known name after it, which stays in the text as
        // typed.
        out += c;
        ++i;
    }
    return out;
}

std::vector<std::string> template_files(const fs::path& folder, std::string_view prefix) {
    std::vector<std::string> out;
    std::error_code ec;
    const std::string want = UPPER(prefix);
    // An empty folder means the current directory. If the folder cannot be opened, the iterator
    // starts at its end and the list comes back empty, without an error.
    for (const auto& e : fs::directory_iterator(folder.empty() ? fs::current_path() : folder, ec)) {
        if (!e.is_regular_file(ec)) continue;
        const std::string name = e.path().filename().string();
        const std::string upper = UPPER(name);
        // The length test drops a file called just ".TXT". Comparison is done in upper case, but
        // the name is returned in its own letter case, as a case-sensitive file system needs it.
        if (upper.rfind(want, 0) == 0 && upper.size() > 4 && upper.ends_with(".TXT")) out.push_back(name);
    }
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return UPPER(a) < UPPER(b); });
    return out;
}

// Checks the form of the name only: "UMOW1.txt" passes and "dir/UMOW1.txt" is refused. Whether the
// file exists, or begins with one of the template prefixes, is not looked at.
Result<fs::path> template_path(const fs::path& folder, std::string_view name) {
    const std::string n = ALLTRIM(name);
    const fs::path p(n);
    if (n.empty() || p.has_parent_path() || p.filename() != p || n == "." || n == ".." || !UPPER(n).ends_with(".TXT"))
        return Error(kErrTable, "Nieprawidłowa nazwa pliku wzorca: " + n);
    return (folder.empty() ? fs::current_path() : folder) / p;
}

Result<std::string> read_template(const fs::path& file) {
    std::error_code ec;
    // A missing file gives an empty text, so a new template can be started under that name; a file
    // that exists but cannot be read is an error.
    if (!fs::exists(file, ec)) return std::string();
    auto bytes = read_file(file);
    if (!bytes) return Error(kErrTable, "Nie można odczytać pliku " + file.filename().string());
    return to_utf8(*bytes, CodePage::Cp852);
}

// Uses the same code page as read_template; the two have to change together.
Status write_template(const fs::path& file, std::string_view text) {
    return write_file_atomic(file, from_utf8(text, CodePage::Cp852));
}

}  // namespace tvx::payroll
