/*
 * The bus events every I2C part shares and the pin engine that decodes them
 * from SCL and SDA. The engine counts SCL rises in nine-clock frames: the
 * controller's bits are sampled on the rise, the part changes SDA only while
 * SCL is low (right after a fall), and an SDA change while SCL is high is a
 * start (falling) or a stop (rising).
 */
#include "sim/board/parts/i2c_part.h"

#include <cstdio>
#include <utility>

// Turns line levels into bus events, and those events into a log and calls to the concrete part's
// hooks. An SCL rise samples a bit; a fall moves the phase on, asks the part when a byte is due
// and puts its answer on SDA. A segment opens in address and closes at the stop or the next start,
// so start must come before each new address. The mutex is not recursive, so hooks run outside it:
// they may call violation, which locks it.
tn_i2c_part::tn_i2c_part(std::string kind_name, uint8_t address) : kind(std::move(kind_name)), address7(address) {}

void tn_i2c_part::start() {
    end_segment(tn_i2c_end::restart);
}

bool tn_i2c_part::address(uint8_t address, bool read) {
    if (address != address7) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tn_i2c_segment segment;
        segment.address = address;
        segment.read = read;
        log_.push_back(segment);
    }
    selected_ = true;
    reading_ = read;
    // Without this, an acknowledge left from an earlier read would count as a violation in a read
    // that ends before its first byte is answered.
    last_read_acked_ = false;
    on_select(read);
    return true;
}

bool tn_i2c_part::write(uint8_t byte) {
    if (!selected_ || reading_) {
        return false;
    }
    bool ack = on_write(byte);
    std::lock_guard<std::mutex> lock(mutex_);
    tn_i2c_segment& segment = log_.back();
    // The size before the push is the index of this byte: with two bytes logged, a refused third
    // gives 2. Later refusals keep the first index.
    if (!ack && segment.refused_at < 0) {
        segment.refused_at = static_cast<int>(segment.data.size());
    }
    segment.data.push_back(byte);
    return ack;
}

uint8_t tn_i2c_part::read() {
    if (!selected_ || !reading_) {
        return 0xff;
    }
    uint8_t byte = on_read();
    std::lock_guard<std::mutex> lock(mutex_);
    log_.back().data.push_back(byte);
    return byte;
}

void tn_i2c_part::read_ack(bool acknowledged) {
    last_read_acked_ = acknowledged;
}

void tn_i2c_part::stop() {
    end_segment(tn_i2c_end::stop);
}

void tn_i2c_part::end_segment(tn_i2c_end how) {
    // A stop after another part's address, or a second stop in a row, ends here and leaves the
    // last logged segment as it was.
    if (!selected_) {
        return;
    }
    selected_ = false;
    // A controller ends a read by refusing the last byte; an acknowledge asks for another one.
    if (reading_ && last_read_acked_) {
        violation("the controller acknowledged the last byte it read");
    }
    if (!reading_) {
        on_write_end(how);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    log_.back().end = how;
}

std::vector<tn_i2c_segment> tn_i2c_part::log() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

std::vector<std::string> tn_i2c_part::violations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return violations_;
}

void tn_i2c_part::violation(std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    violations_.push_back(std::move(text));
}

// ---- the pin engine ----

tn_i2c_pin_engine::tn_i2c_pin_engine(tn_i2c_part& part, tn_i2c_wire& wire, bool scl, bool sda)
    : part_(part), wire_(wire), scl_(scl), sda_(sda) {}

void tn_i2c_pin_engine::edge(tn_i2c_line line, bool level) {
    if (line == tn_i2c_line::scl) {
        if (level == scl_) {
            return;
        }
        // Stored before the handler runs, because driving SDA can re-enter edge. With the old high
        // level still in scl_, the engine would take its own SDA change for a start or stop.
        scl_ = level;
        level ? scl_rise() : scl_fall();
        return;
    }
    if (level == sda_) {
        return;
    }
    sda_ = level;
    if (scl_) {
        condition(level);
    }
}

