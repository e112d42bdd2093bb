// Printers and jobs through libcups.
#include <cups/cups.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "printer/errors_int.h"
#include "printer/printer.h"

namespace tvx::printer {
namespace {

// Lists the CUPS queues, sends print jobs and opens a queue's settings page. A job is created on
// the server first, then its document is started, written in pieces and finished; a failed start
// or write cancels it. Listing and sending open their own connection, and small owner types
// release it and the queue list on each way out. CupsSink offers the same functions through the
// JobSink interface.
struct HttpCloser {
    void operator()(http_t* h) const { httpClose(h); }
};
using Http = std::unique_ptr<http_t, HttpCloser>;

// Owns the array that cupsGetDests2 allocates. Pass it by reference, since a copy would free the
// same list twice.
struct Dests {
    int count = 0;
    cups_dest_t* list = nullptr;
    ~Dests() { cupsFreeDests(count, list); }
};

// The connection is blocking, and the attempt is given up after 10000 ms.
Result<Http> connect() {
    http_t* h = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 10000, nullptr);
    if (!h) return make_error(kErrServer, cupsServer());
    return Http(h);
}

bool failed() { return cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE; }

Status read_dests(http_t* http, Dests& d) {
    d.count = cupsGetDests2(http, &d.list);
    // A count of 0 may mean a failure or just no queues, so the last status decides; "not found"
    // counts as an empty list.
    if (d.count == 0 && failed() && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
        return make_error(kErrServer, cupsLastErrorString());
    return {};
}

// Percent-encoding of a queue name for a URL path.
std::string url_part(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned, so that the shift gives an index from 0 to 15 for non-ASCII text
    // too: "ł" is C5 82 and becomes %C5%82.
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

class CupsSink final : public JobSink {
public:
    // The qualified name is needed: a plain submit(job) would call this method again without end.
    Result<int> submit(const PrintJob& job) override { return printer::submit(job); }
    // An empty name asks for a default printer. A list that can't be read counts as no printer.
    bool has_printer(std::string_view name) override {
        auto list = list_printers();
        if (!list.ok()) return false;
        for (const auto& p : *list)
            if (name.empty() ? p.is_default : p.name == name) return true;
        return false;
    }
};

}  // namespace

std::string server() { return cupsServer(); }

Result<std::vector<PrinterInfo>> list_printers() {
    Http http = TRY(connect());
    Dests d;
    TRYV(read_dests(http.get(), d));
    std::vector<PrinterInfo> out;
    for (int i = 0; i < d.count; ++i) {
        const cups_dest_t& dest = d.list[i];
        if (dest.instance) continue;  // lpoptions instances are not printers of their own
        PrinterInfo p;
        p.name = dest.name;
        if (const char* info = cupsGetOption("printer-info", dest.num_options, dest.options)) p.description = info;
        p.is_default = dest.is_default != 0;
        out.push_back(std::move(p));
    }
    return out;
}

// Having no default is a success with an empty name, so callers must test for it as submit() does.
Result<std::string> default_printer() {
    Http http = TRY(connect());
    Dests d;
    TRYV(read_dests(http.get(), d));
    for (int i = 0; i < d.count; ++i)
        if (d.list[i].is_default && !d.list[i].instance) return std::string(d.list[i].name);
    return std::string();
}

Result<int> submit(const PrintJob& job) {
    std::string name = job.printer;
    if (name.empty()) {
        name = TRY(default_printer());
        if (name.empty()) return make_error(kErrPrinter, "domyślnej");
    }
    Http http = TRY(connect());
    cups_option_t* options = nullptr;
    int num_options = 0;
    if (job.copies > 1)
        num_options = cupsAddOption("copies", std::to_string(job.copies).c_str(), num_options, &options);
    if (!job.page_ranges.empty())
        num_options = cupsAddOption("page-ranges", job.page_ranges.c_str(), num_options, &options);
    const int id = cupsCreateJob(http.get(), name.c_str(), job.title.c_str(), num_options, options);
    // The request has been sent with the options in it, so they can go before the result is looked
    // at.
    cupsFreeOptions(num_options, options);
    if (id == 0) {
        // The text is copied first because reading the list below sets a new last error.
        const std::string why = cupsLastErrorString();
        // libcups names a missing queue in several ways; the list says it plainly.
        Dests d;
        if (read_dests(http.get(), d).ok() && !cupsGetDest(name.c_str(), nullptr, d.count, d.list))
            return make_error(kErrPrinter, name);
        return make_error(kErrJob, name + ": " + why);
    }
    const char* format = job.format == JobFormat::Pdf ? CUPS_FORMAT_PDF : CUPS_FORMAT_RAW;
    // The job already exists on the server by now, so it is cancelled rather than left without its
    // document. The reason comes in as a string made before the cancel request, which would
    // replace libcups' last error.
    auto abandon = [&](std::string why) -> Error {
        cupsCancelJob2(http.get(), name.c_str(), id, 0);
        return make_error(kErrJob, name + ": " + why);
    };
    // The final 1 marks this as the job's last document.
    if (cupsStartDocument(http.get(), name.c_str(), id, job.title.c_str(), format, 1) != HTTP_STATUS_CONTINUE)
        return abandon(cupsLastErrorString());
    constexpr size_t kChunk = 64 * 1024;
    // For example, 150000 bytes go out as 65536, 65536 and 18928.
    for (size_t pos = 0; pos < job.data.size(); pos += kChunk) {
        const size_t n = std::min(kChunk, job.data.size() - pos);
        if (cupsWriteRequestData(http.get(), job.data.data() + pos, n) != HTTP_STATUS_CONTINUE)
            return abandon(cupsLastErrorString());
    }
    // Finishing reads the server's answer to the whole document; success codes with remarks, up to
    // the events-complete one, are accepted.
    if (cupsFinishDocument(http.get(), name.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE)
        return make_error(kErrJob, name + ": " + cupsLastErrorString());
    return id;
}

int setup_dialog(std::string_view printer) {
    if (printer.empty() || (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))) return 0;
    std::string host = cupsServer();
    // libcups may name a local socket path, which has no place in a URL, so the web interface is
    // then addressed on localhost.
    if (host.empty() || host[0] == '/') host = "localhost";
    const std::string url = "http://" + host + ":" + std::to_string(ippPort()) + "/printers/" + url_part(printer);
    // The browser is started by a grandchild, so nothing waits for it and no
    // zombie is left behind; the URL goes as one argument, never through a shell.
    const pid_t child = fork();
    if (child < 0) return 0;
    if (child == 0) {
        // A new session detaches the browser from the program's terminal and its signals.
        setsid();
        if (fork() == 0) {
            execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char*>(nullptr));
            // _exit skips the exit handlers and stream buffers copied from the parent, which must
            // run and be flushed only there.
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
}

JobSink& cups_sink() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static CupsSink sink;
    return sink;
}

}  // namespace tvx::printer
