// The shared set-up: a fresh heap, Python stack and interpreter per test, and
// fakes that a test attaches to the console slots. A fake whose input runs
// dry ends the test: a dialogue waiting for more would wait for ever.
#include "console_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "py/gc.h"
#include "py/pystack.h"
#include "py/runtime.h"
#include "py/state.h"
#include "shared/readline/readline.h"
#include "shared/runtime/interrupt_char.h"
#include "tests/unit/support/test_state.h"

std::function<void()> tn_test_program;
size_t tn_test_completion = 0;
bool tn_input_must_last = false;
fake_channel_t tn_fakes[static_cast<size_t>(serial_slot_t::count)];

fake_channel_t& fake(serial_slot_t slot) {
    return tn_fakes[static_cast<size_t>(slot)];
}

namespace {

// A dialogue that waits once every input is consumed, with no exception
// pending to wake it, would wait for ever.
void check_not_dry() {
    // A pending interrupt will wake the dialogue by itself, so empty input is no deadlock then.
    if (qx_hal_is_interrupted()) {
        return;
    }
    // Input left in any slot counts, whether or not the dialogue reads from that slot.
    for (auto& f : tn_fakes) {
        if (!f.in.empty()) {
            return;
        }
    }
    fprintf(stderr, "the console input ran dry; the device wrote:\n");
    for (auto& f : tn_fakes) {
        for (unsigned char c : f.out) {
            fprintf(stderr, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
        }
        fprintf(stderr, "\n");
    }
    // _exit does not flush stdio buffers, so the report could be lost without this. The whole
    // process ends here, and later tests do not run.
    fflush(nullptr);
    _exit(1);
}

// The channel table takes plain functions with no argument naming the channel, so the slot is a
// template parameter and each slot gets its own set.
template <serial_slot_t S>
struct fake_ops {
    static bool connected() { return fake(S).connected; }
    static uint32_t available() {
        // The hook runs before the dry check and before the count, so bytes a host model queues
        // now are part of this answer.
        if (fake(S).on_poll) {
            fake(S).on_poll();
        }
        if (tn_input_must_last) {
            check_not_dry();
        }
        return static_cast<uint32_t>(fake(S).in.size());
    }
    static uint8_t read() {
        // Taking the front of an empty deque is undefined, so a reader must have seen a non-zero
        // available first.
        uint8_t c = fake(S).in.front();
        fake(S).in.pop_front();
        return c;
    }
    static uint32_t write(const char* text, uint32_t len) {
        fake(S).out.append(text, len);
        return len;
    }
    static bool enabled() { return fake(S).output_enabled; }
    static constexpr serial_channel_t channel = {connected, available, read, write, enabled};
};

// The order must follow the slot numbers, because attach picks an entry by the slot's value.
const serial_channel_t* const channels[] = {
    &fake_ops<serial_slot_t::ble>::channel,
    &fake_ops<serial_slot_t::board>::channel,
    &fake_ops<serial_slot_t::usb_console>::channel,
    &fake_ops<serial_slot_t::terminal>::channel,
};

alignas(16) uint8_t heap_area[1 << 20];
alignas(8) uint8_t pystack_area[8192];

}  // namespace

// Tests also call this between the cases of one test, with no TearDown in between, so it has to
// reset whatever an earlier case may have changed.
void ConsoleTest::SetUp() {
    qx_state_thread_t& t = qx_state_ctx.thread;
    t.dict_locals = t.dict_globals = nullptr;
    t.nlr_top = nullptr;
    t.nlr_jump_callback_top = nullptr;
    t.stop_iteration_arg = nullptr;
    QX_STATE_THREAD(stack_top) = static_cast<char*>(test_stack_top());
    QX_STATE_THREAD(stack_limit) = 1 << 20;
    // Clearing the state drops pointers into the previous heap before the stack, the heap and the
    // interpreter are set up again, in that order.
    memset(&qx_state_ctx.vm, 0, sizeof qx_state_ctx.vm);
    qx_pystack_init(pystack_area, pystack_area + sizeof pystack_area);
    gc_init(heap_area, heap_area + sizeof heap_area);
    qx_init();
    readline_init0();
    for (auto& f : tn_fakes) {
        // This also drops on_poll, whose closure may refer to locals of a test that has ended.
        f = fake_channel_t{};
    }
    for (size_t i = 0; i < static_cast<size_t>(serial_slot_t::count); i++) {
        serial_channel_set(static_cast<serial_slot_t>(i), nullptr);
    }
    tn_test_program = nullptr;
    tn_test_completion = 0;
    tn_input_must_last = false;
    boot_output = nullptr;
    serial_console_write_disable(false);
    serial_display_write_disable(false);
    qx_hal_set_interrupt_char(-1);
}

void ConsoleTest::TearDown() {
    gc_deinit();
}

fake_channel_t& ConsoleTest::attach(serial_slot_t slot, const std::string& input) {
    fake_channel_t& f = fake(slot);
    // Input is appended, so bytes queued earlier are still read first.
    f.in.insert(f.in.end(), input.begin(), input.end());
    serial_channel_set(slot, channels[static_cast<size_t>(slot)]);
    return f;
}
