// Runs the real prog binary on the tests' screen in a fresh data folder and
// reads back what it showed.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/codec.h"
#include "base/files.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "shell/letters.h"

namespace tvx::prog::testing {

namespace fs = std::filesystem;

struct Dump {
    std::vector<std::string> rows;   // 25 rows of 80 characters
    std::vector<std::string> attrs;  // their colours, two hexadecimal digits a cell
    int cursor_row = -1, cursor_col = -1;
    std::string row(int r) const {
        return r >= 0 && r < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(r)] : "";
    }
    // The colour attribute of a cell (foreground in the low four bits), -1 off the screen.
    int attr(int r, int col) const {
        if (r < 0 || r >= static_cast<int>(attrs.size()) || col < 0 || 2 * col + 1 >= static_cast<int>(attrs[r].size()))
            return -1;
        return std::stoi(attrs[static_cast<size_t>(r)].substr(static_cast<size_t>(2 * col), 2), nullptr, 16);
    }
    // Characters [col, col+len) of a row.
    std::string at(int r, int col, int len) const {
        return utf8::substr(row(r), static_cast<size_t>(col), static_cast<size_t>(len));
    }
    bool has(std::string_view text) const {
        for (const auto& r : rows)
            if (r.find(text) != std::string::npos) return true;
        return false;
    }
    std::string text() const {
        std::string t;
        for (const auto& r : rows) t += r + "\n";
        return t;
    }
};

struct ProgRun {
    int exit_code = -1;
    std::vector<std::pair<std::string, Dump>> dumps;  // in order, "exit" last
    std::vector<std::pair<int, int>> tones;
    std::string err;
    std::string mail;
    const Dump& dump(const std::string& label) const {
        for (const auto& [l, d] : dumps)
            if (l == label) return d;
        static const Dump none;
        ADD_FAILURE() << "no dump " << label;
        return none;
    }
    int count(const std::string& label) const {
        int n = 0;
        for (const auto& [l, d] : dumps) n += l == label;
        return n;
    }
};

// The runs' print system is a socket in the test's folder that nothing
// listens on, whatever the machine has: start-up then shows the print
// library's alert, which a script that gets that far dismisses first.
inline constexpr const char* kDismissPrintAlert = "keys ENTER\n";

// A script line of `n` Enters.
inline std::string enters(int n) {
    std::string s = "keys";
    for (int i = 0; i < n; ++i) s += " ENTER";
    return s + "\n";
}

class ProgTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tvx-prog-XXXXXX";
        m_root = mkdtemp(tmpl);
        m_dir = m_root / "dane";
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    const fs::path& dir() const { return m_dir; }
    const fs::path& root() const { return m_root; }
    fs::path file(std::string_view name) const { return m_dir / std::string(name); }
    bool exists(std::string_view name) const { return fs::exists(file(name)); }
    void write(std::string_view name, std::string_view bytes) const {
        std::ofstream(file(name), std::ios::binary) << bytes;
    }
    std::string read(std::string_view name) const {
        auto r = read_file(file(name));
        return r ? *r : std::string();
    }

    // A data folder as the installer leaves it, the indexes built, and the
    // launcher's start marker.
    void make_folder(bool with_indexes = true) {
        ASSERT_TRUE(data::DBFUTWORZWSZYSTKO(m_dir).ok());
        write("POLZNAK.DEF", from_utf8(shell::kLetters, CodePage::Cp852));
        VarStore vars;
        vars.set("POLSKA_1", true);
        vars.set("POLSKA_2", false);
        vars.set("POLSKA_3", "0");
        vars.set("POLSKA_D", "N");
        ASSERT_TRUE(vars.save(file("POLSKA.mem"), "POLSKA_").ok());
        if (with_indexes) {
            dbf::Workspace ws;
            data::Session session{ws, m_dir, {}};
            ASSERT_TRUE(data::DBFUTWORZINDEKSY(session, {}, m_dir).ok());
            ws.close_all();
        }
        write("start", "");
    }

    // A company with its twelve month rows, as the company list adds one;
    // returns its key.
    std::string add_company(const std::string& symbol, bool flat_rate = false, const std::string& vat = "T",
                            const std::string& vat_form = "7 ") {
        auto firma = dbf::Table::open(file("firma.dbf"));
        EXPECT_TRUE(firma.ok());
        if (!firma.ok()) return "";
        dbf::Table& f = **firma;
        EXPECT_TRUE(f.lock_append());
        EXPECT_TRUE(f.append_blank().ok());
        const Record fields{{"DEL", "+"},
                            {"SYMBOL", symbol},
                            {"NAZWA", symbol + " SP. J."},
                            {"RYCZALT", flat_rate ? "T" : "N"},
                            {"VAT", vat},
                            {"VATFORDR", vat_form},
                            {"NR_FAKT", 1},
                            {"NR_RACH", 1},
                            {"LICZBA", 1},
                            {"RODZNRKS", "R"}};
        for (const auto& [name, value] : fields) EXPECT_TRUE(f.put(name, value).ok()) << name;
        EXPECT_TRUE(f.flush().ok());
        const std::string key = STR(Decimal(static_cast<long long>(f.recno())), 3);
        f.unlock_all();
        auto sums = dbf::Table::open(file("suma_mc.dbf"));
        EXPECT_TRUE(sums.ok());
        if (!sums.ok()) return key;
        EXPECT_TRUE((*sums)->lock_append());
        for (int m = 1; m <= 12; ++m) {
            EXPECT_TRUE((*sums)->append_blank().ok());
            EXPECT_TRUE((*sums)->put("DEL", Value("+")).ok());
            EXPECT_TRUE((*sums)->put("FIRMA", Value(key)).ok());
            EXPECT_TRUE((*sums)->put("MC", Value(STR(Decimal(m), 2))).ok());
            EXPECT_TRUE((*sums)->flush().ok());
        }
        (*sums)->unlock_all();
        return key;
    }

    // A table of the folder named with or without its extension ("prac",
    // "prac.dbf").
    fs::path table_file(std::string_view table) const {
        const fs::path f = file(table);
        return f.has_extension() ? f : fs::path(f.string() + ".dbf");
    }
    // A row appended to a table of the folder, its recno.
    uint32_t append(std::string_view table, const Record& fields) {
        auto t = dbf::Table::open(table_file(table));
        EXPECT_TRUE(t.ok()) << table;
        if (!t.ok()) return 0;
        EXPECT_TRUE((*t)->lock_append() && (*t)->append_blank().ok()) << table;
        for (const auto& [name, value] : fields) EXPECT_TRUE((*t)->put(name, value).ok()) << table << " " << name;
        EXPECT_TRUE((*t)->flush().ok()) << table;
        const uint32_t recno = (*t)->recno();
        (*t)->unlock_all();
        return recno;
    }
    // Fields of a row of a table of the folder changed.
    void change(std::string_view table, uint32_t recno, const Record& fields) {
        auto t = dbf::Table::open(table_file(table));
        ASSERT_TRUE(t.ok()) << table;
        ASSERT_TRUE((*t)->go_to(recno).ok() && (*t)->lock_record(recno)) << table << " " << recno;
        for (const auto& [name, value] : fields) ASSERT_TRUE((*t)->put(name, value).ok()) << table << " " << name;
        ASSERT_TRUE((*t)->flush().ok()) << table;
        (*t)->unlock_all();
    }
    // The tax office the people's entry screens choose in their picker.
    void add_tax_office() { append("urzedy.dbf", {{"DEL", "+"}, {"MIEJSC_US", "WROCLAW"}, {"URZAD", "US WROCLAW"}}); }

    // A report template of the source tree laid in the folder's "frf", as
    // the installation puts it there.
    void copy_template(std::string_view name) {
        fs::create_directories(file("frf"));
        fs::copy_file(fs::path(TVX_SOURCE_DIR) / "frf" / name, file("frf") / name);
    }
    // The next runs write their previews in the test's folder, where the
    // test may look for them (the user's run-time folder of the program).
    void previews_in_root() {
        add_start_step([folder = root().string()] { setenv("XDG_RUNTIME_DIR", folder.c_str(), 1); });
    }
    // The next runs' loader looks for the program's libraries in `folder`
    // first (a broken or missing one planted there).
    void libraries_first_from(const fs::path& folder) {
        add_start_step([f = folder.string()] { setenv("LD_LIBRARY_PATH", f.c_str(), 1); });
    }

    // The printer of each printer profile in "drukarka.dbf", trimmed.
    std::vector<std::string> profile_printers() const {
        std::vector<std::string> out;
        auto table = dbf::Table::open(file("drukarka.dbf"));
        EXPECT_TRUE(table.ok());
        if (!table.ok()) return out;
        dbf::Table& t = **table;
        for ((void)t.go_top(); !t.eof(); (void)t.skip(1)) out.push_back(ALLTRIM(t.text("DRUKARKA")));
        return out;
    }

    // From now on the runs start a copy of the program's folder (the program
    // and the libraries beside it), so that a test may change what lies beside
    // the program without touching the build.  Returns the copy's folder.
    fs::path use_program_copy() {
        const fs::path bin = m_root / "bin";
        fs::create_directories(bin);
        for (const char* name : {"prog", "libtalvorex.so", "libcbshim.so"})
            fs::copy_file(fs::path(TVX_BINARY_DIR "/main/prog") / name, bin / name);
        m_prog = bin / "prog";
        return bin;
    }

    // Done in each next run's process before the program starts in it (a
    // test that changes what the run sees of the machine).
    void before_each_start(std::function<void()> step) { m_before_start = std::move(step); }

    // The print system of the next runs: "host:port" of a CUPS server;
    // "" the absent one.
    void use_print_server(std::string address) { m_print_server = std::move(address); }
    std::string print_server() const {
        return m_print_server.empty() ? (m_root / "cups.sock").string() : m_print_server;
    }

    ProgRun run(const std::string& script, std::vector<std::string> args = {}) {
        return finish(start(script, std::move(args)));
    }
    // The same, with `meanwhile` done while the program runs (a script's
    // "pause" gives it the time; the screen log is written at the end).
    ProgRun run_meanwhile(const std::string& script, const std::function<void()>& meanwhile) {
        const Started s = start(script, {});
        meanwhile();
        return finish(s);
    }

    // Two runs of the program at once on the folder, as two workstations
    // would have them; each run has its own script and screen log.  Each
    // start finds the start marker its launcher leaves: the second is
    // started once the first has taken its marker.
    std::pair<ProgRun, ProgRun> run_together(const std::string& first, const std::string& second) {
        write("start", "");
        const Started a = start(first, {}, "1");
        auto running = [](pid_t pid) {
            siginfo_t info{};
            return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
        };
        while (exists("start") && running(a.pid)) usleep(1000);
        write("start", "");
        const Started b = start(second, {}, "2");
        ProgRun ra = finish(a);
        return {std::move(ra), finish(b)};
    }

