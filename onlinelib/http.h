// The one request routine every HTTP exchange of the library goes through
// (libcurl for both transports the host may choose).  TLS is always
// verified, against the system's authorities and the authority file the
// user's own settings name; redirects are not followed.
#pragma once

#include "onlinelib/settings.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::online {

struct HttpRequest {
    std::string address;  // scheme, host, optional port, path and query
    std::string method = "GET";
    std::string content_type;  // empty: none sent
    std::string body;
    std::vector<std::string> headers;  // "Name: value" lines
    // An upload of a large part: only the stall limit applies, not the
    // limit of a whole exchange.
    bool long_transfer = false;
    // When set, the answer's body goes here block by block instead of into
    // the response; false stops the transfer.
    std::function<bool(const char*, size_t)> sink;
    // Called with the bytes received so far and the total (0 unknown);
    // false stops the transfer.
    std::function<bool(long long, long long)> progress;
};

struct HttpResponse {
    long status = 0;  // 0: no exchange took place
    std::string body;
    std::vector<std::string> headers;  // the answer's header lines, without line ends
    std::string error;                 // why status is 0
    // The value of a header of the answer (name in any letter case), or "".
    std::string header(std::string_view name) const;
};

// A client that keeps the cookies it receives across its requests.
class HttpClient {
public:
    explicit HttpClient(const ServiceSettings& settings);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpResponse send(const HttpRequest& request);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// One request with a fresh client and the library's settings.
HttpResponse http_request(const HttpRequest& request);

// The address for the log: its query (tokens of storage addresses) masked.
std::string address_for_log(std::string_view address);

}  // namespace tvx::online
