// The shared set-up and helpers of the str, bytes and tuple tests.
#include "str_fixture.h"

#include <pthread.h>

#include <cstring>

#include "py/gc.h"
#include "py/map.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/parsenum_obj.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/state.h"

namespace {
alignas(16) uint8_t heap_area[4 << 20];

void append(void* d, const char* s, size_t n) { static_cast<std::string*>(d)->append(s, n); }

void* stack_top() {
    pthread_attr_t attr;
    void* addr;
    size_t size;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    return static_cast<uint8_t*>(addr) + size;
}

qx_obj_t call_slot(qx_obj_t fun, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    return QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(fun), call)(fun, n_args, n_kw, args);
}
}  // namespace

void StrTest::SetUp() {
    memset(&qx_state_ctx.vm, 0, sizeof qx_state_ctx.vm);
    QX_STATE_THREAD(nlr_top) = nullptr;
    QX_STATE_THREAD(nlr_jump_callback_top) = nullptr;
    qx_stack_set_top(stack_top());
    qx_stack_set_limit(1 << 20);
    gc_init(heap_area, heap_area + sizeof heap_area);
    qstr_init();
}

void StrTest::TearDown() {
    gc_deinit();
    qstr_reset();
}

qx_obj_t S(const std::string& s) { return qx_obj_new_str(s.data(), s.size()); }
qx_obj_t B(const std::string& s) { return qx_obj_new_bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
qx_obj_t I(qx_int_t v) { return qx_obj_new_int(v); }

qx_obj_t build(const val_t*& p) {
    const val_t& v = *p++;
    switch (v.kind) {
        case 's':
            return qx_obj_new_str(v.data, v.len);
        case 'b':
            return qx_obj_new_bytes(reinterpret_cast<const uint8_t*>(v.data), v.len);
        case 'i': {
            long long x = std::stoll(v.data);
            return qx_small_int_fits(x) ? QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(x)) : qx_obj_new_int_from_ll(x);
        }
        case 'f':
            return qx_obj_new_float(std::stof(v.data));
        case 'B':
            return qx_obj_new_bool(v.len != 0);
        case 'n':
            return qx_const_none;
        case 'D': {
            qx_obj_t d = qx_obj_new_dict(v.len);
            for (size_t i = 0; i < v.len; ++i) {
                qx_obj_t k = build(p);
                qx_obj_dict_store(d, k, build(p));
            }
            return d;
        }
        default: {
            args_t items;
            for (size_t i = 0; i < v.len; ++i) {
                items.push(build(p));
            }
            return v.kind == 'L' ? qx_obj_new_list(items.n, items.v) : qx_obj_new_tuple(items.n, items.v);
        }
    }
}

std::string printed(qx_obj_t o, qx_print_kind_t kind) {
    std::string out;
    qx_print_t p{&out, append};
    qx_obj_print_helper(&p, o, kind);
    return out;
}

std::string repr(qx_obj_t o) { return printed(o, PRINT_REPR); }

qx_obj_t call_method(qx_obj_t self, qstr name, size_t n_args, const qx_obj_t* args, size_t n_kw) {
    const qx_obj_type_t* t = qx_obj_get_type(self);
    auto* locals = const_cast<qx_obj_dict_t*>(QX_OBJ_TYPE_GET_SLOT(t, locals_dict));
    qx_map_elem_t* e = qx_map_lookup(&locals->map, QX_OBJ_NEW_QSTR(name), QX_MAP_LOOKUP);
    if (e == nullptr) {
        qx_raise_msg(&qx_type_AttributeError, nullptr);
    }
    qx_obj_t all[16];
    all[0] = self;
    for (size_t i = 0; i < n_args + 2 * n_kw; ++i) {
        all[i + 1] = args[i];
    }
    return call_slot(e->value, n_args + 1, n_kw, all);
}

qx_obj_t call_type(const qx_obj_type_t* type, size_t n_args, const qx_obj_t* args, size_t n_kw) {
    return QX_OBJ_TYPE_GET_SLOT(type, make_new)(type, n_args, n_kw, args);
}
