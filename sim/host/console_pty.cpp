/*
 * The console port as a computer shows a USB serial port: a pseudo-terminal
 * made once the host has enumerated the board, as /dev/ttyACM0 appears. Its
 * master lives in this process image only, so every reset (which re-executes
 * the simulator) closes it: the program on the far end sees a hang-up, as it
 * would when the real port disappears. The next image makes a new one after
 * enumerating again; the link in the state directory always names the
 * current one, so a terminal program or an IDE reconnects to one path.
 *
 * The far end's line settings become the port's control requests, as the
 * host's serial driver makes them: a program opening the port raises DTR and
 * RTS, a baud rate it sets is sent as the line coding (B0 drops DTR and keeps
 * the rate), closing drops DTR. The master sees the far end's termios and
 * its last close (a hang-up until the next open), and a thread reads both
 * every few milliseconds; so `picocom -b 1200` quit without resetting the
 * port, or `stty -F PORT 1200`, is the 1200-baud touch. A state that lasts
 * less than that is seen by its end: the line coding comes before the DTR it
 * ends with. Until a program first opens the port, it counts as held open
 * (DTR up, as the plug-in left it), so the control socket's console works
 * without one.
 */
#include "sim/host/console_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "sim/host/console.h"
#include "sim/host/front_end.h"
#include "sim/host/usb_host.h"

namespace {

constexpr unsigned console_port = 0;
constexpr auto watch_period = std::chrono::milliseconds(5);

struct speed_rate {
    speed_t speed;
    unsigned baud;
};

constexpr speed_rate rates[] = {
    {B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},         {B150, 150},
    {B200, 200},       {B300, 300},       {B600, 600},       {B1200, 1200},       {B1800, 1800},
    {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},     {B38400, 38400},
    {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800},   {B500000, 500000},
    {B576000, 576000}, {B921600, 921600}, {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000},
    {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000}, {B4000000, 4000000},
};

std::string& link_path = *new std::string;  // read by the watcher while the process exits

struct far_end {
    bool open;
    termios settings;
};

// 0 for B0 and for a speed the table does not know.
uint32_t baud_of(speed_t speed) {
    for (const speed_rate& r : rates) {
        if (r.speed == speed) {
            return r.baud;
        }
    }
    return 0;
}

far_end look(int master) {
    far_end f{};
    pollfd p = {master, 0, 0};
    f.open = poll(&p, 1, 0) >= 0 && (p.revents & POLLHUP) == 0;
    tcgetattr(master, &f.settings);  // on a pty master: the far end's settings
    return f;
}

tn_usb_host::line_coding coding_of(const termios& t) {
    uint8_t bits = (t.c_cflag & CSIZE) == CS5 ? 5 : (t.c_cflag & CSIZE) == CS6 ? 6 : (t.c_cflag & CSIZE) == CS7 ? 7 : 8;
    uint8_t parity = (t.c_cflag & PARENB) == 0 ? 0 : (t.c_cflag & PARODD) != 0 ? 1 : 2;
    uint8_t stop = (t.c_cflag & CSTOPB) != 0 ? 2 : 0;
    return {baud_of(cfgetospeed(&t)), stop, parity, bits};
}

void set_dtr(bool on) {
    tn_usb_host::set_control_lines(console_port, on, on);
}

void watch(int master) {
    bool dtr = true;  // as the plug-in left it
    bool client_seen = false;
    far_end start = look(master);
    speed_t speed = cfgetospeed(&start.settings);
    for (;;) {
        std::this_thread::sleep_for(watch_period);
        far_end now = look(master);
        speed_t now_speed = cfgetospeed(&now.settings);
        client_seen = client_seen || now.open || now_speed != speed;
        if (!client_seen) {
            continue;
        }
        if (now_speed != speed) {
            speed = now_speed;
            if (!dtr) {
                set_dtr(dtr = true);  // a program opened the port to set it
            }
            if (baud_of(speed) != 0) {
                tn_usb_host::set_line_coding(console_port, coding_of(now.settings));
            }
        }
        bool want = now.open && speed != B0;
        if (want != dtr) {
            set_dtr(dtr = want);
        }
    }
}

// Raw, so that the board's output is never echoed back to it while no
// program has the port (the settings stay with the pty); opening and closing
// the far end once makes the master see a hang-up until a program opens it.
int make_pty(std::string& path) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        return -1;
    }
    char name[64];
    bool ready = grantpt(master) == 0 && unlockpt(master) == 0 && ptsname_r(master, name, sizeof name) == 0;
    int slave = ready ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (slave < 0) {
        close(master);
        return -1;
    }
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    close(slave);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    path = name;
    return master;
}

// The link moves in one step, so a program never finds it missing or half made.
bool publish(const std::string& target) {
    std::string next = link_path + ".new";
    unlink(next.c_str());
    return symlink(target.c_str(), next.c_str()) == 0 && rename(next.c_str(), link_path.c_str()) == 0;
}

}  // namespace

void tn_console_pty_prepare(const std::string& link) {
    link_path = link;
    unlink(link.c_str());
}

void tn_console_pty_open() {
    std::string path;
    int master = make_pty(path);
    if (master < 0) {
        fprintf(stderr, "tindral-sim: no pseudo-terminal for the console: %s\r\n", strerror(errno));
        return;
    }
    if (!publish(path)) {
        fprintf(stderr, "tindral-sim: cannot link %s to %s: %s\r\n", link_path.c_str(), path.c_str(), strerror(errno));
    }
    tn_front_end_set_pty_path(path);
    tn_console_attach(master, master);
    std::thread(watch, master).detach();
}
