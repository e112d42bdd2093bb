// The generic REST call of the exports (kvrRest) and the downloads of files.
#pragma once

#include "base/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tvx::online {

// kvrRest: the header text split at line breaks, blank lines left out.
std::vector<std::string> header_lines(const std::string& text);

// The status of the exchange (0 with the transport's message as Error when
// none took place); the answer's body becomes the last-response text.
Result<int32_t> rest_call(const std::string& address, const std::string& content_type, const std::string& body,
                          const std::string& method, const std::string& headers);

// GETs `address` into `target`: one redirect (301 or 302) is followed, to
// an https address only; the file is written under a temporary name and put
// in place only after an answer of 200 to 299.  False on anything else.
bool download_file(const std::string& address, const std::filesystem::path& target);

// GETs `address` handing each received block to `sink`; `progress` gets the
// bytes received so far and the total (0 when unknown) after every block
// and may stop the transfer by returning false.  The HTTP status, 0 when
// the transfer failed or was stopped.
long download(const std::string& address, const std::function<bool(const char*, size_t)>& sink,
              const std::function<bool(long long received, long long total)>& progress);

}  // namespace tvx::online
