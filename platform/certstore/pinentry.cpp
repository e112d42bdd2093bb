// The password dialog through pinentry, spoken to in its Assuan protocol:
// the program greets with "OK", each command is answered "OK" or "ERR code
// text", GETPIN sends the password as "D" lines before its "OK".
#include "certstore/certstore.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Passed on to the child, which therefore sees the same variables as this process.
extern char** environ;

namespace tvx::certstore {

namespace {

// The error code pinentry answers when the user cancels (GPG_ERR_CANCELED,
// also "fully cancelled").
bool is_cancel(const std::string& line) {
    const long code = std::strtol(line.c_str() + 4, nullptr, 10);
    // The low 16 bits hold the error code, the bits above it the source: 83886179 is 0x5000063,
    // which leaves 0x63 = 99, a cancel; 83886081 leaves 1, another failure.
    const long err = code & 0xFFFF;
    return err == 99 || err == 198;
}

// A command ends at its line end, so a line break inside a text would cut it in two. "100%" and a
// line feed become "100%25%0A"; UTF-8 bytes pass unchanged.
std::string escape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '%' || c == '\r' || c == '\n') {
            static const char* hex = "0123456789ABCDEF";
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void unescape_into(std::string_view data, std::string& out) {
    for (size_t i = 0; i < data.size(); ++i) {
        // Decodes only when two characters follow the "%"; otherwise the "%" is kept as it is. The
        // result is appended, so a password spread over several "D" lines is joined.
        if (data[i] == '%' && i + 2 < data.size()) {
            out += static_cast<char>(std::strtol(std::string(data.substr(i + 1, 2)).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += data[i];
        }
    }
}

// One pinentry process and the socket to it. Call start() once, and command() only if it
// succeeded; the destructor ends the dialog, also after a failed start.
class Session {
public:
    ~Session() {
        if (m_fd >= 0) {
            // The answer is not read; closing the socket next gives the child an end of file as
            // well, so that the wait below does not hang on a child still reading.
            send_line("BYE");
            ::close(m_fd);
        }
        if (m_pid > 0) {
            int status = 0;
            // Collects the child so that it does not remain a zombie; a signal only restarts the
            // wait.
            while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {}
        }
        if (!m_buffer.empty()) OPENSSL_cleanse(m_buffer.data(), m_buffer.size());
    }

    bool start(const std::string& program) {
        int fds[2];
        // Close-on-exec keeps both original descriptors out of the child. The copies that dup2
        // makes as its standard input and output do not carry the flag and stay open.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        // A name without a slash is looked up in PATH.
        const int rc = posix_spawnp(&m_pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // Our copy of the child's end is closed, so a read here meets end of file once the child
        // is gone.
        m_fd = fds[0];
        if (rc != 0) {
            // After a failed spawn the pid has no defined value, and the destructor would wait for
            // it.
            m_pid = -1;
            return false;
        }
        std::string greeting;
        return read_line(greeting) && greeting.rfind("OK", 0) == 0;
    }

    // Sends a command and reads up to its "OK" or "ERR"; "D" lines go to `data`.
    bool command(const std::string& line, std::string* reply = nullptr, std::string* data = nullptr) {
        // True means that an answer came, which may be "ERR"; a caller that cares has to look at
        // `reply`. False means that the connection broke.
        if (!send_line(line)) return false;
        for (std::string answer;;) {
            if (!read_line(answer)) return false;
            if (answer.rfind("D ", 0) == 0) {
                if (data != nullptr) unescape_into(std::string_view(answer).substr(2), *data);
                // The line may have carried the password.
                OPENSSL_cleanse(answer.data(), answer.size());
                continue;
            }
            if (answer == "OK" || answer.rfind("OK ", 0) == 0 || answer.rfind("ERR", 0) == 0) {
                if (reply != nullptr) *reply = answer;
                return true;
            }
            // Status and comment lines ("S ...", "# ...") say nothing we need.
        }
    }

private:
    bool send_line(const std::string& line) {
        const std::string out = line + "\n";
        size_t done = 0;
        while (done < out.size()) {
            // One send may take only part of the text, hence the loop. MSG_NOSIGNAL makes a
            // vanished child an error return rather than a SIGPIPE that would end the program.
            const ssize_t n = ::send(m_fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    bool read_line(std::string& line) {
        line.clear();
        for (;;) {
            // One read may bring several lines: of "D x\nOK\n" the first call returns "D x" and
            // leaves "OK\n" in the buffer for the next.
            const size_t nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                line.assign(m_buffer, 0, nl);
                OPENSSL_cleanse(m_buffer.data(), nl + 1);
                m_buffer.erase(0, nl + 1);
                return true;
            }
            char chunk[512];
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            // End of file or an error; an unfinished line is not handed out.
            if (n <= 0) return false;
            m_buffer.append(chunk, static_cast<size_t>(n));
            OPENSSL_cleanse(chunk, sizeof chunk);
        }
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_buffer;
};

std::string chosen_program(const std::string& program) {
    if (!program.empty()) return program;
    const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    return display ? "pinentry" : "pinentry-curses";
}

std::string terminal_name() {
    // Any of the three will do, so a terminal is still found when input or output is redirected.
    for (int fd : {0, 1, 2})
        if (const char* name = ttyname(fd)) return name;
    return {};
}

}  // namespace

PasswordPrompt pinentry(std::string program, std::string title) {
    // The program is chosen once, when the prompt is made; each call of the prompt then runs a
    // process of its own.
    return [program = chosen_program(program), title = std::move(title)](
               const std::string& description, const std::string& error) -> Result<std::optional<Secret>> {
        const Error no_dialog(kNoDialog, "nie można uruchomić programu do podania hasła (" + program + ")");
        Session s;
        if (!s.start(program)) return no_dialog;
        std::string reply;
        // The child's standard input and output are the socket, so it must be told which terminal
        // to draw on. The replies to the options are ignored.
        if (const std::string tty = terminal_name(); !tty.empty()) s.command("OPTION ttyname=" + tty);
        if (const char* term = std::getenv("TERM")) s.command("OPTION ttytype=" + std::string(term));
        // The usual order of precedence for the character set; the first variable that is not
        // empty wins.
        for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            if (const char* value = std::getenv(v); value != nullptr && *value != '\0') {
                s.command("OPTION lc-ctype=" + std::string(value));
                break;
            }
        }
        // These fail only when the connection breaks; an "ERR" to one of them does not stop the
        // dialog.
        if (!s.command("SETTITLE " + escape(title)) || !s.command("SETDESC " + escape(description)) ||
            !s.command("SETPROMPT " + escape("Hasło:")) || !s.command("SETOK OK") ||
            !s.command("SETCANCEL " + escape("Anuluj")))
            return no_dialog;
        if (!error.empty() && !s.command("SETERROR " + escape(error))) return no_dialog;
        std::string pin;
        if (!s.command("GETPIN", &reply, &pin)) {
            OPENSSL_cleanse(pin.data(), pin.size());
            return no_dialog;
        }
        if (reply.rfind("ERR", 0) == 0) {
            OPENSSL_cleanse(pin.data(), pin.size());
            if (is_cancel(reply)) return std::optional<Secret>();
            return Error(kNoDialog, "program do podania hasła odpowiedział: " + reply.substr(4));
        }
        // An "OK" without a "D" line gives an empty password, which is not the same as a cancel.
        return std::optional<Secret>(Secret(std::move(pin)));
    };
}

}  // namespace tvx::certstore
