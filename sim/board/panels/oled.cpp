/*
 * Page-addressed monochrome OLED controllers: the SSD1306 (128 columns by
 * 8 pages) and the SH1107 (128 by 16 pages). A data byte is eight pixels of
 * one column, bit 0 at the top of its page. Command parameters travel as
 * command bytes; over I2C each transfer is led by control bytes (bit 7:
 * one byte follows, then another control byte; bit 6: data), over SPI the
 * D/C pad tells them apart.
 *
 * The glass shows the multiplexed rows: display row k (from the start line
 * and the display offset) is driven on COM k, or COM N-1-k with the COM scan
 * reversed. The usual SSD1306 module is mounted with SEG0 at the right and
 * COM0 at the bottom, which is why its drivers set the segment remap and the
 * reversed scan to show an upright picture; the SH1107 modules put SEG0 at
 * the left and COM0 at the top.
 */
#include <array>

#include "sim/board/parts/i2c_bus.h"
#include "sim/board/panels/panel.h"
#include "sim/board/panels/panels.h"

namespace {

// The order of the values matters: run_ssd1306 casts the parameter of command 0x20 straight to
// this type, so horizontal must stay 0, vertical 1 and page 2.
enum class addressing : uint8_t { horizontal, vertical, page };

struct oled_config {
    bool sh1107 = false;
    int width = 128;
    int height = 64;
    // Describes how the glass is mounted, apart from the remap and scan direction that the
    // firmware sets by command. render combines the two, so a picture is upright only when they
    // match.
    bool flipped = true;  // SEG0 at the right, COM0 at the bottom
    tn_panel_spi_pads pads;
};

// The controller behind both links. Bytes reach on_byte already sorted into data and command;
// commands collect in command_ until complete, data goes to ram_, and render works out the picture
// from ram_ and the registers each time. The private methods take no lock themselves and count on
// the caller to hold lock_.
class oled_panel : public tn_spi_panel {
   public:
    explicit oled_panel(const oled_config& c)
        : tn_spi_panel(c.sh1107 ? "panel_sh1107" : "panel_ssd1306", c.width, c.height, c.pads),
          c_(c),
          pages_(c.sh1107 ? 16 : 8),
          ram_(static_cast<size_t>(128) * pages_, 0) {
        // Until a 0xA8 command sets another ratio, as many rows are driven as the glass has.
        mux_ = c.height;
        // The SH1107 has 16 pages, so its last page is 15 and not the 7 of the field's
        // initialiser.
        page_end_ = pages_ - 1;
    }

    // Entry of the I2C link, which holds no panel lock.
    void feed(bool data, uint8_t byte) {
        // on_byte and what it calls must not take lock_ again: it is a plain std::mutex, and a
        // second lock on the same thread would hang or worse.
        std::lock_guard<std::mutex> hold(lock_);
        on_byte(data, byte);
    }
    // Closes the log entry of the transfer's data bytes. A half-received command stays in
    // command_, so its parameters may follow in the next transfer.
    void end_transfer() {
        std::lock_guard<std::mutex> hold(lock_);
        log_data();
    }
    void note(const std::string& text) {
        std::lock_guard<std::mutex> hold(lock_);
        violation(text);
    }

   protected:
    void on_byte(bool data, uint8_t byte) override {
        if (data) {
            // An unfinished command is dropped here, but the data byte that cut it short is still
            // written to RAM.
            finish_command("a data byte came");
            write_ram(byte);
            return;
        }
        // Logs the data run before the command that follows it, so that the log keeps the order of
        // the bus.
        log_data();
        command_.push_back(byte);
        // Only the first byte is checked as a command; later ones are parameters and may have any
        // value. Clearing command_ makes the next byte start a new command.
        if (command_.size() == 1 && wanted(byte) < 0) {
            violation("command " + tn_panel_hex2(byte) + " is not one of this controller's");
            command_.clear();
            return;
        }
        // The command runs on its last parameter. For 0x21 0x00 0x7F on an SSD1306, wanted gives
        // 2, so the third byte makes the size 3 and starts it; a command without parameters runs
        // at once.
        if (command_.size() == static_cast<size_t>(wanted(command_[0])) + 1) {
            run(command_);
            command_.clear();
        }
    }

