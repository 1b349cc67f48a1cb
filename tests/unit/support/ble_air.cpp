/*
 * Brings a simulated Bluetooth host and an interpreter up together and takes them down again.
 * Start-up prepares the folder, clock and host before the interpreter, then switches the adapter
 * on by running Python source through the same function the tests use. That function catches a
 * raise and returns it as text. Host, clock and interpreter state are global, so one session must
 * stop before the next starts.
 */
#include "tests/unit/support/ble_air.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "py/runtime_exec.h"
#include "py/state.h"
#include "shared-bindings/_bleio/Adapter.h"
#include "sim/rtos/bluetooth/sim_bt.h"
#include "sim/rtos/sim_kernel.h"
#include "tests/unit/support/raised.h"
#include "tests/unit/support/test_state.h"

ble_air_session ble_air_start(const std::string& tag, uint8_t* heap, size_t heap_size, uint8_t* pystack,
                              size_t pystack_size) {
    ble_air_session s;
    // The process id keeps test processes that run side by side out of each other's folders.
    s.dir = testing::TempDir() + tag + "-" + std::to_string(getpid());
    mkdir(s.dir.c_str(), 0700);
    // The folder may remain from an earlier run, so its settings file goes before the host
    // attaches.
    unlink((s.dir + "/bt-settings.bin").c_str());
    tn_sim_time_scale_set(20.0);
    tn_bt_host_reset();
    tn_bt_settings_attach(s.dir);
    test_interp_start(heap, heap_size, pystack, pystack_size);
    // Must follow the interpreter's start, which zeroes the VM state this exception lives in.
    qx_obj_exception_initialize0(reinterpret_cast<qx_obj_exception_t*>(&QX_STATE_VM(qx_kbd_exception)),
                                 &qx_type_KeyboardInterrupt);
    s.globals = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(qx_obj_new_dict(4)));
    bleio_reset();
    ble_air_exec(s.globals, "", QX_PARSE_FILE_INPUT, nullptr);
    qx_obj_dict_store(QX_OBJ_FROM_PTR(s.globals), QX_OBJ_NEW_QSTR(qstr_from_str("_bleio")),
                      qx_module_get_builtin(qstr_from_str("_bleio"), false));
    ble_air_exec(s.globals, "a = _bleio.adapter\na.enabled = True", QX_PARSE_FILE_INPUT, nullptr);
    return s;
}

void ble_air_stop() {
    // Read before the reset below clears the host.
    EXPECT_EQ(tn_bt_invariant_breaches(), "");
    test_state_stop();
    tn_bt_host_reset();
    tn_sim_time_scale_set(1.0);
}

std::string ble_air_exec(qx_obj_dict_t* globals, const std::string& src, qx_parse_input_kind_t kind,
                         std::string* value) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qx_lexer_t* lex = qx_lexer_new_from_str_len(qstr_from_str("<test>"), src.data(), src.size(), 0);
        qx_obj_t result = qx_parse_compile_execute(lex, kind, globals, globals);
        if (value != nullptr) {
            *value = repr(result);
        }
        // Only the normal path removes the handler; a raise has already unlinked it when control
        // reaches the last return.
        nlr_pop();
        return "";
    }
    return std::string(qx_obj_get_type_str(nlr.ret_val)) + ": " + exception_text(nlr.ret_val);
}
