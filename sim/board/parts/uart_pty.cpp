/*
 * A pseudo-terminal on the board's UART wires: a person opens its path with
 * a serial terminal (picocom -b 9600 PATH). What the board sends, decoded at
 * the terminal's own settings (speed, character size, parity, stop bits, as
 * the terminal set them on the pty), comes out there; what the person types
 * goes to the board at those settings. So a terminal set to the wrong speed
 * shows garbage, as it would on a real cable.
 *
 * The peer keeps the terminal end open itself, so its settings can be read
 * and the pty stays valid while no terminal is attached; output for a
 * terminal that does not read is dropped (and logged) rather than blocking
 * the board.
 */
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "sim/board/parts/uart_peer.h"

namespace {

struct speed_row {
    speed_t code;
    uint32_t baud;
};

constexpr speed_row speeds[] = {
    {B300, 300},       {B600, 600},       {B1200, 1200},     {B2400, 2400},       {B4800, 4800},
    {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},     {B115200, 115200},
    {B230400, 230400}, {B460800, 460800}, {B500000, 500000}, {B921600, 921600},   {B1000000, 1000000},
};

speed_t speed_code(uint32_t baud) {
    for (const speed_row& r : speeds) {
        if (r.baud == baud) {
            return r.code;
        }
    }
    return B9600;
}

uint32_t speed_baud(speed_t code) {
    for (const speed_row& r : speeds) {
        if (r.code == code) {
            return r.baud;
        }
    }
    return 9600;
}

constexpr tcflag_t size_flags[] = {CS5, CS6, CS7, CS8};

tn_uart_line line_of(const termios& t) {
    tn_uart_line line;
    line.baud = speed_baud(cfgetospeed(&t));
    for (uint8_t i = 0; i < 4; i++) {
        if ((t.c_cflag & CSIZE) == size_flags[i]) {
            line.data_bits = static_cast<uint8_t>(5 + i);
        }
    }
    line.parity = (t.c_cflag & PARENB) == 0
                      ? tn_uart_parity::none
                      : ((t.c_cflag & PARODD) != 0 ? tn_uart_parity::odd : tn_uart_parity::even);
    line.stop_bits = (t.c_cflag & CSTOPB) != 0 ? 2 : 1;
    return line;
}

// A raw terminal at `line` (a pty carries at most 8 data bits).
termios termios_of(const tn_uart_line& line) {
    termios t{};
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag = (t.c_cflag & ~CSIZE) | size_flags[std::clamp<int>(line.data_bits, 5, 8) - 5];
    if (line.parity != tn_uart_parity::none) {
        t.c_cflag |= PARENB | (line.parity == tn_uart_parity::odd ? PARODD : 0);
    }
    if (line.stop_bits == 2) {
        t.c_cflag |= CSTOPB;
    }
    cfsetspeed(&t, speed_code(line.baud));
    return t;
}

class pty_peer : public tn_uart_peer {
public:
    pty_peer(int tx_pad, int rx_pad, tn_uart_line line, int master, int slave, std::string path)
        : tn_uart_peer("pty", tx_pad, rx_pad, line), master_(master), slave_(slave), path_(std::move(path)) {
        reader_ = std::thread([this] { read_terminal(); });
    }

    ~pty_peer() override {
        stop_ = true;
        reader_.join();
        close(master_);
        close(slave_);
    }

    tn_uart_peer_status status() override {
        tn_uart_peer_status s = tn_uart_peer::status();
        s.path = path_;
        return s;
    }

protected:
    tn_uart_line current_line() override {
        termios t{};
        return tcgetattr(slave_, &t) == 0 ? line_of(t) : line_;
    }

    void received(const std::vector<tn_uart_received>& frames) override {
        tn_bytes out;
        for (const tn_uart_received& r : frames) {
            out.push_back(static_cast<uint8_t>(r.value));
        }
        ssize_t n = out.empty() ? 0 : write(master_, out.data(), out.size());
        if (n < static_cast<ssize_t>(out.size())) {
            std::lock_guard<std::mutex> g(m_);
            note("terminal not reading: dropped " + std::to_string(out.size() - (n < 0 ? 0 : size_t(n))) + " bytes");
        }
    }

private:
    void read_terminal() {
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0 || (p.revents & POLLIN) == 0) {
                continue;
            }
            uint8_t buf[256];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n > 0) {
                send(tn_bytes(buf, buf + n));
            }
        }
    }

    const int master_;
    const int slave_;
    const std::string path_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

}  // namespace

std::unique_ptr<tn_uart_peer> tn_uart_pty_new(int tx_pad, int rx_pad, tn_uart_line line, std::string* error) {
    int master = -1;
    int slave = -1;
    char name[128];
    termios t = termios_of(line);
    if (openpty(&master, &slave, name, &t, nullptr) != 0) {
        *error = "no pseudo-terminal could be opened";
        return nullptr;
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return std::make_unique<pty_peer>(tx_pad, rx_pad, line, master, slave, name);
}
