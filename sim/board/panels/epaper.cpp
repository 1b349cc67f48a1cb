/*
 * An e-paper panel on SPI with a busy pad. Two controller families share
 * the model: the SSD1681 class (0x24 black/white RAM, 0x26 red RAM, windows
 * 0x44/0x45 and cursors 0x4E/0x4F with little-endian rows, 0x11 data entry
 * mode, 0x12 software reset, 0x20 activation, 0x10 deep sleep) and the
 * UC8151 class (0x10 DTM1 and 0x13 DTM2 written in order, 0x04/0x02 power on
 * and off, 0x12 refresh, 0x07 deep sleep). RAM planes are one bit a pixel,
 * rows of width / 8 bytes, first pixel in the most significant bit.
 *
 * The glass changes only when an activation has run its course: the panel
 * holds busy for the refresh time in board time, then copies its planes to
 * the glass and lets busy go. A command while busy, or RAM written before a
 * reset started the controller up (after attach or a deep sleep), is a
 * violation.
 */
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "sim/board/pads/pads.h"
#include "sim/board/panels/panel.h"
#include "sim/board/panels/panels.h"
#include "sim/rtos/sim_kernel.h"

namespace {

enum class colour : uint8_t { none, red, grey };

struct epaper_config {
    tn_panel_spi_pads pads;
    int busy = -1;
    bool busy_high = true;
    bool uc8151 = false;
    int width = 200;
    int height = 200;
    colour plane = colour::red;
    uint64_t refresh_ns = 1'500'000'000;
};

constexpr uint64_t reset_busy_ns = 2'000'000;  // software reset and power switching

class epaper_panel : public tn_spi_panel {
   public:
    explicit epaper_panel(const epaper_config& c)
        : tn_spi_panel("panel_epaper", c.width, c.height, c.pads),
          c_(c),
          row_bytes_((c.width + 7) / 8),
          planes_{{std::vector<uint8_t>(static_cast<size_t>(row_bytes_) * c.height, 0xFF),
                  std::vector<uint8_t>(static_cast<size_t>(row_bytes_) * c.height, 0)}},
          glass_planes_(planes_),
          driver_(tn_pads_driver("epaper-busy")) {
        x_end_ = row_bytes_ - 1;
        y_end_ = c.height - 1;
        drive_busy(false);
        worker_ = std::thread([this] { watch_busy(); });
    }

    ~epaper_panel() override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }

   protected:
    void on_byte(bool data, uint8_t byte) override {
        if (data) {
            parameter(byte);
            return;
        }
        finish();
        if (busy_) {
            violation("command " + tn_panel_hex2(byte) + " was sent while the panel was busy");
        }
        command_ = byte;
        params_.clear();
        written_ = 0;
        log_at_ = log(tn_panel_hex2(byte));
        begin(byte);
    }

    void on_reset_pad(bool low) override {
        if (!low) {
            finish();
            log("hardware reset");
            started_ = true;
            asleep_ = false;
        }
    }

    void render(std::vector<tn_rgb>* glass) override {
        for (int y = 0; y < c_.height; y++) {
            for (int x = 0; x < c_.width; x++) {
                size_t i = static_cast<size_t>(y) * row_bytes_ + x / 8;
                int bit = 7 - x % 8;
                bool white = (glass_planes_[0][i] >> bit & 1) != 0;
                bool second = (glass_planes_[1][i] >> bit & 1) != 0;
                (*glass)[static_cast<size_t>(y) * c_.width + x] = colour_of(white, second);
            }
        }
    }

    control_json ram() override {
        return {{"row_bytes", row_bytes_},
                {"black", tn_spi_hex(planes_[0])},
                {"colour", tn_spi_hex(planes_[1])},
                {"busy", busy_},
                {"refreshes", refreshes_}};
    }

   private:
    tn_rgb colour_of(bool white, bool second) const {
        switch (c_.plane) {
            case colour::red:
                return second ? tn_rgb{255, 0, 0} : white ? tn_rgb{255, 255, 255} : tn_rgb{0, 0, 0};
            case colour::grey: {
                auto v = static_cast<uint8_t>((white ? 170 : 0) + (second ? 85 : 0));
                return {v, v, v};
            }
            default:
                return white ? tn_rgb{255, 255, 255} : tn_rgb{0, 0, 0};
        }
    }

