/*
 * Loads and saves the account of the SaldeoSMART service, gives an installation its program
 * identifier and sends signed HTTP requests. The identifier comes first: it names both the user's
 * ini file and the entry in the secret store, so without one no account can be saved. A request
 * takes its user, key and test flag from the library state, not from the files; the items are
 * sorted and signed, then encoded into a query or a POST body, and the answer text is left in the
 * state. The request clock and counter are shared by the whole process under one mutex.
 */
#include "onlinelib/document_service.h"

#include "base/files.h"
#include "base/ini.h"
#include "onlinelib/compression.h"
#include "onlinelib/frame.h"
#include "onlinelib/http.h"
#include "onlinelib/log.h"
#include "onlinelib/secrets.h"
#include "onlinelib/signing.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace tvx::online {

namespace fs = std::filesystem;

namespace {

// Nothing without a configuration folder or an identifier. An empty identifier would otherwise
// give every such installation the same file, "ss_.ini".
std::optional<fs::path> user_file(const std::string& program_id) {
    const auto folder = user_config_folder();
    if (!folder || program_id.empty()) return std::nullopt;
    return *folder / ("ss_" + program_id + ".ini");
}

}  // namespace

// Missing pieces are not errors: the fields found so far are returned and the rest stay empty. The
// identifier has to be read first, because the file name and the secret's name are both built from
// it.
DocumentServiceAccount read_document_service(const fs::path& data_folder) {
    DocumentServiceAccount a;
    if (const auto file = find_any_case(data_folder, "saldeo.ini"))
        if (const auto ini = IniFile::load(*file)) a.program_id = ini->text("Saldeo", "ProgID").value_or("");
    const auto file = user_file(a.program_id);
    if (!file) return a;
    const std::string text = read_file(*file).value_or("");
    // Parsed from the text already in memory, so the rewrite below starts from exactly the content
    // in which the old key was found.
    const IniFile ini = IniFile::parse(text);
    a.user = ini.text("Saldeo", "User").value_or("");
    a.test = ini.boolean("Saldeo", "Test").value_or(false);
    a.key = secrets().read(document_service_secret(a.program_id)).value_or("");
    if (auto old = ini.text("Saldeo", "Key"); old && !old->empty()) {
        // The store is written first and the plain line removed only when that succeeded. After a
        // failed write the key is still in the file and the next read tries the move again.
        if (secrets().write(document_service_secret(a.program_id), *old))
            (void)write_file_atomic(*file, ini_with(text, "Saldeo", "Key", std::nullopt));
        if (a.key.empty()) a.key = *old;
        OPENSSL_cleanse(old->data(), old->size());
    }
    return a;
}

Status save_document_service(const DocumentServiceAccount& a) {
    const auto file = user_file(a.program_id);
    if (!file) return Error(1, "Brak identyfikatora programu usługi SaldeoSMART");
    // The error code is not examined: if the folder is still missing, the file write below fails
    // and reports it.
    std::error_code ec;
    fs::create_directories(file->parent_path(), ec);
    std::string text = read_file(*file).value_or("");
    text = ini_with(text, "Saldeo", "Key", std::nullopt);
    text = ini_with(text, "Saldeo", "User", a.user);
    text = ini_with(text, "Saldeo", "Test", a.test ? "1" : "0");
    // The three edits are made in memory and reach the disk in this one write. When it fails the
    // function returns here and the secret store is left as it was.
    TRYV(write_file_atomic(*file, text));
    return secrets().write(document_service_secret(a.program_id), a.key);
}

namespace {

// The mutex guards both the clock and the counter, so take it before touching either.
struct RequestIds {
    std::mutex mutex;
    RequestClock clock;
    int counter = 0;
};
RequestIds& ids() {
    static RequestIds r;
    return r;
}

// Always 17 digits, the milliseconds cut rather than rounded: 42731 microseconds give "042".
std::string local_clock() {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    const std::time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000));
    return buf;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters for UTF-8 text: a byte above 7F may be a negative char, for which tolower
    // is undefined.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// 32 lower-case digits, the high half of each byte first, so AF becomes "af". Empty when the
