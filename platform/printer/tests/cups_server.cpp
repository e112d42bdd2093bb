/*
 * Sets up what a print test needs: loopback printers that store the bytes they receive, and a
 * cupsd running from its own temporary folder. A job goes from that cupsd over TCP to a
 * RawPrinter, whose thread reads it to the end and stores it under a mutex for wait_for to hand
 * out. CupsServer::start must succeed before add_queue, because both the address and the log
 * folder come from it. On failure its methods return false and leave the reason in m_why. The
 * destructors stop the thread and the cupsd process and delete the folder.
 */
#include "cups_server.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace tvx::printer::testing {
namespace fs = std::filesystem;

// Shared between the accepting thread and the test: jobs is read and written only with mutex held,
// and changed is signalled after each job is added.
struct RawPrinter::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> jobs;
    std::thread thread;
};

namespace {

// Binding to port 0 lets the kernel pick a free port, and getsockname then reads back which one it
// was. Returns the listening socket, which the caller must close, or -1 with port left untouched.
int listen_on_free_port(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

// A port nobody listens on now (cupsd binds it a moment later).
int free_port() {
    int port = 0;
    int fd = listen_on_free_port(port);
    if (fd >= 0) close(fd);
    return port;
}

// Connects and hangs up without sending a request. On loopback a port without a listener refuses
// at once, so start_once can call this in a polling loop.
bool answers(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// Runs a program with arguments (no shell) and waits; its output goes to `log`.
int run(const std::vector<std::string>& argv, const std::string& log) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        FILE* f = std::fopen(log.c_str(), "a");
        if (f) {
            dup2(fileno(f), 1);
            dup2(fileno(f), 2);
        }
        // execvp wants a null-terminated array of char*. The pointers refer to the strings in
        // argv, which stay alive until the exec replaces the process.
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when the exec failed. _exit skips the exit handlers and stdio buffers
        // inherited from the test process, and the caller sees 127, as from a shell that finds no
        // such command.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and gives -1, so callers need only compare with
    // 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The last lines of a file, or "" when it cannot be opened. With 50 lines in the file and 20
// wanted the loop starts at index 30; with 5 it starts at 0, since the unsigned subtraction would
// wrap.
std::string tail(const std::string& file, size_t lines) {
    std::ifstream in(file);
    std::vector<std::string> all;
    for (std::string l; std::getline(in, l);) all.push_back(l);
    std::string out;
    for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i) out += all[i] + "\n";
    return out;
}

}  // namespace

RawPrinter::RawPrinter() : m_state(new State) {
    m_fd = listen_on_free_port(m_port);
    if (m_fd < 0) return;
    // Connections are served one after another, while further ones wait in the listen backlog. The
    // thread uses m_fd and m_state without owning them, so the destructor has to join it before
    // releasing either.
    m_state->thread = std::thread([this] {
        for (;;) {
            int c = accept(m_fd, nullptr, nullptr);
            if (c < 0) return;  // the listening socket was shut down
            std::string data;
            char buf[65536];
            for (;;) {
                ssize_t n = recv(c, buf, sizeof buf, 0);
                // The sender closing its side marks the end of the job, as a raw stream carries no
                // length. A read error ends it too, and what came before is kept.
                if (n <= 0) break;
                data.append(buf, static_cast<size_t>(n));
            }
            close(c);
            std::lock_guard lock(m_state->mutex);
            m_state->jobs.push_back(std::move(data));
            m_state->changed.notify_all();
        }
    });
}

RawPrinter::~RawPrinter() {
    if (m_fd >= 0) {
        // Shutting the socket down wakes the blocked accept, which ends the thread. The descriptor
        // is closed only after the join, so its number cannot be reused while the thread may still
        // pass it to accept.
        shutdown(m_fd, SHUT_RDWR);
        if (m_state->thread.joinable()) m_state->thread.join();
        close(m_fd);
    }
    delete m_state;
}

// Gives a copy taken under the lock. After a timeout it holds fewer than count jobs, so callers
// check the size; it may also hold more.
std::vector<std::string> RawPrinter::wait_for(size_t count, double seconds) {
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait_for(lock, std::chrono::milliseconds(static_cast<int>(seconds * 1000)),
                              [&] { return m_state->jobs.size() >= count; });
    return m_state->jobs;
}

CupsServer::CupsServer() = default;

CupsServer::~CupsServer() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        // Gives cupsd about five seconds (100 waits of 50 ms) to end on SIGTERM. Once the loop has
        // reaped it, the next waitpid returns -1 instead of 0, and SIGKILL is not sent.
        for (int i = 0; i < 100 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (waitpid(m_pid, &status, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
    }
    if (!m_dir.empty()) {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
}

bool CupsServer::start() {
    // The port is free when chosen but another process may take it before
    // cupsd binds it; a few fresh tries make that harmless.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (start_once()) return true;
        // Only a cupsd that exited by itself is worth another try, and start_once's message is
        // what tells that case apart. A missing program, or one still running without answering,
        // would fail the same way again.
        if (m_pid > 0 || m_why.find("cupsd ended") == std::string::npos) return false;
    }
    return false;
}

bool CupsServer::start_once() {
    if (!m_dir.empty()) {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
        m_dir.clear();
    }
    const char* cupsd = "/usr/sbin/cupsd";
    if (access(cupsd, X_OK) != 0) {
        m_why = "cupsd is not installed (/usr/sbin/cupsd; Debian package cups-daemon)";
        return false;
    }
    char tmpl[] = "/tmp/tvx-cups-XXXXXX";
    if (!mkdtemp(tmpl)) {
        m_why = "no temporary folder";
        return false;
    }
    // Set only once mkdtemp has made the folder, so the removal here and in the destructor only
    // ever touches a folder of this object's own.
    m_dir = tmpl;
    // As root cupsd runs its backends as "lp", which must reach the spool.
    chmod(m_dir.c_str(), 0755);
    for (const char* d : {"spool", "spool/temp", "log", "cache", "state"}) fs::create_directories(m_dir + "/" + d);
    std::string user = "lp", group = "lp";
    // Without root cupsd cannot switch to another account, so it is configured with the one
    // running the test.
    if (geteuid() != 0) {
        if (passwd* pw = getpwuid(geteuid())) user = pw->pw_name;
        if (::group* gr = getgrgid(getegid())) group = gr->gr_name;
    }
    m_port = free_port();
    {
        // The inner block closes both streams, and so flushes them, before cupsd is started to
        // read the files. With "Order Deny,Allow" and no authentication, lpadmin can add queues
        // without a password.
        std::ofstream c(m_dir + "/cupsd.conf");
        c << "Listen 127.0.0.1:" << m_port << "\n"
          << "Browsing Off\nLogLevel warn\nMaxLogSize 0\nWebInterface No\nDefaultAuthType None\n"
          << "<Location />\nOrder Deny,Allow\n</Location>\n"
          << "<Policy default>\nJobPrivateAccess all\nJobPrivateValues none\n"
          << "SubscriptionPrivateAccess all\nSubscriptionPrivateValues none\n"
          << "<Limit All>\nOrder Deny,Allow\n</Limit>\n</Policy>\n";
        std::ofstream f(m_dir + "/cups-files.conf");
        f << "User " << user << "\nGroup " << group << "\n"
          << "ServerRoot " << m_dir << "\nStateDir " << m_dir << "/state\nCacheDir " << m_dir << "/cache\n"
          << "DataDir /usr/share/cups\nServerBin /usr/lib/cups\n"
          << "RequestRoot " << m_dir << "/spool\nTempDir " << m_dir << "/spool/temp\n"
          << "AccessLog " << m_dir << "/log/access_log\nErrorLog " << m_dir << "/log/error_log\n"
          << "PageLog " << m_dir << "/log/page_log\nPrintcap " << m_dir << "/printcap\n";
    }
    const std::string conf = m_dir + "/cupsd.conf", files = m_dir + "/cups-files.conf";
    const std::string out = m_dir + "/log/cupsd.out";
    pid_t pid = fork();
    if (pid < 0) {
        m_why = "fork failed";
        return false;
    }
    if (pid == 0) {
        FILE* f = std::fopen(out.c_str(), "a");
        if (f) {
            dup2(fileno(f), 1);
            dup2(fileno(f), 2);
        }
        // With -f cupsd stays in the foreground, so the forked pid is the server itself and can be
        // waited for and signalled.
        execl(cupsd, cupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    m_pid = pid;
    // Polls for about ten seconds (200 waits of 50 ms), looking each time whether cupsd answers
    // and, if not, whether it has exited.
    for (int i = 0; i < 200; ++i) {
        if (answers(m_port)) return true;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // The process is already reaped; forgetting its pid keeps the destructor from
            // signalling an unrelated process that got the same number.
            m_pid = -1;
            m_why = "cupsd ended at start:\n" + tail(out, 20) + tail(m_dir + "/log/error_log", 20);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // m_pid stays set here, which makes start() give up and leaves the running process for the
    // destructor to end.
    m_why = "cupsd does not answer on port " + std::to_string(m_port) + ":\n" + log();
    return false;
}

bool CupsServer::add_queue(const std::string& name, const std::string& device_uri, bool make_default) {
    const std::string out = m_dir + "/log/lpadmin.out";
    // -h directs lpadmin to the private server instead of the system's. -E has to follow -p: there
    // it enables the queue and lets it accept jobs, while before -p it would ask for encryption.
    if (run({"lpadmin", "-h", address(), "-p", name, "-E", "-v", device_uri}, out) != 0) {
        m_why = "lpadmin failed:\n" + tail(out, 10) + log();
        return false;
    }
    if (make_default && run({"lpadmin", "-h", address(), "-d", name}, out) != 0) {
        m_why = "lpadmin -d failed:\n" + tail(out, 10);
        return false;
    }
    return true;
}

std::string CupsServer::log() const { return tail(m_dir + "/log/error_log", 30); }

}  // namespace tvx::printer::testing
