/*
 * Carries out REST calls and file downloads by filling an HttpRequest and passing it to
 * http_request. A REST answer is kept in the shared last-response text, while downloads stream
 * their blocks to a sink and leave that text alone.
 */
#include "onlinelib/rest.h"

#include "base/files.h"
#include "onlinelib/frame.h"
#include "onlinelib/http.h"

#include <unistd.h>

#include <cstdio>

namespace tvx::online {

namespace fs = std::filesystem;

std::vector<std::string> header_lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    // The two characters of "\r\n" count as two breaks, and the empty piece between them is
    // dropped as blank. At the end of the text `start` becomes size + 1, which ends the loop.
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

// The file is written beside the target under a name of its own and renamed
// into place only when the whole answer was right.
bool download_file(const std::string& address, const fs::path& target) {
    const Status written = write_file_atomic(target, [&](const fs::path& temporary) -> Status {
        // "x" makes the open fail if the temporary name already exists.
        std::FILE* file = std::fopen(temporary.c_str(), "wbx");
        if (file == nullptr) return Error(1, "");
        HttpRequest r;
        r.address = address;
        r.long_transfer = true;
        r.sink = [&](const char* data, size_t n) { return std::fwrite(data, 1, n, file) == n; };
        HttpResponse answer = http_request(r);
        bool ok = true;
        if (answer.status == 301 || answer.status == 302) {
            // Only an encrypted address is followed: a redirect must not take
            // the download off TLS.
            const std::string location = answer.header("Location");
            ok = location.rfind("https://", 0) == 0;
            if (ok) {
                // The redirect's own body may already be in the file. It is flushed first, so that
                // no buffered bytes land after the cut, and then the file is emptied and rewound
                // for the real answer.
                std::fflush(file);
                if (ftruncate(fileno(file), 0) == 0) std::rewind(file);
                r.address = location;
                // The same request is sent again with its sink, so the data goes to the same file.
                // A second redirect is not followed: its status fails the 200 to 299 test below.
                answer = http_request(r);
            }
        }
        ok = ok && answer.status >= 200 && answer.status <= 299;
        // The calls stand before `&& ok` so that they run even after a failure; otherwise the file
        // would stay open. Their results count because buffered data may fail to reach the disk
        // only now.
        ok = std::fflush(file) == 0 && ok;
        ok = std::fclose(file) == 0 && ok;
        return ok ? Status{} : Status(Error(1, ""));
    });
    return written.ok();
}

// Redirects are not followed here; a 301 or 302 is returned as the status.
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
