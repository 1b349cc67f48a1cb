/*
 * What every simulated panel shares. A panel is a controller with its own
 * RAM and a glass, the part a person looks at; the two differ where the
 * controller says so (off, asleep, an e-paper's refresh still running).
 * Each panel decodes the bytes it is sent into a command log, notes every
 * protocol fault it sees in its violations, and shows its glass as a PNG on
 * request or, with a screen-dump folder set, after every frame.
 *
 * A frame is complete once the glass has changed and then stayed still for
 * a few milliseconds of board time: a controller without a frame marker
 * (a TFT written chunk by chunk) ends its frame when the writes pause. A
 * dump thread writes those frames as numbered files, KIND-ID-NNNNNN.png.
 *
 * Locking: a panel's lock guards its state; the bus calls into a panel from
 * the firmware's thread, the control socket and the dump thread read it.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/board/parts/spi_bus.h"
#include "sim/host/control.h"

struct tn_rgb {
    uint8_t r, g, b;
};

class tn_panel {
   public:
    tn_panel(std::string kind, int glass_width, int glass_height);
    virtual ~tn_panel() = default;
    tn_panel(const tn_panel&) = delete;
    tn_panel& operator=(const tn_panel&) = delete;

    // The part command: {"op": "png", "path"} writes the glass; "glass"
    // answers it as hex RGB; "log", "violations", "ram" (the kind's own
    // read-out) answer theirs; "clear" empties the log and the violations.
    // No op answers log and violations.
    control_json command(const control_json& request);
    // Writes the glass if it changed and has stayed still; true when written.
    bool dump_if_settled(const std::string& dir, uint64_t now_ns);

    const std::string kind;
    int id = 0;

   protected:
    // The glass as the viewer sees it, row by row (caller holds lock_).
    virtual void render(std::vector<tn_rgb>* glass) = 0;
    // The kind's RAM read-out for tests (caller holds lock_).
    virtual control_json ram() { return control_json::object(); }

    // Caller holds lock_. log answers the line's place, which relog
    // rewrites as a command's parameters arrive (-1: the log was full).
    int log(std::string line);
    void relog(int at, std::string line);
    void violation(std::string text);
    void glass_changed();

    std::mutex lock_;
    int glass_width_;
    int glass_height_;

   private:
    std::vector<uint8_t> glass_rgb();
    bool write_png(const std::string& path);

    std::vector<std::string> log_;
    size_t log_dropped_ = 0;
    std::vector<std::string> violations_;
    std::string last_violation_;
    size_t repeats_ = 0;
    uint64_t generation_ = 0;
    uint64_t dumped_generation_ = 0;
    uint64_t changed_ns_ = 0;
    uint32_t frames_ = 0;
};

// The panel's view of the SPI bus: bytes with the data/command level they
// were clocked with, chip-select edges, the reset pad. A panel without a
// chip select takes every hardware transfer as one selection.
struct tn_panel_spi_pads {
    int sck = -1;
    int mosi = -1;
    int cs = -1;
    bool cs_active_high = false;
    int dc = -1;     // -1: none (a 9-bit or a memory panel)
    int reset = -1;  // -1: none
};

class tn_panel_spi : public tn_spi_part {
   public:
    explicit tn_panel_spi(const tn_panel_spi_pads& pads) : pads_(pads) {}
    ~tn_panel_spi() override;
    // Watches the pads and joins the bus (the panel stays for the run).
    void connect(const std::shared_ptr<tn_panel_spi>& self);

    bool answers(const tn_spi_pads& pads) override;
    uint8_t exchange(uint8_t mosi, const tn_spi_wire& wire) override;
    void transfer_begin() override;
    void transfer_end() override;
    int miso_driver() const override { return -1; }

   protected:
    // Called with the panel's lock held.
    virtual void on_byte(bool data, uint8_t byte) = 0;
    virtual void on_select(bool /*selected*/) {}
    virtual void on_reset_pad(bool /*low*/) {}
    virtual std::mutex& panel_lock() = 0;

    tn_panel_spi_pads pads_;

   private:
    static void on_cs(void* ctx, int pad, bool level);
    static void on_reset(void* ctx, int pad, bool level);
    void select(bool active);

    std::vector<int> watches_;
    bool selected_ = false;
};

// A panel on SPI: the core and the bus side under the panel's one lock.
class tn_spi_panel : public tn_panel, public tn_panel_spi {
   public:
    tn_spi_panel(std::string kind, int glass_width, int glass_height, const tn_panel_spi_pads& pads)
        : tn_panel(std::move(kind), glass_width, glass_height), tn_panel_spi(pads) {}

   protected:
    std::mutex& panel_lock() override { return lock_; }
};

// The screen-dump folder ("" for none), for tindral-sim's --screen-dump and
// the control command; kept across board resets.
void tn_panels_set_screen_dump(const std::string& dir);
std::string tn_panels_screen_dump();
// Registers an attached panel: its part command and the dump thread's list.
int tn_panels_add(const std::shared_ptr<tn_panel>& panel);
// [{"id", "kind"}] of every panel attached, in order.
control_json tn_panels_list();

// Makes a panel from its settings, joins it to the SPI bus and registers it: {"id"}.
template <typename Panel, typename Config>
control_json tn_panels_attach_spi(const Config& config) {
    auto panel = std::make_shared<Panel>(config);
    panel->connect(panel);
    return {{"id", tn_panels_add(panel)}};
}

// Two lower-case hex digits, for the logs and violations.
std::string tn_panel_hex2(int v);

// Description helpers: the SPI pads of a panel ("sck", "mosi", "cs",
// "cs_active", "dc", "reset") and a whole number in a range.
tn_panel_spi_pads tn_panel_spi_pads_of(const control_json& spec);
int tn_panel_int(const control_json& spec, const char* field, int fallback, int low, int high);
