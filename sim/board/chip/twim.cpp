/*
 * The TWIM model (twim.h). A transfer is played on a timeline of half clock
 * periods: every bit opens with SCL low, SDA changes a quarter period later,
 * SCL rises at the half and falls at the end; a start or stop changes SDA
 * while SCL is high. Each driver's changes are recorded apart (the
 * controller's, and each part's acknowledges, read bits and clock
 * stretches), so the pads resolve the wire as the open-drain bus does.
 */
#include "sim/board/chip/twim.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "sim/board/chip/pin_routes.h"
#include "sim/board/pads/pads.h"
#include "sim/board/parts/i2c_bus.h"
#include "sim/rtos/sim_kernel.h"
#include "zephyr/rtos_errno.h"

namespace {

class timeline {
public:
    timeline(const std::vector<tn_i2c_part*>& parts, uint32_t speed_hz, uint64_t start_ns)
        : parts_(parts), half_(500'000'000u / speed_hz), start_(start_ns), t_(start_ns) {}

    // Both lines high at entry.
    void start() {
        sda_controller(true);
        t_ += half_;
        drive(-1, tn_i2c_line::scl, true);
        for (tn_i2c_part* part : parts_) {
            part->start();
        }
    }

    // SCL low at entry: SDA up, clock high, then a start.
    void restart() {
        sda_controller(false);
        quarter();
        drive(-1, tn_i2c_line::scl, false);
        t_ += half_;
        start();
    }

    void stop() {
        sda_controller(true);
        quarter();
        drive(-1, tn_i2c_line::scl, false);
        t_ += half_;
        sda_controller(false);
        t_ += half_;
        for (tn_i2c_part* part : parts_) {
            part->stop();
        }
    }

    // The controller's byte and the parts' acknowledge; false when refused.
    bool byte_out(uint8_t byte, bool addressing) {
        for (int bit = 7; bit >= 0; bit--) {
            sda_controller(((byte >> bit) & 1) == 0);
            clock();
        }
        std::vector<bool> ackers(parts_.size(), false);
        for (size_t i = 0; i < parts_.size(); i++) {
            ackers[i] = addressing ? parts_[i]->address(byte >> 1, (byte & 1) != 0) : parts_[i]->write(byte);
        }
        bool ack = std::find(ackers.begin(), ackers.end(), true) != ackers.end();
        sda(false, ackers);
        clock();
        if (ack) {
            stretch();
        }
        return ack;
    }

    // The parts' byte (the wired-AND of every one addressed for reading)
    // and the controller's acknowledge.
    uint8_t byte_in(bool ack) {
        std::vector<uint8_t> sent(parts_.size(), 0xff);
        uint8_t byte = 0xff;
        for (size_t i = 0; i < parts_.size(); i++) {
            sent[i] = parts_[i]->read();
            byte &= sent[i];
        }
        for (int bit = 7; bit >= 0; bit--) {
            std::vector<bool> low(parts_.size(), false);
            for (size_t i = 0; i < parts_.size(); i++) {
                low[i] = ((sent[i] >> bit) & 1) == 0;
            }
            sda(false, low);
            clock();
        }
        for (tn_i2c_part* part : parts_) {
            part->read_ack(ack);
        }
        sda_controller(ack);
        clock();
        if (ack) {
            stretch();
        }
        return byte;
    }

    bool overrun() const { return t_ - start_ > tn_twim_time_limit_ns; }
    uint64_t now() const { return t_; }
    std::vector<tn_i2c_edge> take_edges() {
        std::stable_sort(edges_.begin(), edges_.end(),
                         [](const tn_i2c_edge& a, const tn_i2c_edge& b) { return a.ns < b.ns; });
        return std::move(edges_);
    }

private:
    void quarter() { t_ += half_ / 2; }

    // A quarter period into SCL low: SDA takes its next bit from every driver
    // at once (the controller's and each part's), then the clock pulses.
    void sda(bool controller_low, const std::vector<bool>& parts_low) {
        quarter();
        drive(-1, tn_i2c_line::sda, controller_low);
        for (size_t i = 0; i < parts_.size(); i++) {
            drive(static_cast<int>(i), tn_i2c_line::sda, parts_low[i]);
        }
    }

    void sda_controller(bool low) { sda(low, std::vector<bool>(parts_.size(), false)); }

    void clock() {
        quarter();
        drive(-1, tn_i2c_line::scl, false);
        t_ += half_;
        drive(-1, tn_i2c_line::scl, true);
    }