    // Goes through the driven rows k, finds the glass row each lands on and the RAM row it shows.
    // With the display off, or for glass rows no k reaches, the caller's pixels stay as they were.
    void render(std::vector<tn_rgb>* glass) override {
        if (!on_) {
            return;
        }
        int rows = pages_ * 8;
        for (int k = 0; k < mux_; k++) {
            // For a flipped 64-row module with the scan reversed and mux_ 64, k = 0 gives COM 63
            // and gy = 64 - 1 - 63 = 0, the top row. Without the reversal it would land on row 63,
            // the bottom.
            int com = reverse_scan_ ? mux_ - 1 - k : k;
            int gy = c_.flipped ? c_.height - 1 - com : com;
            // The multiplex ratio may exceed the height of the glass: with 32 rows and mux_ 64 on
            // a flipped module, COM 40 gives gy = -9, a row with no pixels to set.
            if (gy < 0 || gy >= c_.height) {
                continue;
            }
            int ry = (k + start_line_ + offset_) % rows;
            for (int gx = 0; gx < c_.width; gx++) {
                // On a flipped module the glass column 0 sits on SEG127; with the remap set that
                // segment shows RAM column 0, so the two reversals cancel out.
                int seg = c_.flipped ? 127 - gx : gx;
                int column = remap_ ? 127 - seg : seg;
                bool lit = all_on_ || (ram_[static_cast<size_t>(ry / 8) * 128 + column] >> (ry % 8) & 1) != 0;
                uint8_t v = lit != inverse_ ? 255 : 0;
                (*glass)[static_cast<size_t>(gy) * c_.width + gx] = {v, v, v};
            }
        }
    }

    control_json ram() override {
        return {{"columns", 128}, {"pages", pages_}, {"bytes", tn_spi_hex(ram_)}, {"on", on_}};
    }

   private:
    // Parameter bytes a command takes; -1: not a command of this controller.
    int wanted(uint8_t c) const { return c_.sh1107 ? wanted_sh1107(c) : wanted_ssd1306(c); }

    // These counts frame the command stream: if one were too low, a parameter would be taken for
    // the next command, and if too high, the next command would be swallowed as a parameter.
    static int wanted_ssd1306(uint8_t c) {
        switch (c) {
            case 0x20: case 0x81: case 0x8D: case 0xA8: case 0xD3: case 0xD5: case 0xD9: case 0xDA: case 0xDB:
                return 1;
            case 0x21: case 0x22: case 0xA3:
                return 2;
            case 0x29: case 0x2A:
                return 5;
            case 0x26: case 0x27:
                return 6;
            case 0x2E: case 0x2F: case 0xA0: case 0xA1: case 0xA4: case 0xA5: case 0xA6: case 0xA7: case 0xAE:
            case 0xAF: case 0xC0: case 0xC8: case 0xE3:
                return 0;
            default:
                return c < 0x20 || (c >= 0x40 && c < 0x80) || (c >= 0xB0 && c < 0xB8) ? 0 : -1;
        }
    }

    // Kept apart from the SSD1306 table because the same byte can differ in length: 0x20 and 0x21
    // stand alone here but take one and two parameters there.
    static int wanted_sh1107(uint8_t c) {
        switch (c) {
            case 0x81: case 0xA8: case 0xAD: case 0xD3: case 0xD5: case 0xD9: case 0xDA: case 0xDB: case 0xDC:
                return 1;
            case 0x20: case 0x21: case 0xA0: case 0xA1: case 0xA4: case 0xA5: case 0xA6: case 0xA7: case 0xAE:
            case 0xAF: case 0xC0: case 0xC8: case 0xE0: case 0xE3: case 0xEE:
                return 0;
            default:
                return c < 0x18 || (c >= 0xB0 && c < 0xC0) ? 0 : -1;
        }
    }

    // A command's parameters may come in later transfers (the controller
    // shifts bytes in whatever the chip select does between them), but not
    // after data.
    void finish_command(const char* why) {
        // The command is thrown away without being run, so its registers keep their former values.
        if (!command_.empty()) {
            violation(std::string(why) + " before command " + tn_panel_hex2(command_[0]) + " had its parameters");
            command_.clear();
        }
    }

    // Sums up a run of data bytes in one log entry instead of one per byte, and does nothing when
    // there were none since the last call.
    void log_data() {
        if (ram_bytes_ > 0) {
            log("data " + std::to_string(ram_bytes_) + " bytes");
            ram_bytes_ = 0;
        }
    }

    // Tries the controller's own commands first and passes on what they don't claim. The
    // parameters are known to be present, since on_byte calls this only once wanted's count is
    // reached.
    void run(const std::vector<uint8_t>& cmd) {
        log(tn_spi_hex(cmd));
        if (c_.sh1107 ? run_sh1107(cmd) : run_ssd1306(cmd)) {
            glass_changed();
            return;
        }
        run_common(cmd);
        glass_changed();
    }

