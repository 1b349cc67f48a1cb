/*
 * Argument binding into a fresh frame (see bc_state.h).
 *
 * Every binding error is raised before any instruction runs. The order of
 * the checks is part of the behaviour: surplus positionals first, then (with
 * no keywords and no keyword-only defaults) the short positional count,
 * otherwise keywords by name, positional defaults, the last missing required
 * positional and the keyword-only slots. Parameters that inner functions
 * capture are wrapped in cells last, so the cell holds the bound argument.
 */
#include "py/bc_state.h"

#include "py/bc.h"
#include "py/map.h"
#include "py/objcell.h"
#include "py/objdict.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// What binding needs to know about the function being called.
struct binder_t {
    qx_code_state_t* cs;
    qx_obj_t* fastn;  // local n is fastn[-n]
    const qx_obj_fun_bc_t* fun;
    // Held by reference, so the caller's decoded prelude has to outlive the binder; both live only
    // for one binding.
    const qx_bc_prelude_t& p;
    const uint8_t* arg_names;  // the argument-name uints of the information section
};

}  // namespace

// Never returns, so callers go on as if the count were good. The casts match the %d conversions,
// which read int rather than size_t.
[[noreturn]] static void raise_positional_count(size_t wanted, size_t given) {
    qx_raise_TypeError_varg(QX_ERROR_TEXT("function takes %d positional arguments but %d were given"),
                            static_cast<int>(wanted), static_cast<int>(given));
}

// Names are variable-length uints, so reaching one means skipping all those before it. The slot
// must be below A + K, as nothing here stops the walk at the end of the names.
static qstr arg_name(const binder_t& b, size_t slot) {
    const uint8_t* ip = b.arg_names;
    for (size_t i = 0; i < slot; ++i) {
        ip = qx_decode_uint_skip(ip);
    }
    return b.fun->context->constants.qstr_table[qx_decode_uint_value(ip)];
}

// The slot named qst among the A + K argument slots, or -1.
static intptr_t find_arg_slot(const binder_t& b, qstr qst) {
    // The record stores indexes into the module's string table, so each one is mapped through that
    // table before comparing.
    const uint8_t* ip = b.arg_names;
    size_t n = b.p.n_pos_args + b.p.n_kwonly_args;
    for (size_t i = 0; i < n; ++i) {
        if (b.fun->context->constants.qstr_table[qx_decode_uint(&ip)] == qst) {
            return static_cast<intptr_t>(i);
        }
    }
    return -1;
}

static void bind_keyword(const binder_t& b, qx_obj_t dict, qx_obj_t name, qx_obj_t value) {
    qstr qst = QX_OBJ_QSTR_VALUE(name);
    intptr_t slot = find_arg_slot(b, qst);
    if (slot >= 0) {
        // Slots start out null and positionals are copied in first, so a non-null slot means this
        // argument was already given by position or by an earlier keyword.
        if (b.fastn[-slot] != QX_OBJ_NULL) {
            qx_raise_TypeError_varg(QX_ERROR_TEXT("function got multiple values for argument '%q'"), qst);
        }
        b.fastn[-slot] = value;
        return;
    }
    if (dict == QX_OBJ_NULL) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("unexpected keyword argument '%q'"), qst);
    }
    // A newly added entry has a null value, which tells a first use of the name from a repeated
    // one.
    qx_map_elem_t* e = qx_map_lookup(qx_obj_dict_get_map(dict), name, QX_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    if (e->value != QX_OBJ_NULL) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("function got multiple values for argument '%q'"), qst);
    }
    e->value = value;
}

static void bind_keywords(const binder_t& b, size_t n_kw, const qx_obj_t* kw, qx_obj_t* dict_slot) {
    const size_t A = b.p.n_pos_args;
    const size_t K = b.p.n_kwonly_args;
    const size_t D = b.p.n_def_pos_args;
    qx_obj_t dict = QX_OBJ_NULL;
    if (b.p.scope_flags & QX_SCOPE_FLAG_DBL_STAR_PARAM) {
        dict = qx_obj_new_dict(n_kw);
        *dict_slot = dict;
    }
    for (size_t i = 0; i < n_kw; ++i) {
        bind_keyword(b, dict, kw[2 * i], kw[2 * i + 1]);
    }
    // Defaults go in after the keywords, so they fill only the gaps. They belong to the last D
    // positionals: with A = 3 and D = 2, slot 1 takes extra_args[0] and slot 2 takes
    // extra_args[1].
    for (size_t slot = A - D; slot < A; ++slot) {
        if (b.fastn[-static_cast<intptr_t>(slot)] == QX_OBJ_NULL) {
            b.fastn[-static_cast<intptr_t>(slot)] = b.fun->extra_args[slot - (A - D)];
        }
    }
    // Testing before the decrement keeps the unsigned counter from wrapping, and the loop is
    // skipped when every positional has a default.
    for (size_t slot = A - D; slot-- > 0;) {
        if (b.fastn[-static_cast<intptr_t>(slot)] == QX_OBJ_NULL) {
            qx_raise_TypeError_varg(QX_ERROR_TEXT("function missing required positional argument #%d"),
                                    static_cast<int>(slot));
        }
    }
    // The dict of keyword-only defaults sits right after the D positional defaults in extra_args,
    // and is read only when the flag says it exists.
    qx_obj_t kw_defaults =
        (b.p.scope_flags & QX_SCOPE_FLAG_KWONLY_DEFAULTS) != 0 ? b.fun->extra_args[D] : QX_OBJ_NULL;
    for (size_t slot = A; slot < A + K; ++slot) {
        qx_obj_t* local = &b.fastn[-static_cast<intptr_t>(slot)];
        if (*local != QX_OBJ_NULL) {
            continue;
        }
        qstr qst = arg_name(b, slot);
        if (kw_defaults != QX_OBJ_NULL) {
            qx_map_elem_t* e = qx_map_lookup(qx_obj_dict_get_map(kw_defaults), QX_OBJ_NEW_QSTR(qst), QX_MAP_LOOKUP);
            if (e != nullptr) {
                *local = e->value;
                continue;
            }
        }
        qx_raise_TypeError_varg(QX_ERROR_TEXT("function missing required keyword argument '%q'"), qst);
    }
}