    // After an acknowledge bit the longest stretch of any part holds the
    // next clock back.
    void stretch() {
        uint64_t longest = 0;
        for (size_t i = 0; i < parts_.size(); i++) {
            uint64_t ns = parts_[i]->stretch_ns();
            if (ns == 0) {
                continue;
            }
            edges_.push_back({t_, tn_i2c_line::scl, static_cast<int>(i), true});
            edges_.push_back({t_ + ns, tn_i2c_line::scl, static_cast<int>(i), false});
            longest = std::max(longest, ns);
        }
        t_ += longest;
    }

    void drive(int driver, tn_i2c_line line, bool low) {
        bool& state = held_[{driver, line}];
        if (state == low) {
            return;
        }
        state = low;
        edges_.push_back({t_, line, driver, low});
    }

    const std::vector<tn_i2c_part*>& parts_;
    std::map<std::pair<int, tn_i2c_line>, bool> held_;
    std::vector<tn_i2c_edge> edges_;
    uint64_t half_;
    uint64_t start_;
    uint64_t t_;
};

bool line_held(const std::vector<tn_i2c_part*>& parts) {
    return std::any_of(parts.begin(), parts.end(), [](const tn_i2c_part* p) {
        return p->holds_low(tn_i2c_line::scl) || p->holds_low(tn_i2c_line::sda);
    });
}

bool is_read(const i2c_msg& msg) {
    return (msg.flags & I2C_MSG_RW_MASK) == I2C_MSG_READ;
}

// A message opens with an address byte when it is the first, follows a
// stop, asks for a restart or turns the direction.
bool opens(const i2c_msg* msgs, uint8_t i) {
    return i == 0 || (msgs[i - 1].flags & I2C_MSG_STOP) != 0 || (msgs[i].flags & I2C_MSG_RESTART) != 0 ||
           is_read(msgs[i]) != is_read(msgs[i - 1]);
}

// The last byte of a read is refused when the next message does not go on
// reading the same stretch.
bool read_continues(const i2c_msg* msgs, uint8_t num_msgs, uint8_t i) {
    return (msgs[i].flags & I2C_MSG_STOP) == 0 && i + 1 < num_msgs && !opens(msgs, uint8_t(i + 1));
}

// Plays the messages; a refusal or an overrun stops the bus at once.
int play(timeline& line, const i2c_msg* msgs, uint8_t num_msgs, uint16_t addr) {
    auto fail = [&line] {
        line.stop();
        return -ZEPHYR_EIO;
    };
    bool open = false;
    for (uint8_t i = 0; i < num_msgs; i++) {
        const i2c_msg& msg = msgs[i];
        if (!open || opens(msgs, i)) {
            open ? line.restart() : line.start();
            open = true;
            if (!line.byte_out(static_cast<uint8_t>(addr << 1 | (is_read(msg) ? 1 : 0)), true)) {
                return fail();
            }
        }
        for (uint32_t k = 0; k < msg.len; k++) {
            if (line.overrun()) {
                return fail();
            }
            if (is_read(msg)) {
                msg.buf[k] = line.byte_in(k + 1 < msg.len || read_continues(msgs, num_msgs, i));
            } else if (!line.byte_out(msg.buf[k], false)) {
                return fail();
            }
        }
        if ((msg.flags & I2C_MSG_STOP) != 0 || i + 1 == num_msgs) {
            line.stop();
            open = false;
        }
    }
    return line.overrun() ? -ZEPHYR_EIO : 0;
}

}  // namespace

tn_twim_outcome tn_twim_run(const std::vector<tn_i2c_part*>& parts, const i2c_msg* msgs, uint8_t num_msgs,
                            uint16_t addr, uint32_t speed_hz, uint64_t start_ns) {
    tn_twim_outcome outcome;
    outcome.end_ns = start_ns;
    if (addr > 0x7f) {
        outcome.code = -ZEPHYR_EINVAL;
        return outcome;
    }
    if (line_held(parts)) {
        outcome.code = -ZEPHYR_EBUSY;
        return outcome;
    }
    timeline line(parts, speed_hz, start_ns);
    outcome.code = play(line, msgs, num_msgs, addr);
    outcome.end_ns = line.now();
    outcome.edges = line.take_edges();
    return outcome;
}

// ---- the instances ----

