/*
 * The control socket: the command table, the dispatcher and the server.
 *
 * Commands register from their own files through static
 * control_registration objects, so the table is built before main and
 * only read afterwards. Each connection gets a thread; requests on one
 * connection run in order, requests on different connections may overlap,
 * so handlers guard their own state. A reply that ends in an action (the
 * board resetting, powering off) is written first, then the action runs.
 * The firmware may restart on its own in answer to a request (a fatal error,
 * the 1200-baud touch) while that request's reply is still being written: a
 * restart waits for the reply, so a client never sends an accepted request
 * a second time to the new process.
 */
#include "sim/host/control.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "sim/board/board.h"
#include "sim/host/control_server.h"

namespace {

std::map<std::string, control_handler>& table() {
    static auto* t = new std::map<std::string, control_handler>;  // outlives every registration
    return *t;
}

thread_local std::function<void()> pending_action;

// Held while a request is answered. A restart takes it for good; the bound
// keeps a request that waits for the restarting thread from holding it off.
std::timed_mutex& answering = *new std::timed_mutex;
thread_local bool answering_here = false;

void finish_answers() {
    if (!answering_here) {
        static_cast<void>(answering.try_lock_for(std::chrono::seconds(5)));
    }
}

control_json failure(const std::string& text) {
    return control_json{{"ok", false}, {"error", text}};
}

// A JSON library message without its "[json.exception.NAME.ID] " tag, in
// the words of the request: a missing key, a value of the wrong type.
std::string request_fault(const control_json::exception& e) {
    std::string text = e.what();
    size_t tag = text.find("] ");
    if (text.rfind("[json.exception.", 0) == 0 && tag != std::string::npos) {
        text.erase(0, tag + 2);
    }
    size_t open = text.find('\'');
    size_t close = text.rfind('\'');
    if (e.id == 403 && open < close) {  // key 'NAME' not found
        return "\"" + text.substr(open + 1, close - open - 1) + "\" is missing";
    }
    if (e.id == 302) {  // type must be T, but is U
        return "a value has the wrong type (" + text + ")";
    }
    return text;
}

control_json run(const std::string& line) {
    control_json request = control_json::parse(line, nullptr, false);
    if (request.is_discarded() || !request.is_object()) {
        return failure("request is not a JSON object");
    }
    auto cmd = request.find("cmd");
    if (cmd == request.end() || !cmd->is_string()) {
        return failure("request has no \"cmd\" string");
    }
    auto handler = table().find(cmd->get<std::string>());
    if (handler == table().end()) {
        return failure("unknown command: " + cmd->get<std::string>());
    }
    try {
        control_json reply = handler->second(request);
        if (!reply.is_object()) {
            reply = control_json::object();
        }
        if (!reply.contains("ok")) {
            reply["ok"] = true;
        }
        return reply;
    } catch (const control_error& e) {
        return failure(e.what());
    } catch (const control_json::exception& e) {
        return failure("bad request: " + request_fault(e));
    }
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool answer(int fd, const std::string& line) {
    std::lock_guard<std::timed_mutex> g(answering);
    answering_here = true;
    bool sent = write_all(fd, control_dispatch(line) + "\n");
    answering_here = false;
    return sent;
}

void serve_client(int fd) {
    std::string buffer;
    char chunk[4096];
    for (;;) {
        size_t nl;
        while ((nl = buffer.find('\n')) != std::string::npos) {
            std::string line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            bool sent = answer(fd, line);
            std::function<void()> action = std::move(pending_action);
            pending_action = nullptr;
            if (action) {
                action();
            }
            if (!sent) {
                close(fd);
                return;
            }
        }
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            close(fd);
            return;
        }
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

void accept_loop(int listen_fd) {
    for (;;) {
        int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;
        }
        try {
            std::thread(serve_client, fd).detach();
        } catch (const std::system_error&) {
            // No thread now (the process may be re-executing for a reset): the client reconnects.
            close(fd);
        }
    }
}

}  // namespace

control_registration::control_registration(const char* name, control_handler handler) {
    table()[name] = handler;
}

std::string control_dispatch(const std::string& line) {
    // Byte data read back as "text" may be any bytes: what is not UTF-8 is replaced, never a crash.
    return run(line).dump(-1, ' ', false, control_json::error_handler_t::replace);
}

void control_after_reply(std::function<void()> action) {
    pending_action = std::move(action);
}

int tn_control_listen(const std::string& path) {
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path) {
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void tn_control_serve(int listen_fd) {
    tn_board_before_restart(finish_answers);
    std::thread(accept_loop, listen_fd).detach();
}