    // Commands that act on arrival; the rest act on their parameters.
    void begin(uint8_t c) {
        if (c_.uc8151) {
            begin_uc8151(c);
            return;
        }
        switch (c) {
            case 0x12:
                start_up();
                break;
            case 0x20:
                activate();
                break;
            case 0x24:
            case 0x26:
                start_writing(c == 0x24 ? 0 : 1);
                break;
            default:
                break;
        }
    }

    void begin_uc8151(uint8_t c) {
        switch (c) {
            case 0x04:
                start_up();
                break;
            case 0x02:
                mark_busy(reset_busy_ns, false);
                break;
            case 0x12:
                activate();
                break;
            case 0x10:
            case 0x13:
                start_writing(c == 0x10 ? 0 : 1);
                x_ = 0;
                y_ = 0;
                x_start_ = 0;
                x_end_ = row_bytes_ - 1;
                y_start_ = 0;
                y_end_ = c_.height - 1;
                break;
            default:
                break;
        }
    }

    // A software reset or power-on: the controller is up, busy a moment.
    void start_up() {
        started_ = true;
        asleep_ = false;
        mark_busy(reset_busy_ns, false);
    }

    void start_writing(int plane) {
        plane_ = plane;
        if (!started_ || asleep_) {
            violation(std::string("RAM was written before a reset started the controller") +
                      (asleep_ ? " (it was in deep sleep)" : ""));
        }
    }

    bool writing() const {
        return c_.uc8151 ? command_ == 0x10 || command_ == 0x13 : command_ == 0x24 || command_ == 0x26;
    }

    void parameter(uint8_t b) {
        if (command_ < 0) {
            violation("a data byte came before any command");
            return;
        }
        if (!writing()) {
            params_.push_back(b);
            relog(log_at_, tn_panel_hex2(command_) + " " + tn_spi_hex(params_));
            apply(command_);
            return;
        }
        written_++;
        relog(log_at_, tn_panel_hex2(command_) + " " + std::to_string(written_) + " bytes");
        if (x_ < row_bytes_ && y_ < c_.height) {
            planes_[plane_][static_cast<size_t>(y_) * row_bytes_ + x_] = b;
        } else if (!outside_) {
            violation("a RAM byte at column byte " + std::to_string(x_) + ", row " + std::to_string(y_) +
                      " lies outside the panel");
            outside_ = true;
        }
        step();
    }

    // The data entry mode: bit 0 x increments, bit 1 y increments, bit 2 y first.
    void step() {
        bool x_up = (entry_ & 1) != 0;
        bool y_up = (entry_ & 2) != 0;
        if ((entry_ & 4) != 0) {
            if (!move(&y_, y_start_, y_end_, y_up)) {
                move(&x_, x_start_, x_end_, x_up);
            }
            return;
        }
        if (!move(&x_, x_start_, x_end_, x_up)) {
            move(&y_, y_start_, y_end_, y_up);
        }
    }

    // One step of a counter inside [a, b] (either order); false when it wrapped.
    static bool move(int* v, int a, int b, bool up) {
        int lo = std::min(a, b);
        int hi = std::max(a, b);
        if (up ? *v < hi : *v > lo) {
            *v += up ? 1 : -1;
            return true;
        }
        *v = up ? lo : hi;
        return false;
    }

    // A command ends when the next one begins (its parameters may come in
    // several chip-select windows).
    void finish() {
        command_ = -1;
        outside_ = false;
    }

    // Parameters take effect as they arrive, from all that came so far.
    void apply(int c) {
        if (!c_.uc8151) {
            apply_ssd1681(c);
        } else if (c == 0x07 && params_[0] == 0xA5) {
            asleep_ = true;
        }
    }

    int le16(size_t at) const {
        return params_.size() > at + 1 ? params_[at] | params_[at + 1] << 8 : params_.size() > at ? params_[at] : 0;
    }

