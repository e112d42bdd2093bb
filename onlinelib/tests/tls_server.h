// An HTTPS (or HTTP) server on 127.0.0.1 for the tests of the services: a
// cpp-httplib server with a certificate for 127.0.0.1 issued by a test
// authority, which the library trusts only through the user's setting.
#pragma once

#include "onlinelib/tests/pki.h"

#include <httplib.h>  // built with TLS: CPPHTTPLIB_OPENSSL_SUPPORT comes from its pkg-config

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace tvx::online::testing {

// The authority and the server key, made once per test program.
struct TestAuthority {
    Key ca_key = rsa_key(), server_key = rsa_key();
    Cert ca, server, stranger;  // stranger: the same host, an authority nobody trusts
    Key stranger_key = rsa_key();
    TestAuthority();
    static TestAuthority& get();
};

class TestServer {
public:
    enum class Kind { Https, UntrustedHttps, Http };
    // Certificate files go to `folder`.
    explicit TestServer(const std::filesystem::path& folder, Kind kind = Kind::Https);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    httplib::Server& http() { return *m_server; }
    // Starts listening once the handlers are in place.
    void start();
    std::string base() const;  // "https://127.0.0.1:port"
    // The authority file to name in the user's settings.
    std::filesystem::path ca_file() const { return m_ca_file; }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    std::filesystem::path m_ca_file;
    int m_port = 0;
    bool m_tls = true;
};

}  // namespace tvx::online::testing
