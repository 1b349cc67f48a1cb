/*
 * What every I2C part outside the chip shares: the bus events in wire order
 * (start, address, bytes each way with their acknowledges, stop), the log of
 * what the part saw and the protocol faults it noticed. A part answers at
 * the byte level only, so one part serves both engines that reach it: the
 * TWIM model calls the events directly for a hardware transfer, and the pin
 * engine below decodes them from the SCL and SDA levels of a bit-banged bus
 * and drives the part's answers back open-drain.
 *
 * Only segments addressed to the part are logged: one per address byte it
 * acknowledged, ended by a stop, a repeated start or still open.
 */
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

enum class tn_i2c_line : uint8_t { scl, sda };
enum class tn_i2c_end : uint8_t { open, stop, restart };

struct tn_i2c_segment {
    uint8_t address = 0;
    bool read = false;
    std::vector<uint8_t> data;
    int refused_at = -1;  // index in `data` of the written byte the part did not acknowledge
    tn_i2c_end end = tn_i2c_end::open;
};

class tn_i2c_part {
public:
    tn_i2c_part(std::string kind, uint8_t address);
    virtual ~tn_i2c_part() = default;
    tn_i2c_part(const tn_i2c_part&) = delete;
    tn_i2c_part& operator=(const tn_i2c_part&) = delete;

    // The bus events, as either engine sees them.
    void start();
    bool address(uint8_t address7, bool read);  // true: acknowledged
    bool write(uint8_t byte);                   // true: acknowledged
    uint8_t read();
    void read_ack(bool acknowledged);  // the controller's answer to the byte just read
    void stop();

    // How long the part holds SCL low after each acknowledge bit.
    virtual uint64_t stretch_ns() const { return 0; }
    // A line the part holds low whatever the bus does.
    virtual bool holds_low(tn_i2c_line) const { return false; }

    std::vector<tn_i2c_segment> log() const;
    std::vector<std::string> violations() const;
    void violation(std::string text);

    const std::string kind;
    const uint8_t address7;

protected:
    // Addressed: a segment begins.
    virtual void on_select(bool /*read*/) {}
    virtual bool on_write(uint8_t byte) = 0;
    virtual uint8_t on_read() = 0;
    // A write segment has ended: a stop, or a repeated start.
    virtual void on_write_end(tn_i2c_end /*how*/) {}

private:
    void end_segment(tn_i2c_end how);

    mutable std::mutex mutex_;
    std::vector<tn_i2c_segment> log_;
    std::vector<std::string> violations_;
    bool selected_ = false;
    bool reading_ = false;
    bool last_read_acked_ = false;
};

// The pads a pin engine reaches, kept apart so the engine runs on any wire.
class tn_i2c_wire {
public:
    virtual ~tn_i2c_wire() = default;
    // Pulls the line low or lets it go, as an open-drain output does.
    virtual void hold(tn_i2c_line line, bool low) = 0;
    // Lets SCL go `ns` of board time from now: the end of a clock stretch.
    virtual void release_scl_after(uint64_t ns) = 0;
};

// Decodes a part's bus events from the resolved SCL and SDA levels and drives
// its acknowledges, read bits and clock stretches. `edge` is called on every
// change of either line's level, including those the engine itself causes.
class tn_i2c_pin_engine {
public:
    tn_i2c_pin_engine(tn_i2c_part& part, tn_i2c_wire& wire, bool scl, bool sda);
    void edge(tn_i2c_line line, bool level);

private:
    enum class phase : uint8_t { idle, address, rx, ack_out, tx, ack_in };
    void condition(bool stop);
    void scl_rise();
    void scl_fall();
    void byte_received();
    void ack_out_done();
    void send_next_byte();
    void drive_sda(bool low);
    void stretch();

    tn_i2c_part& part_;
    tn_i2c_wire& wire_;
    phase phase_ = phase::idle;
    int bits_ = 0;  // SCL rises seen in the current nine-clock frame
    uint8_t shift_ = 0;
    bool addressing_ = false;  // the frame in ack_out acknowledged an address
    bool read_ = false;
    bool ack_ = false;
    bool sda_held_ = false;
    bool scl_;
    bool sda_;
};
