// The fuzzing process's interpreter and its watchdog (see support.h).
#include "support.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "board/build_settings.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/pystack.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/runtime_call.h"
#include "py/runtime_exec.h"
#include "py/state.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "tests/unit/support/test_state.h"

namespace {

// Deep recursion must end in RecursionError well inside the host thread's stack.
constexpr size_t stack_limit = 512 * 1024;
// The watchdog looks only every 50 ms, so the first interrupt comes about 300 to 350 ms after an
// input begins, and further ones about every 50 ms.
constexpr auto patience = std::chrono::milliseconds(300);
constexpr auto nudge_every = std::chrono::milliseconds(50);

// Written by the interpreter's thread and read by the watchdog's, hence atomic, as is the start
// time.
std::atomic<bool> running{false};
std::atomic<int64_t> started_ns{0};

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Ctrl-C for code that runs too long, again and again until it stops.
void watchdog() {
    while (true) {
        std::this_thread::sleep_for(nudge_every);
        if (running.load() && now_ns() - started_ns.load() > std::chrono::nanoseconds(patience).count()) {
            qx_sched_keyboard_interrupt();
        }
    }
}

// Glue functions live in a list in sys.modules, where the collector finds them.
qx_obj_t glue_roots = QX_OBJ_NULL;

}  // namespace

void tn_fuzz_start() {
    port_heap_init();
    qx_stack_set_top(test_stack_top());
    qx_stack_set_limit(stack_limit);
    // Static, like the heap below, because the interpreter goes on using both after this function
    // returns.
    static uint8_t pystack[8192];
    static uint8_t heap[64 * 1024];
    qx_pystack_init(pystack, pystack + sizeof pystack);
    gc_init(heap, heap + sizeof heap);
    background_callback_heap_ready();
    qx_init();
    QX_STATE_VM(sys_mutable)[0] = qx_obj_new_list(0, nullptr);  // sys.path: nothing to import from a disk
    glue_roots = qx_obj_new_list(0, nullptr);
    qx_obj_dict_store(QX_OBJ_FROM_PTR(QX_STATE_VM(qx_loaded_modules_dict)), QX_OBJ_NEW_QSTR(qstr_from_str("_fuzz_glue")),
                      glue_roots);
    // Detached because its loop never returns, so a join would wait forever.
    std::thread(watchdog).detach();
}

qx_obj_t tn_fuzz_glue(const char* source) {
    // A fresh dict serves as both globals and locals, so a top-level `def run` lands where the
    // lookup below finds it, and one glue's names stay apart from another's.
    qx_obj_dict_t* globals = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(qx_obj_new_dict(0)));
    qx_lexer_t* lex = qx_lexer_new_from_str_len(QX_QSTR__lt_stdin_gt_, source, strlen(source), 0);
    qx_parse_compile_execute(lex, QX_PARSE_FILE_INPUT, globals, globals);
    qx_obj_t run = qx_obj_dict_get(QX_OBJ_FROM_PTR(globals), QX_OBJ_NEW_QSTR(qstr_from_str("run")));
    qx_obj_list_append(glue_roots, run);
    return run;
}

qx_obj_t tn_fuzz_text(const uint8_t* data, size_t size) {
    vstr_t v;
    vstr_init(&v, size + 1);
    for (size_t i = 0; i < size; i++) {
        vstr_add_char(&v, data[i]);
    }
    return qx_obj_new_str_from_vstr(&v);
}

void tn_fuzz_input_begin() {
    // Stored before the flag is raised: the other way round, the watchdog could measure a new
    // input against the previous one's start and interrupt it at once.
    started_ns.store(now_ns());
    running.store(true);
}

void tn_fuzz_input_end() {
    // Lowered before the pending work is drained; in the other order the watchdog could go on
    // scheduling interrupts after the drain.
    running.store(false);
    // A Ctrl-C that arrived as the input ended belongs to it.
    qx_handle_pending(QX_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
    // An exception that jumps past an unlock leaves the depth above zero, which would keep the
    // heap locked for the next input.
    QX_STATE_THREAD(gc_lock_depth) = 0;
}

void tn_fuzz_call_glue(qx_obj_t run, const uint8_t* data, size_t size, bool with_text) {
    tn_fuzz_run([&] {
        // Built inside the handler, since a large input can exhaust the 64 KiB heap and raise
        // MemoryError here.
        qx_obj_t b = qx_obj_new_bytes(data, size);
        if (with_text) {
            qx_call_function_2(run, b, tn_fuzz_text(data, size));
        } else {
            qx_call_function_1(run, b);
        }
    });
}

bool tn_fuzz_left_out(const uint8_t* data, size_t size) {
    // Matched as raw bytes anywhere, not as Python tokens, so "power" or a "**" inside a string
    // also leaves the input out.
    static const char* const names[] = {"microcontroller", "storage", "supervisor", "nvm", "alarm", "watchdog",
                                        "**", "pow"};
    for (const char* name : names) {
        size_t n = strlen(name);
        // Written as a sum because size - n would wrap for an input shorter than the name: with
        // size 2 and "pow", 0 + 3 <= 2 fails and nothing is read.
        for (size_t i = 0; i + n <= size; i++) {
            if (memcmp(data + i, name, n) == 0) {
                return true;
            }
        }
    }
    return false;
}
