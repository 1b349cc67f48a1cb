/*
 * The SD card driver: SPI mode, 512-byte blocks, on a shared busio.SPI.
 *
 * Every operation takes the bus (its lock, its configuration, the chip
 * select) and gives it back before it returns, also when an exception (a
 * Ctrl-C during a transfer) passes through it. A multi-block write (CMD25)
 * stays open after writeblocks, so that the next write at the following
 * block goes on without a command; any command, a sync or a write elsewhere
 * ends it first.
 *
 * What the card answers is outside input: an R1 with any error bit, a data
 * block that is refused or never acknowledged, or a card that stops
 * answering is an error (-EIO), never success, so the filesystem above never
 * takes lost data for written. The capacity from the CSD is computed wide
 * and capped so that no block number, and no byte address on a
 * byte-addressed card, can wrap; blocks beyond it are refused before the
 * card is asked. The FAT glue asks the card at every call whether it is
 * still there (CMD13), so a volume never serves a pulled card's data from
 * its buffers.
 */
#include "shared-bindings/sdcardio/SDCard.h"

#include <cstring>

#include "extmod/vfs_fat.h"
#include "main.h"
#include "py/argcheck.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/time/__init__.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/translate/translate.h"
#include "zephyr/rtos_errno.h"

namespace {

constexpr uint32_t block_size = 512;
constexpr uint32_t init_baudrate = 250000;
constexpr uint32_t lock_timeout_ms = 250;
constexpr uint32_t ready_timeout_ms = 300;
constexpr uint32_t response_timeout_ms = 500;
constexpr uint32_t init_timeout_ms = 500;
constexpr uint32_t init_poll_ms = 50;
constexpr int reset_tries = 5;

constexpr uint8_t token_start_block = 0xFE;
constexpr uint8_t token_start_multi_write = 0xFC;
constexpr uint8_t token_stop_tran = 0xFD;
constexpr uint8_t r1_idle = 0x01;
constexpr uint8_t r1_illegal = 0x04;
constexpr uint8_t data_accepted = 0x05;
constexpr uint32_t ocr_ccs_byte0 = 0x40;
// A byte address on a card of byte addressing must fit 32 bits.
constexpr uint32_t byte_addressed_max_blocks = 0x800000;

constexpr qx_rom_error_text_t msg_no_card = QX_ERROR_TEXT("no SD card");
constexpr qx_rom_error_text_t msg_cmd8 = QX_ERROR_TEXT("SD card: CMD8 answered unexpectedly");
constexpr qx_rom_error_text_t msg_v1_timeout = QX_ERROR_TEXT("SD card v1: initialisation timed out");
constexpr qx_rom_error_text_t msg_v2_timeout = QX_ERROR_TEXT("SD card v2: initialisation timed out");
constexpr qx_rom_error_text_t msg_csd = QX_ERROR_TEXT("SD card: cannot read the CSD");
constexpr qx_rom_error_text_t msg_csd_version = QX_ERROR_TEXT("SD card: unsupported CSD version");
constexpr qx_rom_error_text_t msg_blocklen = QX_ERROR_TEXT("SD card: cannot set the block length");

sdcardio_sdcard_obj_t* card(void* self) {
    return static_cast<sdcardio_sdcard_obj_t*>(self);
}

bool deinited(const sdcardio_sdcard_obj_t* self) {
    return self->bus == nullptr || common_hal_busio_spi_deinited(self->bus);
}

void cs_set(sdcardio_sdcard_obj_t* self, bool high) {
    digitalinout_set_value(self->cs, high);
}

void send_ff(sdcardio_sdcard_obj_t* self, size_t n) {
    uint8_t ones[10];
    memset(ones, 0xFF, sizeof ones);
    while (n > 0) {
        size_t k = n < sizeof ones ? n : sizeof ones;
        common_hal_busio_spi_write(self->bus, ones, k);
        n -= k;
    }
}

// The release of the bus, run as well when an exception leaves an
// operation half way (the jump callback's context is the card).
void extraclock_and_unlock_bus(sdcardio_sdcard_obj_t* self) {
    cs_set(self, true);
    send_ff(self, 1);
    common_hal_busio_spi_unlock(self->bus);
}

// A jump callback's record: the node first, so the callback's context is the record.
struct card_hold {
    nlr_jump_callback_node_t node;
    sdcardio_sdcard_obj_t* self;
};
using bus_hold = card_hold;

void release_cs(sdcardio_sdcard_obj_t* self);

void abandon_on_jump(void* ctx) {
    sdcardio_sdcard_obj_t* self = static_cast<card_hold*>(ctx)->self;
    self->bus = nullptr;
    release_cs(self);
}

void release_on_jump(void* ctx) {
    auto* hold = static_cast<bus_hold*>(ctx);
    // An exception in the middle of a write leaves the card's state unknown.
    hold->self->in_cmd25 = false;
    cs_set(hold->self, true);
    common_hal_busio_spi_unlock(hold->self->bus);
}

bool lock_and_configure_bus(sdcardio_sdcard_obj_t* self) {
    if (deinited(self) || !common_hal_busio_spi_wait_for_lock(self->bus, lock_timeout_ms)) {
        return false;
    }
    if (!vm_is_running()) {
        common_hal_busio_spi_unlock(self->bus);
        return false;
    }
    common_hal_busio_spi_configure(self->bus, self->baudrate, 0, 0, 8);
    cs_set(self, false);
    return true;
}

// Takes the bus for one operation and arranges its release on an exception.
bool take_bus(sdcardio_sdcard_obj_t* self, bus_hold* hold) {
    if (!lock_and_configure_bus(self)) {
        return false;
    }
    hold->self = self;
    nlr_push_jump_callback(&hold->node, release_on_jump);
    return true;
}

void give_bus(sdcardio_sdcard_obj_t* self) {
    nlr_pop_jump_callback(false);
    extraclock_and_unlock_bus(self);
}

void clock_card(sdcardio_sdcard_obj_t* self, size_t n) {
    cs_set(self, true);
    send_ff(self, n);
}

// The first byte read that matches (or, with not_match, differs from)
// `response` under `mask`; -1 at the deadline or on a failed read.
int wait_for_masked_response(sdcardio_sdcard_obj_t* self, uint8_t mask, uint8_t response, bool not_match,
                             uint32_t timeout_ms) {
    uint64_t deadline = supervisor_ticks_ms64() + timeout_ms;
    while (supervisor_ticks_ms64() < deadline) {
        uint8_t b = 0;
        if (!common_hal_busio_spi_read(self->bus, &b, 1, 0xFF)) {
            return -1;
        }
        if (((b & mask) == response) != not_match) {
            return b;
        }
    }
    return -1;
}

bool wait_for_ready(sdcardio_sdcard_obj_t* self, uint32_t timeout_ms = ready_timeout_ms) {
    return wait_for_masked_response(self, 0xFF, 0xFF, false, timeout_ms) >= 0;
}

bool wait_for_response(sdcardio_sdcard_obj_t* self, uint8_t r) {
    return wait_for_masked_response(self, 0xFF, r, false, response_timeout_ms) >= 0;
}

int wait_for_r1(sdcardio_sdcard_obj_t* self) {
    return wait_for_masked_response(self, 0x80, 0x00, false, response_timeout_ms);
}

bool wait_for_busy_end(sdcardio_sdcard_obj_t* self) {
    return wait_for_masked_response(self, 0xFF, 0x00, true, response_timeout_ms) >= 0;
}

bool read_bytes(sdcardio_sdcard_obj_t* self, uint8_t* buf, size_t len) {
    return common_hal_busio_spi_read(self->bus, buf, len, 0xFF);
}

// Reads a data block after its start token, and discards its CRC.
bool read_data_block(sdcardio_sdcard_obj_t* self, uint8_t* buf, size_t len) {
    uint8_t crc[2];
    return wait_for_response(self, token_start_block) && read_bytes(self, buf, len) && read_bytes(self, crc, 2);
}

int end_multiblock_write(sdcardio_sdcard_obj_t* self) {
    self->in_cmd25 = false;
    const uint8_t stop[2] = {token_stop_tran, 0xFF};
    common_hal_busio_spi_write(self->bus, stop, sizeof stop);
    return wait_for_response(self, 0x00) ? 0 : -ZEPHYR_EIO;
}

struct command_t {
    uint8_t cmd;
    uint32_t arg;
    uint8_t* response;
    size_t response_len;
    bool data_block;
    bool wait;
};

// R1, or a negative errno when the card did not answer.
int cmd(sdcardio_sdcard_obj_t* self, const command_t& c) {
    if (self->in_cmd25 && end_multiblock_write(self) != 0) {
        return -ZEPHYR_EIO;
    }
    uint8_t frame[6] = {static_cast<uint8_t>(0x40 | c.cmd), static_cast<uint8_t>(c.arg >> 24),
                        static_cast<uint8_t>(c.arg >> 16), static_cast<uint8_t>(c.arg >> 8),
                        static_cast<uint8_t>(c.arg), 0};
    frame[5] = sdcardio_crc7(frame, 5);
    if (c.wait && !wait_for_ready(self)) {
        return -ZEPHYR_ETIMEDOUT;
    }
    common_hal_busio_spi_write(self->bus, frame, sizeof frame);
    int r1 = wait_for_r1(self);
    if (r1 < 0) {
        return -ZEPHYR_EIO;
    }
    if (c.response == nullptr) {
        return r1;
    }
    bool ok = c.data_block ? read_data_block(self, c.response, c.response_len)
                           : read_bytes(self, c.response, c.response_len);
    return ok ? r1 : -ZEPHYR_EIO;
}

int simple_cmd(sdcardio_sdcard_obj_t* self, uint8_t command, uint32_t arg, bool wait = true) {
    return cmd(self, {command, arg, nullptr, 0, false, wait});
}

// A data command's R1 as a result: any error bit, or the card still idle, is -EIO.
int r1_result(int r1) {
    return r1 == 0 ? 0 : r1 < 0 ? r1 : -ZEPHYR_EIO;
}

bool reset_card(sdcardio_sdcard_obj_t* self) {
    for (int i = 0; i < reset_tries; i++) {
        wait_for_ready(self);
        if (simple_cmd(self, 0, 0, false) == r1_idle) {
            return true;
        }
    }
    return false;
}

// ACMD41 until the card leaves idle, or the time-out.
bool leave_idle(sdcardio_sdcard_obj_t* self, uint32_t hcs, bool read_ocr) {
    uint64_t deadline = supervisor_ticks_ms64() + init_timeout_ms;
    uint8_t ocr[4];
    while (supervisor_ticks_ms64() < deadline) {
        if (read_ocr) {
            common_hal_time_delay_ms(init_poll_ms);
            cmd(self, {58, 0, ocr, sizeof ocr, false, true});
        }
        simple_cmd(self, 55, 0);
        if (simple_cmd(self, 41, hcs) == 0) {
            return true;
        }
    }
    return false;
}

qx_rom_error_text_t start_v2(sdcardio_sdcard_obj_t* self) {
    if (!leave_idle(self, 0x40000000, true)) {
        return msg_v2_timeout;
    }
    uint8_t ocr[4] = {};
    if (cmd(self, {58, 0, ocr, sizeof ocr, false, true}) == 0 && (ocr[0] & ocr_ccs_byte0)) {
        self->cdv = 1;
    }
    return nullptr;
}

qx_rom_error_text_t read_capacity(sdcardio_sdcard_obj_t* self) {
    uint8_t csd[16];
    if (cmd(self, {9, 0, csd, sizeof csd, true, true}) != 0) {
        return msg_csd;
    }
    uint32_t sectors = 0;
    if (!sdcardio_csd_sectors(csd, &sectors)) {
        return msg_csd_version;
    }
    if (self->cdv == block_size && sectors > byte_addressed_max_blocks) {
        sectors = byte_addressed_max_blocks;
    }
    self->sectors = sectors;
    return nullptr;
}

qx_rom_error_text_t start_card(sdcardio_sdcard_obj_t* self) {
    clock_card(self, 10);
    cs_set(self, false);
    if (!reset_card(self)) {
        return msg_no_card;
    }
    uint8_t r7[4];
    int r1 = cmd(self, {8, 0x1AA, r7, sizeof r7, false, true});
    qx_rom_error_text_t failure = nullptr;
    if (r1 == r1_idle) {
        failure = start_v2(self);
    } else if (r1 == (r1_idle | r1_illegal)) {
        failure = leave_idle(self, 0, false) ? nullptr : msg_v1_timeout;
    } else {
        failure = msg_cmd8;
    }
    if (failure == nullptr) {
        failure = read_capacity(self);
    }
    if (failure == nullptr && simple_cmd(self, 16, block_size) != 0) {
        failure = msg_blocklen;
    }
    return failure;
}

void release_cs(sdcardio_sdcard_obj_t* self) {
    if (self->own_cs && gc_ptr_on_heap(self->cs)) {
        digitalinout_deinit(self->cs);
    } else if (self->own_cs) {
        digitalinout_free(self->cs);
    }
    self->own_cs = false;
    self->cs = qx_const_none;
}

// Blocks [start, start + n) lie on the card.
bool on_card(const sdcardio_sdcard_obj_t* self, uint32_t start, uint32_t n) {
    return start <= self->sectors && n <= self->sectors - start;
}

int read_multiple(sdcardio_sdcard_obj_t* self, uint8_t* buf, uint32_t start_block, uint32_t nblocks) {
    int result = r1_result(simple_cmd(self, 18, start_block * self->cdv));
    for (uint32_t i = 0; i < nblocks && result == 0; i++, buf += block_size) {
        if (!read_data_block(self, buf, block_size)) {
            result = -ZEPHYR_EIO;
        }
    }
    int stop = simple_cmd(self, 12, 0, false);
    while (stop != 0) {
        uint8_t b = 0xFF;
        read_bytes(self, &b, 1);
        if (b & 0x80) {
            break;
        }
        stop = b;
    }
    return result != 0 ? result : r1_result(stop);
}

int write_one(sdcardio_sdcard_obj_t* self, const uint8_t* buf) {
    if (!wait_for_ready(self)) {
        return -ZEPHYR_ETIMEDOUT;
    }
    const uint8_t token = token_start_multi_write;
    const uint8_t crc[2] = {0xFF, 0xFF};
    common_hal_busio_spi_write(self->bus, &token, 1);
    common_hal_busio_spi_write(self->bus, buf, block_size);
    common_hal_busio_spi_write(self->bus, crc, sizeof crc);
    int response = wait_for_masked_response(self, 0x11, 0x01, false, response_timeout_ms);
    if (response < 0 || (response & 0x1F) != data_accepted) {
        return -ZEPHYR_EIO;
    }
    return wait_for_busy_end(self) ? 0 : -ZEPHYR_EIO;
}

int write_blocks(sdcardio_sdcard_obj_t* self, const uint8_t* buf, uint32_t start_block, uint32_t nblocks) {
    if (!self->in_cmd25 || start_block != self->next_block) {
        int r = r1_result(simple_cmd(self, 25, start_block * self->cdv));
        if (r != 0) {
            return r;
        }
        self->in_cmd25 = true;
    }
    for (uint32_t i = 0; i < nblocks; i++, buf += block_size) {
        self->next_block = start_block + i;
        int r = write_one(self, buf);
        if (r != 0) {
            self->in_cmd25 = false;
            return r;
        }
    }
    self->next_block = start_block + nblocks;
    return 0;
}

// Whether the card is there and out of idle (CMD13, SEND_STATUS, answered
// with a clean R1): a card pulled out, or another card put in, is not.
bool card_answers(sdcardio_sdcard_obj_t* self) {
    bus_hold hold;
    if (!take_bus(self, &hold)) {
        return false;
    }
    uint8_t status = 0;
    int r1 = cmd(self, {13, 0, &status, 1, false, true});
    give_bus(self);
    return r1 == 0;
}

}  // namespace