static void bind_any(const binder_t& b, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    const size_t A = b.p.n_pos_args;
    const size_t K = b.p.n_kwonly_args;
    const size_t D = b.p.n_def_pos_args;
    const unsigned flags = static_cast<unsigned>(b.p.scope_flags);
    // Null marks an unbound slot. The duplicate, default and missing-argument checks all depend on
    // it, so this must come before any binding.
    for (size_t i = 0; i < b.cs->n_state; ++i) {
        b.cs->state[i] = QX_OBJ_NULL;
    }
    const bool has_star = (flags & QX_SCOPE_FLAG_STAR_PARAM) != 0;
    // The star tuple takes the slot after the A + K named ones and the keyword dict the next. With
    // A = 2 and K = 1 they are locals 3 and 4, but without a star parameter the dict is local 3.
    qx_obj_t* varargs_slot = &b.fastn[-static_cast<intptr_t>(A + K)];
    qx_obj_t* dict_slot = has_star ? varargs_slot - 1 : varargs_slot;

    // Taken before n_args is cut down to A below, because the keyword pairs follow all the
    // positionals passed, surplus included.
    const qx_obj_t* kw = args + n_args;
    if (n_args > A) {
        if (!has_star) {
            raise_positional_count(A, n_args);
        }
        *varargs_slot = qx_obj_new_tuple(n_args - A, args + A);
        n_args = A;
    } else {
        if (has_star) {
            *varargs_slot = qx_obj_new_tuple(0, nullptr);
        }
        // Without keywords or keyword-only defaults, only positional defaults can fill a gap, so a
        // count is enough. With A = 3, D = 2 and one argument, 1 + 2 reaches 3 and slots 1 and 2
        // take the defaults.
        if (n_kw == 0 && (flags & QX_SCOPE_FLAG_KWONLY_DEFAULTS) == 0) {
            if (n_args + D < A) {
                raise_positional_count(A - D, n_args);
            }
            for (size_t slot = n_args; slot < A; ++slot) {
                b.fastn[-static_cast<intptr_t>(slot)] = b.fun->extra_args[slot - (A - D)];
            }
        }
    }
    for (size_t i = 0; i < n_args; ++i) {
        b.fastn[-static_cast<intptr_t>(i)] = args[i];
    }

    if (n_kw != 0 || (flags & QX_SCOPE_FLAG_KWONLY_DEFAULTS) != 0) {
        bind_keywords(b, n_kw, kw, dict_slot);
    } else {
        // No keyword was passed and no defaults dict exists, so any keyword-only parameter is
        // bound to be missing.
        if (K > 0) {
            qx_raise_TypeError(QX_ERROR_TEXT("function missing keyword-only argument"));
        }
        if (flags & QX_SCOPE_FLAG_DBL_STAR_PARAM) {
            *dict_slot = qx_obj_new_dict(0);
        }
    }
}

// Each cell-section byte is a local's number. With n_state = 5, byte 2 wraps state[2]. The local's
// current value moves into the cell, even when it is null.
void qx_setup_code_state_cells(qx_code_state_t* cs, const qx_bc_prelude_t& p, const uint8_t* info) {
    qx_obj_t* fastn = &cs->state[cs->n_state - 1];
    const uint8_t* cells = info + p.n_info;
    for (size_t i = 0; i < p.n_cell; ++i) {
        qx_obj_t* local = &fastn[-static_cast<intptr_t>(cells[i])];
        *local = qx_obj_new_cell(*local);
    }
    // Instructions start right after the cell section.
    cs->ip = cells + p.n_cell;
}

void qx_setup_code_state_any(qx_code_state_t* cs, const qx_bc_prelude_t& p, const uint8_t* info, size_t n_args,
                             size_t n_kw, const qx_obj_t* args) {
    // The information section starts with the name; the argument names follow.
    binder_t b{cs, &cs->state[cs->n_state - 1], cs->fun_bc, p, qx_decode_uint_skip(info)};
    bind_any(b, n_args, n_kw, args);
    qx_setup_code_state_cells(cs, p, info);
}

// The state's fun_bc must already be set. Decoding moves ip past the signature and size bytes,
// leaving it at the information section that the binding step expects.
void qx_setup_code_state(qx_code_state_t* cs, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    const uint8_t* ip = cs->fun_bc->bytecode;
    qx_bc_prelude_t p;
    qx_bc_decode_prelude(&ip, &p);
    qx_setup_code_state_decoded(cs, p, ip, n_args, n_kw, args);
}
