// The shared set-up and helpers of the str, bytes and tuple tests.
#include "str_fixture.h"

#include <algorithm>
#include <cstring>
#include <vector>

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
#include "tests/unit/support/test_state.h"

namespace {
// Sets up a heap in one static 4 MiB area for each test, turns table entries into objects and
// calls type slots directly. build() reads a flat array in prefix order: a container entry gives
// just its count, and its items follow, read by recursion through the same advancing pointer.
// Calls pass positional arguments first and then key, value pairs.
alignas(16) uint8_t heap_area[4 << 20];

void append(void* d, const char* s, size_t n) { static_cast<std::string*>(d)->append(s, n); }

qx_obj_t call_slot(qx_obj_t fun, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    return QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(fun), call)(fun, n_args, n_kw, args);
}
}  // namespace

void StrTest::SetUp() {
    // Each test starts over on the same memory, so no object may be kept from one test to the
    // next.
    test_heap_start(heap_area, sizeof heap_area);
}

void StrTest::TearDown() {
    test_state_stop();
}

qx_obj_t S(const std::string& s) { return qx_obj_new_str(s.data(), s.size()); }
qx_obj_t B(const std::string& s) { return qx_obj_new_bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
qx_obj_t I(qx_int_t v) { return qx_obj_new_int(v); }

qx_obj_t build(const val_t*& p) {
    // p moves past the entry before any item is read, so the recursive calls start at the first
    // item.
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
            // The truth value is in len; data is not looked at.
            return qx_obj_new_bool(v.len != 0);
        case 'n':
            return qx_const_none;
        case 'D': {
            qx_obj_t d = qx_obj_new_dict(v.len);
            for (size_t i = 0; i < v.len; ++i) {
                // The key gets a statement of its own because C++ does not fix the order in which
                // arguments are evaluated, and it stands before its value in the table.
                qx_obj_t k = build(p);
                qx_obj_dict_store(d, k, build(p));
            }
            return d;
        }
        default: {
            std::vector<qx_obj_t> items;
            for (size_t i = 0; i < v.len; ++i) {
                items.push_back(build(p));
            }
            qx_obj_t* data = items.empty() ? nullptr : items.data();
            // The items live on the machine stack's copy only briefly: made into the object at once.
            return v.kind == 'L' ? qx_obj_new_list(items.size(), data) : qx_obj_new_tuple(items.size(), data);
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
    // The cast is needed for the lookup's parameter; QX_MAP_LOOKUP adds no entry to the constant
    // table.
    auto* locals = const_cast<qx_obj_dict_t*>(QX_OBJ_TYPE_GET_SLOT(t, locals_dict));
    qx_map_elem_t* e = qx_map_lookup(&locals->map, QX_OBJ_NEW_QSTR(name), QX_MAP_LOOKUP);
    if (e == nullptr) {
        qx_raise_msg(&qx_type_AttributeError, nullptr);
    }
    // Holds the receiver and up to 15 more words, where each keyword takes two.
    qx_obj_t all[16];
    all[0] = self;
    std::copy_n(args, n_args + 2 * n_kw, all + 1);
    return call_slot(e->value, n_args + 1, n_kw, all);
}

qx_obj_t call_type(const qx_obj_type_t* type, size_t n_args, const qx_obj_t* args, size_t n_kw) {
    return QX_OBJ_TYPE_GET_SLOT(type, make_new)(type, n_args, n_kw, args);
}
