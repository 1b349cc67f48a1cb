// What the virtual machine does beyond a program's printed output:
// checkpoints (background work, Ctrl-C and reload at jumps and method
// calls), traceback entries, the module globals a function or generator runs
// with, frames released from the Python stack, and refused opcodes.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>

#include "py/bc.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/pystack.h"
#include "py/state.h"
#include "supervisor/shared/background_callback.h"
#include "tests/unit/vm/harness.h"
#include "tests/unit/vm/runtime_stub.h"

static qx_obj_t global(qx_obj_t globals, const char* name) {
    return qx_obj_dict_get(globals, QX_OBJ_NEW_QSTR(qstr_from_str(name)));
}

TEST_F(VmTest, PendingExceptionWaitsForACheckpoint) {
    // With an exception pending from the start, each program runs up to its
    // first checkpoint. Plain calls and the for-loop step are not ones. The
    // empty print() marks progress: printing an object would raise at once.
    static const struct {
        const char* src;
        const char* expected;
    } cases[] = {
        {"print()\nprint()\nl = []\nl.append(1)\nprint()\n", "\n\n!KeyboardInterrupt\n"},
        {"x = 1\nprint()\nif x:\n    pass\nprint()\n", "\n!KeyboardInterrupt\n"},
        {"print()\ntry:\n    x = 1\nexcept ValueError:\n    pass\nprint()\n", "\n!KeyboardInterrupt\n"},
        {"for i in (1, 2):\n    print()\n    try:\n        break\n    finally:\n        print()\nprint()\n",
         "\n\n!KeyboardInterrupt\n"},
        {"print()\nprint('a')\nprint()\n", "\n!KeyboardInterrupt\n"},
    };
    for (const auto& c : cases) {
        QX_STATE_THREAD(qx_pending_exception).store(QX_OBJ_FROM_PTR(&QX_STATE_VM(qx_kbd_exception)));
        EXPECT_EQ(run_tindral(c.src), c.expected) << c.src;
        EXPECT_EQ(QX_STATE_THREAD(qx_pending_exception).load(), QX_OBJ_NULL);
    }
}

// Another thread makes the exception pending while a tight loop runs: the
// console's Ctrl-C path, or a reload (which the supervisor stores directly).
static void interrupt_loop(const char* src, bool keyboard) {
    qx_obj_t exc = keyboard ? QX_OBJ_FROM_PTR(&QX_STATE_VM(qx_kbd_exception))
                            : QX_OBJ_FROM_PTR(&QX_STATE_VM(qx_reload_exception));
    std::thread injector([exc, keyboard] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (keyboard) {
            qx_sched_keyboard_interrupt();
        } else {
            QX_STATE_THREAD(qx_pending_exception).store(exc);
        }
    });
    qx_obj_t escaped;
    std::string out = run_tindral(src, QX_OBJ_NULL, &escaped);
    injector.join();
    EXPECT_EQ(escaped, exc) << src << out;
}

TEST_F(VmTest, TightLoopsStopAtTheirJump) {
    interrupt_loop("while True:\n    pass\n", true);
    interrupt_loop("for x in range(10**9):\n    y = x\n", false);
    interrupt_loop("l = [1, 2]\nwhile True:\n    for v in l:\n        y = v\n", true);
}

static unsigned background_runs;
static background_callback_t counter_cb;
static void count_run(void*) {
    ++background_runs;
    background_callback_add(&counter_cb, count_run, nullptr);
}

TEST_F(VmTest, BackgroundWorkRunsAtJumpsAndReturns) {
    background_runs = 0;
    background_callback_add(&counter_cb, count_run, nullptr);
    run_tindral("x = 1\n");
    EXPECT_EQ(background_runs, 1u);  // only before the module's return
    run_tindral("i = 0\nwhile i < 50:\n    i += 1\n");
    EXPECT_GE(background_runs, 51u);
    background_callback_reset();
}

