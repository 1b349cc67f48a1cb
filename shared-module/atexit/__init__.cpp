/*
 * The exit-callback table: one collected-heap array of records, grown by one
 * entry per registration. Entries are never removed, only disabled (their
 * function becomes None), so a walk by index stays valid while callbacks run
 * and register more; the table and each record's argument array are roots.
 */
#include "shared-module/atexit/__init__.h"

#include "py/misc.h"
#include "py/objtype.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

void shared_module_atexit_register(qx_obj_t func, size_t n_pos, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    if (!qx_obj_is_callable(func)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("'%q' object isn't callable"),
                                static_cast<qstr>(qx_obj_get_type(func)->name));
    }
    size_t n_kw = kw_args == nullptr ? 0 : kw_args->used;
    qx_obj_t* args = nullptr;
    if (n_pos + n_kw != 0) {
        args = m_new<qx_obj_t>(n_pos + 2 * n_kw);
        for (size_t i = 0; i < n_pos; ++i) {
            args[i] = pos_args[i];
        }
        qx_obj_t* kw = args + n_pos;
        for (size_t pos = 0; pos < kw_args->alloc && n_kw != 0; ++pos) {
            if (qx_map_slot_is_filled(kw_args, pos)) {
                *kw++ = kw_args->table[pos].key;
                *kw++ = kw_args->table[pos].value;
            }
        }
    }
    atexit_callback = m_renew(atexit_callback, atexit_callback_len + 1);
    atexit_callback[atexit_callback_len++] = {n_pos, n_kw, func, args};
}

void shared_module_atexit_unregister(qx_obj_t func) {
    for (size_t i = 0; i < atexit_callback_len; ++i) {
        if (atexit_callback[i].func == func) {
            atexit_callback[i] = {0, 0, qx_const_none, nullptr};
        }
    }
}

void shared_module_atexit_execute(pyexec_result_t*) {
    if (atexit_callback == nullptr) {
        return;
    }
    // Callbacks registered during this pass lie beyond the count taken here;
    // the table may move as they register, so each step reads it afresh.
    for (size_t i = atexit_callback_len; i-- > 0;) {
        if (atexit_callback[i].func == qx_const_none) {
            continue;
        }
        const atexit_callback_t entry = atexit_callback[i];
        pyexec_result_t ignored = {};
        pyexec_exit_handler(&entry, &ignored);
    }
}
