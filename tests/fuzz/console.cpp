// The REPL targets' console channel (see console.h).
#include "console.h"

#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "shared/readline/readline.h"
#include "shared/runtime/interrupt_char.h"
#include "supervisor/shared/serial.h"
#include "support.h"

namespace {

constexpr size_t patience_bytes = 256;
constexpr int max_dialogues = 8;

const uint8_t* input = nullptr;
size_t input_size = 0;
size_t taken = 0;

bool connected() {
    return true;
}

// Claims a byte even past the end of the input, since read() can make one up, so no reader waits.
uint32_t available() {
    return 1;
}

uint8_t read() {
    size_t at = taken++;
    if (at < input_size) {
        return input[at];
    }
    // With 256, offsets 0 to 256 past the end still give keys; the next read raises.
    if (at - input_size > patience_bytes) {
        nlr_raise(qx_obj_new_exception(&qx_type_SystemExit));
    }
    // Even offsets give Ctrl-C, which drops a half-typed line, so the Ctrl-D after it meets an
    // empty one.
    return (at - input_size) % 2 == 0 ? 3 : 4;
}

uint32_t write(const char*, uint32_t len) {
    return len;
}

const serial_channel_t host = {connected, available, read, write, nullptr};

void dialogues(pyexec_mode_kind_t mode) {
    pyexec_mode_kind = mode;
    int code = 0;
    // An empty input still gets one dialogue (0 <= 0), but none starts once a made-up key was
    // read.
    for (int i = 0; i < max_dialogues && code == 0 && taken <= input_size; i++) {
        // The global is read again each round because a dialogue can switch modes.
        code = pyexec_mode_kind == PYEXEC_MODE_RAW_REPL ? pyexec_raw_repl() : pyexec_friendly_repl();
    }
}

}  // namespace

void tn_fuzz_repl(const uint8_t* data, size_t size, pyexec_mode_kind_t mode) {
    static bool joined = false;
    if (!joined) {
        serial_channel_set(serial_slot_t::usb_console, &host);
        readline_init0();
        joined = true;
    }
    if (tn_fuzz_left_out(data, size)) {
        return;
    }
    input = data;
    input_size = size;
    taken = 0;
    tn_fuzz_run([&] { dialogues(mode); });
    // A dialogue cut short may leave Ctrl-C armed for the next input.
    qx_hal_set_interrupt_char(-1);
}
