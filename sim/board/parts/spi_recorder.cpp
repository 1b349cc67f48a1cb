/*
 * The recording SPI device. Both paths meet in byte_done: a hardware
 * transfer hands whole bytes through exchange, the pin decoder assembles
 * them from the clock edges it watches. The window's mode and clock come
 * from its first byte; a later byte in another mode is a violation, as is a
 * window that closes in the middle of a byte.
 *
 * Pin level, MSB first: in phase 0 the device puts a bit out before the
 * leading edge (at selection, then after every trailing edge) and samples
 * MOSI on the leading edge; in phase 1 it puts a bit out on the leading edge
 * and samples on the trailing one.
 */
#include "sim/board/parts/spi_recorder.h"

#include <cstdio>

#include "sim/board/pads/pads.h"
#include "sim/board/parts/clocked_leds.h"

namespace {

// Mode -1 (any) has to be caught first: -1 & 1 is 1, which would make an unspecified mode sample
// as phase 1.
int phase_of(int mode) {
    return mode < 0 ? 0 : (mode & 1);
}

std::string mode_text(int mode) {
    return "mode " + std::to_string(mode);
}

}  // namespace

std::shared_ptr<tn_spi_recorder> tn_spi_recorder::attach(const tn_spi_recorder_config& config) {
    auto part = std::make_shared<tn_spi_recorder>(config);
    if (config.cs >= 0) {
        part->watches_.push_back(tn_pads_watch(config.cs, on_cs, part.get()));
    }
    if (config.pads.sck >= 0) {
        part->watches_.push_back(tn_pads_watch_outside_bursts(config.pads.sck, on_sck, part.get()));
    }
    // A chip select that is already active will give no edge to report, so the selection is made
    // by hand. Without this the part would stay unselected until the line was released and
    // asserted again.
    if (config.cs >= 0 && tn_pads_level(config.cs) == config.cs_active_high) {
        part->select(true);
    }
    tn_spi_bus_attach(part);
    return part;
}

tn_spi_recorder::tn_spi_recorder(const tn_spi_recorder_config& config)
    : config_(config), driver_(tn_pads_driver("spi-recorder")) {}

tn_spi_recorder::~tn_spi_recorder() {
    // The watches hold a raw pointer to this part, so they must go before its members do.
    for (int watch : watches_) {
        tn_pads_unwatch(watch);
    }
}

// Returns a copy taken under the lock, so callers can walk it while bytes keep arriving. An open
// window without a finished byte is left out, as it would be on closing.
std::vector<tn_spi_window> tn_spi_recorder::windows() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<tn_spi_window> all = closed_;
    for (const tn_spi_window& w : open_) {
        if (!w.mosi.empty()) {
            all.push_back(w);
        }
    }
    return all;
}

std::vector<std::string> tn_spi_recorder::violations() {
    std::lock_guard<std::mutex> hold(lock_);
    return violations_;
}

void tn_spi_recorder::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_.clear();
    violations_.clear();
    // An open window is emptied in place and not removed, because a selected device still needs
    // one for its next byte. Its mode goes back to -1, so the next byte sets it anew. The script
    // position and a byte in progress are kept: after two bytes and a clear, the third script byte
    // is still next.
    for (tn_spi_window& w : open_) {
        w = tn_spi_window{-1, 0, false, {}, {}, {}, tn_pads_now()};
    }
}

bool tn_spi_recorder::answers(const tn_spi_pads& pads) {
    std::lock_guard<std::mutex> hold(lock_);
    // The clock pad alone identifies the bus here; MOSI and MISO are not compared. With a chip
    // select the answer also depends on selected_, which select keeps up to date.
    return pads.sck == config_.pads.sck && (config_.cs < 0 || selected_);
}

uint8_t tn_spi_recorder::exchange(uint8_t mosi, const tn_spi_wire& wire) {
    std::lock_guard<std::mutex> hold(lock_);
    if (open_.empty()) {
        open_window();
    }
    // The answer must be fetched before byte_done, which moves script_pos_ on to the next byte.
    uint8_t out = out_byte();
    if (wire.lsb_first) {
        violation("a byte was clocked LSB first");
    }
    byte_done(mosi, wire.mode, wire.frequency, false);
    return out;
}

void tn_spi_recorder::transfer_begin() {
    if (config_.cs >= 0) {
        return;
    }
    std::lock_guard<std::mutex> hold(lock_);
    // Bit-banged bytes may have left a window open; closing it first puts them in the log as a
    // window of their own, as open_window would overwrite it.
    close_window();
    open_window();
}

void tn_spi_recorder::transfer_end() {
    if (config_.cs >= 0) {
        return;
    }
    std::lock_guard<std::mutex> hold(lock_);
    close_window();
}

