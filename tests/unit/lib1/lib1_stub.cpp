// Stand-ins for the pieces of other layers (builtins, the port, the console,
// the bytes hex conversions) that the linked interpreter refers to.
#include "py/callsdeps.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objmodule.h"
#include "py/print.h"
#include "py/runtime.h"

// Satisfies the linker with definitions that mostly do nothing: printed text is dropped, builtins
// answer None and modules hold only a name. The item operators and the hex conversions do real
// work, the former by passing their arguments on to the runtime's generic subscript and binary
// operations. Nothing here keeps state between calls.
static void discard(void*, const char*, size_t) {}
const qx_print_t qx_plat_print = {nullptr, discard};
const qx_print_t qx_sys_stdout_print = {nullptr, discard};

// Load, store and delete share one call, and its last argument picks between them: the sentinel
// loads, null deletes and any other value is stored.
static qx_obj_t op_getitem(qx_obj_t self, qx_obj_t key) { return qx_obj_subscr(self, key, QX_OBJ_SENTINEL); }
static qx_obj_t op_setitem(qx_obj_t self, qx_obj_t key, qx_obj_t value) { return qx_obj_subscr(self, key, value); }
static qx_obj_t op_delitem(qx_obj_t self, qx_obj_t key) { return qx_obj_subscr(self, key, QX_OBJ_NULL); }
// The container goes first, so this answers whether key is in self.
static qx_obj_t op_contains(qx_obj_t self, qx_obj_t key) { return qx_binary_op(QX_BINARY_OP_CONTAINS, self, key); }
QX_DEFINE_CONST_FUN_OBJ_2(qx_op_getitem_obj, op_getitem);
QX_DEFINE_CONST_FUN_OBJ_3(qx_op_setitem_obj, op_setitem);
QX_DEFINE_CONST_FUN_OBJ_2(qx_op_delitem_obj, op_delitem);
QX_DEFINE_CONST_FUN_OBJ_2(qx_op_contains_obj, op_contains);

// A call to one of these builtins quietly gives None instead of failing.
static qx_obj_t unused(size_t, const qx_obj_t*) { return qx_const_none; }
QX_DEFINE_CONST_FUN_OBJ_VAR(qx_builtin_next_obj, 1, unused);
QX_DEFINE_CONST_FUN_OBJ_VAR(qx_builtin___build_class___obj, 2, unused);
qx_obj_t qx_builtin___import___default(size_t, const qx_obj_t*) { return qx_const_none; }

// Modules with nothing but their name.
#define NAMED_MODULE(sym, name)                                                                  \
    static const qx_rom_map_elem_t sym##_table[] = {                                             \
        {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(name)},                                      \
    };                                                                                           \
    static QX_DEFINE_CONST_DICT(sym##_globals, sym##_table);                                     \
    QX_DEFINE_CONST_MODULE(sym, sym##_globals)
NAMED_MODULE(qx_module_builtins, QX_QSTR_builtins);
NAMED_MODULE(qx_module_sys, QX_QSTR_sys);
NAMED_MODULE(qx_module_errno, QX_QSTR_errno);
NAMED_MODULE(qx_module_gc, QX_QSTR_gc);
NAMED_MODULE(qx_module_ombrelang, QX_QSTR_ombrelang);
void qx_module_sys_attr(qx_obj_t, qstr, qx_obj_t*) {}

const char* qx_common_errno_to_str(qx_obj_t, char*, size_t) { return nullptr; }
// Code that polls this is never told to stop.
bool qx_hal_is_interrupted() { return false; }

// The bytes type's hex conversions, which live with the full str and bytes
// layer: lowercase pairs with an optional one-character separator, and pairs
// read back with whitespace skipped.
#include <cstring>

#include "py/objarray_deps.h"
#include "py/objstr.h"
#include "py/vstr.h"
#include "py/nlr.h"

const qx_rom_map_elem_t array_bytearray_str_bytes_locals_table[QX_STR_BYTES_LOCALS_TABLE_LEN] = {};

// Three bytes per input byte cover two digits and a separator, so the loop can write without
// growing the buffer. Bytes 0a ff with ':' give 0a:ff, 5 characters in a buffer of 7. The type
// argument decides what kind of object comes back.
qx_obj_t qx_obj_bytes_hex(size_t n_args, const qx_obj_t* args, const qx_obj_type_t* type) {
    qx_buffer_info_t buf;
    qx_get_buffer_raise(args[0], &buf, QX_BUFFER_READ);
    // Zero stands for no separator.
    char sep = 0;
    if (n_args > 1) {
        size_t len;
        sep = qx_obj_str_get_data(args[1], &len)[0];
    }
    vstr_t vstr;
    vstr_init(&vstr, buf.len * 3 + 1);
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < buf.len; i++) {
        // The test on i puts separators between pairs, not before the first.
        if (sep != 0 && i > 0) {
            vstr.buf[vstr.len++] = sep;
        }
        uint8_t b = static_cast<const uint8_t*>(buf.buf)[i];
        vstr.buf[vstr.len++] = digits[b >> 4];
        vstr.buf[vstr.len++] = digits[b & 15];
    }
    return qx_obj_new_str_type_from_vstr(type, &vstr);
}

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // Setting this bit turns 'A' to 'F' into lowercase and leaves lowercase letters alone, so one
    // range check serves both. Decimal digits have already returned.
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The first argument is ignored, so the result is bytes whatever type it was called on.
qx_obj_t qx_obj_bytes_fromhex(qx_obj_t, qx_obj_t data) {
    qx_buffer_info_t buf;
    qx_get_buffer_raise(data, &buf, QX_BUFFER_READ);
    const char* s = static_cast<const char*>(buf.buf);
    vstr_t vstr;
    vstr_init(&vstr, buf.len / 2 + 1);
    for (size_t i = 0; i < buf.len;) {
        // Whitespace is skipped only where a pair may start: "0a ff" is read, but "0 a" raises.
        if (s[i] == ' ' || s[i] == '\n' || s[i] == '\t' || s[i] == '\r') {
            i++;
            continue;
        }
        int hi = hex_digit(s[i]);
        // A lone last digit gets -1 here rather than a read past the end, so "abc" raises
        // ValueError.
        int lo = i + 1 < buf.len ? hex_digit(s[i + 1]) : -1;
        if (hi < 0 || lo < 0) {
            nlr_raise(qx_obj_new_exception_arg1(&qx_type_ValueError, qx_obj_new_str("non-hex digit", 13)));
        }
        vstr.buf[vstr.len++] = static_cast<char>(hi << 4 | lo);
        i += 2;
    }
    return qx_obj_new_bytes_from_vstr(&vstr);
}
