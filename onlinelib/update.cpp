/*
 * Finds, announces and installs updates of the program. check_for_updates shows the release notes,
 * either directly or through a background thread that posts the list back to the host's thread.
 * prepare_update takes a package from the list or from a file the user picks, and both ways end in
 * install_from, which verifies, unpacks and writes the launcher's script. The downloaded list is
 * shared under a lock and kept until forget_version_list, which stops the thread first.
 */
#include "onlinelib/update.h"

#include "base/files.h"
#include "base/ini.h"
#include "onlinelib/account.h"
#include "onlinelib/frame.h"
#include "onlinelib/host_calls.h"
#include "onlinelib/host_dialogs.h"
#include "onlinelib/http.h"
#include "onlinelib/log.h"
#include "onlinelib/package.h"
#include "onlinelib/private_files.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <thread>

namespace tvx::online {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr std::string_view kVersionsPath = "/cgi-bin/klient/ModKlient/SprawdzWersje";
constexpr const char* kInstallScript = "instart.bat";
// How long a notice marked as read stays quiet, provided the newest release date on the list has
// not changed.
constexpr long long kNoticeDays = 30;
// Day 0 of the release dates is 1899-12-30, 25569 days before 1970-01-01.
constexpr long long kUnixEpochDay = 25569;

// The version list, shared by the background check and the exports.
struct KeptList {
    // The mutex guards answer, which stays empty until a download has succeeded.
    std::mutex mutex;
    std::optional<json> answer;
};
KeptList& kept() {
    static KeptList k;
    return k;
}

// The background check; its thread is waited for before the library goes.
struct Background {
    // running is cleared by the thread and read by check_for_updates; stop is polled by the
    // thread's transfer. Both are atomic because they cross threads.
    std::atomic<bool> running{false};
    std::atomic<bool> stop{false};
    std::thread thread;
    ~Background() { finish(); }
    // stop goes back to false only after the join. Cleared earlier, the thread could miss it; left
    // set, the next check would be cancelled at its start.
    void finish() {
        stop = true;
        if (thread.joinable()) thread.join();
        stop = false;
    }
};
Background& background() {
    static Background b;
    return b;
}

bool g_information_open = false;  // host thread only

// Returns a copy, so callers work on the list without holding the lock.
std::optional<json> kept_answer() {
    std::lock_guard lock(kept().mutex);
    return kept().answer;
}

// The first answer wins. When two downloads overlap the later one is dropped, and everybody goes
// on seeing the same list.
void keep_answer(const json& answer) {
    std::lock_guard lock(kept().mutex);
    if (!kept().answer) kept().answer = answer;
}

// GETs the list from the client server; nothing when there is no server or
// no answer 200 with JSON.
std::optional<json> fetch_list(const ServiceSettings& settings, const std::atomic<bool>* stop) {
    // Trailing slashes are cut from a copy because kVersionsPath brings its own.
    std::string base = settings.client_server;
    if (base.empty()) return std::nullopt;
    while (!base.empty() && base.back() == '/') base.pop_back();
    HttpRequest r;
    r.address = base + std::string(kVersionsPath) + "?produkt=talvorex&wersja=" + std::to_string(kInstalledVersion) +
                "&wydanie=" + std::to_string(kInstalledRelease) + "&stanowisko=" + form_encode(workstation_id());
    // A progress callback that returns false aborts the transfer; without a stop flag the request
    // cannot be cancelled from here.
    if (stop != nullptr) r.progress = [stop](long long, long long) { return !stop->load(); };
    HttpClient client(settings);
    const HttpResponse answer = client.send(r);
    log().writef("SprawdzWersje - wyjscie: %ld", answer.status);
    if (answer.status != 200) return std::nullopt;
    // With exceptions switched off, a body that is not JSON comes back as a discarded value and
    // counts as no answer.
    json parsed = json::parse(answer.body, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

// Blocks the calling thread while it downloads. A failure is not kept, so the next call asks the
// server again.
std::optional<json> list_now() {
    if (auto k = kept_answer()) return k;
    auto fetched = fetch_list(state().services, nullptr);
    if (fetched) keep_answer(*fetched);
    return fetched;
}

// A missing field or one that is not a number, such as the string "5", reads as 0; a fraction is
// cut, so 7.9 gives 7.
long long number(const json& o, const char* name) {
    const auto it = o.find(name);
    if (it == o.end()) return 0;
    if (it->is_number_integer()) return it->get<long long>();
    if (it->is_number()) return static_cast<long long>(it->get<double>());
    return 0;
}

std::string text_of(const json& o, const char* name) {
    const auto it = o.find(name);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// 0 when the list is empty or carries no dates; notice_suppressed never holds back a notice for
// such a list.
long long newest_release(const VersionList& list) {
    long long newest = 0;
    for (const VersionEntry& e : list.entries) newest = std::max(newest, e.released);
    return newest;
}

// "dd.mm.yyyy" of a release day.
std::string release_date(long long day) {
    // Day 45292 less 25569 is 19723 days after 1970-01-01, which prints as 01.01.2024. UTC is used
    // so that the local zone cannot move the day.
    const std::time_t t = static_cast<std::time_t>(day - kUnixEpochDay) * 86400;
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buf[16];
    std::strftime(buf, sizeof buf, "%d.%m.%Y", &utc);
    return buf;
}

void show_information(const TvxHostDialogs& d, const VersionList& list) {
    // Stays true while the viewer is open, so that neither a posted list nor a new check opens a
    // second one.
    g_information_open = true;
    int32_t checked = 0;
    const std::string page = information_page(list);
    d.text_viewer(d.host, "Informacja o aktualizacji programu Talvorex", page.c_str(), "Oznacz jako przeczytane",
                  &checked, "Zamknij");
    g_information_open = false;
    if (checked != 0) {
        // The mark stores the newest date on the list just shown, so a later release brings the
        // notice back.
        if (Status s = mark_notice_read(notice_file(), newest_release(list), std::time(nullptr)); !s)
            d.message_box(d.host, s.error().message.c_str(), 1);
    }
}

// What the background check hands to the host's thread.
void decide_on_background_list(const json& answer) {
    const TvxHostDialogs* d = host_dialogs();
    const VersionList list = parse_version_list(answer);
    // Decided here and not in the background thread, because a viewer may have been opened between
    // the posting and this call.
    if (d == nullptr || g_information_open || !list.listed) return;
    // Only the background path respects the mark; a check the user waits for shows the page
    // regardless.
    if (notice_suppressed(notice_file(), newest_release(list), std::time(nullptr))) return;
    show_information(*d, list);
}

void start_background_check() {
    Background& b = background();
    // A thread that has ended is still joinable until joined, and assigning a new one over it
    // would terminate the process.
    if (b.thread.joinable()) b.thread.join();
    // Without a client server there is nothing to ask: no thread is started
    // that would only make the next check answer "busy".
    if (state().services.client_server.empty() && !kept_answer()) return;
    // Set before the thread exists, so a second call right after this one already finds the check
    // running.
    b.running = true;
    // The settings are copied on the calling thread, so the new thread does not read the global
    // ones while they may change.
    b.thread = std::thread([settings = state().services, &b] {
        try {
            std::optional<json> answer = kept_answer();
            if (!answer) {
                answer = fetch_list(settings, &b.stop);
                if (answer) keep_answer(*answer);
            }
            if (answer && !b.stop && parse_version_list(*answer).listed)
                post_to_host_thread([a = *answer] { decide_on_background_list(a); });
        } catch (...) {
            // A failure of the background check is nobody's business.
        }
        // Reached after an exception as well; otherwise one failure would make every later check
        // answer that one is running.
        b.running = false;
    });
}

// A progress box of the host that closes itself.
class ProgressBox {
public:
    ProgressBox(const TvxHostDialogs& d, const char* caption, std::initializer_list<const char*> steps)
        : m_d(d), m_states(steps.size(), TVX_STEP_PENDING) {
        std::vector<const char*> list(steps);
        m_box = d.progress_open(d.host, caption, list.data(), static_cast<int32_t>(list.size()), "Anulij");
    }
    // Closing in the destructor covers each early return of automatic_update.
    ~ProgressBox() { m_d.progress_close(m_d.host, m_box); }
    ProgressBox(const ProgressBox&) = delete;
    ProgressBox& operator=(const ProgressBox&) = delete;

    // Repeats the last line beside the new state and offers no cancel button, so the result of
    // show can be ignored.
    void step(size_t i, int32_t state) {
        m_states[i] = state;
        show(m_line, 0, 0, false);
    }
    // True when the user pressed the cancel button.
    bool show(const std::string& line, long long done, long long total, bool cancel) {
        m_line = line;
        return m_d.progress_update(m_d.host, m_box, m_states.data(), m_line.c_str(), done, total, cancel ? 1 : 0) != 0;
    }

private:
    // Only a reference: the host's dialog table must outlive the box.
    const TvxHostDialogs& m_d;
    void* m_box = nullptr;
    std::vector<int32_t> m_states;
    std::string m_line = "...";
};

// The base name of the download address, or a name of ours when it is not
// a plain file name.
std::string download_name(const std::string& address) {
    // Query and fragment are cut first, since they may contain slashes: "/pliki/akt.tar.xz?x=a/b"
    // gives "akt.tar.xz".
    std::string path = address.substr(0, address.find_first_of("?#"));
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The name becomes part of a local path and of the install script, so only letters, digits,
    // dot, underscore and hyphen pass. An empty name, "." and ".." fall back to the fixed one.
    const bool plain = !name.empty() && name != "." && name != ".." &&
                       name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") ==
                           std::string::npos;
    return plain ? name : "aktualizacja.tar.xz";
}

struct Fetched {
    long status = 0;
    bool stopped = false;
    std::string bytes;
};

// Downloads into memory. The callback returns true to go on; false sets stopped, which lets the
// caller tell a cancelled download from a failed one.
Fetched fetch_file(const std::string& address, const std::function<bool(long long, long long)>& progress) {
    Fetched f;
    bool too_big = false;
    HttpRequest r;
    r.address = address;
    r.long_transfer = true;
    r.sink = [&](const char* data, size_t n) {
        // Tested before appending, so the buffer never grows beyond kMaxPackageBytes, whatever
        // length the server announces.
        if (f.bytes.size() + n > kMaxPackageBytes) {
            too_big = true;
            return false;
        }
        f.bytes.append(data, n);
        return true;
    };
    if (progress)
        r.progress = [&](long long done, long long total) {
            if (progress(done, total)) return true;
            f.stopped = true;
            return false;
        };
    f.status = http_request(r).status;
    // The server may have answered 200 before the limit was hit; 0 makes the callers treat the cut
    // file as failed.
    if (too_big) f.status = 0;
    return f;
}

// Checks the package, unpacks it beside the program and writes the script
// the launcher runs once the program has ended.
Status install_from(const std::string& package, const std::string& signature, const fs::path& file,
                    const std::optional<fs::path>& download) {
    const fs::path folder = program_folder();
    // The signature comes first: nothing from the package is unpacked until it has been verified.
    TRYV(verify_package(package, signature, trusted_update_keys(folder)));
    std::error_code ec;
    // A journal left in the program folder means an earlier update did not finish, so staging is
    // not touched until that is settled.
    if (fs::exists(folder / kJournalFile, ec))
        return Error(1, "Poprzednia aktualizacja programu nie została dokończona; proszę uruchomić program ponownie");
    const fs::path staging = folder / kStagingFolder;
    const PackageVersion v = TRY(unpack_package(package, staging));
    // The version is known only after unpacking, so an equal or older package has to be cleared
    // from staging again.
    if (!v.newer_than(kInstalledVersion, kInstalledRelease)) {
        fs::remove_all(staging, ec);
        return Error(1, "Pakiet zawiera wersję " + version_text(v.version, v.release) +
                            ", która nie jest nowsza od zainstalowanej " +
                            version_text(kInstalledVersion, kInstalledRelease));
    }
    // The launcher checks the package's signature again before it runs the
    // helper, which unpacks it anew: the script names it.
    const std::string script = install_script({folder / kUpdateHelper, staging, fs::absolute(file, ec), download});
    // Written last, into the current directory: once it exists the launcher has something to run,
    // so everything before it must have succeeded.
    if (Status s = write_file_atomic(fs::current_path(ec) / kInstallScript, script); !s) {
        fs::remove_all(staging, ec);
        return Error(1, "Nie udało się zapisać pliku " + std::string(kInstallScript) + ": " + s.error().message);
    }
    return {};
}

// Returns 0 only when the install script is written. Failures that were shown in a message box and
// a cancelled download give 1; a temporary folder that cannot be made is passed on as an error.
Result<int32_t> automatic_update(const TvxHostDialogs& d) {
    if (!current_account().complete()) {
        d.message_box(d.host, "Proszę wprowadzić nazwę użytkownika i hasło w konfiguracji usług on-line", 0);
        return 1;
    }
    ProgressBox box(d, "Aktualizacja programu",
                    {"Pobieranie listy aktualizacji", "Pobieranie plików aktualizacji", "Instalacja aktualizacji"});
    box.step(0, TVX_STEP_ACTIVE);
    const std::optional<json> answer = list_now();
    if (!answer) {
        box.step(0, TVX_STEP_FAILED);
        d.message_box(d.host, "Nie udało się pobrać listy aktualizacji.", 1);
        return 1;
    }
    const VersionList list = parse_version_list(*answer);
    if (!list.listed) {
        box.step(0, TVX_STEP_FAILED);
        d.message_box(d.host, "Brak dostępnych aktualizacji.", 0);
        return 1;
    }
    box.step(0, TVX_STEP_DONE);
    // The list may have entries and still none that fits the installed version; that is reported
    // as information, not as a failed step.
    const std::optional<VersionEntry> entry = update_to_install(list);
    if (!entry) {
        d.message_box(d.host, "Brak aktualizacji dla zainstalowanej wersji programu.", 0);
        return 1;
    }

    box.step(1, TVX_STEP_ACTIVE);
    const fs::path folder = TRY(private_temporary_folder("talvorex-aktualizacja-"));
    std::error_code ec;
    // Called on the failure paths only. After success the folder has to stay, because the script
    // names the package inside it.
    const auto cleanup = [&] { fs::remove_all(folder, ec); };
    Fetched package = fetch_file(entry->address, [&](long long done, long long total) {
        char line[96];
        std::snprintf(line, sizeof line, "Pobrano %lld z %lld", done, total);
        // Turned round, because show answers true for cancel and the download wants true for going
        // on.
        return !box.show(line, done, total, true);
    });
    Fetched signature;
    // Fetched only after a complete package. Otherwise signature.status stays 0 and the check
    // below fails as it should.
    if (!package.stopped && package.status == 200) signature = fetch_file(entry->address + ".sig", nullptr);
    box.show("...", 0, 0, false);
    if (package.stopped || package.status != 200 || signature.status != 200) {
        box.step(1, TVX_STEP_FAILED);
        cleanup();
        // No message after a cancel; the user already knows.
        if (!package.stopped) d.message_box(d.host, "Nie udało się pobrać plików aktualizacji.", 1);
        return 1;
    }
    const fs::path file = folder / download_name(entry->address);
    if (Status s = write_private_file(file, package.bytes); !s) {
        box.step(1, TVX_STEP_FAILED);
        cleanup();
        d.message_box(d.host, s.error().message.c_str(), 1);
        return 1;
    }
    (void)write_private_file(file.string() + ".sig", signature.bytes);
    box.step(1, TVX_STEP_DONE);

    box.step(2, TVX_STEP_ACTIVE);
    if (Status s = install_from(package.bytes, signature.bytes, file, folder); !s) {
        box.step(2, TVX_STEP_FAILED);
        cleanup();
        d.message_box(d.host, s.error().message.c_str(), 1);
        return 1;
    }
    box.step(2, TVX_STEP_DONE);
    return 0;
}

Result<int32_t> update_from_file(const TvxHostDialogs& d) {
    // Cancelling shows as a 0 from the dialog or as an empty name; both end quietly with 1.
    char chosen[4096] = {};
    if (d.open_file(d.host, "Wskarz plik aktualizacji...", "Plik aktualizacji|aktualizacja*.tar.xz|Wszystkie pliki|*",
                    chosen, sizeof chosen) == 0 ||
        chosen[0] == '\0')
        return 1;
    const fs::path file = chosen;
    std::error_code ec;
    // The size is asked for before reading, so a huge file is not loaded into memory first.
    const auto size = fs::file_size(file, ec);
    Result<std::string> package = !ec && size <= kMaxPackageBytes
                                      ? read_file(file)
                                      : Result<std::string>(Error(1, "Plik aktualizacji jest za duży"));
    // The signature is expected beside the package, under the same name with ".sig" added.
    Result<std::string> signature = read_file(file.string() + ".sig");
    Status s;
    if (!package) {
        s = Error(1, "Nie udało się wczytać pliku " + file.string());
    } else if (!signature) {
        s = Error(1, "Brak podpisu pakietu aktualizacji (" + file.filename().string() + ".sig)");
    } else {
        // No download folder is passed, since the package is the user's own file.
        s = install_from(*package, *signature, file, std::nullopt);
    }
    if (!s) {
        d.message_box(d.host, s.error().message.c_str(), 1);
        return 1;
    }
    return 0;
}

}  // namespace

// Tolerates odd input: an answer of the wrong shape gives an empty, unlisted result, items that
// are not objects are skipped, and missing fields become 0 or empty text.
VersionList parse_version_list(const json& answer) {
    VersionList list;
    if (!answer.is_object()) return list;
    const auto versions = answer.find("wersje");
    if (versions == answer.end() || !versions->is_array()) return list;
    for (const json& item : *versions) {
        if (!item.is_object()) continue;
        VersionEntry e;
        e.version = number(item, "wersja_num");
        e.release = number(item, "wydanie_num");
        e.min_version = number(item, "min_wersja_num");
        e.min_release = number(item, "min_wydanie_num");
        e.version_shown = text_of(item, "wersja_str");
        e.address = text_of(item, "akt_url");
        e.released = number(item, "data_wydania");
        e.changes = text_of(item, "opis");
        list.entries.push_back(std::move(e));
    }
    // Goes by the raw array, so listed can be true while entries is empty, when no item was an
    // object.
    list.listed = !versions->empty();
    return list;
}

// The last three digits are the minor part, the rest the major. Version 2024 is padded to "002024"
// and gives "2.24"; release 3 adds "c", making "2.24c".
std::string version_text(long long version, long long release) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%06lld", version);
    const std::string d = digits;
    std::string out = std::to_string(std::stoll(d.substr(0, d.size() - 3))) + "." +
                      std::to_string(std::stoll(d.substr(d.size() - 3)));
    // Releases 1 to 26 become a to z, 27 becomes ".27", and 0 or less adds nothing.
    if (release >= 1 && release <= 26) out.push_back(static_cast<char>('a' + release - 1));
    else if (release > 26) out += "." + std::to_string(release);
    return out;
}

// True when the installed version is at least the entry's minimum; the release counts only when
// the versions are equal. An entry without a minimum has zeros and so fits any positive version.
bool applies(const VersionEntry& e, long long version, long long release) {
    return e.min_version < version || (e.min_version == version && e.min_release <= release);
}

// With version 2024 release 3 installed, an entry for 2024 release 4 with minimum 2024 release 1
// qualifies. If several do, the last one in the list's order is returned.
std::optional<VersionEntry> update_to_install(const VersionList& list, long long version, long long release) {
    std::optional<VersionEntry> chosen;
    for (const VersionEntry& e : list.entries) {
        const bool newer = e.version > version || (e.version == version && e.release > release);
        // An entry without an address can still appear on the information page but is not offered
        // for installation.
        if (applies(e, version, release) && !e.address.empty() && newer) chosen = e;
    }
    return chosen;
}

// Makes readable text of the release notes. "<ul><li>A</li><li>B &amp; C</li></ul>" becomes "- A"
// and "- B & C" on two lines; tags without a rule are dropped and their content stays.
std::string plain_text(std::string_view html) {
    std::string out;
    size_t i = 0;
    // The tag's name, in lower case, without a leading "/".
    const auto tag_name = [](std::string_view t) {
        if (!t.empty() && t.front() == '/') t.remove_prefix(1);
        std::string s;
        for (char c : t) {
            if (!std::isalnum(static_cast<unsigned char>(c))) break;
            s.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
        return s;
    };
    while (i < html.size()) {
        const char c = html[i];
        if (c == '<') {
            const size_t close = html.find('>', i);
            const std::string_view tag =
                html.substr(i + 1, close == std::string_view::npos ? html.npos : close - i - 1);
            const bool ending = !tag.empty() && tag.front() == '/';
            const std::string name = tag_name(tag);
            if (name == "br" || name == "p" || name == "div" || name == "ul" || name == "ol" || name == "tr" ||
                (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6')) {
                // Added only when the text does not already end a line, so a closing and an
                // opening tag in a row give one break, and none comes at the very start.
                if (!out.empty() && out.back() != '\n') out.push_back('\n');
            } else if (name == "li" && !ending) {
                if (!out.empty() && out.back() != '\n') out.push_back('\n');
                out += "- ";
            }
            // A "<" that is never closed swallows the rest of the text.
            if (close == std::string_view::npos) break;
            i = close + 1;
            continue;
        }
        if (c == '&') {
            static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
                {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
            bool done = false;
            for (const auto& [entity, value] : kEntities) {
                if (html.substr(i, entity.size()) == entity) {
                    out += value;
                    // Moving past the whole entity means it is decoded once: "&amp;lt;" becomes
                    // "&lt;" and not "<".
                    i += entity.size();
                    done = true;
                    break;
                }
            }
            if (done) continue;
        }
        if (c == '\r') {
            ++i;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// Lists every entry in the order received, including those that do not fit the installed version.
std::string information_page(const VersionList& list) {
    std::string page = "Aktualizacje programu\n";
    if (list.entries.empty()) return page + "\nBrak dostępnych aktualizacji\n";
    for (const VersionEntry& e : list.entries) {
        page += "\n" + version_text(e.version, e.release) + "\n";
        page += "Data wydania: " + release_date(e.released) + "\n\nZmiany:\n" + plain_text(e.changes) + "\n";
    }
    return page;
}

// An empty path means that there is no user settings folder; the two functions below test for it.
fs::path notice_file() {
    const auto folder = user_config_folder();
    return folder ? *folder / "infower.ini" : fs::path();
}

// Any doubt shows the notice: a missing file, an unreadable date or another release date all
// return false.
bool notice_suppressed(const fs::path& file, long long newest, std::time_t now) {
    if (file.empty()) return false;
    const auto ini = IniFile::load(file);
    if (!ini) return false;
    const std::string last = ini->text("Wersja", "Ostatnia").value_or("0");
    const std::string checked = ini->text("Wersja", "Sprawdzano").value_or("");
    char* end = nullptr;
    const long long marked = std::strtoll(last.c_str(), &end, 10);
    // Compared for equality, so a mark counts only for the very release date it was made for.
    if (marked <= 0 || marked != newest) return false;
    std::tm t{};
    if (strptime(checked.c_str(), "%Y-%m-%d %H:%M:%S", &t) == nullptr) return false;
    // The time was written as local time; -1 lets mktime work out whether summer time applied.
    t.tm_isdst = -1;
    const std::time_t then = std::mktime(&t);
    // Whole days are compared: 29 days and 23 hours count as 29 and stay quiet, exactly 30 days do
    // not.
    return (now - then) / 86400 < kNoticeDays;
}

Status mark_notice_read(const fs::path& file, long long newest, std::time_t now) {
    if (file.empty()) return Error(1, "Nie można ustalić folderu ustawień użytkownika");
    std::error_code ec;
    // An error here is not looked at, because the write at the end would fail and report it.
    fs::create_directories(file.parent_path(), ec);
    std::tm local{};
    localtime_r(&now, &local);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    // Starts from the present content, or from nothing if the file cannot be read, and changes two
    // values under "Wersja".
    std::string text = read_file(file).value_or("");
    text = ini_with(text, "Wersja", "Ostatnia", std::to_string(newest));
    text = ini_with(text, "Wersja", "Sprawdzano", std::string(when));
    return write_file_atomic(file, text);
}

// Returns 1 when a check is running, a viewer is open or there is nothing to show, and 0 when the
// page was shown or the matter was left to the background.
Result<int32_t> check_for_updates(bool wait) {
    if (background().running || g_information_open) return 1;
    if (!wait) {
        start_background_check();
        return 0;
    }
    const std::optional<json> answer = list_now();
    if (!answer) {
        // The direct download failed, so the question is passed to the background check, which may
        // still bring the page up later.
        start_background_check();
        return 0;
    }
    const VersionList list = parse_version_list(*answer);
    const TvxHostDialogs* d = host_dialogs();
    if (!list.listed || d == nullptr) return 1;
    show_information(*d, list);
    return 0;
}

// Clears the last error first. Without the host's dialogs neither way can ask or report anything,
// so it answers 1 at once.
Result<int32_t> prepare_update(bool automatic) {
    set_last_error("");
    const TvxHostDialogs* d = host_dialogs();
    if (d == nullptr) return 1;
    return automatic ? automatic_update(*d) : update_from_file(*d);
}

void forget_version_list() {
    // The thread is stopped before the list is dropped; the other way round it could still store
    // an answer after the reset. The lock is taken only afterwards, because the thread may need it
    // to finish.
    background().finish();
    std::lock_guard lock(kept().mutex);
    kept().answer.reset();
}

}  // namespace tvx::online
