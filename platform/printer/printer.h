// Printers of the workstation, reached through CUPS: the printer list, the
// default printer and print jobs.  Text printers get their bytes unchanged
// (a raw job); rendered pages go as one PDF job.
//
// The server is the one libcups finds (CUPS_SERVER, client.conf, the local
// socket) unless set_server() names another, as the tests do for a cupsd of
// their own.  Nothing here shows anything on screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tvx::printer {

// Error codes of this room (Error::code); the messages are Polish.
enum ErrorCode : int {
    kErrServer = 1,   // "Brak połączenia z systemem drukowania (CUPS): %s"
    kErrPrinter = 2,  // "Nie ma drukarki %s"
    kErrJob = 3,      // "Nie udało się wysłać wydruku na drukarkę %s"
    kErrRender = 4,   // "Nie udało się przygotować strony wydruku: %s"
};

enum class JobFormat {
    Raw,  // bytes for the printer as they stand (printer codes included)
    Pdf,  // a PDF document the queue's driver turns into the printer's language
};

struct PrintJob {
    std::string printer;  // queue name; "" takes the default printer
    std::string title;    // job name shown in the queue
    std::string data;
    JobFormat format = JobFormat::Raw;
    int copies = 1;
    std::string page_ranges;  // "1,3-5" prints only those pages (PDF jobs); "" all
};

struct PrinterInfo {
    std::string name;
    std::string description;  // "printer-info", may be empty
    bool is_default = false;
};

// "host:port" or a socket path; "" goes back to libcups' own choice.
void set_server(std::string server);
// The server in use as libcups names it.
std::string server();

// True when the server takes a connection; asked without libcups, so that
// the question costs no more than the connection.
bool available();
// The printers (queues) the server offers, in its order.
Result<std::vector<PrinterInfo>> list_printers();
// The default printer's name, "" when there is none.
Result<std::string> default_printer();
// Sends a job and returns its number.  An empty printer name takes the
// default printer (kErrPrinter when there is none).
Result<int> submit(const PrintJob& job);

// Opens the printer's settings page of the CUPS web interface in the
// desktop's browser (the system's printer set-up); 0 when there is no
// desktop to show it, 1 when it was opened.
int setup_dialog(std::string_view printer);

// Where jobs go: CUPS in the program, a recorder in tests.
class JobSink {
public:
    virtual ~JobSink() = default;
    virtual Result<int> submit(const PrintJob& job) = 0;
    // True when the printer can take jobs ("": when there is a default printer).
    virtual bool has_printer(std::string_view name) = 0;
};
// The sink that sends to CUPS.
JobSink& cups_sink();

}  // namespace tvx::printer