uint8_t sdcardio_crc7(const uint8_t* data, size_t len) {
    uint8_t crc = 0;
    for (size_t i = 0; i < len; i++) {
        uint8_t d = data[i];
        for (int bit = 0; bit < 8; bit++) {
            crc = static_cast<uint8_t>(crc << 1);
            if ((crc ^ d) & 0x80) {
                crc ^= 0x09;
            }
            d = static_cast<uint8_t>(d << 1);
        }
    }
    return static_cast<uint8_t>(crc << 1 | 1);
}

bool sdcardio_csd_sectors(const uint8_t csd[16], uint32_t* sectors) {
    uint64_t n = 0;
    switch (csd[0] >> 6) {
        case 1: {
            uint32_t c_size = static_cast<uint32_t>(csd[7] & 0x3F) << 16 | csd[8] << 8 | csd[9];
            n = (static_cast<uint64_t>(c_size) + 1) * 1024;
            break;
        }
        case 0: {
            uint32_t read_bl_len = csd[5] & 0x0F;
            uint32_t c_size_mult = (csd[9] & 0x03) << 1 | csd[10] >> 7;
            uint32_t c_size = (csd[6] & 0x03) << 10 | csd[7] << 2 | csd[8] >> 6;
            uint64_t units = (uint64_t{1} << read_bl_len) / block_size;
            n = (static_cast<uint64_t>(c_size) + 1) * (units << (c_size_mult + 2));
            break;
        }
        default:
            return false;
    }
    *sectors = n > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(n);
    return true;
}

