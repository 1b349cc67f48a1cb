/*
 * The getpass module: reads one console line without echo. Only carriage
 * return ends the line; Ctrl-C and Ctrl-D (on an empty line) end it by
 * raising; backspace edits; other control characters are dropped.
 */
#include "py/argcheck.h"
#include "py/nlr.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/vstr.h"
#include "shared-bindings/getpass/__init__.h"
#include "supervisor/shared/serial.h"

// Prints a prompt, then collects console characters in a growable buffer until a carriage return
// turns them into a string. The Python entry point getpass_getpass settles the prompt and the
// optional stream and hands both to this reader. The stream receives only the prompt; the input
// and the closing line break use the console calls whichever stream was given.
qx_obj_t shared_module_getpass_getpass(const char* prompt, const qx_print_t* print) {
    vstr_t line;
    vstr_init(&line, 16);
    if (print != nullptr) {
        qx_print_str(print, prompt);
    } else {
        qx_hal_stdout_tx_str(prompt);
    }
    while (true) {
        int c = qx_hal_stdin_rx_chr();
        // A 4 typed after other characters fails the length test in the next branch, matches none
        // of the others and is dropped, since it is not above 31.
        if (c == 3) {
            nlr_raise(qx_obj_new_exception(&qx_type_KeyboardInterrupt));
        } else if (c == 4 && line.len == 0) {
            nlr_raise(qx_obj_new_exception(&qx_type_EOFError));
        } else if (c == 8 || c == 127) {
            // Terminals differ in sending 8 or 127 for backspace, so both are taken. The test has
            // to precede the one for c > 31, which 127 would pass and so be stored as text.
            vstr_cut_tail_bytes(&line, 1);
        } else if (c == '\r') {
            // Nothing typed was echoed, so the console is still on the prompt's line until this
            // break is sent.
            qx_hal_stdout_tx_str("\r\n");
            return qx_obj_new_str_from_vstr(&line);
        } else if (c > 31) {
            vstr_add_byte(&line, static_cast<uint8_t>(c));
        }
    }
}

namespace {

qx_obj_t getpass_getpass(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    enum { ARG_prompt, ARG_stream };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_prompt, QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_stream, QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[2];
    qx_arg_parse_all(n_args, pos_args, kw_args, 2, allowed_args, args);
    // None, whether passed or left as the default, selects the built-in prompt.
    const char* prompt = args[ARG_prompt].u_obj == qx_const_none
                             ? "Password: "
                             : qx_obj_str_get_str(qx_arg_validate_type_string(args[ARG_prompt].u_obj, QX_QSTR_prompt));
    qx_obj_t stream = args[ARG_stream].u_obj;
    if (stream == qx_const_none) {
        return shared_module_getpass_getpass(prompt, nullptr);
    }
    // Raises for an unwritable stream before any of the prompt is printed.
    qx_get_stream_raise(stream, QX_STREAM_OP_WRITE);
    const qx_print_t print = {stream, qx_stream_write_adaptor};
    return shared_module_getpass_getpass(prompt, &print);
}
QX_DEFINE_CONST_FUN_OBJ_KW(getpass_getpass_obj, 0, getpass_getpass);

const qx_rom_map_elem_t getpass_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_getpass)},
    {QX_ROM_QSTR(QX_QSTR_getpass), QX_ROM_PTR(&getpass_getpass_obj)},
};
QX_DEFINE_CONST_DICT(getpass_globals, getpass_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(qx_module_getpass, getpass_globals);
