// Whether the print server answers, asked without libcups: the program asks
// at start-up, and loading libcups with everything it needs would cost more
// than the rest of the start together.  The server is chosen as libcups
// chooses it, so both always mean the same one.
#include <cups/cups.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "base/xbase.h"
#include "printer/printer.h"

namespace tvx::printer {

namespace {

std::mutex g_lock;
std::string g_server;  // set_server's, "" for the usual choice

constexpr int kConnectTimeoutMs = 10000;  // as the jobs' own connection waits
constexpr const char* kDomainSocket = "/run/cups/cups.sock";

// The ServerName of a client.conf, "" when it has none.
std::string server_name_in(const std::string& file) {
    std::ifstream in(file);
    std::string line, found;
    while (std::getline(in, line)) {
        const std::string trimmed = ALLTRIM(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        const size_t space = trimmed.find_first_of(" \t");
        if (space == std::string::npos || UPPER(trimmed.substr(0, space)) != "SERVERNAME") continue;
        found = ALLTRIM(trimmed.substr(space + 1));
    }
    return found;
}

// libcups' order: the program's own choice, CUPS_SERVER, the user's
// client.conf over the system's, the local socket when it is there, else
// this computer.
std::string chosen_server() {
    {
        std::lock_guard lock(g_lock);
        if (!g_server.empty()) return g_server;
    }
    if (const char* env = std::getenv("CUPS_SERVER"); env != nullptr && *env != '\0') return env;
    std::string name;
    const char* root = std::getenv("CUPS_SERVERROOT");
    if (std::string s =
            server_name_in(std::string(root != nullptr && *root != '\0' ? root : "/etc/cups") + "/client.conf");
        !s.empty())
        name = s;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        if (std::string s = server_name_in(std::string(home) + "/.cups/client.conf"); !s.empty()) name = s;
    if (!name.empty()) return name;
    struct stat st {};
    if (::stat(kDomainSocket, &st) == 0) return kDomainSocket;
    return "localhost";
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool connect_socket_file(const std::string& path) {
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    Fd s{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    return s.fd >= 0 && ::connect(s.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

bool connect_with_timeout(const addrinfo& a) {
    Fd s{::socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a.ai_protocol)};
    if (s.fd < 0) return false;
    if (::connect(s.fd, a.ai_addr, a.ai_addrlen) == 0) return true;
    if (errno != EINPROGRESS) return false;
    pollfd p{s.fd, POLLOUT, 0};
    if (::poll(&p, 1, kConnectTimeoutMs) != 1) return false;
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool connect_host(std::string name) {
    // "host", "host:port", "[v6]:port", any of them with "/version=..." after.
    if (const size_t slash = name.find('/'); slash != std::string::npos) name.resize(slash);
    std::string host = name, port;
    if (!name.empty() && name[0] == '[') {
        const size_t close = name.find(']');
        if (close == std::string::npos) return false;
        host = name.substr(1, close - 1);
        if (close + 1 < name.size() && name[close + 1] == ':') port = name.substr(close + 2);
    } else if (const size_t colon = name.rfind(':'); colon != std::string::npos && name.find(':') == colon) {
        host = name.substr(0, colon);
        port = name.substr(colon + 1);
    }
    if (port.empty()) {
        const char* env = std::getenv("IPP_PORT");
        port = env != nullptr && *env != '\0' ? env : "631";
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &list) != 0) return false;
    bool connected = false;
    for (addrinfo* a = list; a != nullptr && !connected; a = a->ai_next) connected = connect_with_timeout(*a);
    ::freeaddrinfo(list);
    return connected;
}

}  // namespace

void set_server(std::string name) {
    cupsSetServer(name.empty() ? nullptr : name.c_str());
    std::lock_guard lock(g_lock);
    g_server = std::move(name);
}

bool available() {
    const std::string name = chosen_server();
    if (!name.empty() && name[0] == '/') return connect_socket_file(name);
    return connect_host(name);
}

}  // namespace tvx::printer