qx_rom_error_text_t sdcardio_sdcard_construct(sdcardio_sdcard_obj_t* self, busio_spi_obj_t* spi, qx_obj_t cs,
                                              uint32_t baudrate) {
    self->bus = nullptr;
    self->own_cs = false;
    self->in_cmd25 = false;
    self->next_block = 0;
    bool port_heap = !gc_alloc_possible() || !gc_ptr_on_heap(self);
    self->cs = digitalinout_protocol_from_pin(cs, QX_QSTR_cs, false, port_heap, &self->own_cs);
    digitalinout_switch_to_output(self->cs, true, DRIVE_MODE_PUSH_PULL);
    self->cdv = block_size;
    self->bus = spi;
    self->baudrate = init_baudrate;
    self->sectors = 0;
    // A Ctrl-C during the start-up leaves the card de-initialised and its pin free.
    card_hold cs_hold{{}, self};
    nlr_push_jump_callback(&cs_hold.node, abandon_on_jump);
    bus_hold hold;
    if (!take_bus(self, &hold)) {
        nlr_pop_jump_callback(true);
        qx_raise_OSError(ZEPHYR_EAGAIN);
    }
    qx_rom_error_text_t failure = start_card(self);
    give_bus(self);
    nlr_pop_jump_callback(failure != nullptr);
    if (failure == nullptr) {
        self->baudrate = baudrate;
    }
    return failure;
}