// SCL is high: the rise just counted carried no bit.
void tn_i2c_pin_engine::condition(bool stop) {
    // After three bits of a byte, the rise before the stop makes bits_ 4, so bits is 3 and a
    // violation is recorded. After a complete byte and its acknowledge, bits_ is 1 and bits is 0,
    // a proper end.
    int bits = bits_ - 1;
    bool in_byte = (phase_ == phase::address || phase_ == phase::rx || phase_ == phase::tx) && bits > 0 && bits < 8;
    if (in_byte) {
        char text[64];
        std::snprintf(text, sizeof text, "%s after %d bits of a byte", stop ? "stop" : "start", bits);
        part_.violation(text);
    }
    drive_sda(false);
    bits_ = 0;
    shift_ = 0;
    if (stop) {
        part_.stop();
        phase_ = phase::idle;
        return;
    }
    part_.start();
    phase_ = phase::address;
}

void tn_i2c_pin_engine::scl_rise() {
    switch (phase_) {
        case phase::address:
        case phase::rx:
            if (bits_ < 8) {
                shift_ = static_cast<uint8_t>(shift_ << 1 | (sda_ ? 1 : 0));
            }
            break;
        case phase::ack_in:
            ack_ = !sda_;
            part_.read_ack(ack_);
            break;
        default:
            break;
    }
    bits_++;
}

void tn_i2c_pin_engine::scl_fall() {
    switch (phase_) {
        case phase::address:
        case phase::rx:
            if (bits_ == 8) {
                byte_received();
            }
            break;
        case phase::ack_out:
            if (bits_ == 9) {
                ack_out_done();
            }
            break;
        case phase::tx:
            // Bit 7 went out in send_next_byte, so after one rise bit 6 follows, and after seven
            // bit 0. The eighth fall frees SDA for the controller's acknowledge.
            if (bits_ < 8) {
                drive_sda(((shift_ >> (7 - bits_)) & 1) == 0);
            } else {
                drive_sda(false);
                phase_ = phase::ack_in;
            }
            break;
        case phase::ack_in:
            if (bits_ == 9) {
                ack_ ? send_next_byte() : (void)(phase_ = phase::idle);
            }
            break;
        case phase::idle:
            break;
    }
}

void tn_i2c_pin_engine::byte_received() {
    addressing_ = phase_ == phase::address;
    if (addressing_) {
        // The low bit is the direction and the upper seven the address: 0xA1 is a read from 0x50.
        read_ = (shift_ & 1) != 0;
        ack_ = part_.address(static_cast<uint8_t>(shift_ >> 1), read_);
    } else {
        ack_ = part_.write(shift_);
    }
    if (!ack_ && addressing_) {
        phase_ = phase::idle;  // not ours: wait for the next start
        return;
    }
    // A refused data byte leaves SDA released but still goes through ack_out, which turns idle
    // after the ninth clock.
    drive_sda(ack_);
    phase_ = phase::ack_out;
}

void tn_i2c_pin_engine::ack_out_done() {
    drive_sda(false);
    if (!ack_) {
        phase_ = phase::idle;
        return;
    }
    // In a read the part speaks next, and its first bit must be on SDA before the next rise, so it
    // goes out on this same fall.
    if (addressing_ && read_) {
        send_next_byte();
        return;
    }
    stretch();
    phase_ = phase::rx;
    bits_ = 0;
    shift_ = 0;
}

void tn_i2c_pin_engine::send_next_byte() {
    stretch();
    shift_ = part_.read();
    bits_ = 0;
    phase_ = phase::tx;
    drive_sda((shift_ & 0x80) == 0);
}

void tn_i2c_pin_engine::drive_sda(bool low) {
    if (low == sda_held_) {
        return;
    }
    // Set before the call, since hold may lead back into edge before it returns.
    sda_held_ = low;
    wire_.hold(tn_i2c_line::sda, low);
}

void tn_i2c_pin_engine::stretch() {
    uint64_t ns = part_.stretch_ns();
    if (ns == 0) {
        return;
    }
    // Called on the ninth fall, with SCL already low, so the hold makes no edge and only delays
    // the next rise.
    wire_.hold(tn_i2c_line::scl, true);
    wire_.release_scl_after(ns);
}
