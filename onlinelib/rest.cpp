#include "onlinelib/rest.h"

#include "onlinelib/frame.h"
#include "onlinelib/http.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>

namespace tvx::online {

namespace fs = std::filesystem;

std::vector<std::string> header_lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.find_first_not_of(" \t") != std::string::npos) out.push_back(line);
        start = end + 1;
    }
    return out;
}

Result<int32_t> rest_call(const std::string& address, const std::string& content_type, const std::string& body,
                          const std::string& method, const std::string& headers) {
    HttpRequest r;
    r.address = address;
    r.content_type = content_type;
    r.body = body;
    r.method = method.empty() ? "GET" : method;
    r.headers = header_lines(headers);
    HttpResponse answer = http_request(r);
    state().last_response = std::move(answer.body);
    if (answer.status == 0) return Error(0, answer.error);
    return static_cast<int32_t>(answer.status);
}

namespace {

// The file is written beside the target under a name of its own and renamed
// into place only when the whole answer was right.
class TemporaryFile {
public:
    explicit TemporaryFile(const fs::path& target) : m_target(target) {
        std::random_device rd;
        m_path = target.string() + ".pobieranie" + std::to_string(getpid()) + "_" + std::to_string(rd() % 1000000);
        m_file = std::fopen(m_path.c_str(), "wbx");
    }
    ~TemporaryFile() {
        if (m_file != nullptr) std::fclose(m_file);
        std::error_code ec;
        if (!m_kept) fs::remove(m_path, ec);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool open() const { return m_file != nullptr; }
    bool write(const char* data, size_t n) { return std::fwrite(data, 1, n, m_file) == n; }
    void restart() {
        std::fflush(m_file);
        if (ftruncate(fileno(m_file), 0) == 0) std::rewind(m_file);
    }
    bool keep() {
        const bool ok = std::fflush(m_file) == 0 && fsync(fileno(m_file)) == 0 && std::fclose(m_file) == 0;
        m_file = nullptr;
        std::error_code ec;
        if (ok) fs::rename(m_path, m_target, ec);
        m_kept = ok && !ec;
        return m_kept;
    }

private:
    fs::path m_target, m_path;
    std::FILE* m_file = nullptr;
    bool m_kept = false;
};

}  // namespace

bool download_file(const std::string& address, const fs::path& target) {
    TemporaryFile file(target);
    if (!file.open()) return false;
    HttpRequest r;
    r.address = address;
    r.long_transfer = true;
    r.sink = [&](const char* data, size_t n) { return file.write(data, n); };
    HttpResponse answer = http_request(r);
    if (answer.status == 301 || answer.status == 302) {
        // Only an encrypted address is followed: a redirect must not take
        // the download off TLS.
        const std::string location = answer.header("Location");
        if (location.rfind("https://", 0) != 0) return false;
        file.restart();
        r.address = location;
        answer = http_request(r);
    }
    if (answer.status < 200 || answer.status > 299) return false;
    return file.keep();
}

long download(const std::string& address, const std::function<bool(const char*, size_t)>& sink,
              const std::function<bool(long long, long long)>& progress) {
    HttpRequest r;
    r.address = address;
    r.long_transfer = true;
    r.sink = sink;
    r.progress = progress;
    return http_request(r).status;
}

}  // namespace tvx::online