namespace {

constexpr uint8_t function_scl = 11;  // pin-control functions of the TWIM lines
constexpr uint8_t function_sda = 12;

struct twim_state {
    uint32_t reg_addr;
    bool enabled = false;
    uint32_t config = 0;  // 0: not configured yet
    uint32_t speed_hz = 100000;
    uint64_t busy_until_ns = 0;
    int inject_code = 0;
    int inject_times = 0;
};

std::mutex twims_lock;
twim_state twims[tn_twim_count] = {{0x40003000}, {0x40004000}};

// Waits until the board clock has passed the end of the transfer, as the
// driver waits for the controller's completion.
void wait_until(int64_t ns) {
    for (int64_t now = tn_sim_board_ns(); now < ns; now = tn_sim_board_ns()) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<int64_t>(ns - now, 200000)));
    }
}

void emit(const tn_twim_outcome& outcome, int scl, int sda, const std::vector<int>& drivers) {
    for (const tn_i2c_edge& e : outcome.edges) {
        int pad = e.line == tn_i2c_line::scl ? scl : sda;
        tn_drive drive = tn_i2c_drive(e.low);
        if (e.driver < 0) {
            tn_pads_set_chip_at(pad, drive, e.ns);
        } else {
            tn_pads_set_at(pad, drivers[size_t(e.driver)], drive, e.ns);
        }
    }
}

bool take_injection(twim_state& t, int* code) {
    if (t.inject_times == 0) {
        return false;
    }
    t.inject_times--;
    *code = t.inject_code;
    return true;
}

}  // namespace

void tn_twim_enable(int index, bool on) {
    std::lock_guard<std::mutex> lock(twims_lock);
    twims[index].enabled = on;
    if (!on) {
        twims[index].config = 0;
    }
}

// The chip's TWIM runs at 100, 250 or 400 kHz: the fast-plus class and
// above are refused, as are 10-bit addresses.
int tn_twim_configure(int index, uint32_t dev_config) {
    std::lock_guard<std::mutex> lock(twims_lock);
    if ((dev_config & I2C_ADDR_10_BITS) != 0) {
        return -ZEPHYR_EINVAL;
    }
    uint32_t speed = I2C_SPEED_GET(dev_config);
    if (speed != I2C_SPEED_STANDARD && speed != I2C_SPEED_FAST) {
        return -ZEPHYR_EINVAL;
    }
    twims[index].speed_hz = speed == I2C_SPEED_STANDARD ? 100000 : 400000;
    twims[index].config = dev_config;
    return 0;
}

int tn_twim_get_config(int index, uint32_t* dev_config) {
    std::lock_guard<std::mutex> lock(twims_lock);
    if (twims[index].config == 0) {
        return -ZEPHYR_ENOSYS;
    }
    *dev_config = twims[index].config;
    return 0;
}

void tn_twim_inject(int index, int code, int times) {
    std::lock_guard<std::mutex> lock(twims_lock);
    twims[index].inject_code = code;
    twims[index].inject_times = times;
}

int tn_twim_transfer(int index, const i2c_msg* msgs, uint8_t num_msgs, uint16_t addr) {
    std::unique_lock<std::mutex> lock(twims_lock);
    twim_state& t = twims[index];
    int code = 0;
    if (take_injection(t, &code)) {
        return code;
    }
    if (!t.enabled) {
        return -ZEPHYR_EIO;
    }
    int scl = tn_route_pad(t.reg_addr, function_scl);
    int sda = tn_route_pad(t.reg_addr, function_sda);
    if (scl < 0 || sda < 0) {
        return -ZEPHYR_EIO;
    }
    // Stamped in the thread's wire time; the call lasts as long on the board's clock.
    uint64_t now = tn_pads_now();
    uint64_t start = std::max(now, t.busy_until_ns);
    int64_t board_start = tn_sim_board_ns();
    tn_twim_outcome outcome;
    {
        tn_i2c_hw_transfer bus(scl, sda);
        tn_pads_set_chip(scl, tn_i2c_drive(false));  // the pin-control word's pull-up
        tn_pads_set_chip(sda, tn_i2c_drive(false));
        if (!tn_pads_level(scl) || !tn_pads_level(sda)) {
            return -ZEPHYR_EBUSY;
        }
        outcome = tn_twim_run(bus.parts, msgs, num_msgs, addr, t.speed_hz, start);
        emit(outcome, scl, sda, bus.drivers);
    }
    t.busy_until_ns = outcome.end_ns;
    lock.unlock();
    tn_sim_thread_advance(static_cast<int64_t>(outcome.end_ns - now));
    wait_until(board_start + static_cast<int64_t>(outcome.end_ns - start));
    return outcome.code;
}
