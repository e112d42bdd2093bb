#include "shell/month_tables.h"

#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/folder.h"
#include "data/settings_vars.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/messages.h"

namespace tvx::shell::detail {

dbf::Workspace& workspace() {
    static dbf::Workspace w;
    return w;
}

OpenTable& OpenTable::operator=(OpenTable&& o) noexcept {
    if (this != &o) {
        if (m_area) workspace().close(m_area);
        m_area = o.m_area;
        o.m_area = 0;
    }
    return *this;
}

OpenTable::~OpenTable() {
    if (m_area) workspace().close(m_area);
}

void report(const Error& error) { KOMUNIKAT(error.message); }

namespace {

Status attach_indexes(dbf::Table& t, const data::Entry& entry, std::string_view index) {
    if (!index.empty()) {
        const data::IndexSpec* spec = entry.index(index);
        if (!spec) return Error(data::kErrUnknownTable, "Brak indeksu " + std::string(index) + " zbioru " + entry.name());
        return t.attach_index(spec->def());
    }
    data::SetindParams params;
    params.param_kslp = data::PARAM_KSLP.get();
    params.wersja4 = WERSJA4.exists() ? WERSJA4.get() : true;
    return data::SETIND(t, entry.name(), params);
}

}  // namespace

OpenTable open_table(std::string_view table, std::string_view index, std::string_view alias, Mode mode, Wait wait) {
    const data::Entry* entry = data::DBFZNAJDZTABLICE(table);
    if (!entry) {
        report(Error(data::kErrUnknownTable, "Nieznany zbiór " + UPPER(table)));
        return {};
    }
    const auto folder = data::folder_or_current({});
    const auto file = data::find_file(folder, entry->file).value_or(folder / std::string(entry->file));
    dbf::OpenOptions options;
    options.share = dbf::Share::Shared;
    options.access = mode == Mode::SharedReadOnly ? dbf::Access::ReadOnly : dbf::Access::ReadWrite;
    for (;;) {
        auto opened = dbf::Table::open(file, options);
        if (opened.ok()) {
            if (Status s = attach_indexes(**opened, *entry, index); !s.ok()) {
                report(s.error());
                return {};
            }
            dbf::Workspace& w = workspace();
            const int area = w.free_area();
            w.use(area, std::move(*opened), alias.empty() ? entry->name() : std::string(alias));
            return OpenTable(area);
        }
        if (opened.error().code != dbf::kErrBusy) {
            report(opened.error());
            return {};
        }
        KOMUN("Proszę czekać na dostęp do zbioru " + entry->name());
        if (wait == Wait::EscGivesUp && screen::current().last_key() == screen::K_ESC) return {};
    }
}

void lock_record(dbf::Table& table) {
    while (!table.lock_record(table.recno())) KOMUN("Proszę czekać - rekord chwilowo nie może być zablokowany");
}

void lock_table(dbf::Table& table) {
    while (!table.lock_table()) KOMUN("Proszę czekać - zbiór chwilowo nie może być zablokowany");
}

Status append_record(dbf::Table& table) {
    while (!table.lock_table()) KOMUN("Proszę czekać - rekord chwilowo nie może być dopisany");
    return table.append_blank();
}

}  // namespace tvx::shell::detail
