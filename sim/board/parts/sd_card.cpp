/*
 * The SD card socket and card. One byte at a time: the card puts out the
 * head of its answer queue while it takes the controller's byte in. A
 * command is six bytes that start with 01 in the top bits; its answer
 * follows one filler byte later. A multi-block read keeps filling the queue
 * block by block until CMD12; a write waits for its start token, takes 512
 * bytes and two CRC bytes, answers a data response and stays busy (0x00)
 * for a few bytes.
 */
#include "sim/board/parts/sd_card.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/board/pads/pads.h"
#include "sim/board/parts/parts.h"
#include "sim/board/parts/spi_bus.h"

namespace {

// Card block size in bytes: image offsets, the image's block count, the CMD16 check and
// byte-address alignment all rest on it.
constexpr uint32_t block = 512;
constexpr size_t busy_bytes = 4;
// Caps the command log and the violation list separately; once a list is full, new entries are
// dropped and the oldest stay.
constexpr size_t log_limit = 20000;
constexpr uint32_t identification_max_hz = 400000;
constexpr uint8_t r1_idle = 0x01;
constexpr uint8_t r1_illegal = 0x04;
constexpr uint8_t r1_crc = 0x08;
constexpr uint8_t r1_address = 0x20;
constexpr uint8_t r1_parameter = 0x40;

// Where a data transfer stands between bytes. write_wait expects a token, though a new command may
// also start there; write_receive takes every byte as data until the block and its CRC are
// complete.
enum class data_state { none, read_multi, write_wait, write_receive };

// CRC-16 with polynomial 0x1021, starting from 0, top bit first, as SD data blocks and the CSD
// carry it. The casts cut each shift back to 16 bits, since the arithmetic runs in int.
uint16_t crc16(const uint8_t* data, size_t len) {
    uint16_t crc = 0;
    for (size_t i = 0; i < len; i++) {
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int b = 0; b < 8; b++) {
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

// Eight digits plus the terminator fill the buffer exactly. Callers that want one byte take
// substr(6): 0x95 becomes "00000095", then "95".
std::string hex32(uint32_t v) {
    char text[9];
    snprintf(text, sizeof text, "%08x", v);
    return text;
}

// The public calls that touch the card's state take lock_ once, and the private helpers count on
// it being held. The mutex is not recursive, so a helper must not call a public locking method.
// answers() and miso_driver() go without the lock because they read only values fixed at
// construction.
class sd_socket : public tn_spi_part {
   public:
    sd_socket(const tn_spi_pads& pads, int cs) : pads_(pads), cs_(cs), driver_(tn_pads_driver("sd-socket")) {
        tn_pads_set(pads.miso, driver_, tn_drive::pull_up);
    }

    bool answers(const tn_spi_pads& pads) override { return pads.sck == pads_.sck && pads.miso == pads_.miso; }
    int miso_driver() const override { return driver_; }

    uint8_t exchange(uint8_t mosi, const tn_spi_wire& wire) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (fd_ < 0) {
            return 0xFF;
        }
        // A high chip select means deselected: the byte gives no data and does not reach the
        // command parser, but its eight clocks count toward the 74 that check_frame wants before
        // the first CMD0.
        if (tn_pads_level(cs_)) {
            deselected_clocks_ += 8;
            return 0xFF;
        }
        // The outgoing byte is picked before the incoming one is handled, as both cross the wire
        // at once. An answer queued by a command's sixth byte therefore starts on the next
        // exchange, with its filler, and R1 follows one byte later.
        uint8_t out = next_out();
        take(mosi, wire);
        // Counts selected bytes only. With pull_after 3 the third such byte still returns its
        // value, then the card is gone; zero or a negative count never ejects.
        if (s_.pull_after > 0 && --s_.pull_after == 0) {
            eject();
        }
        return out;
    }

    bool insert(const tn_sd_settings& settings, std::string* error) {
        std::lock_guard<std::mutex> hold(lock_);
        // The old card goes out before the new image is checked, so a failed insert leaves the
        // socket empty rather than keeping the previous card.
        eject();
        error->clear();
        int fd = open(settings.image.c_str(), O_RDWR);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            *error = "cannot open the image " + settings.image;
            if (fd >= 0) {
                close(fd);
            }
            return false;
        }
        // A trailing part of the file shorter than 512 bytes is not counted as a block.
        uint64_t blocks = static_cast<uint64_t>(st.st_size) / block;
        bool sdhc = settings.kind == "sdhc";
        if (!sdhc && settings.kind != "sdsc" && settings.kind != "sdsc_v1") {
            *error = "\"kind\" must be \"sdhc\", \"sdsc\" or \"sdsc_v1\"";
        } else if (blocks < (sdhc ? 1024u : 8u) || blocks > (sdhc ? 0xFFFFFFFFull : 0x400000ull)) {
            *error = "the image's size does not fit a card of that kind";
        }
        // The descriptor is still local here, so a refused image has to be closed by hand; fd_
        // takes it over only after every check has passed.
        if (!error->empty()) {
            close(fd);
            return false;
        }
        fd_ = fd;
        s_ = settings;
        blocks_ = static_cast<uint32_t>(blocks);
        // Starts the card from its power-on state, so the controller must go through CMD0 and the
        // start-up again even if it had finished them with the last card.
        power_up();
        remember();
        return true;
    }

    void remove() {
        std::lock_guard<std::mutex> hold(lock_);
        eject();
    }

    // Fields left out of the request keep their present value. The knobs live in s_, which the
    // next insert replaces as a whole.
    void set_knobs(const control_json& k) {
        std::lock_guard<std::mutex> hold(lock_);
        s_.stuck_idle = k.value("stuck_idle", s_.stuck_idle);
        s_.crc_error = k.value("crc_error", s_.crc_error);
        s_.write_protect = k.value("write_protect", s_.write_protect);
        s_.pull_after = k.value("pull_after", s_.pull_after);
        remember();
    }

    control_json status(bool clear) {
        std::lock_guard<std::mutex> hold(lock_);
        control_json reply = {{"inserted", fd_ >= 0},          {"image", fd_ >= 0 ? s_.image : ""},
                              {"kind", fd_ >= 0 ? s_.kind : ""}, {"blocks", fd_ >= 0 ? blocks_ : 0},
                              {"commands", log_},               {"blocks_read", blocks_read_},
                              {"blocks_written", blocks_written_}, {"max_frequency", max_frequency_},
                              {"violations", violations_},      {"pads", pads_json()}};
        // The reply already holds copies of the lists, so the caller still gets what is cleared
        // here. The block counters are not cleared and run on across cards.
        if (clear) {
            log_.clear();
            violations_.clear();
            max_frequency_ = 0;
        }
        return reply;
    }

    control_json describe() {
        std::lock_guard<std::mutex> hold(lock_);
        return describe_locked();
    }

   private:
    // Expects lock_ to be held; remember() calls it from inside locked methods, where describe()
    // would deadlock.
    control_json describe_locked() const {
        control_json d = {{"pads", pads_json()}};
        if (fd_ >= 0) {
            d["card"] = {{"image", s_.image},
                         {"kind", s_.kind},
                         {"stuck_idle", s_.stuck_idle},
                         {"crc_error", s_.crc_error},
                         {"write_protect", s_.write_protect}};
        }
        return d;
    }

    // The board's next start (a re-run of the simulator) finds the socket as it is now.
    void remember() const { setenv(tn_sd_state_env, describe_locked().dump().c_str(), 1); }

    // The keys are the ones tn_sd_socket_attach reads, so a saved description can be passed
    // straight back to it.
    control_json pads_json() const {
        return {{"sck", tn_pad_name(pads_.sck)},
                {"mosi", tn_pad_name(pads_.mosi)},
                {"miso", tn_pad_name(pads_.miso)},
                {"cs", tn_pad_name(cs_)}};
    }

    // Works with or without a card in. fd_ at -1 is the mark of an empty socket that the other
    // methods test.
    void eject() {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = -1;
        power_up();
        remember();
    }

    void power_up() {
        spi_mode_ = false;
        idle_ = true;
        app_ = false;
        ccs_ = false;
        acmd41_ = 0;
        cmd_len_ = 0;
        state_ = data_state::none;
        out_.clear();
        deselected_clocks_ = 0;
    }

    void violation(const std::string& text) {
        if (violations_.size() < log_limit) {
            violations_.push_back(text);
        }
    }

    // A multi-block read is refilled only when the queue has run dry, so each block is read from
    // the image just before it is sent, and the R1 answer to CMD18 leaves before the first block.
    uint8_t next_out() {
        if (out_.empty() && state_ == data_state::read_multi) {
            queue_block(next_block_++);
        }
        if (out_.empty()) {
            return 0xFF;
        }
        uint8_t b = out_.front();
        out_.pop_front();
        return b;
    }

    // Queues one filler byte, the start token 0xFE, 512 data bytes and the CRC16, high byte first.
    // On a block past the card's end an error token takes the place of the data and ends a
    // multi-block read.
    void queue_block(uint32_t n) {
        out_.push_back(0xFF);
        if (n >= blocks_) {
            out_.push_back(0x08);  // data error token: out of range
            state_ = data_state::none;
            return;
        }
        uint8_t data[block];
        // A short read counts as a failure too, so a partly filled buffer is never sent.
        if (pread(fd_, data, block, static_cast<off_t>(n) * block) != static_cast<ssize_t>(block)) {
            out_.push_back(0x01);  // data error token: error
            return;
        }
        out_.push_back(0xFE);
        out_.insert(out_.end(), data, data + block);
        uint16_t crc = crc16(data, block);
        out_.push_back(static_cast<uint8_t>(crc >> 8));
        out_.push_back(static_cast<uint8_t>(crc));
        blocks_read_++;
    }

    // The order of the tests matters. Block data may hold any value, so it is taken before
    // anything can be mistaken for a command. Tokens are looked for only between commands, because
    // an argument byte may equal one.
    void take(uint8_t in, const tn_spi_wire& wire) {
        if (state_ == data_state::write_receive) {
            receive(in);
            return;
        }
        if (cmd_len_ == 0 && state_ == data_state::write_wait && write_token(in)) {
            return;
        }
        // Outside a frame, a byte whose top two bits are not 01 is idle clocking and is dropped.
        // CMD17 starts with 0x51 (01 010001) and passes; 0xFF does not.
        if (cmd_len_ == 0 && (in & 0xC0) != 0x40) {
            return;
        }
        cmd_[cmd_len_++] = in;
        if (cmd_len_ == 6) {
            cmd_len_ = 0;
            command(wire);
        }
    }

    // A byte where a write's start or stop token belongs; true when taken.
    bool write_token(uint8_t in) {
        // A CMD25 write starts each block with 0xFC, a CMD24 write its only block with 0xFE.
        if (in == (multi_ ? 0xFC : 0xFE)) {
            state_ = data_state::write_receive;
            received_.clear();
            return true;
        }
        // The stop token ends a multi-block write: one filler byte, then the busy bytes.
        if (in == 0xFD && multi_) {
            state_ = data_state::none;
            out_.push_back(0xFF);
            out_.insert(out_.end(), busy_bytes, 0x00);
            return true;
        }
        // 0xFF is a pause and 01 in the top bits starts a command; both go back to take() by
        // returning false. Other bytes are recorded and swallowed, and the card keeps waiting for
        // its token.
        if (in != 0xFF && (in & 0xC0) != 0x40) {
            violation("byte " + hex32(in).substr(6) + " in a write where a token belongs");
            return true;
        }
        return false;
    }

    void receive(uint8_t in) {
        received_.push_back(in);
        // Waits for 514 bytes: the block and its two CRC bytes. store() writes only the first 512.
        if (received_.size() < block + 2) {
            return;
        }
        // 0x05 reports the data as accepted, 0x0D reports a write error. After either one the card
        // goes busy and the block number advances, so in a multi-block write the next block lands
        // one further on.
        out_.push_back(store(next_block_) ? 0x05 : 0x0D);
        out_.insert(out_.end(), busy_bytes, 0x00);
        next_block_++;
        state_ = multi_ ? data_state::write_wait : data_state::none;
    }

    bool store(uint32_t n) {
        if (s_.write_protect || n >= blocks_) {
            return false;
        }
        bool ok = pwrite(fd_, received_.data(), block, static_cast<off_t>(n) * block) == static_cast<ssize_t>(block);
        blocks_written_ += ok;
        return ok;
    }

    // Replaces whatever is still queued, so a new command cuts off an unfinished answer or data
    // block. Callers that send data must queue it after this call.
    void respond(std::initializer_list<uint8_t> bytes) {
        out_.clear();
        out_.push_back(0xFF);
        for (uint8_t b : bytes) {
            // The queue holds just the filler when the first byte is added, so size 1 singles out
            // R1; the bytes after it stay unchanged.
            out_.push_back(s_.crc_error && out_.size() == 1 ? static_cast<uint8_t>(b | r1_crc) : b);
        }
    }

    uint8_t r1() const { return idle_ ? r1_idle : 0; }

    void log_command(bool app, uint8_t index, uint32_t arg) {
        if (log_.size() < log_limit) {
            log_.push_back(std::string(app ? "ACMD" : "CMD") + std::to_string(index) + " " + hex32(arg));
        }
    }

    // The commands that bring a card out of idle, which it takes at 400 kHz at most.
    bool identification(uint8_t index) const {
        return idle_ && (index == 0 || index == 1 || index == 8 || index == 41 || index == 55 || index == 58);
    }

    // Only records what it sees: a frame with faults is still carried out by command().
    void check_frame(uint8_t index, const tn_spi_wire& wire) {
        uint8_t want = tn_sd_crc7(cmd_, 5);
        if (cmd_[5] != want) {
            violation("CMD" + std::to_string(index) + ": CRC byte " + hex32(cmd_[5]).substr(6) + ", expected " +
                      hex32(want).substr(6));
        }
        if (identification(index) && wire.frequency > identification_max_hz) {
            violation("CMD" + std::to_string(index) + " before the card left idle clocked at " +
                      std::to_string(wire.frequency) + " Hz");
        }
        // Counts whole bytes: 9 deselected bytes give 72 clocks and are reported, 10 give 80 and
        // pass. Once CMD0 has set spi_mode_, later resets are not checked.
        if (index == 0 && !spi_mode_ && deselected_clocks_ < 74) {
            violation("CMD0 after " + std::to_string(deselected_clocks_) + " clocks with the chip select high");
        }
        if (wire.frequency > max_frequency_) {
            max_frequency_ = wire.frequency;
        }
    }

    void command(const tn_spi_wire& wire) {
        uint8_t index = cmd_[0] & 0x3F;
        // The first byte is widened before the shift by 24, which could overflow an int. The frame
        // 51 00 00 06 00 gives index 17 and argument 0x600.
        uint32_t arg = static_cast<uint32_t>(cmd_[1]) << 24 | cmd_[2] << 16 | cmd_[3] << 8 | cmd_[4];
        bool app = app_;
        // The CMD55 prefix covers just the next command, whatever that is, so it is dropped before
        // the command is looked at.
        app_ = false;
        log_command(app, index, arg);
        check_frame(index, wire);
        if (index == 0) {
            spi_mode_ = true;
            idle_ = true;
            acmd41_ = 0;
            state_ = data_state::none;
            bool crc_ok = cmd_[5] == tn_sd_crc7(cmd_, 5);
            respond({static_cast<uint8_t>(r1_idle | (crc_ok ? 0 : r1_crc))});
            return;
        }
        // Until CMD0 has switched the card to SPI mode, other commands are logged and checked but
        // get no answer.
        if (!spi_mode_) {
            return;
        }
        // ACMD41 is the only application command with its own handling; another index after CMD55
        // is treated as the plain command of that number.
        if (app && index == 41) {
            acmd41(arg);
        } else if (!app_command(index, arg)) {
            respond({static_cast<uint8_t>(r1() | r1_illegal)});
        }
    }

    void acmd41(uint32_t arg) {
        // The first ACMD41 answers 0x01 and the second 0x00, so a driver has to poll. With
        // stuck_idle the count does not move and every answer stays 0x01.
        if (!s_.stuck_idle && ++acmd41_ >= 2) {
            idle_ = false;
            // The capacity bit needs both an sdhc card and a host that sets bit 30 of the argument
            // to say it supports high capacity.
            ccs_ = s_.kind == "sdhc" && (arg & 0x40000000);
        }
        respond({r1()});
    }

    // Answers a command the card knows in its state; false for an illegal one.
    bool app_command(uint8_t index, uint32_t arg) {
        switch (index) {
            case 8:
                if (s_.kind == "sdsc_v1") {
                    return false;
                }
                // Echoes the voltage nibble and the check pattern: argument 0x1AA in idle is
                // answered 01 00 00 01 AA.
                respond({r1(), 0x00, 0x00, static_cast<uint8_t>(arg >> 8 & 0x0F), static_cast<uint8_t>(arg)});
                return true;
            case 55:
                app_ = true;
                respond({r1()});
                return true;
            case 58: {
                // The OCR's top byte: 0x00 while idle, then 0x80 for power-up done, or 0xC0 when
                // ACMD41 also granted high capacity.
                uint8_t top = static_cast<uint8_t>((idle_ ? 0 : 0x80) | (ccs_ ? 0x40 : 0));
                respond({r1(), top, 0xFF, 0x80, 0x00});
                return true;
            }
            case 59:
                respond({r1()});
                return true;
            default:
                // The remaining commands need a card out of idle. Before that they are refused,
                // and command() answers 0x05, idle plus illegal.
                return !idle_ && ready_command(index, arg);
        }
    }

    bool ready_command(uint8_t index, uint32_t arg) {
        switch (index) {
            case 9:
                send_csd();
                return true;
            case 12:
                // Stops next_out() from refilling; respond() then throws away the rest of the
                // block already queued.
                state_ = data_state::none;
                respond({0x00, 0x00, 0x00});
                return true;
            case 13:
                respond({0x00, 0x00});
                return true;
            case 16:
                // An sdhc card accepts any length since its blocks are fixed; the other kinds
                // accept only 512.
                respond({static_cast<uint8_t>(arg == block || s_.kind == "sdhc" ? 0 : r1_parameter)});
                return true;
            case 17:
            case 18:
            case 24:
            case 25:
                data_command(index, arg);
                return true;
            default:
                return false;
        }
    }

    void data_command(uint8_t index, uint32_t arg) {
        bool by_byte = s_.kind != "sdhc";
        // Kinds other than sdhc take byte addresses, which must fall on a block: 1536 is block 3,
        // while 1000 is answered with an address error.
        if (by_byte && arg % block != 0) {
            respond({r1_address});
            return;
        }
        uint32_t n = by_byte ? arg / block : arg;
        if (n >= blocks_) {
            respond({r1_parameter});
            return;
        }
        // R1 goes in first because respond() clears the queue, and queue_block() appends after it.
        respond({0x00});
        // With this knob R1 carries the CRC error bit, so the command counts as refused and no
        // transfer starts.
        if (s_.crc_error) {
            return;
        }
        next_block_ = n;
        multi_ = index == 25;
        if (index == 17) {
            queue_block(n);
        } else if (index == 18) {
            state_ = data_state::read_multi;
        } else {
            state_ = data_state::write_wait;
        }
    }

    void send_csd() {
        uint8_t csd[16] = {};
        csd[5] = 0x59;  // classes, READ_BL_LEN 9
        if (s_.kind == "sdhc") {
            // The size is stored in units of 1024 blocks, less one: 1048576 blocks give 1023, so
            // csd[8] is 0x03 and csd[9] 0xFF. insert() refuses sdhc images under 1024 blocks,
            // which keeps the subtraction from wrapping.
            uint32_t c_size = blocks_ / 1024 - 1;
            csd[0] = 0x40;
            csd[7] = static_cast<uint8_t>(c_size >> 16 & 0x3F);
            csd[8] = static_cast<uint8_t>(c_size >> 8);
            csd[9] = static_cast<uint8_t>(c_size);
        } else {
            uint32_t mult = 0;
            // Finds the smallest multiplier that brings the size within 4096 units. For 65536
            // blocks, mult ends at 2 and c_size at 4095, and (4095 + 1) << (2 + 2) gives 65536
            // again.
            while ((blocks_ >> (mult + 2)) > 4096) {
                mult++;
            }
            uint32_t c_size = (blocks_ >> (mult + 2)) - 1;
            csd[6] = static_cast<uint8_t>(c_size >> 10 & 0x03);
            csd[7] = static_cast<uint8_t>(c_size >> 2);
            csd[8] = static_cast<uint8_t>((c_size & 0x03) << 6);
            csd[9] = static_cast<uint8_t>(mult >> 1 & 0x03);
            csd[10] = static_cast<uint8_t>((mult & 1) << 7);
        }
        // Covers the 15 bytes before it, so it must come after all the other fields are set.
        csd[15] = tn_sd_crc7(csd, 15);
        respond({0x00, 0xFF, 0xFE});
        out_.insert(out_.end(), csd, csd + sizeof csd);
        uint16_t crc = crc16(csd, sizeof csd);
        out_.push_back(static_cast<uint8_t>(crc >> 8));
        out_.push_back(static_cast<uint8_t>(crc));
    }

    tn_spi_pads pads_;
    int cs_;
    int driver_;
    std::mutex lock_;
    tn_sd_settings s_;
    // Open image of the card that is in, owned by the socket; -1 when empty.
    int fd_ = -1;
    uint32_t blocks_ = 0;
    bool spi_mode_ = false;
    bool idle_ = true;
    bool app_ = false;
    bool ccs_ = false;
    bool multi_ = false;
    // ACMD41 commands counted since power-up or CMD0.
    int acmd41_ = 0;
    uint64_t deselected_clocks_ = 0;
    uint8_t cmd_[6] = {};
    size_t cmd_len_ = 0;
    data_state state_ = data_state::none;
    // The next block to send in a multi-block read, or the one the data being received will go to.
    uint32_t next_block_ = 0;
    std::vector<uint8_t> received_;
    std::deque<uint8_t> out_;
    std::vector<std::string> log_;
    std::vector<std::string> violations_;
    uint64_t blocks_read_ = 0;
    uint64_t blocks_written_ = 0;
    uint32_t max_frequency_ = 0;
};

std::shared_ptr<sd_socket> the_socket;

// Wraps the one field, or its fallback name, in an object of its own so that tn_part_pad resolves
// given and default pads the same way.
int pad_or(const control_json& pads, const char* field, const char* fallback) {
    control_json one = {{field, pads.value(field, std::string(fallback))}};
    return tn_part_pad(one, field);
}

// Lets a card be inserted or queried before any wiring named a socket: the first use creates one
// on the default pads.
sd_socket& socket_or_default() {
    if (!the_socket) {
        tn_sd_socket_attach(control_json::object());
    }
    return *the_socket;
}

}  // namespace

