#include "shell/error_handler.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/codec.h"
#include "base/files.h"
#include "base/os_errors.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "screen/screen.h"
#include "shell/alert.h"
#include "shell/colours.h"
#include "shell/messages.h"

namespace tvx::shell {

namespace fs = std::filesystem;
using namespace screen;

namespace {

ErrorHandlerConfig& config() {
    static ErrorHandlerConfig c;
    return c;
}

std::vector<StackEntry>& frames() {
    static std::vector<StackEntry> f;
    return f;
}

struct EndStep {
    int id;
    std::function<void()> step;
};
std::vector<EndStep>& end_steps() {
    static std::vector<EndStep> s;
    return s;
}
int g_next_end_id = 1;

fs::path in_folder(std::string_view name) {
    const fs::path& f = config().folder;
    return f.empty() ? fs::path(name) : f / std::string(name);
}

std::string dos_error_text(int os_code) { return "(DOS Error " + std::to_string(os_code) + ")"; }

// The handler must not fail: a file it cannot write is left alone.  The
// picture is written under a new name and renamed over "ekran.htm", so a
// link planted under that name is replaced, never written through.
void write_screen_picture(std::span<const Cell> cells) {
    const fs::path file = in_folder("ekran.htm");
    std::error_code ec;
    fs::remove(find_nocase(file), ec);
    (void)write_file_atomic(file, SCR2HTML(cells, kCols, "Ekran programu Talvorex"));
}

// A link planted under the log's name is not followed: the report would
// otherwise be appended to whatever file the link points at.
void append_report(const std::string& report) {
    const fs::path file = find_nocase(in_folder("blad.txt"));
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return;
    const std::string text = report + "\r\n";
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

void log_line(const std::string& line) { append_report(DateTime::now().iso() + " " + line); }

void report_to_mail(const std::string& report) {
    // The user sees what leaves the machine before it is handed over.
    WYSWIETLTEKST(report, 1, 23, " Raport błędu ");
    if (!TNESC(" Przekazać raport błędu do programu pocztowego? (T/N) ")) return;
    const auto& c = config();
    const bool sent = c.send_mail && c.send_mail(c.support_address, "Raport bledu programu Talvorex", report);
    if (!sent) KOMUN("Nie udało się uruchomić programu pocztowego. Adres zgłoszeń: " + c.support_address);
}

[[noreturn]] void fatal_end(const RunError& e, const std::string& report) {
    append_report(report);
    // The terminal is given back before anything is written to it.
    run_program_end();
    std::fprintf(stderr, "%s\n", KVRERRORMESSAGE(e).c_str());
    for (const auto& f : call_stack()) std::fprintf(stderr, "Called from %s(%d)\n", f.routine.c_str(), f.line);
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

// --- message and answers -----------------------------------------------------------

std::string KVRERRORMESSAGE(const RunError& e) {
    std::string m = e.severity > 1 ? "Error" : "Warning";
    m += " ";
    m += e.subsystem.empty() ? "???" : e.subsystem;
    m += e.subcode != 0 ? "/" + std::to_string(e.subcode) : "/???";
    if (!e.description.empty()) m += "  " + e.description;
    if (!e.filename.empty()) m += ": " + e.filename;
    else if (!e.operation.empty()) m += ": " + e.operation;
    return m;
}

ErrorAnswer KVRDEFERROR(const RunError& e) {
    if (e.gen_code == EG_ZERODIV && e.can_substitute) return {Resolution::Substitute, Value(Decimal())};
    if (e.gen_code == EG_LOCK && e.can_retry) return {Resolution::Retry, {}};
    if ((e.gen_code == EG_OPEN && e.os_code == kOsSharingViolation && e.can_default) ||
        (e.gen_code == EG_APPENDLOCK && e.can_default)) {
        set_network_error(true);
        return {Resolution::Default, {}};
    }

    const std::string message = KVRERRORMESSAGE(e);
    const std::string os_text = e.os_code != 0 ? dos_error_text(e.os_code) : "";
    std::vector<Cell> cells;
    if (has_current()) {
        const Grid& g = current().grid();
        cells.assign(g.begin(), g.end());
    }
    write_screen_picture(cells);
    const std::string report = error_report(e, config().version_text, cells, kCols);
    if (!has_current()) fatal_end(e, report);

    std::vector<std::string> buttons{"Zakończ"};
    if (e.can_retry) buttons.emplace_back("Ponów");
    if (e.can_default) buttons.emplace_back("Domyślnie");
    buttons.emplace_back("Zgłoś błąd");
    for (;;) {
        const int n = ALERT(os_text.empty() ? message : message + ";" + os_text, buttons);
        const std::string& choice = buttons[static_cast<size_t>(n > 0 ? n - 1 : 0)];
        if (choice == "Ponów") return {Resolution::Retry, {}};
        if (choice == "Domyślnie") return {Resolution::Default, {}};
        if (choice == "Zgłoś błąd") {
            report_to_mail(report);
            continue;
        }
        fatal_end(e, report);
    }
}

void KVRERRORSYS() {
    set_error_handler(KVRDEFERROR);
    // A value the table engine could not read from a row (a damaged memo, a
    // numeric field that holds no number) is a run-time error of its own.
    dbf::set_damage_reporter([](const Error& error) {
        RunError e;
        e.gen_code = EG_CORRUPTION;
        e.subsystem = "DBFCDX";
        e.subcode = error.code;
        e.description = error.message;
        e.operation = "READ";
        e.can_default = true;
        e.where = error.where;
        (void)runtime_error(e);
    });
    // What the table engine put right after a workstation stopped in the
    // middle of a change goes to the log, with the time, and so do the
    // system's own words of a failed file call the user is told in Polish.
    dbf::set_recovery_reporter([](const std::string& line, bool tell_user) {
        log_line(line);
        if (tell_user) KOMUN(line, 3);
    });
    set_system_error_log(log_line);
}

// --- the report ----------------------------------------------------------------------

RoutineFrame::RoutineFrame(std::string name, std::source_location where) {
    frames().push_back({std::move(name), static_cast<int>(where.line())});
}

RoutineFrame::~RoutineFrame() { frames().pop_back(); }

std::vector<StackEntry> call_stack() { return {frames().rbegin(), frames().rend()}; }

std::string error_report(const RunError& e, std::string_view version_text, std::span<const Cell> cells, int width) {
    const std::string eol = "\r\n";
    std::string r = "Wersja: " + std::string(version_text) + eol;
    r += KVRERRORMESSAGE(e) + eol;
    for (const auto& f : call_stack()) r += "Called from " + f.routine + "(" + std::to_string(f.line) + ")  " + eol;
    if (e.os_code != 0) r += "OS Error: " + dos_error_text(e.os_code) + eol;
    r += std::string(static_cast<size_t>(width), '-') + eol;
    if (width > 0) {
        for (size_t row = 0; row * static_cast<size_t>(width) < cells.size(); ++row) {
            std::string line;
            for (int c = 0; c < width; ++c) {
                const size_t i = row * static_cast<size_t>(width) + static_cast<size_t>(c);
                if (i < cells.size()) utf8::append(line, cells[i].ch);
            }
            r += line + eol;
        }
    }
    r += std::string(static_cast<size_t>(width), '@') + eol;
    return r;
}

std::string SCR2HTML(std::span<const Cell> cells, int width, std::string_view title) {
    static constexpr const char* kColours[16] = {"#000000", "#000080", "#008000", "#008080", "#800000", "#800080",
                                                 "#808000", "#c0c0c0", "#808080", "#0000ff", "#00ff00", "#00ffff",
                                                 "#ff0000", "#ff00ff", "#ffff00", "#ffffff"};
    std::string h = "<html><head><meta charset=\"UTF-8\"><title>";
    h += title;
    h += "</title><style>";
    for (int i = 0; i < 16; ++i) h += ".fg" + std::to_string(i) + "{color:" + kColours[i] + "}";
    for (int i = 0; i < 16; ++i) h += ".bg" + std::to_string(i) + "{background-color:" + kColours[i] + "}";
    h += "body{font-family:Consolas,\"courier new\"}";
    h += "</style></head><body>";
    int fg = -1, bg = -1;
    for (size_t i = 0; i < cells.size(); ++i) {
        const Cell& c = cells[i];
        const int f = c.attr.value & 15, b = c.attr.value >> 4;
        if (f != fg || b != bg) {
            if (i > 0) h += "</span>";
            h += "<span class=\"fg" + std::to_string(f) + " bg" + std::to_string(b) + "\" >";
            fg = f;
            bg = b;
        }
        // Screen text is data: markup characters are written as entities.
        switch (c.ch) {
            case U' ': h += "&nbsp;"; break;
            case U'<': h += "&lt;"; break;
            case U'>': h += "&gt;"; break;
            case U'&': h += "&amp;"; break;
            default: utf8::append(h, c.ch);
        }
        if (width > 0 && (i + 1) % static_cast<size_t>(width) == 0) h += "<br>";
    }
    h += "</span></body></html>";
    return h;
}

void set_error_config(ErrorHandlerConfig c) { config() = std::move(c); }
const ErrorHandlerConfig& error_config() { return config(); }

bool send_mail_with_desktop(const std::string& to, const std::string& subject, const std::string& body) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // A grandchild runs the client so that nobody waits for it.
        if (fork() != 0) _exit(0);
        execlp("xdg-email", "xdg-email", "--subject", subject.c_str(), "--body", body.c_str(), to.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// --- the program's end ------------------------------------------------------------------

int on_program_end(std::function<void()> step) {
    const int id = g_next_end_id++;
    end_steps().push_back({id, std::move(step)});
    return id;
}

void cancel_program_end(int id) {
    auto& s = end_steps();
    s.erase(std::remove_if(s.begin(), s.end(), [id](const EndStep& e) { return e.id == id; }), s.end());
}

void run_program_end() {
    auto& s = end_steps();
    while (!s.empty()) {
        auto step = std::move(s.back().step);
        s.pop_back();
        if (step) step();
    }
}

void end_program(int code) {
    run_program_end();
    std::fflush(stdout);
    std::fflush(stderr);
    // Static objects may still be in use by the frames below: no destructors.
    std::_Exit(code);
}

}  // namespace tvx::shell