protected:
    // A run started and not waited for (a test that kills it), and its end.
    struct Started {
        pid_t pid;
        fs::path log, err;
    };
    Started start(const std::string& script, std::vector<std::string> args, const std::string& tag = "") {
        const fs::path script_file = m_root / ("script" + tag + ".txt");
        const fs::path log = m_root / ("screen" + tag + ".log");
        const fs::path err = m_root / ("stderr" + tag + ".txt");
        std::ofstream(script_file) << script;
        std::error_code ec;
        fs::remove(log, ec);
        fs::remove(log.string() + ".mail", ec);
        const std::string cups = print_server();
        const pid_t pid = fork();
        if (pid == 0) {
            if (m_before_start) m_before_start();
            if (chdir(m_dir.c_str()) != 0) _exit(120);
            setenv("TVX_TEST_SCREEN", script_file.c_str(), 1);
            setenv("TVX_TEST_SCREEN_LOG", log.c_str(), 1);
            unsetenv("DISPLAY");
            setenv("CUPS_SERVER", cups.c_str(), 1);
            FILE* e = std::freopen(err.c_str(), "w", stderr);
            (void)e;
            const std::string prog = m_prog.string();
            std::vector<char*> argv{const_cast<char*>(prog.c_str())};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(prog.c_str(), argv.data());
            _exit(121);
        }
        return {pid, log, err};
    }
    static ProgRun finish(const Started& s) {
        int status = 0;
        waitpid(s.pid, &status, 0);
        ProgRun r;
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        auto text = read_file(s.log);
        if (text) parse(*text, r);
        if (auto e = read_file(s.err)) r.err = *e;
        if (auto m = read_file(s.log.string() + ".mail")) r.mail = *m;
        return r;
    }