void tn_spi_recorder::on_cs(void* ctx, int, bool level) {
    auto* self = static_cast<tn_spi_recorder*>(ctx);
    self->select(level == self->config_.cs_active_high);
}

void tn_spi_recorder::on_sck(void* ctx, int, bool level) {
    static_cast<tn_spi_recorder*>(ctx)->clock_edge(level);
}

// Calls that don't change the state are ignored, so a repeated level neither restarts the script
// nor splits a window. On release MISO is let go, leaving the pad to other drivers.
void tn_spi_recorder::select(bool active) {
    std::lock_guard<std::mutex> hold(lock_);
    if (active == selected_) {
        return;
    }
    selected_ = active;
    if (!active) {
        if (bits_ != 0) {
            violation("the chip select was released after " + std::to_string(bits_) + " bits of a byte");
        }
        close_window();
        if (config_.pads.miso >= 0) {
            tn_pads_set(config_.pads.miso, driver_, tn_drive::none);
        }
        return;
    }
    open_window();
    // Phase 0 needs the first bit on MISO before any clock edge. open_window has to run before
    // this, as it rewinds the script that drive_bit reads.
    drive_bit(7);
}

// bits_ counts the MOSI bits sampled so far, so 7 - bits_ is the bit to put out next. In phase 0
// the trailing edge after the first sample drives bit 6; the one after the eighth finds bits_ back
// at 0 and script_pos_ advanced, so it drives bit 7 of the next byte.
void tn_spi_recorder::clock_edge(bool level) {
    if (tn_spi_bus_emitting()) {
        return;
    }
    std::lock_guard<std::mutex> hold(lock_);
    if (config_.cs >= 0 && !selected_) {
        return;
    }
    if (open_.empty()) {
        open_window();
    }
    bool leading = level != idle_level_;
    int phase = phase_of(config_.mode);
    if (leading) {
        int64_t now = static_cast<int64_t>(tn_pads_last_change_ns(config_.pads.sck));
        if (leading_edges_ == 0) {
            first_edge_ns_ = now;
        }
        last_edge_ns_ = now;
        leading_edges_++;
        if (phase == 1) {
            drive_bit(7 - bits_);
        }
    }
    bool sample = phase == 0 ? leading : !leading;
    if (!sample) {
        if (phase == 0) {
            drive_bit(7 - bits_);
        }
        return;
    }
    shift_in_ = static_cast<uint8_t>(shift_in_ << 1 | (tn_pads_level(config_.pads.mosi) ? 1 : 0));
    if (++bits_ < 8) {
        return;
    }
    // Eight leading edges span seven clock periods, hence the minus one: 7000 ns from first to
    // last gives 7 * 1000000000 / 7000 = 1000000 Hz. The LL constant keeps the product in 64 bits.
    // The frequency stays 0 when no time passed between the edges.
    uint32_t frequency = 0;
    if (leading_edges_ > 1 && last_edge_ns_ > first_edge_ns_) {
        frequency = static_cast<uint32_t>((leading_edges_ - 1) * 1000000000LL / (last_edge_ns_ - first_edge_ns_));
    }
    // Only the polarity is observed; the phase is the configured one. A mode 0 device whose clock
    // idled high therefore reports mode 2, and mode any gives 0 or 2.
    int mode = (idle_level_ ? 2 : 0) + phase;
    byte_done(shift_in_, mode, frequency, true);
    bits_ = 0;
    shift_in_ = 0;
    leading_edges_ = 0;
}

void tn_spi_recorder::open_window() {
    uint64_t opened = config_.cs >= 0 ? tn_pads_last_change_ns(config_.cs) : tn_pads_now();
    // Replaces whatever was open, which keeps open_ at one entry at most; a window worth logging
    // must go through close_window first.
    open_.assign(1, tn_spi_window{-1, 0, false, {}, {}, {}, opened});
    script_pos_ = 0;
    bits_ = 0;
    shift_in_ = 0;
    leading_edges_ = 0;
    idle_level_ = config_.pads.sck >= 0 && tn_pads_level(config_.pads.sck);
}

// A selection in which no byte was clocked leaves nothing in the log.
void tn_spi_recorder::close_window() {
    for (const tn_spi_window& w : open_) {
        if (!w.mosi.empty()) {
            closed_.push_back(w);
        }
    }
    open_.clear();
}

// Reads without advancing, so all eight drive_bit calls and the log entry in byte_done see the
// same byte.
uint8_t tn_spi_recorder::out_byte() const {
    return script_pos_ < config_.script.size() ? config_.script[script_pos_] : 0xFF;
}

