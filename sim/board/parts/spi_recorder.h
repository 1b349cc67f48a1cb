/*
 * A recording SPI device: one log entry per chip-select window in which a
 * byte was clocked, with the mode and clock it saw and the bytes in and
 * out, answering a script of bytes that starts over in every window (0xFF
 * once it runs out). Without a
 * chip select every hardware transfer is a window, and bit-banged bytes go
 * to one window that stays open.
 *
 * At pin level it decodes the pads it watches in the mode it was given
 * (mode "any" reads the clock polarity from the idle clock at selection and
 * samples as phase 0), and it drives MISO only while selected.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/board/parts/parts.h"
#include "sim/board/parts/spi_bus.h"

// {"part": "spi_recorder", "sck": PAD, "mosi": PAD, "miso": PAD, "cs": PAD,
//  "cs_active": "low" | "high", "mode": 0..3, "script": HEX, "dc": PAD,
//  "clocked_leds": N}: every field but sck may be left out (no chip select,
// mode any, an empty script, no data/command line, no LEDs). Its command
// answers {"windows": [{"mode", "frequency", "pins", "mosi", "miso",
// "opened_ns"}], "violations": [...]}, bytes in hex, the window's opening in
// board time; with "dc", each window also has "dc": the line's level at each
// byte, "0" or "1" a byte; with clocked_leds each window also carries
// {"clocked_leds": {"leds": [[level, r, g, b]...], "violations": [...]}}, the
// window as a chain of N APA102-class LEDs sees it. {"clear": true} empties
// the log after.
control_json tn_part_spi_recorder_attach(const control_json& spec);

struct tn_spi_window {
    int mode;            // -1 until a byte was clocked
    uint32_t frequency;  // Hz on the wire
    bool pins;           // decoded from the pads (a bit-banged controller)
    std::vector<uint8_t> mosi;
    std::vector<uint8_t> miso;
    std::string dc;  // with a data/command line: its level at each byte
    uint64_t opened_ns;  // board time of the selection (or first byte) that opened it
};

struct tn_spi_recorder_config {
    tn_spi_pads pads;
    int cs;  // -1: no chip select
    bool cs_active_high;
    int mode;  // 0..3, or -1 for any
    std::vector<uint8_t> script;
    int dc = -1;  // the data/command line, -1 for none
};

class tn_spi_recorder : public tn_spi_part {
   public:
    // Attached to the bus and watching its pads until it goes (tests let
    // parts go; on the board they stay for the run).
    static std::shared_ptr<tn_spi_recorder> attach(const tn_spi_recorder_config& config);
    explicit tn_spi_recorder(const tn_spi_recorder_config& config);
    ~tn_spi_recorder() override;

    // Closed windows, then the open one.
    std::vector<tn_spi_window> windows();
    std::vector<std::string> violations();
    void clear();

    bool answers(const tn_spi_pads& pads) override;
    uint8_t exchange(uint8_t mosi, const tn_spi_wire& wire) override;
    void transfer_begin() override;
    void transfer_end() override;
    int miso_driver() const override { return driver_; }

   private:
    static void on_cs(void* ctx, int pad, bool level);
    static void on_sck(void* ctx, int pad, bool level);
    void select(bool active);
    void clock_edge(bool level);
    void open_window();
    void close_window();
    uint8_t out_byte() const;
    void byte_done(uint8_t mosi, int mode, uint32_t frequency, bool pins);
    void drive_bit(int bit);
    void violation(const std::string& text);

    tn_spi_recorder_config config_;
    int driver_;
    std::vector<int> watches_;
    std::mutex lock_;
    std::vector<tn_spi_window> closed_;
    std::vector<tn_spi_window> open_;  // at most one
    std::vector<std::string> violations_;
    bool selected_ = false;
    size_t script_pos_ = 0;
    // Pin-level decoding of the byte in progress.
    bool idle_level_ = false;
    int bits_ = 0;
    uint8_t shift_in_ = 0;
    int64_t first_edge_ns_ = 0;
    int64_t last_edge_ns_ = 0;
    int leading_edges_ = 0;
};
