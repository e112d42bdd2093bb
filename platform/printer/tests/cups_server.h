// A print server of the test's own: cupsd started from a private
// configuration under a temporary folder (port, spool, logs; no systemd),
// and JetDirect-style printers the test runs itself: each listens on
// 127.0.0.1, takes every connection as one job and keeps its bytes.
//
//   RawPrinter printer;                      // listens on a free port
//   CupsServer cups;
//   ASSERT_TRUE(cups.start()) << cups.why();
//   cups.add_queue("tvxraw", printer.uri(), true);
//   tvx::printer::set_server(cups.address());
//   ... print ...
//   auto jobs = printer.wait_for(1);
#pragma once

#include <string>
#include <vector>

namespace tvx::printer::testing {

class RawPrinter {
public:
    RawPrinter();
    ~RawPrinter();
    RawPrinter(const RawPrinter&) = delete;
    RawPrinter& operator=(const RawPrinter&) = delete;

    bool listening() const { return m_fd >= 0; }
    int port() const { return m_port; }
    std::string uri() const { return "socket://127.0.0.1:" + std::to_string(m_port); }
    // The jobs received so far, waiting up to `seconds` until there are `count`.
    std::vector<std::string> wait_for(size_t count, double seconds = 20);

private:
    struct State;
    State* m_state;
    int m_fd = -1;
    int m_port = 0;
};

class CupsServer {
public:
    CupsServer();
    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // Writes the configuration and starts cupsd in the foreground; false with
    // the reason in why() when cupsd is missing or does not answer.
    bool start();
    const std::string& why() const { return m_why; }
    // "127.0.0.1:port", for set_server().
    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }
    // A raw queue (no driver) on a device URI; optionally the server's default.
    bool add_queue(const std::string& name, const std::string& device_uri, bool make_default = false);
    // The tail of cupsd's error log, for failure messages.
    std::string log() const;

private:
    bool start_once();

    std::string m_dir;
    std::string m_why;
    int m_port = 0;
    int m_pid = -1;
};

}  // namespace tvx::printer::testing

// The test's own print system: `device` listening behind "tvxraw", the
// default raw queue of the private cupsd `cups`.  A device that cannot
// listen fails the test; a cupsd that cannot run here skips it.
#define TVX_START_RAW_QUEUE(device, cups)                                           \
    ASSERT_TRUE((device).listening());                                              \
    if (!(cups).start()) GTEST_SKIP() << "cupsd cannot run here: " << (cups).why(); \
    ASSERT_TRUE((cups).add_queue("tvxraw", (device).uri(), true)) << (cups).why()
