// A TCP listener on 127.0.0.1 that counts the connections made to it, for
// tests that prove nothing was fetched.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace tvx::online::testing {

// A background thread accepts each connection, counts it and closes it at once without reading, so
// a client gets no data from it.
class CountingListener {
public:
    CountingListener() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        // The port stays 0 from the initialiser, so the system picks a free one, and getsockname
        // below reads it back.
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_fd, 8);
        socklen_t len = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd p{m_fd, POLLIN, 0};
                // Waits at most 20 ms, so the thread notices m_stop even when nobody connects.
                if (poll(&p, 1, 20) > 0) {
                    const int c = accept(m_fd, nullptr, nullptr);
                    if (c >= 0) {
                        ++m_connections;
                        close(c);
                    }
                }
            }
        });
    }
    // The thread uses the socket until it is joined, so the socket is closed last.
    ~CountingListener() {
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    CountingListener(const CountingListener&) = delete;
    CountingListener& operator=(const CountingListener&) = delete;

    int port() const { return m_port; }
    // The count rises when the thread accepts, which can be slightly after the client's connect
    // has returned.
    int connections() const { return m_connections; }

private:
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

}  // namespace tvx::online::testing
