// The test fixture and the helpers that build and show number objects.
#include <cstdio>
#include <cstring>

#include "num_fixture.h"
#include "py/gc.h"
#include "py/map.h"
#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/parsenum_obj.h"
#include "py/print.h"
#include "py/qstr.h"
#include "tests/unit/support/test_state.h"

namespace {
#ifndef NUM_HEAP_BYTES
// The build can define another size; the default is 8 MiB, or 8388608 bytes.
#define NUM_HEAP_BYTES (8 << 20)
#endif
alignas(16) uint8_t heap_area[NUM_HEAP_BYTES];

void append(void* d, const char* s, size_t n) { static_cast<std::string*>(d)->append(s, n); }
}  // namespace

// Starts the collector afresh over the same array, so object handles obtained before the call must
// not be used afterwards.
void heap_reset() {
    gc_deinit();
    gc_init(heap_area, heap_area + sizeof heap_area);
}

void NumTest::SetUp() {
    test_heap_start(heap_area, sizeof heap_area);
}

void NumTest::TearDown() {
    test_state_stop();
}

// Text after "F:" is the float's bit pattern in hex, so "F:3f800000" gives exactly 1.0 with no
// decimal rounding. Anything else is parsed as a base 10 integer. show writes floats in the same
// form.
qx_obj_t num(const std::string& text) {
    if (text.rfind("F:", 0) == 0) {
        uint32_t bits = static_cast<uint32_t>(std::stoul(text.substr(2), nullptr, 16));
        float f;
        memcpy(&f, &bits, sizeof f);
        return qx_obj_new_float(f);
    }
    return qx_parse_num_integer(text.data(), text.size(), 10, nullptr);
}

uint32_t float_bits(qx_obj_t o) {
    float f = qx_obj_float_get(o);
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return bits;
}

std::string printed(qx_obj_t o) {
    std::string s;
    // The print record carries the string as its data pointer, which append casts back to add each
    // piece.
    qx_print_t p{&s, append};
    QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(o), print)(&p, o, PRINT_REPR);
    return s;
}

std::string show(qx_obj_t o) {
    if (o == qx_const_true || o == qx_const_false) {
        return o == qx_const_true ? "True" : "False";
    }
    if (qx_obj_is_float(o)) {
        // "F:", eight hex digits and the terminator take 11 of the 16 bytes.
        char buf[16];
        snprintf(buf, sizeof buf, "F:%08x", float_bits(o));
        return buf;
    }
    if (qx_obj_is_type(o, &qx_type_tuple)) {
        auto* t = static_cast<qx_obj_tuple_t*>(o);
        std::string s = "(";
        for (size_t i = 0; i < t->len; ++i) {
            // Items are shown recursively, so nested tuples work. A single item appears as "(1)",
            // without Python's trailing comma.
            s += (i ? ", " : "") + show(t->items[i]);
        }
        return s + ")";
    }
    if (o == QX_OBJ_NULL) {
        return "(null)";
    }
    return printed(o);
}

qx_obj_t str_obj(const std::string& s) { return qx_obj_new_str(s.data(), s.size()); }
qx_obj_t bytes_obj(const std::string& s) {
    return qx_obj_new_bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}
std::string bytes_of(qx_obj_t o) {
    size_t len;
    const char* d = qx_obj_str_get_data(o, &len);
    return std::string(d, len);
}

// Builds the type name, a colon and the first argument, which must be string data for bytes_of to
// read. Without arguments the text ends after the colon and space.
std::string exception_text(qx_obj_t exc) {
    auto* e = static_cast<qx_obj_exception_t*>(exc);
    std::string s = qstr_str(e->base.type->name);
    s += ": ";
    if (e->args->len > 0) {
        s += bytes_of(e->args->items[0]);
    }
    return s;
}

qx_obj_t make(const qx_obj_type_t* type, std::initializer_list<qx_obj_t> args) {
    return QX_OBJ_TYPE_GET_SLOT(type, make_new)(type, args.size(), 0, args.begin());
}

// Looks the method up in the int type's table whatever self is, so name must be present there: the
// entry found is dereferenced directly.
qx_obj_t call_method(qx_obj_t self, qstr name, std::initializer_list<qx_obj_t> args,
                     std::initializer_list<std::pair<qstr, qx_obj_t>> kw) {
    // The type through the object layer: a record reached by its symbol looks 20 bytes long to the sanitizer.
    const qx_obj_type_t* int_type = qx_obj_get_type(QX_OBJ_NEW_SMALL_INT(0));
    auto* locals = const_cast<qx_obj_dict_t*>(QX_OBJ_TYPE_GET_SLOT(int_type, locals_dict));
    qx_map_elem_t* e = qx_map_lookup(&locals->map, QX_OBJ_NEW_QSTR(name), QX_MAP_LOOKUP);
    qx_obj_t fun = e->value;
    // Slot 0 is self, leaving room for at most seven arguments; two arguments make n equal 3.
    qx_obj_t all[8] = {self};
    size_t n = 1;
    for (qx_obj_t a : args) {
        all[n++] = a;
    }
    // A one-argument built-in takes self alone, so args and kw play no part in this call.
    if (qx_obj_is_type(fun, &qx_type_fun_builtin_1)) {
        return static_cast<qx_obj_fun_builtin_fixed_t*>(fun)->fun._1(self);
    }
    if (qx_obj_is_type(fun, &qx_type_classmethod)) {
        // A class method receives the type in place of self, and the wrapper is peeled off to
        // reach the function inside.
        all[0] = QX_OBJ_FROM_PTR(int_type);
        fun = static_cast<qx_obj_static_class_method_t*>(fun)->fun;
    }
    qx_map_t kw_map;
    qx_map_init(&kw_map, kw.size());
    for (auto& [k, v] : kw) {
        qx_map_lookup(&kw_map, QX_OBJ_NEW_QSTR(k), QX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = v;
    }
    // Whatever gets here is called through the keyword signature, so it must be a built-in of that
    // form.
    return static_cast<qx_obj_fun_builtin_var_t*>(fun)->fun.kw(n, all, &kw_map);
}