// digest cannot be made.
std::string md5_hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &n, EVP_md5(), nullptr) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 15]);
    }
    return out;
}

std::string random_program_id() {
    unsigned char bytes[4];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    // Eight digits and the terminating zero.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3]);
    return hex;
}

// A missing file and a file without the key both give an empty string; the wait loop in
// ensure_program_id relies on that to keep trying.
std::string program_id_in(const fs::path& file) {
    const auto ini = IniFile::load(file);
    return ini ? ini->text("Saldeo", "ProgID").value_or("") : std::string();
}

}  // namespace

std::string ensure_program_id(const fs::path& data_folder) {
    if (const auto file = find_any_case(data_folder, "saldeo.ini")) {
        if (std::string id = program_id_in(*file); !id.empty()) return id;
        // A file without the key: it is added, every other line kept.
        const std::string id = random_program_id();
        if (id.empty()) return {};
        const std::string text = read_file(*file).value_or("");
        if (!write_file_atomic(*file, ini_with(text, "Saldeo", "ProgID", id))) return {};
        // Read back instead of returning `id`, so the caller gets what the file now holds.
        return program_id_in(*file);
    }
    const std::string id = random_program_id();
    if (id.empty()) return {};
    // The file is written whole under a name of its own and then linked into
    // place: a workstation starting at the same moment never finds it empty
    // (and so never takes it for a file without the key and writes another).
    const fs::path file = data_folder / "saldeo.ini";
    // In the same folder as the target, since a hard link cannot cross file systems.
    std::string temp_name = (data_folder / ".saldeo.ini.XXXXXX").string();
    const int fd = ::mkostemp(temp_name.data(), O_CLOEXEC);
    if (fd < 0) return {};
    const std::string text = "[Saldeo]\r\nProgID=" + id + "\r\n";
    // mkostemp creates the file for its owner alone; the mode is widened before linking so that
    // other users of the data folder can read the identifier.
    const bool written = ::fchmod(fd, 0644) == 0 &&
                         ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // link fails with EEXIST when the name is taken, where a rename would replace the other
    // workstation's file.
    const bool linked = written && ::link(temp_name.c_str(), file.c_str()) == 0;
    // Kept now, because the close is past but the unlink below may change errno.
    const int link_error = errno;
    ::unlink(temp_name.c_str());
    if (linked) return id;
    if (!written) return {};
    // Another workstation made it first: its identifier holds.
    if (link_error == EEXIST) return program_id_in(file);
    // A shared folder that takes no hard links: created exclusively and
    // written, the one moment it is empty bridged by a short wait.
    const int direct = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (direct < 0) {
        // 50 tries 20 ms apart, about one second in all, for the other workstation to finish
        // writing.
        for (int i = 0; i < 50; ++i) {
            if (std::string theirs = program_id_in(file); !theirs.empty()) return theirs;
            ::usleep(20'000);
        }
        return {};
    }
    const bool ok =
        ::write(direct, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(direct) == 0;
    ::close(direct);
    return ok ? id : std::string();
}

void set_request_clock(RequestClock clock) {
    std::lock_guard lock(ids().mutex);
    ids().clock = std::move(clock);
}

std::string next_request_id() {
    // Held while the clock runs, so a clock set by set_request_clock must not call back into these
    // functions: the mutex is not recursive.
    std::lock_guard lock(ids().mutex);
    RequestIds& r = ids();
    char counter[8];
    std::snprintf(counter, sizeof counter, "%.4d", r.counter);
    // The counter tells apart requests made within one millisecond: 7 is sent as "0007", and 9999
    // is followed by "0000".
    r.counter = r.counter >= 9999 ? 0 : r.counter + 1;
    return (r.clock ? r.clock() : local_clock()) + counter;
}

void reset_request_counter() {
    std::lock_guard lock(ids().mutex);
    ids().counter = 0;
}

std::string form_url_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned so that the shift yields an index of 0 to 15 for bytes above 7F too; "ł"
    // (C5 82) becomes "%C5%82".
    for (unsigned char c : text) {
        if (c == ' ') {
            out.push_back('+');
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
                   c == '.' || c == '_') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::vector<std::string> signed_items(std::string_view parameters, const std::string& user, const std::string& key,
                                      const std::string& request_id, const std::optional<std::string>& command) {
    std::vector<std::string> items;
    while (!parameters.empty()) {
        const size_t amp = parameters.find('&');
        // Empty pieces are dropped: "a=1&&b=2" gives two items.
        if (std::string_view item = parameters.substr(0, amp); !item.empty()) items.emplace_back(item);
        parameters = amp == std::string_view::npos ? std::string_view{} : parameters.substr(amp + 1);
    }
    items.push_back("req_id=" + request_id);
    items.push_back("username=" + user);
    if (command) items.push_back("command=" + *command);
    // Whole items are compared, "=" and value included, so "a1=x" comes before "a=x" because "1"
    // sorts below "=". Equal items keep their given order.
    std::stable_sort(items.begin(), items.end(),
                     [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
    std::string joined;
    for (const std::string& item : items) joined += item;
    // Joined without separators and then encoded: "A=1" and "b=2" become "A%3D1b%3D2". The key is
    // appended as it is, unencoded.
    std::string signed_text = form_url_encode(joined) + key;
    items.push_back("req_sig=" + md5_hex(signed_text));
    OPENSSL_cleanse(signed_text.data(), signed_text.size());
    return items;
}

Result<int32_t> document_service_request(std::string_view action, std::string_view parameters,
                                         const std::optional<std::string_view>& data) {
    LibraryState& st = state();
    st.last_response.clear();
    if (st.document_service_key.empty() || st.document_service_user.empty())
        return Error(-2, "Brak klucza API lub nazwy użytkownika");
    std::optional<std::string> command;
    if (data) {
        const std::optional<std::string> packed = compress(*data, 2, kFramingGzip);
        if (!packed) return Error(-1, "Nie udało się spakować danych żądania");
        command = base64(*packed);
    }
    const std::vector<std::string> items =
        signed_items(parameters, st.document_service_user, st.document_service_key, next_request_id(), command);
    std::string query;
    for (const std::string& item : items) {
        // Only the first "=" divides name from value; the padding at the end of a base64 command
        // belongs to the value and is sent as "%3D".
        const size_t eq = item.find('=');
        if (!query.empty()) query += '&';
        query += form_url_encode(item.substr(0, eq));
        if (eq != std::string::npos) query += "=" + form_url_encode(item.substr(eq + 1));
    }
    std::string base = st.document_service_test ? st.services.document_service_test : st.services.document_service;
    while (!base.empty() && base.back() == '/') base.pop_back();
    HttpRequest r;
    // No separator is added after the trailing slashes are stripped, so `action` has to begin with
    // "/".
    r.address = base + std::string(action);
    r.headers = {"Accept-Encoding: gzip, deflate"};
    if (data) {
        r.method = "POST";
        r.content_type = "application/x-www-form-urlencoded";
        r.body = std::move(query);
    } else {
        r.address += "?" + query;
    }
    const HttpResponse answer = http_request(r);
    log().writef("SaldeoSMART - wyjscie: %ld", answer.status);
    // Status 0 means there was no HTTP answer. An HTTP error such as 404 is not a failure here:
    // its status is returned and its body kept.
    if (answer.status == 0) return Error(-1, answer.error);
    if (lower(answer.header("Content-Encoding")).find("gzip") != std::string::npos) {
        std::optional<std::string> text = decompress(answer.body);
        if (!text) return Error(-1, "Nieprawidłowo spakowana odpowiedź usługi SaldeoSMART");
        st.last_response = std::move(*text);
    } else {
        st.last_response = answer.body;
    }
    return static_cast<int32_t>(answer.status);
}

}  // namespace tvx::online