uint8_t tn_sd_crc7(const uint8_t* data, size_t len) {
    uint8_t crc = 0;
    for (size_t i = 0; i < len; i++) {
        for (int bit = 7; bit >= 0; bit--) {
            // Feeds the bits in top first; the incoming bit against the register's top bit decides
            // whether the polynomial 0x09 is applied.
            uint8_t in = static_cast<uint8_t>((data[i] >> bit & 1) ^ (crc >> 6 & 1));
            crc = static_cast<uint8_t>((crc << 1 & 0x7F) ^ (in ? 0x09 : 0));
        }
    }
    // The seven CRC bits move up and the end bit fills the lowest place: CMD0 with argument 0 (40
    // 00 00 00 00) gives 0x95.
    return static_cast<uint8_t>(crc << 1 | 1);
}

void tn_sd_socket_attach(const control_json& pads) {
    if (the_socket) {
        return;
    }
    tn_spi_pads p{pad_or(pads, "sck", "P0_14"), pad_or(pads, "mosi", "P0_13"), pad_or(pads, "miso", "P0_15")};
    int cs = pad_or(pads, "cs", "P0_27");
    the_socket = std::make_shared<sd_socket>(p, cs);
    tn_spi_bus_attach(the_socket);
}

bool tn_sd_insert(const tn_sd_settings& settings, std::string* error) {
    return socket_or_default().insert(settings, error);
}