    bool run_ssd1306(const std::vector<uint8_t>& cmd) {
        uint8_t c = cmd[0];
        if (c < 0x10) {
            column_ = (column_ & 0xF0) | c;
        } else if (c < 0x20) {
            column_ = (column_ & 0x0F) | (c & 0x0F) << 4;
        } else if (c == 0x20) {
            if (cmd[1] > 2) {
                violation("addressing mode " + tn_panel_hex2(cmd[1]) + " is not one of 0, 1, 2");
                // True means the command was dealt with, even though refused; false would send it
                // on to run_common.
                return true;
            }
            mode_ = static_cast<addressing>(cmd[1]);
        } else if (c == 0x21) {
            set_range(cmd, 127, &column_start_, &column_end_, &column_, "column");
        } else if (c == 0x22) {
            set_range(cmd, 7, &page_start_, &page_end_, &page_, "page");
        } else if (c >= 0x40 && c < 0x80) {
            start_line_ = c & 0x3F;
        } else if (c >= 0xB0 && c < 0xB8) {
            page_ = c & 7;
        } else {
            return false;
        }
        return true;
    }

    bool run_sh1107(const std::vector<uint8_t>& cmd) {
        uint8_t c = cmd[0];
        if (c < 0x10) {
            // The column is set in two halves, each leaving the other as it was: 0x05 and 0x12, in
            // either order, give column 0x25, which is 37.
            column_ = (column_ & 0x70) | c;
        } else if (c < 0x18) {
            column_ = (column_ & 0x0F) | (c & 0x07) << 4;
        } else if (c == 0x20 || c == 0x21) {
            mode_ = c == 0x20 ? addressing::page : addressing::vertical;
        } else if (c == 0xDC) {
            start_line_ = cmd[1] & 0x7F;
        } else if (c >= 0xB0 && c < 0xC0) {
            page_ = c & 0x0F;
        } else {
            return false;
        }
        return true;
    }

    void run_common(const std::vector<uint8_t>& cmd) {
        switch (cmd[0]) {
            case 0xA0: case 0xA1:
                remap_ = cmd[0] == 0xA1;
                break;
            case 0xA4: case 0xA5:
                all_on_ = cmd[0] == 0xA5;
                break;
            case 0xA6: case 0xA7:
                inverse_ = cmd[0] == 0xA7;
                break;
            case 0xAE: case 0xAF:
                on_ = cmd[0] == 0xAF;
                break;
            case 0xC0: case 0xC8:
                reverse_scan_ = cmd[0] == 0xC8;
                break;
            case 0xA8:
                set_mux(cmd[1]);
                break;
            case 0xD3:
                // The mask works as a modulo because the row count, 64 or 128, is a power of two.
                offset_ = cmd[1] & (pages_ * 8 - 1);
                break;
            default:
                break;  // timing, power and contrast: nothing the glass shows here
        }
    }

    void set_mux(uint8_t v) {
        // The parameter is the row count less one: 0x3F means 64 rows and 0x1F means 32. A ratio
        // out of range is reported and the old one stays in force.
        int n = v + 1;
        if (n < 16 || n > pages_ * 8) {
            violation("multiplex ratio " + std::to_string(n) + " is outside 16.." + std::to_string(pages_ * 8));
            return;
        }
        mux_ = n;
    }

    // Sets a window and moves the write position to its start. Both ends are inclusive, and a bad
    // or reversed range, such as 10..5, changes neither the window nor the position.
    void set_range(const std::vector<uint8_t>& cmd, int limit, int* start, int* end, int* at, const char* what) {
        if (cmd[1] > limit || cmd[2] > limit || cmd[1] > cmd[2]) {
            violation(std::string(what) + " range " + std::to_string(cmd[1]) + ".." + std::to_string(cmd[2]) +
                      " is outside 0.." + std::to_string(limit));
            return;
        }
        *start = cmd[1];
        *end = cmd[2];
        *at = cmd[1];
    }

    void write_ram(uint8_t b) {
        ram_bytes_++;
        ram_[static_cast<size_t>(page_) * 128 + column_] = b;
        // Bytes written while the display is off need no redraw: the 0xAF that switches it on goes
        // through run, which marks the glass changed.
        if (on_) {
            glass_changed();
        }
        advance();
    }

    void advance() {
        switch (mode_) {
            case addressing::page:
                // Page mode wraps within the 128 columns and stays on the same page, so the sender
                // must choose the next page itself.
                column_ = (column_ + 1) & 127;
                return;
            case addressing::horizontal:
                // Columns run first, then pages. With columns 0..127 and pages 0..7, the byte
                // after column 127 of page 2 goes to column 0 of page 3, and after page 7 the
                // position returns to page 0.
                if (++column_ <= column_end_) {
                    return;
                }
                column_ = column_start_;
                page_ = page_ < page_end_ ? page_ + 1 : page_start_;
                return;
            case addressing::vertical:
                if (c_.sh1107) {
                    // The SH1107 has no window commands here: after page 15 it returns to page 0
                    // in the same column, and the sender must move the column on.
                    page_ = (page_ + 1) % pages_;
                    return;
                }
                if (++page_ <= page_end_) {
                    return;
                }
                page_ = page_start_;
                column_ = column_ < column_end_ ? column_ + 1 : column_start_;
                return;
        }
    }

