/*
 * A Sharp memory LCD (1 bit a pixel, 1 is white) or its JDI colour cousin
 * (4 bits a pixel: red, green, blue and a spare bit) on SPI with a chip
 * select that is active HIGH. Everything between the chip select's edges is
 * one frame: a mode byte (0x80 write, 0x40 VCOM, 0x20 clear; JDI writes
 * with 0x90), then for a write, lines of an address byte (line number from
 * 1, its bits reversed on Sharp, plain on JDI), the line's pixels (first
 * pixel in the most significant bits) and a zero trailer byte; after the
 * last line's trailer the frame closes with zeros (one on Sharp, two on
 * JDI). Line numbers start at 1, so a zero where an address is due is the
 * first closing byte.
 *
 * Memory LCDs need their VCOM inverted all the time; the firmware toggles
 * the bit in every frame, so a frame that repeats the last frame's VCOM is
 * a violation, and so is a gap longer than vcom_ms between toggles when a
 * limit is set. The glass is the panel's memory: it changes as lines land.
 */
#include "sim/board/pads/pads.h"
#include "sim/board/panels/panel.h"
#include "sim/board/panels/panels.h"

namespace {

struct sharp_config {
    tn_panel_spi_pads pads;
    int width = 400;
    int height = 240;
    bool jdi = false;
    uint64_t vcom_ns = 0;  // 0: no limit on the time between toggles
};

uint8_t reversed(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; i++) {
        r = static_cast<uint8_t>(r << 1 | (b >> i & 1));
    }
    return r;
}

class sharp_panel : public tn_spi_panel {
   public:
    explicit sharp_panel(const sharp_config& c)
        : tn_spi_panel(c.jdi ? "panel_jdi" : "panel_sharp", c.width, c.height, c.pads),
          c_(c),
          line_bytes_(c.jdi ? (c.width + 1) / 2 : (c.width + 7) / 8),
          memory_(static_cast<size_t>(line_bytes_) * c.height, c.jdi ? 0 : 0xFF) {}

   protected:
    void on_select(bool selected) override {
        if (selected) {
            state_ = state::mode;
            lines_.clear();
            closing_ = 0;
            return;
        }
        end_frame();
    }

    void on_byte(bool, uint8_t byte) override {
        switch (state_) {
            case state::mode:
                mode(byte);
                return;
            case state::address:
                address(byte);
                return;
            case state::pixels:
                line_.push_back(byte);
                if (line_.size() == static_cast<size_t>(line_bytes_)) {
                    state_ = state::trailer;
                }
                return;
            case state::trailer:
                trailer(byte);
                return;
            case state::closing:
                if (byte != 0) {
                    violation("a frame's closing byte was " + tn_spi_hex({byte}) + ", not 00");
                }
                closing_++;
                return;
            case state::done:
                violation("a byte came after the frame had closed");
                state_ = state::idle;
                return;
            case state::idle:
                return;
        }
    }

    void render(std::vector<tn_rgb>* glass) override {
        for (int y = 0; y < c_.height; y++) {
            const uint8_t* row = &memory_[static_cast<size_t>(y) * line_bytes_];
            for (int x = 0; x < c_.width; x++) {
                (*glass)[static_cast<size_t>(y) * c_.width + x] = c_.jdi ? jdi_pixel(row, x) : sharp_pixel(row, x);
            }
        }
    }

    control_json ram() override {
        return {{"line_bytes", line_bytes_}, {"memory", tn_spi_hex(memory_)}, {"frames", frames_}};
    }

   private:
    enum class state : uint8_t { idle, mode, address, pixels, trailer, closing, done };

    static tn_rgb sharp_pixel(const uint8_t* row, int x) {
        uint8_t v = (row[x / 8] >> (7 - x % 8) & 1) != 0 ? 255 : 0;
        return {v, v, v};
    }

    static tn_rgb jdi_pixel(const uint8_t* row, int x) {
        uint8_t nibble = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15;
        auto on = [nibble](int bit) { return static_cast<uint8_t>((nibble >> bit & 1) != 0 ? 255 : 0); };
        return {on(3), on(2), on(1)};
    }

