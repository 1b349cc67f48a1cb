// Argument checks and printing shared by characteristics and descriptors.
#include "shared-bindings/_bleio/value_args.h"

#include "py/argcheck.h"
#include "py/print.h"
#include "py/runtime.h"

// Checks the arguments common to both attribute kinds and returns them as one struct, raising on
// the first bad one; a second helper prints either kind with its UUID.
bleio_value_args_t bleio_value_args_check(qx_int_t read_perm, qx_int_t write_perm, qx_int_t max_length,
                                          bool fixed_length, qx_obj_t initial_value) {
    bleio_value_args_t out{};
    out.read_perm = common_hal_bleio_attribute_security_mode_check_valid(static_cast<int>(read_perm));
    out.write_perm = common_hal_bleio_attribute_security_mode_check_valid(static_cast<int>(write_perm));
    out.max_length = static_cast<size_t>(qx_arg_validate_int_min(max_length, 0, QX_QSTR_max_length));
    out.fixed_length = fixed_length;
    if (initial_value == qx_const_none) {
        // The buffer stays null from out{}: a fixed length of 20 gives len 20, a variable one
        // gives 0.
        out.initial.len = fixed_length ? out.max_length : 0;
        return out;
    }
    qx_buffer_info_t info;
    qx_get_buffer_raise(initial_value, &info, QX_BUFFER_READ);
    // A fixed-length value must fill max_length exactly; a variable one may be shorter.
    if (fixed_length) {
        qx_arg_validate_length(info.len, out.max_length, QX_QSTR_initial_value);
    } else {
        qx_arg_validate_length_max(info.len, out.max_length, QX_QSTR_initial_value);
    }
    // Borrowed from the caller's object, not copied, so that object must outlive the use of the
    // result.
    out.initial.buf = static_cast<const uint8_t*>(info.buf);
    out.initial.len = info.len;
    return out;
}

void bleio_print_with_uuid(const qx_print_t* print, const char* name, const bleio_uuid_obj_t* uuid,
                           qx_print_kind_t kind) {
    if (uuid == nullptr) {
        qx_printf(print, "<%s with Unregistered UUID>", name);
        return;
    }
    qx_printf(print, "%s(", name);
    qx_obj_print_helper(print, QX_OBJ_FROM_PTR(uuid), kind);
    qx_print_str(print, ")");
}
