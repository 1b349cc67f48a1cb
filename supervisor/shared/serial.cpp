/*
 * The console fan-out and the interpreter's console primitives.
 *
 * The slot table and the disable flags are main-thread state; a channel's
 * functions may read queues that other contexts fill. The console terminal
 * on a display and the terminal slot (a host's own output) are written first
 * under the display flag; the terminal slot decides the answer of a write
 * (the text's length when it is absent or disabled); the other slots follow
 * in input priority.
 * The capture never grows its buffer: it stops for good, with a note, once
 * the next text would not fit, so boot_out.txt is at most one block.
 */
#include "supervisor/shared/serial.h"

#include <cstring>

#include "py/print.h"
#include "py/runtime.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/translate/translate.h"

vstr_t* boot_output = nullptr;

namespace {

constexpr size_t slot_count = static_cast<size_t>(serial_slot_t::count);
constinit const serial_channel_t* channels[slot_count] = {};
constexpr serial_slot_t input_order[] = {serial_slot_t::ble, serial_slot_t::board, serial_slot_t::usb_console};

bool display_write_disabled = false;
bool console_write_disabled = false;

const serial_channel_t* channel(serial_slot_t slot) {
    return channels[static_cast<size_t>(slot)];
}

bool output_allowed(const serial_channel_t* c) {
    return c != nullptr && c->write != nullptr && (c->output_enabled == nullptr || c->output_enabled());
}

void capture(const char* text, size_t len) {
    qx_rom_error_text_t note = QX_ERROR_TEXT("[truncated due to length]");
    // The note's buffer size counts its NUL, which stands for the "\n".
    size_t room = TN_BOOT_OUTPUT_SIZE - decompress_length(note) - vstr_len(boot_output);
    if (len <= room) {
        vstr_add_strn(boot_output, text, len);
        return;
    }
    vstr_add_strn(boot_output, text, room);
    qx_print_t into_capture = {boot_output, vstr_print_strn};
    qx_printf(&into_capture, "%S\n", note);
    boot_output = nullptr;
}

void plat_print_strn(void*, const char* str, size_t len) {
    qx_hal_stdout_tx_strn_cooked(str, len);
}

}  // namespace

const qx_print_t qx_plat_print = {nullptr, plat_print_strn};

const serial_channel_t* serial_channel_set(serial_slot_t slot, const serial_channel_t* c) {
    const serial_channel_t* previous = channel(slot);
    channels[static_cast<size_t>(slot)] = c;
    return previous;
}

// The board's hooks are empty on this board; the port's joins the USB
// console; other channels join through serial_channel_set when their
// transports start.
void serial_early_init() {}

void serial_init() {
    port_serial_init();
}

bool serial_connected() {
    if (supervisor_terminal_started()) {
        return true;
    }
    for (const serial_channel_t* c : channels) {
        if (c != nullptr && c->connected != nullptr && c->connected()) {
            return true;
        }
    }
    return false;
}

uint32_t serial_bytes_available() {
    uint32_t count = 0;
    for (serial_slot_t slot : input_order) {
        const serial_channel_t* c = channel(slot);
        if (c != nullptr && c->bytes_available != nullptr) {
            count += c->bytes_available();
        }
    }
    return count;
}

char serial_read() {
    for (serial_slot_t slot : input_order) {
        const serial_channel_t* c = channel(slot);
        if (c != nullptr && c->bytes_available != nullptr && c->bytes_available() > 0) {
            return static_cast<char>(c->read());
        }
    }
    return static_cast<char>(0xFF);
}

uint32_t serial_write_substring(const char* text, uint32_t len) {
    if (len == 0) {
        return 0;
    }
    uint32_t result = len;
    const serial_channel_t* terminal = channel(serial_slot_t::terminal);
    if (!display_write_disabled) {
        supervisor_terminal_write(text, len);
        if (output_allowed(terminal)) {
            result = terminal->write(text, len);
        }
    }
    if (console_write_disabled) {
        return result;
    }
    for (serial_slot_t slot : input_order) {
        const serial_channel_t* c = channel(slot);
        if (output_allowed(c)) {
            c->write(text, len);
        }
    }
    return result;
}

void serial_write(const char* text) {
    serial_write_substring(text, static_cast<uint32_t>(strlen(text)));
}

bool serial_console_write_disable(bool disabled) {
    bool previous = console_write_disabled;
    console_write_disabled = disabled;
    return previous;
}

bool serial_display_write_disable(bool disabled) {
    bool previous = display_write_disabled;
    display_write_disabled = disabled;
    return previous;
}

void qx_hal_stdout_tx_strn(const char* text, size_t len) {
    if (boot_output != nullptr) {
        capture(text, len);
    }
    serial_write_substring(text, static_cast<uint32_t>(len));
}

void qx_hal_stdout_tx_str(const char* text) {
    qx_hal_stdout_tx_strn(text, strlen(text));
}

// Runs of text go out whole; only a bare LF is split off as CR LF.
void qx_hal_stdout_tx_strn_cooked(const char* text, size_t len) {
    size_t start = 0;
    for (size_t i = 0; i < len; i++) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            qx_hal_stdout_tx_strn(text + start, i - start);
            qx_hal_stdout_tx_strn("\r\n", 2);
            start = i + 1;
        }
    }
    qx_hal_stdout_tx_strn(text + start, len - start);
}

int qx_hal_stdin_rx_chr() {
    while (true) {
        background_callback_run_all();
        qx_handle_pending(QX_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
        if (serial_bytes_available() > 0) {
            return static_cast<uint8_t>(serial_read());
        }
    }
}

uintptr_t qx_hal_stdio_poll(uintptr_t flags) {
    return (flags & 1) != 0 && serial_bytes_available() > 0 ? 1 : 0;
}
