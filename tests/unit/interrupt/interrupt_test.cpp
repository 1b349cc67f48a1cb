/*
 * Stopping a running program from another thread, end to end over the real
 * runtime on the simulated board: the program is run by the code runner as a
 * code file is, a tight loop spins, and a second thread delivers Ctrl-C the
 * way a console's receive path does (through the armed interrupt character)
 * or stores the reload exception the way auto-reload does. The loop must
 * stop at its jump with KeyboardInterrupt, or with the reload result.
 * The second thread acts only once the program has printed that it is in the
 * loop, so what stops is the loop itself and not an earlier step.
 * Long native operations (big-int arithmetic and text, JSON numbers, regex
 * backtracking) get Ctrl-C in the print just before them, on the program's
 * own thread: no VM checkpoint lies between, so only a checkpoint inside
 * the operation can stop it before the line after it runs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "board/build_settings.h"
#include "py/gc.h"
#include "py/pystack.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/state.h"
#include "shared/runtime/interrupt_char.h"
#include "shared/runtime/pyexec.h"
#include "sim/board/board.h"
#include "sim/host/host_dir.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/serial.h"

namespace {

constexpr char PROGRAM_FILE[] = "loop.py";
constexpr char CTRL_C = 3;

std::mutex output_lock;
std::string output;
std::atomic<bool> looping{false};
std::function<void()> on_looping;  // run in the print that says "looping", on the program's thread
std::string program;
pyexec_result_t result;
int return_code;

bool connected() { return true; }
uint32_t available() { return 0; }
uint8_t read_byte() { return 0; }
uint32_t write_text(const char* text, uint32_t len) {
    std::lock_guard<std::mutex> hold(output_lock);
    output.append(text, len);
    if (!looping && output.find("looping") != std::string::npos) {
        looping = true;
        if (on_looping) {
            on_looping();
        }
    }
    return len;
}
const serial_channel_t capture = {connected, available, read_byte, write_text, nullptr};

int run_program() {
    port_heap_init();
    serial_channel_set(serial_slot_t::terminal, &capture);
    char* top = reinterpret_cast<char*>(port_stack_get_top());
    char* limit = reinterpret_cast<char*>(port_stack_get_limit());
    qx_stack_set_top(top);
    qx_stack_set_limit(static_cast<size_t>(top - limit) - 1024);
    auto* pystack = static_cast<uint8_t*>(port_malloc(tn_board_default_pystack_size, false));
    auto* heap = static_cast<uint8_t*>(port_malloc(tn_board_default_heap_start_size, false));
    qx_pystack_init(pystack, pystack + tn_board_default_pystack_size);
    gc_init(heap, heap + tn_board_default_heap_start_size);
    background_callback_heap_ready();
    qx_init();
    tn_host_dir_install(".");
    tn_host_dir_set_memory_file(PROGRAM_FILE, program);
    return_code = pyexec_file(PROGRAM_FILE, &result);
    // As after every run on the board, so that a run that grew the heap leaves nothing to the next.
    qstr_reset();
    gc_deinit();
    port_free(heap);
    port_free(pystack);
    return 0;
}

// Runs src while deliver() is called from another thread once the program
// printed "looping"; answers the code runner's result code.
template <class F>
int run_interrupted(const std::string& src, F deliver) {
    program = src;
    output.clear();
    looping = false;
    std::thread other([&] {
        while (!looping) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        deliver();
    });
    tn_board_run_main(run_program);
    other.join();
    return return_code;
}

struct loop_t {
    const char* name;
    const char* src;
};
const loop_t LOOPS[] = {
    {"While", "print('looping')\nwhile True:\n    pass\n"},
    {"ForRange", "print('looping')\nfor i in range(10**9):\n    y = i\n"},
    {"MethodCallsInAFunction", "def spin():\n    while 1:\n        x = [1]\n        x.append(2)\nprint('looping')\nspin()\n"},
    {"RegexBacktracking", "import re\nprint('looping')\nre.match('(a|a)*b', 'a' * 40)\n"},
};

class InterruptTest : public ::testing::TestWithParam<loop_t> {};

TEST_P(InterruptTest, CtrlCStopsTheLoopWithKeyboardInterrupt) {
    bool taken = false;
    int code = run_interrupted(GetParam().src, [&] { taken = qx_hal_check_interrupt_char(CTRL_C); });
    EXPECT_TRUE(taken) << "Ctrl-C was not armed while the program ran";
    EXPECT_EQ(code, PYEXEC_KEYBOARD_INTERRUPT);
    EXPECT_NE(output.find("KeyboardInterrupt"), std::string::npos) << output;
    EXPECT_EQ(QX_STATE_THREAD(qx_pending_exception).load(), QX_OBJ_NULL);
}

TEST_P(InterruptTest, PendingReloadStopsTheLoop) {
    int code = run_interrupted(GetParam().src, [] {
        QX_STATE_THREAD(qx_pending_exception).store(QX_OBJ_FROM_PTR(&QX_STATE_VM(qx_reload_exception)));
    });
    EXPECT_EQ(code, PYEXEC_RELOAD);
    EXPECT_EQ(output.find("Traceback"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Loops, InterruptTest, ::testing::ValuesIn(LOOPS),
                         [](const ::testing::TestParamInfo<loop_t>& info) { return std::string(info.param.name); });

// Line 1 sets up, line 2 prints "looping", line 3 is the operation (a plain
// call or operator, not a method call, which would be a checkpoint itself),
// line 4 holds a jump: an interrupt that the operation does not answer
// itself is raised there, at the VM's next checkpoint, and names line 4.
const loop_t NATIVE[] = {
    {"IntFromText", "s = '7' * 20000\nprint('looping')\nx = int(s)\nif x: pass\n"},
    {"IntLiteral", "s = '7' * 20000\nprint('looping')\nx = eval(s)\nif x: pass\n"},
    {"JsonNumber", "from json import loads; s = '7' * 20000\nprint('looping')\nx = loads(s)\nif x: pass\n"},
    {"IntToText", "n = 7 ** 20000\nprint('looping')\nx = '%o' % n\nif x: pass\n"},
    {"Product", "n = 7 ** 20000\nprint('looping')\nx = n * n\nif x: pass\n"},
    {"Quotient", "n = 7 ** 20000; d = 3 ** 4000 + 1\nprint('looping')\nx = n // d\nif x: pass\n"},
    {"Power", "b = 7 ** 10000\nprint('looping')\nx = pow(b, 2 ** 100)\nif x: pass\n"},
    {"ModularPower", "b = 7 ** 300\nprint('looping')\nx = pow(b, 10 ** 300, 10 ** 300 + 7)\nif x: pass\n"},
    {"RegexBacktracking", "from re import match\nprint('looping')\nx = match('(a|a)*b', 'a' * 25)\nif x: pass\n"},
    // Conversions to text raise rather than answer the text printed so far (once it was '' or '[, , ]').
    {"StrOfInt", "n = 7 ** 20000\nprint('looping')\nx = str(n)\nif x: pass\n"},
    {"PercentS", "n = 7 ** 20000\nprint('looping')\nx = '%s' % n\nif x: pass\n"},
    {"ReprOfList", "s = [7] * 1000\nprint('looping')\nx = repr(s)\nif x: pass\n"},
    {"JsonDumps", "from json import dumps; s = [7] * 1000\nprint('looping')\nx = dumps(s)\nif x: pass\n"},
};

class InterruptNativeTest : public ::testing::TestWithParam<loop_t> {};

TEST_P(InterruptNativeTest, CtrlCStopsTheOperationFromInside) {
    bool taken = false;
    on_looping = [&] { taken = qx_hal_check_interrupt_char(CTRL_C); };
    int code = run_interrupted(GetParam().src, [] {});
    on_looping = nullptr;
    EXPECT_TRUE(taken) << "Ctrl-C was not armed while the program ran";
    EXPECT_EQ(code, PYEXEC_KEYBOARD_INTERRUPT) << output;
    EXPECT_NE(output.find("line 3, in <module>\r\nKeyboardInterrupt"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Operations, InterruptNativeTest, ::testing::ValuesIn(NATIVE),
                         [](const ::testing::TestParamInfo<loop_t>& info) { return std::string(info.param.name); });

// A handler in the program sees the interrupt as an ordinary exception and
// the program goes on after it.
TEST(InterruptCaught, ExceptClauseTakesIt) {
    int code = run_interrupted("try:\n    print('looping')\n    while True:\n        pass\nexcept KeyboardInterrupt:\n"
                               "    print('caught')\nprint('after')\n",
                               [] { qx_hal_check_interrupt_char(CTRL_C); });
    EXPECT_EQ(code, 0);
    EXPECT_NE(output.find("caught\r\nafter"), std::string::npos) << output;
}

}  // namespace
