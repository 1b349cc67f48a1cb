// The test harness (see harness.h).
#include "tests/unit/vm/harness.h"

#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/parse.h"
#include "py/pystack.h"
#include "py/qstr.h"
#include "py/state.h"
#include "py/vm.h"
#include "tests/unit/vm/runtime_stub.h"

// Gives each test a freshly initialised interpreter over two static buffers, and runs source text
// through lexer, parser, compiler and a call of the compiled module function. SetUp has to come
// before run_tindral, since it prepares the heap, the qstr pool, the two preallocated exceptions
// and the current globals. Printed text gathers in stub_output, which run_tindral clears at its
// start and returns as a copy, so runs within one test share globals but not output.
alignas(8) static uint8_t heap[512 * 1024];
alignas(8) static uint8_t pystack[16 * 1024];

void VmTest::SetUp() {
    qx_stack_ctrl_init();
    qx_stack_set_limit(512 * 1024);
    gc_init(heap, heap + sizeof heap);
    qx_pystack_init(pystack, pystack + sizeof pystack);
    qstr_init();
    QX_STATE_VM(qx_optimise_value) = 0;
    qx_sched_init();
    qx_obj_exception_initialize0(reinterpret_cast<qx_obj_exception_t*>(&QX_STATE_VM(qx_kbd_exception)),
                                 &qx_type_KeyboardInterrupt);
    qx_obj_exception_initialize0(reinterpret_cast<qx_obj_exception_t*>(&QX_STATE_VM(qx_reload_exception)),
                                 &qx_type_ReloadException);
    // Comes after gc_init because the dict is allocated on the heap. Globals and locals are one
    // dict, as at module level.
    qx_obj_t g = new_globals();
    QX_STATE_THREAD(dict_globals) = static_cast<qx_obj_dict_t*>(g);
    QX_STATE_THREAD(dict_locals) = static_cast<qx_obj_dict_t*>(g);
}

void VmTest::TearDown() {
    gc_deinit();
    qstr_reset();
}

qx_obj_t new_globals() {
    qx_obj_t g = qx_obj_new_dict(8);
    qx_obj_dict_store(g, QX_OBJ_NEW_QSTR(QX_QSTR___name__), QX_OBJ_NEW_QSTR(QX_QSTR___main__));
    stub_add_builtins(g);
    return g;
}

std::string run_tindral(const std::string& src, qx_obj_t globals, qx_obj_t* exc) {
    stub_output.clear();
    // The switch isn't undone: later runs in the same test that pass no globals go on using this
    // dict.
    if (globals != QX_OBJ_NULL) {
        QX_STATE_THREAD(dict_globals) = static_cast<qx_obj_dict_t*>(globals);
        QX_STATE_THREAD(dict_locals) = static_cast<qx_obj_dict_t*>(globals);
    }
    if (exc != nullptr) {
        *exc = QX_OBJ_NULL;
    }
    qstr name = qstr_from_str("<test>");
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qx_lexer_t* lex = qx_lexer_new_from_str_len(name, src.data(), src.size(), 0);
        qx_parse_tree_t tree = qx_parse(lex, QX_PARSE_FILE_INPUT);
        qx_obj_t fun = qx_compile(&tree, name, false);
        qx_call_function_n_kw(fun, 0, 0, nullptr);
        nlr_pop();
    } else {
        stub_output += "!";
        stub_output += qstr_str(qx_obj_get_type(nlr.ret_val)->name);
        stub_output += "\n";
        if (exc != nullptr) {
            *exc = nlr.ret_val;
        }
    }
    return stub_output;
}
