/*
 * Asks the client server's gateway about one or more NIPs, and separately looks through the
 * running processes for a program. The lookup does its local checks first and sends the token only
 * after the target address is approved. The answer's body goes to the shared last-response text,
 * from which the caller takes the result.
 */
#include "onlinelib/regon.h"

#include "base/files.h"
#include "onlinelib/account.h"
#include "onlinelib/frame.h"
#include "onlinelib/http.h"
#include "onlinelib/nip.h"
#include "onlinelib/window_raise.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace tvx::online {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr std::string_view kRegonPath = "/gusapi/regon.php";

// Empty pieces are kept: "a,,b" gives "a", "" and "b". A stray comma thus fails the NIP check
// instead of being ignored.
std::vector<std::string> pieces(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The file name of a process's program: its executable, else (a process of
// another user) the first word of its command line.
std::string program_name(const fs::path& process) {
    std::error_code ec;
    std::string exe = fs::read_symlink(process / "exe", ec).string();
    if (!ec && !exe.empty()) {
        // Linux adds this ending to the link when the executable was removed or replaced while
        // running; without the cut the name would not match.
        constexpr std::string_view kDeleted = " (deleted)";
        if (exe.size() > kDeleted.size() && exe.compare(exe.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
            exe.resize(exe.size() - kDeleted.size());
        return fs::path(exe).filename().string();
    }
    const auto cmdline = read_file(process / "cmdline");
    if (!cmdline || cmdline->empty()) return {};
    // The arguments in cmdline are parted by zero bytes, so c_str() ends at the first word.
    return fs::path(std::string(cmdline->c_str())).filename().string();
}

}  // namespace

Result<int32_t> regon_lookup(const std::string& text, int32_t kind) {
    Result<std::string> token = access_token();
    if (!token) return Error(2, token.error().message);
    if (text.empty()) return Error(3, "Nie podano numeru NIP");
    // One bad number refuses the whole list before anything is sent.
    for (const std::string& nip : kind == 1 ? pieces(text) : std::vector<std::string>{text})
        if (check_nip(nip) != NipCheck::Valid) return Error(4, "Nieprawidłowy numer NIP: " + nip);

    HttpRequest r;
    r.method = "POST";
    r.address = TRY(client_address(kRegonPath));
    if (Status s = secret_may_go_to(r.address, "Klucz dostępu konta klienta nie został wysłany", "SerwerKlienta"); !s)
        return Error(2, s.error().message);
    r.content_type = "application/x-www-form-urlencoded";
    r.body = std::string("akcja=") + (kind == 1 ? "nipy" : "nip") +
             "&klient=Talvorex&stanowisko=" + form_encode(workstation_id()) + "&token=" + form_encode(*token) +
             "&nip=" + form_encode(text);
    const HttpResponse answer = http_request(r);
    // Stored before the status is judged, so an error answer can be read there as well.
    state().last_response = answer.body;
    if (answer.status == 0) return Error(100, answer.error);
    if (answer.status == 200) return 0;
    // With exceptions off, a body that is not JSON gives a discarded value, which is no object and
    // ends as plain 100.
    const json reply = json::parse(answer.body, nullptr, false);
    if (!reply.is_object()) return 100;
    const auto message = reply.find("komunikat");
    set_last_error(message != reply.end() && message->is_string() ? message->get<std::string>() : "Nieznany błąd...");
    const auto code = reply.find("kodBledu");
    // A "kodBledu" of 7 returns 107; a missing or non-integer one returns 100.
    return 100 + (code != reply.end() && code->is_number_integer() ? code->get<int32_t>() : 0);
}

int32_t find_and_show_process(std::string_view name) {
    const std::string wanted = lower(name);
    // Processes without a readable program name, such as kernel threads, yield an empty name,
    // which an empty `name` would match.
    if (wanted.empty()) return 0;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        // Only the all-digit entries of /proc are processes.
        if (entry.empty() || entry.find_first_not_of("0123456789") != std::string::npos) continue;
        if (lower(program_name(it->path())) != wanted) continue;
        raise_window_of(static_cast<pid_t>(std::atol(entry.c_str())));
        return 1;
    }
    return 0;
}

}  // namespace tvx::online