int sdcardio_sdcard_readblocks(void* self_in, uint8_t* buf, uint32_t start_block, uint32_t nblocks) {
    sdcardio_sdcard_obj_t* self = card(self_in);
    bus_hold hold;
    if (!take_bus(self, &hold)) {
        return -ZEPHYR_ETIMEDOUT;
    }
    int result = -ZEPHYR_EIO;
    if (!on_card(self, start_block, nblocks)) {
        result = -ZEPHYR_EIO;
    } else if (nblocks == 1) {
        result = r1_result(cmd(self, {17, start_block * self->cdv, buf, block_size, true, true}));
    } else {
        result = read_multiple(self, buf, start_block, nblocks);
    }
    give_bus(self);
    return result;
}

int sdcardio_sdcard_writeblocks(void* self_in, const uint8_t* buf, uint32_t start_block, uint32_t nblocks) {
    sdcardio_sdcard_obj_t* self = card(self_in);
    bus_hold hold;
    if (!take_bus(self, &hold)) {
        return -ZEPHYR_ETIMEDOUT;
    }
    int result = on_card(self, start_block, nblocks) ? write_blocks(self, buf, start_block, nblocks) : -ZEPHYR_EIO;
    give_bus(self);
    return result;
}

int common_hal_sdcardio_sdcard_sync(sdcardio_sdcard_obj_t* self) {
    bus_hold hold;
    if (!take_bus(self, &hold)) {
        return -ZEPHYR_ETIMEDOUT;
    }
    int result = self->in_cmd25 ? end_multiblock_write(self) : 0;
    give_bus(self);
    return result;
}

