/*
 * Serves the tests over loopback HTTP or HTTPS, with keys and certificates made at run time. The
 * constructor writes them as PEM files, builds the matching cpp-httplib server and binds a port;
 * handlers go in between construction and start(), which runs the listening loop on a thread that
 * the destructor stops and joins. All servers of a program share the one TestAuthority.
 */
#include "onlinelib/tests/tls_server.h"

#include <fstream>

namespace tvx::online::testing {

namespace {

void write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace

TestAuthority::TestAuthority() {
    ca =
        make_cert({{{"CN", "Talvorex Test Root"}}, std::string("\x01", 1), 0, 0, true}, ca_key.get(), nullptr, nullptr);
    CertSpec host{{{"CN", "127.0.0.1"}}, std::string("\x02", 1)};
    host.ip_addresses = {"127.0.0.1"};
    host.dns_names = {"localhost"};
    server = make_cert(host, server_key.get(), ca.get(), ca_key.get());
    // Same host names as the good certificate but no issuer passed, so only the missing link to
    // the test authority sets it apart.
    stranger = make_cert(host, stranger_key.get(), nullptr, nullptr);
}

TestAuthority& TestAuthority::get() {
    static TestAuthority a;
    return a;
}

TestServer::TestServer(const std::filesystem::path& folder, Kind kind) : m_tls(kind != Kind::Http) {
    TestAuthority& a = TestAuthority::get();
    std::filesystem::create_directories(folder);
    m_ca_file = folder / "ca.pem";
    write(m_ca_file, pem(a.ca.get()));
    if (m_tls) {
        const bool trusted = kind == Kind::Https;
        const auto cert = folder / (trusted ? "server.pem" : "stranger.pem");
        const auto key = folder / (trusted ? "server.key" : "stranger.key");
        write(cert, pem(trusted ? a.server.get() : a.stranger.get()));
        write(key, pem(trusted ? a.server_key.get() : a.stranger_key.get()));
        m_server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    // Binding already picks the port, so base() is valid before start().
    m_port = m_server->bind_to_any_port("127.0.0.1");
}

void TestServer::start() {
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running()) std::this_thread::yield();
}

TestServer::~TestServer() {
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

std::string TestServer::base() const {
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

}  // namespace tvx::online::testing