    oled_config c_;
    int pages_;
    std::vector<uint8_t> ram_;
    // The command byte and the parameters received so far; empty between commands.
    std::vector<uint8_t> command_;
    size_t ram_bytes_ = 0;
    addressing mode_ = addressing::page;
    int column_ = 0, page_ = 0;
    int column_start_ = 0, column_end_ = 127, page_start_ = 0, page_end_ = 7;
    int start_line_ = 0, offset_ = 0, mux_ = 64;
    bool on_ = false, remap_ = false, reverse_scan_ = false, all_on_ = false, inverse_ = false;
};

// The I2C face: a control byte, then a byte or a run of bytes of its kind.
class oled_i2c : public tn_i2c_part {
   public:
    // The base is initialised before panel_, so panel->kind is read before the pointer is moved
    // from.
    oled_i2c(std::shared_ptr<oled_panel> panel, uint8_t address)
        : tn_i2c_part(panel->kind, address), panel_(std::move(panel)) {}

   protected:
    // Each selection expects a control byte first, whatever state the last transfer ended in.
    void on_select(bool) override { state_ = state::control; }
    bool on_write(uint8_t byte) override {
        switch (state_) {
            case state::control:
                // A stray low bit is only reported; the byte is still decoded from its top two
                // bits.
                if ((byte & 0x3F) != 0) {
                    panel_->note("control byte " + tn_panel_hex2(byte) + " has bits set beside Co and D/C");
                }
                data_ = (byte & 0x40) != 0;
                // With bit 7 set a single byte follows, so 0x80 0xAE is one command byte and then
                // another control byte is due. With it clear, as in 0x40, the rest of the transfer
                // is of one kind and no more control bytes are looked for.
                state_ = (byte & 0x80) != 0 ? state::one : state::run;
                return true;
            case state::one:
                panel_->feed(data_, byte);
                state_ = state::control;
                return true;
            case state::run:
                panel_->feed(data_, byte);
                return true;
        }
        return true;
    }
    uint8_t on_read() override { return 0; }
    void on_write_end(tn_i2c_end) override {
        if (state_ == state::one) {
            panel_->note("the transfer ended after a control byte that announced one more byte");
        }
        panel_->end_transfer();
    }

   private:
    // What the next written byte is: a control byte, the single byte one announced, or part of a
    // run that lasts to the end of the transfer.
    enum class state : uint8_t { control, one, run };
    std::shared_ptr<oled_panel> panel_;
    state state_ = state::control;
    bool data_ = false;
};

oled_config config_of(const control_json& spec) {
    oled_config c;
    std::string controller = spec.value("controller", std::string("ssd1306"));
    if (controller != "ssd1306" && controller != "sh1107") {
        throw control_error("\"controller\" must be \"ssd1306\" or \"sh1107\"");
    }
    c.sh1107 = controller == "sh1107";
    // The default follows the usual mounting of each controller's modules; a spec may override it.
    c.flipped = spec.value("flipped", !c.sh1107);
    c.width = tn_panel_int(spec, "width", 128, 64, 128);
    c.height = tn_panel_int(spec, "height", c.sh1107 ? 128 : 64, 16, c.sh1107 ? 128 : 64);
    // The range check above still lets through widths between the two allowed ones, such as 96.
    if (c.width != 128 && c.width != 64) {
        throw control_error("\"width\" must be 128 or 64");
    }
    if (spec.contains("sck")) {
        c.pads = tn_panel_spi_pads_of(spec);
        // SPI carries no control bytes, so without the D/C pad commands and data could not be told
        // apart.
        if (c.pads.dc < 0) {
            throw control_error("an OLED on SPI needs \"dc\"");
        }
    }
    return c;
}

}  // namespace

control_json tn_panel_oled_attach(const control_json& spec) {
    oled_config c = config_of(spec);
    auto panel = std::make_shared<oled_panel>(c);
    if (c.pads.sck >= 0) {
        panel->connect(panel);
    } else {
        int address = tn_panel_int(spec, "address", 0x3C, 0x08, 0x77);
        // The I2C part shares ownership of the panel. An invalid_argument from attaching is turned
        // into a control_error, as config_of throws for a bad spec.
        try {
            tn_i2c_attach(std::make_unique<oled_i2c>(panel, static_cast<uint8_t>(address)), tn_part_pad(spec, "scl"),
                          tn_part_pad(spec, "sda"));
        } catch (const std::invalid_argument& e) {
            throw control_error(e.what());
        }
    }
    // The panel is added only after its link is up, so an attach that throws adds none.
    return {{"id", tn_panels_add(panel)}};
}