bool sdcardio_sdcard_ioctl(void* self_in, uint32_t op, uint32_t, uint32_t* out) {
    sdcardio_sdcard_obj_t* self = card(self_in);
    *out = 0;
    switch (op) {
        case BLOCKDEV_CTRL_DEINIT:
        case BLOCKDEV_CTRL_SYNC: {
            // A failed sync is answered, with its errno, so the filesystem sees it.
            int r = common_hal_sdcardio_sdcard_sync(self);
            *out = static_cast<uint32_t>(-r);
            return true;
        }
        case BLOCKDEV_CTRL_COUNT:
            *out = common_hal_sdcardio_sdcard_get_blockcount(self);
            return true;
        case BLOCKDEV_CTRL_SIZE:
            *out = block_size;
            return true;
        case BLOCKDEV_CTRL_STATUS:
            *out = card_answers(self) ? 0 : 1;
            return true;
        default:
            return false;
    }
}

void common_hal_sdcardio_sdcard_construct(sdcardio_sdcard_obj_t* self, busio_spi_obj_t* spi, qx_obj_t cs,
                                          uint32_t baudrate) {
    qx_rom_error_text_t failure = sdcardio_sdcard_construct(self, spi, cs, baudrate);
    if (failure != nullptr) {
        qx_raise_OSError_msg(failure);
    }
}