    void mode(uint8_t b) {
        uint8_t write = c_.jdi ? 0x90 : 0x80;
        bool vcom = (b & 0x40) != 0;
        uint64_t now = tn_pads_now();
        if (frames_ > 0 && vcom == vcom_) {
            violation("a frame kept the VCOM bit of the frame before (" + std::to_string(vcom) + ")");
        } else if (frames_ > 0 && c_.vcom_ns > 0 && now - toggled_ns_ > c_.vcom_ns) {
            violation("VCOM went " + std::to_string((now - toggled_ns_) / 1'000'000) + " ms without a toggle");
        }
        if (frames_ == 0 || vcom != vcom_) {
            toggled_ns_ = now;
        }
        vcom_ = vcom;
        frames_++;
        writing_ = (b & write) == write;
        uint8_t known = static_cast<uint8_t>(write | 0x40 | 0x20);
        if ((b & ~known) != 0 || ((b & 0x80) != 0 && !writing_)) {
            violation("mode byte " + tn_spi_hex({b}) + " sets bits this panel does not know");
        }
        if ((b & 0x20) != 0) {
            std::fill(memory_.begin(), memory_.end(), c_.jdi ? 0 : 0xFF);
            log("clear");
            glass_changed();
        }
        state_ = writing_ ? state::address : state::closing;
    }

    void address(uint8_t b) {
        if (b == 0) {
            state_ = state::closing;
            closing_ = 1;
            return;
        }
        int line = c_.jdi ? b : reversed(b);
        if (line < 1 || line > c_.height) {
            violation("line address " + tn_spi_hex({b}) + " (line " + std::to_string(line) + ") is past the panel's " +
                      std::to_string(c_.height) + " lines");
            state_ = state::idle;
            return;
        }
        line_no_ = line;
        line_.clear();
        state_ = state::pixels;
    }

    void trailer(uint8_t b) {
        if (b != 0) {
            violation("line " + std::to_string(line_no_) + "'s trailer was " + tn_spi_hex({b}) + ", not 00");
        }
        std::copy(line_.begin(), line_.end(), memory_.begin() + static_cast<long>(line_no_ - 1) * line_bytes_);
        lines_.push_back(line_no_);
        glass_changed();
        state_ = state::address;
    }

    // A write closes with the zeros after the last line's trailer; a frame
    // without a write closes with one zero after its mode byte.
    void end_frame() {
        if (state_ == state::idle || state_ == state::done) {
            return;
        }
        int wanted = writing_ && c_.jdi ? 2 : 1;
        if (state_ != state::closing || closing_ != wanted) {
            violation("the chip select fell before the frame closed (" + std::to_string(closing_) + " of " +
                      std::to_string(wanted) + " closing zeros)");
        }
        std::string text = "frame vcom " + std::to_string(vcom_) + " lines";
        for (int l : lines_) {
            text += " " + std::to_string(l);
        }
        log(text);
        state_ = state::idle;
    }

    sharp_config c_;
    int line_bytes_;
    std::vector<uint8_t> memory_;
    state state_ = state::idle;
    bool writing_ = false;
    bool vcom_ = false;
    uint64_t toggled_ns_ = 0;
    int frames_ = 0;
    int line_no_ = 0;
    int closing_ = 0;
    std::vector<uint8_t> line_;
    std::vector<int> lines_;
};

sharp_config config_of(const control_json& spec) {
    control_json s = spec;
    if (!s.contains("cs_active")) {
        s["cs_active"] = "high";
    }
    sharp_config c;
    c.pads = tn_panel_spi_pads_of(s);
    if (c.pads.cs < 0) {
        throw control_error("a memory display frames by its chip select: \"cs\" is needed");
    }
    c.jdi = spec.value("jdi", false);
    c.width = tn_panel_int(spec, "width", c.jdi ? 176 : 400, 1, 2000);
    c.height = tn_panel_int(spec, "height", c.jdi ? 176 : 240, 1, 255);
    c.vcom_ns = static_cast<uint64_t>(tn_panel_int(spec, "vcom_ms", 0, 0, 600000)) * 1'000'000;
    return c;
}

}  // namespace

control_json tn_panel_sharp_attach(const control_json& spec) {
    return tn_panels_attach_spi<sharp_panel>(config_of(spec));
}