void tn_sd_remove() {
    socket_or_default().remove();
}

void tn_sd_set_knobs(const control_json& knobs) {
    socket_or_default().set_knobs(knobs);
}

control_json tn_sd_status(bool clear) {
    return socket_or_default().status(clear);
}

// Does not create a socket, unlike the calls around it that go through socket_or_default().
std::string tn_sd_describe() {
    return the_socket ? the_socket->describe().dump() : "";
}

void tn_sd_restore(const std::string& description) {
    // Parses without exceptions; text that is not a JSON object leaves everything as it was.
    control_json d = control_json::parse(description, nullptr, false);
    if (!d.is_object()) {
        return;
    }
    // The socket comes before the card, or tn_sd_insert would create one on the default pads and
    // these would then be ignored.
    tn_sd_socket_attach(d.value("pads", control_json::object()));
    if (!d.contains("card")) {
        return;
    }
    const control_json& c = d["card"];
    tn_sd_settings s;
    s.image = c.value("image", std::string());
    s.kind = c.value("kind", std::string("sdhc"));
    s.stuck_idle = c.value("stuck_idle", false);
    s.crc_error = c.value("crc_error", false);
    s.write_protect = c.value("write_protect", false);
    std::string error;
    // The result is not passed on: if the image can no longer be used, the restored socket simply
    // stays empty.
    tn_sd_insert(s, &error);
}