bool common_hal_sdcardio_sdcard_deinited(const sdcardio_sdcard_obj_t* self) {
    return deinited(self);
}

void common_hal_sdcardio_sdcard_deinit(sdcardio_sdcard_obj_t* self) {
    if (self->bus == nullptr) {
        return;
    }
    if (!common_hal_busio_spi_deinited(self->bus)) {
        common_hal_sdcardio_sdcard_sync(self);
    }
    self->bus = nullptr;
    release_cs(self);
}

uint32_t common_hal_sdcardio_sdcard_get_blockcount(const sdcardio_sdcard_obj_t* self) {
    if (deinited(self)) {
        raise_deinited_error();
    }
    return self->sectors;
}

int common_hal_sdcardio_sdcard_readblocks(sdcardio_sdcard_obj_t* self, uint32_t start_block, qx_buffer_info_t* buf) {
    if (buf->len % block_size != 0) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("Buffer must be a multiple of %d bytes"), static_cast<int>(block_size));
    }
    return sdcardio_sdcard_readblocks(self, static_cast<uint8_t*>(buf->buf), start_block,
                                      static_cast<uint32_t>(buf->len / block_size));
}

int common_hal_sdcardio_sdcard_writeblocks(sdcardio_sdcard_obj_t* self, uint32_t start_block, qx_buffer_info_t* buf) {
    if (buf->len % block_size != 0) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("Buffer must be a multiple of %d bytes"), static_cast<int>(block_size));
    }
    return sdcardio_sdcard_writeblocks(self, static_cast<const uint8_t*>(buf->buf), start_block,
                                       static_cast<uint32_t>(buf->len / block_size));
}