    void apply_ssd1681(int c) {
        size_t n = params_.size();
        switch (c) {
            case 0x10:
                asleep_ = n > 0 && params_[0] != 0;
                break;
            case 0x11:
                entry_ = n > 0 ? params_[0] & 7 : 3;
                break;
            case 0x44:
                x_start_ = n > 0 ? params_[0] : 0;
                x_end_ = n > 1 ? params_[1] : x_start_;
                break;
            case 0x45:
                y_start_ = n >= 4 ? le16(0) : (n > 0 ? params_[0] : 0);
                y_end_ = n >= 4 ? le16(2) : (n > 1 ? params_[1] : y_start_);
                break;
            case 0x4E:
                x_ = n > 0 ? params_[0] : 0;
                break;
            case 0x4F:
                y_ = le16(0);
                break;
            default:
                break;
        }
    }

    void activate() {
        if (!started_ || asleep_) {
            violation("the display was refreshed before a reset started the controller");
        }
        log("refresh started");
        mark_busy(c_.refresh_ns, true);
    }

    void mark_busy(uint64_t ns, bool refresh) {
        busy_ = true;
        busy_until_ = tn_sim_board_ns() + static_cast<int64_t>(ns);
        refreshing_ = refreshing_ || refresh;
        drive_busy(true);
        wake_.notify_all();
    }

    void drive_busy(bool busy) {
        if (c_.busy >= 0) {
            tn_pads_set(c_.busy, driver_, busy == c_.busy_high ? tn_drive::high : tn_drive::low);
        }
    }

    // Lets busy go once its time has passed in board time.
    void watch_busy() {
        std::unique_lock<std::mutex> hold(lock_);
        while (!stop_) {
            if (busy_ && tn_sim_board_ns() >= busy_until_) {
                busy_ = false;
                if (refreshing_) {
                    refreshing_ = false;
                    glass_planes_ = planes_;
                    refreshes_++;
                    log("refresh done");
                    glass_changed();
                }
                drive_busy(false);
            }
            wake_.wait_for(hold, std::chrono::milliseconds(busy_ ? 1 : 50));
        }
    }

    epaper_config c_;
    int row_bytes_;
    std::array<std::vector<uint8_t>, 2> planes_;
    std::array<std::vector<uint8_t>, 2> glass_planes_;
    int driver_;
    std::thread worker_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool busy_ = false;
    bool refreshing_ = false;
    int64_t busy_until_ = 0;
    bool started_ = false;
    bool asleep_ = false;
    bool outside_ = false;
    int command_ = -1;
    int log_at_ = -1;
    std::vector<uint8_t> params_;
    size_t written_ = 0;
    int plane_ = 0;
    int entry_ = 3;
    int x_ = 0, y_ = 0, x_start_ = 0, x_end_ = 0, y_start_ = 0, y_end_ = 0;
    int refreshes_ = 0;
};

epaper_config config_of(const control_json& spec) {
    epaper_config c;
    c.pads = tn_panel_spi_pads_of(spec);
    if (c.pads.dc < 0) {
        throw control_error("an e-paper panel needs \"dc\"");
    }
    c.busy = spec.contains("busy") ? tn_part_pad(spec, "busy") : -1;
    c.busy_high = spec.value("busy_active", std::string("high")) != "low";
    std::string controller = spec.value("controller", std::string("ssd1681"));
    if (controller != "ssd1681" && controller != "uc8151") {
        throw control_error("\"controller\" must be \"ssd1681\" or \"uc8151\"");
    }
    c.uc8151 = controller == "uc8151";
    c.width = tn_panel_int(spec, "width", 200, 8, 2048);
    c.height = tn_panel_int(spec, "height", 200, 1, 2048);
    std::string plane = spec.value("colour", std::string("red"));
    if (plane != "red" && plane != "grey" && plane != "none") {
        throw control_error("\"colour\" must be \"red\", \"grey\" or \"none\"");
    }
    c.plane = plane == "red" ? colour::red : plane == "grey" ? colour::grey : colour::none;
    c.refresh_ns = static_cast<uint64_t>(tn_panel_int(spec, "refresh_ms", 1500, 0, 600000)) * 1'000'000;
    return c;
}

}  // namespace

control_json tn_panel_epaper_attach(const control_json& spec) {
    return tn_panels_attach_spi<epaper_panel>(config_of(spec));
}