// Needs lock_ held and a window open, since it takes open_.front(). Later bytes are compared with
// the window's own mode and not the configured one, so a window clocked throughout in one wrong
// mode gives a single violation.
void tn_spi_recorder::byte_done(uint8_t mosi, int mode, uint32_t frequency, bool pins) {
    tn_spi_window& w = open_.front();
    if (w.mode < 0) {
        w.mode = mode;
        w.frequency = frequency;
        w.pins = pins;
        if (config_.mode >= 0 && mode != config_.mode) {
            violation(mode_text(mode) + " was clocked; the device works in " + mode_text(config_.mode));
        }
    } else if (mode != w.mode) {
        violation(mode_text(mode) + " was clocked inside a window that began in " + mode_text(w.mode));
    }
    w.mosi.push_back(mosi);
    w.miso.push_back(out_byte());
    if (config_.dc >= 0) {
        w.dc.push_back(tn_pads_level(config_.dc) ? '1' : '0');
    }
    script_pos_++;
}

// Bit `bit` (7 = MSB) of the byte now going out, on MISO.
void tn_spi_recorder::drive_bit(int bit) {
    if (config_.pads.miso < 0 || bit < 0) {
        return;
    }
    // For 0xA5 and bit 5, 0xA5 >> 5 is 5, whose lowest bit is 1, so MISO goes high.
    bool high = (out_byte() >> bit & 1) != 0;
    tn_pads_set(config_.pads.miso, driver_, high ? tn_drive::high : tn_drive::low);
}

// Callers already hold lock_, which is not recursive; locking it here would deadlock.
void tn_spi_recorder::violation(const std::string& text) {
    violations_.push_back(text);
}

namespace {

int optional_pad(const control_json& spec, const char* field) {
    return spec.contains(field) ? tn_part_pad(spec, field) : -1;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

std::vector<uint8_t> script_of(const control_json& spec) {
    std::string text = spec.value("script", std::string());
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = hex_digit(text[i]);
        // An odd digit at the end has no partner and counts as invalid: "a5f" yields 0xA5 and then
        // throws.
        int lo = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
        if (hi < 0 || lo < 0) {
            throw control_error("\"script\" must be bytes in hex, two digits each");
        }
        bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return bytes;
}

tn_spi_recorder_config config_of(const control_json& spec) {
    tn_spi_recorder_config c;
    c.pads = {tn_part_pad(spec, "sck"), optional_pad(spec, "mosi"), optional_pad(spec, "miso")};
    c.cs = optional_pad(spec, "cs");
    std::string active = spec.value("cs_active", std::string("low"));
    if (active != "low" && active != "high") {
        throw control_error("\"cs_active\" must be \"low\" or \"high\"");
    }
    c.cs_active_high = active == "high";
    c.mode = spec.value("mode", -1);
    // An explicit -1 passes too and means the same as leaving the field out.
    if (c.mode < -1 || c.mode > 3) {
        throw control_error("\"mode\" must be 0 to 3");
    }
    c.script = script_of(spec);
    c.dc = optional_pad(spec, "dc");
    return c;
}

// A window as a chain of clocked LEDs sees it.
control_json clocked_json(const tn_spi_window& w, size_t count) {
    tn_clocked_frame f = tn_clocked_leds_decode(w.mosi, count);
    control_json leds = control_json::array();
    for (const tn_clocked_led& l : f.leds) {
        leds.push_back({l.level, l.r, l.g, l.b});
    }
    return {{"leds", leds}, {"violations", f.violations}};
}

control_json window_json(const tn_spi_window& w, bool dc, size_t clocked_leds) {
    control_json j = {{"mode", w.mode},
                      {"frequency", w.frequency},
                      {"pins", w.pins},
                      {"mosi", tn_spi_hex(w.mosi)},
                      {"miso", tn_spi_hex(w.miso)},
                      {"opened_ns", w.opened_ns}};
    if (dc) {
        j["dc"] = w.dc;
    }
    if (clocked_leds > 0) {
        j["clocked_leds"] = clocked_json(w, clocked_leds);
    }
    return j;
}

}  // namespace

control_json tn_part_spi_recorder_attach(const control_json& spec) {
    // The fields are parsed before the part is attached, so a spec that throws here leaves nothing
    // on the bus or watching pads.
    tn_spi_recorder_config config = config_of(spec);
    bool dc = config.dc >= 0;
    size_t clocked_leds = spec.value("clocked_leds", size_t{0});
    auto part = tn_spi_recorder::attach(config);
    int id = tn_parts_add("spi_recorder", [part, dc, clocked_leds](const control_json& request) {
        control_json windows = control_json::array();
        for (const tn_spi_window& w : part->windows()) {
            windows.push_back(window_json(w, dc, clocked_leds));
        }
        control_json reply = {{"windows", windows}, {"violations", part->violations()}};
        // Clearing comes last, so the request that empties the log still gets its contents.
        if (request.value("clear", false)) {
            part->clear();
        }
        return reply;
    });
    return {{"id", id}};
}