private:
    // A step done in each next run's process after those set before.
    void add_start_step(std::function<void()> step) {
        m_before_start = [first = std::move(m_before_start), step = std::move(step)] {
            if (first) first();
            step();
        };
    }
    static void parse(const std::string& text, ProgRun& r) {
        std::istringstream in(text);
        std::string line;
        bool tones = false;
        while (std::getline(in, line)) {
            if (line.rfind("=== ", 0) == 0) {
                const std::string label = line.substr(4);
                tones = label == "tones";
                if (!tones) r.dumps.push_back({label, {}});
                continue;
            }
            if (tones) {
                std::istringstream t(line);
                int hz = 0, ms = 0;
                t >> hz >> ms;
                r.tones.push_back({hz, ms});
            } else if (!r.dumps.empty()) {
                Dump& d = r.dumps.back().second;
                // The 25 rows first: a row may begin with any text.
                if (d.rows.size() < 25) d.rows.push_back(line);
                else if (line.rfind("attr ", 0) == 0) d.attrs.push_back(line.substr(5));
                else if (line.rfind("cursor ", 0) == 0)
                    std::sscanf(line.c_str(), "cursor %d %d", &d.cursor_row, &d.cursor_col);
            }
        }
    }

    fs::path m_root, m_dir;
    std::string m_print_server;
    std::function<void()> m_before_start;
    fs::path m_prog = TVX_BINARY_DIR "/main/prog/prog";
};

// A person of the company with its twelve cards (REC_NO `n`).
inline void seed_person(const fs::path& dir, int n, const char* surname, const char* status,
                        const Date& hired = Date()) {
    auto prac = dbf::Table::open(dir / "prac.dbf");
    auto etaty = dbf::Table::open(dir / "etaty.dbf");
    ASSERT_TRUE(prac.ok() && etaty.ok());
    ASSERT_TRUE((*prac)->lock_append() && (*prac)->append_blank().ok());
    for (const auto& [f, v] : Record{{"DEL", "+"},
                                     {"FIRMA", "  1"},
                                     {"REC_NO", n},
                                     {"NAZWISKO", surname},
                                     {"IMIE1", "ANNA"},
                                     {"STATUS", status},
                                     {"AKTYWNY", "T"},
                                     {"ODLICZENIE", "N"},
                                     {"DATA_PRZY", Value(hired)}})
        ASSERT_TRUE((*prac)->put(f, v).ok());
    ASSERT_TRUE((*prac)->flush().ok());
    ASSERT_TRUE((*etaty)->lock_append());
    for (int m = 1; m <= 12; ++m) {
        ASSERT_TRUE((*etaty)->append_blank().ok());
        for (const auto& [f, v] :
             Record{{"DEL", "+"}, {"FIRMA", "  1"}, {"IDENT", STR(Decimal(n), 5)}, {"MC", STR(Decimal(m), 2)}})
            ASSERT_TRUE((*etaty)->put(f, v).ok());
        ASSERT_TRUE((*etaty)->flush().ok());
    }
}

}  // namespace tvx::prog::testing
