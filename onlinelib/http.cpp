/*
 * Carries out HTTP exchanges over one libcurl handle per HttpClient. send() sets the handle's
 * options, runs the transfer and fills an HttpResponse, while the callbacks collect body and
 * headers, report progress and add the user's authority file. libcurl gets pointers to the
 * request, the response and locals of send(), so these must stay in place until the transfer ends.
 * The handle keeps options and cookies between requests; whatever one request sets, the next must
 * set again or clear.
 */
#include "onlinelib/http.h"

#include "onlinelib/frame.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cctype>
#include <mutex>

namespace tvx::online {

namespace {

void global_init() {
    static std::once_flag once;
    // curl_global_init must run once before the handles are used; call_once keeps clients made at
    // the same time from racing for it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct BodyTarget {
    std::string* body;
    const std::function<bool(const char*, size_t)>* sink;
    unsigned long long max_bytes = 0;  // 0: no limit
    bool too_large = false;
};

size_t collect_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<BodyTarget*>(user);
    // A return value other than the block's size makes libcurl abort the transfer, which is how a
    // sink's false stops it. The size limit below does not apply to a sink.
    if (*t->sink) return (*t->sink)(data, size * count) ? size * count : 0;
    // An endless answer stops here rather than filling the memory.
    if (t->max_bytes != 0 && t->body->size() + size * count > t->max_bytes) {
        t->too_large = true;
        return 0;
    }
    t->body->append(data, size * count);
    return size * count;
}

int report_progress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    const auto* progress = static_cast<const std::function<bool(long long, long long)>*>(user);
    // libcurl passes the total first, the request's callback expects the received bytes first. A
    // non-zero result aborts the transfer.
    return (*progress)(received, total) ? 0 : 1;
}

size_t collect_header(char* data, size_t size, size_t count, void* user) {
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    auto* headers = static_cast<std::vector<std::string>*>(user);
    // A new status line (after "100 Continue") starts the answer's headers afresh.
    if (line.rfind("HTTP/", 0) == 0) headers->clear();
    // The blank line that ends a header block is empty by now and is not kept.
    if (!line.empty()) headers->push_back(std::move(line));
    return size * count;
}

// Adds the user's own authority file to the system's ones.
CURLcode add_authorities(CURL*, void* ssl_ctx, void* user) {
    const auto* file = static_cast<const std::string*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    if (store != nullptr && !file->empty() && X509_STORE_load_file(store, file->c_str()) != 1) {
        // OpenSSL's error queue belongs to the thread; an entry left in it could be taken for the
        // failure of a later TLS call.
        ERR_clear_error();
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

std::string HttpResponse::header(std::string_view name) const {
    for (const std::string& line : headers) {
        const size_t colon = line.find(':');
        // Equal lengths keep name[i] in range below. For "ETag: abc" the colon is at 4, so "etag"
        // matches and gives "abc"; the status line matches no header name. The first match wins.
        if (colon == std::string::npos || colon != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < colon && same; ++i)
            same =
                std::tolower(static_cast<unsigned char>(line[i])) == std::tolower(static_cast<unsigned char>(name[i]));
        if (!same) continue;
        size_t v = colon + 1;
        while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
        return line.substr(v);
    }
    return {};
}

struct HttpClient::Impl {
    CURL* curl = nullptr;
    ServiceSettings settings;
};

HttpClient::HttpClient(const ServiceSettings& settings) : m(std::make_unique<Impl>()) {
    global_init();
    m->curl = curl_easy_init();
    // A copy, because send() gives libcurl the address of its ca_file and the caller's settings
    // may be gone by then.
    m->settings = settings;
    if (m->curl != nullptr) curl_easy_setopt(m->curl, CURLOPT_COOKIEFILE, "");  // cookies in memory
}

HttpClient::~HttpClient() {
    if (m->curl != nullptr) curl_easy_cleanup(m->curl);
}

HttpResponse HttpClient::send(const HttpRequest& r) {
    HttpResponse out;
    CURL* c = m->curl;
    if (c == nullptr) {
        out.error = "Nie udało się przygotować połączenia HTTP";
        return out;
    }
    const ServiceSettings& s = m->settings;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, r.address.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");  // no proxy, as the services expect
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, add_authorities);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &s.ca_file);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, s.connect_seconds);
    // With stall_seconds at 30, a transfer that stays under 1 byte per second for 30 seconds is
    // aborted; 0 switches the check off.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, s.stall_seconds > 0 ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, s.stall_seconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, r.long_transfer ? 0L : s.exchange_seconds);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect_body);
    BodyTarget target{&out.body, &r.sink, s.max_answer_bytes};
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &target);
    if (r.progress) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, report_progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &r.progress);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    } else {
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 1L);
    }
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &out.headers);

    std::unique_ptr<curl_slist, SlistFree> headers;
    const auto add = [&](const std::string& line) {
        // Appending returns the head of the list, so ownership is released for the call and taken
        // back with the result.
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    };
    for (const std::string& h : r.headers) add(h);
    if (!r.content_type.empty()) add("Content-Type: " + r.content_type);
    add("Expect:");  // the body goes at once, without waiting for "100 Continue"
    // libcurl does not copy this list; it must outlive the transfer.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    const std::string method = r.method.empty() ? "GET" : r.method;
    // Clears the method name an earlier request may have left on the handle, which would otherwise
    // replace this one's.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    if (method == "GET" && r.body.empty()) {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        // The explicit size lets the body hold zero bytes. POSTFIELDS is not copied and selects
        // POST, so another method, even GET with a body, has its name put over it below.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, r.body.data());
        if (method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    const CURLcode rc = curl_easy_perform(c);
    // The list and the error buffer end with this call while the handle lives on, so it must not
    // keep their addresses.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    if (rc != CURLE_OK) {
        out.status = 0;
        // A partial body is dropped so that it cannot pass for an answer; blocks already given to
        // a sink stay with it.
        out.body.clear();
        out.body.shrink_to_fit();
        out.error = error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(rc));
        if (target.too_large)
            out.error = "odpowiedź serwera przekracza dopuszczalny rozmiar " + std::to_string(s.max_answer_bytes) +
                        " bajtów (ustawienie MaksOdpowiedzMB w sekcji [Siec] pliku talvorex.dll.ini)";
        return out;
    }
    // An answer such as 404 arrives here as well: it is a completed exchange with its status and
    // an empty error.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
    return out;
}

HttpResponse http_request(const HttpRequest& request) {
    HttpClient client(state().services);
    return client.send(request);
}

std::string address_for_log(std::string_view address) {
    const size_t q = address.find('?');
    if (q == std::string_view::npos) return std::string(address);
    return std::string(address.substr(0, q)) + "?" + std::string(kMasked);
}

}  // namespace tvx::online