TEST_F(VmTest, TracebackHasOneEntryPerFrame) {
    qx_obj_t exc;
    run_tindral("def inner():\n    raise ValueError\ndef outer():\n\n    inner()\ntry:\n    outer()\nfinally:\n    pass\n",
                QX_OBJ_NULL, &exc);
    ASSERT_NE(exc, QX_OBJ_NULL);
    size_t n;
    size_t* tb;
    qx_obj_exception_get_traceback(exc, &n, &tb);
    // The re-raise at the end of the finally block adds nothing.
    ASSERT_EQ(n, 9u);  // three words per entry
    const struct {
        size_t line;
        const char* block;
    } want[] = {{2, "inner"}, {5, "outer"}, {7, "<module>"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(qstr_str(static_cast<qstr>(tb[3 * i])), "<test>");
        EXPECT_EQ(tb[3 * i + 1], want[i].line);
        EXPECT_STREQ(qstr_str(static_cast<qstr>(tb[3 * i + 2])), want[i].block);
    }
    // A bare raise re-raises without a new entry.
    run_tindral("try:\n    raise KeyError\nexcept KeyError:\n    raise\n", QX_OBJ_NULL, &exc);
    qx_obj_exception_get_traceback(exc, &n, &tb);
    EXPECT_EQ(n, 3u);
}

TEST_F(VmTest, FunctionsAndGeneratorsRunWithTheirModulesGlobals) {
    qx_obj_t a = new_globals();
    ASSERT_EQ(run_tindral("x = 'A'\ndef f():\n    return x\ndef g():\n    yield x\n    yield x\n", a), "");
    qx_obj_t b = new_globals();
    qx_obj_dict_store(b, QX_OBJ_NEW_QSTR(qstr_from_str("f")), global(a, "f"));
    qx_obj_dict_store(b, QX_OBJ_NEW_QSTR(qstr_from_str("g")), global(a, "g"));
    EXPECT_EQ(run_tindral("x = 'B'\nit = g()\nprint(f(), next(it), x)\nprint(next(it), x)\n", b), "A A B\nA B\n");
    EXPECT_EQ(QX_STATE_THREAD(dict_globals), b);

    // The function's own attributes.
    qx_obj_t f = global(a, "f");
    qx_obj_t dest[2];
    qx_load_method(f, QX_QSTR___globals__, dest);
    EXPECT_EQ(dest[0], a);
}

// Each "0x" and the hex digits after it become "0x?".
std::string without_addresses(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        out += text[i];
        if (text.compare(i, 2, "0x") != 0) {
            continue;
        }
        out += "x?";
        for (i += 2; i < text.size() && isxdigit(static_cast<unsigned char>(text[i])); i++) {
        }
        i--;
    }
    return out;
}

TEST_F(VmTest, FunctionsAndGeneratorsPrintTheirNames) {
    std::string out = run_tindral("def fn():\n    pass\ndef gn():\n    yield\nprint(fn)\nprint(gn())\n");
    EXPECT_EQ(without_addresses(out), "<function fn at 0x?>\n<generator object 'gn' at 0x?>\n");
}

TEST_F(VmTest, FramesLeaveThePythonStackAsTheyFound) {
    size_t before = qx_pystack_usage();
    run_tindral("def f(a, *b, **c):\n    return a\nf(1, 2, x=3)\n");
    EXPECT_EQ(qx_pystack_usage(), before);
    run_tindral("def f(a):\n    raise ValueError\ndef g():\n    f(1)\ng()\n");
    EXPECT_EQ(qx_pystack_usage(), before);
    run_tindral("def f(a):\n    pass\nf(1, 2)\n");
    EXPECT_EQ(qx_pystack_usage(), before);
}

TEST_F(VmTest, InvalidOpcodeEndsTheFrameAtOnce) {
    // A hand-made code record: one state slot, no arguments, the name at
    // index 0, then the never-emitted opcode 0x00.
    uint8_t* code = m_new<uint8_t>(32);
    size_t n = qx_bc_encode_signature(code, 1, 0, 0, 0, 0, 0);
    n += qx_bc_encode_size(code + n, 1, 0);
    code[n++] = 0;  // name index
    code[n++] = 0x00;
    auto* ctx = m_new<qx_module_context_t>(1);
    ctx->module.globals = QX_STATE_THREAD(dict_globals);
    ctx->constants.qstr_table = m_new<uint16_t>(1);
    ctx->constants.qstr_table[0] = qstr_from_str("bad");
    qx_obj_t fun = qx_obj_new_fun_bc(nullptr, code, ctx, nullptr);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qx_call_function_n_kw(fun, 0, 0, nullptr);
        nlr_pop();
        FAIL() << "no exception";
    }
    EXPECT_EQ(qx_obj_get_type(nlr.ret_val), &qx_type_NotImplementedError);
    size_t n_tb;
    size_t* tb;
    qx_obj_exception_get_traceback(nlr.ret_val, &n_tb, &tb);
    EXPECT_EQ(n_tb, 0u);
    size_t len;
    EXPECT_EQ(std::string(qx_obj_str_get_data(qx_obj_exception_get_value(nlr.ret_val), &len)), "opcode");
}
