/*
 * The struct module: format strings walked over buffers. Field sizes,
 * alignment and conversions belong to the binary-packing layer; this file only
 * parses formats and moves a cursor.
 *
 * A format is an optional order character then items of an optional decimal
 * count and a type character. Every size here is computed with overflow
 * checks: a count whose bytes do not fit the machine word fails as an
 * allocation that cannot be met (MemoryError), never as a wrapped small size.
 */
#include <cstring>

#include "py/binary.h"
#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "extmod/modules.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/vstr.h"
#include "supervisor/shared/translate/translate.h"

namespace {

struct fmt_cursor_t {
    const char* p;
    const char* end;
};

// The order character, consumed when present; '=' is native order without
// alignment, '!' network (big-endian) order.
char get_fmt_type(fmt_cursor_t* fmt) {
    if (fmt->p == fmt->end) {
        return '@';
    }
    switch (*fmt->p) {
        case '!':
            fmt->p++;
            return '>';
        case '=':
            fmt->p++;
            return '<';
        case '@':
        case '<':
        case '>':
            return *fmt->p++;
        default:
            return '@';
    }
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A repeat count that does not fit the machine word saturates: no buffer holds it.
size_t get_fmt_num(fmt_cursor_t* fmt) {
    size_t n = 0;
    while (fmt->p < fmt->end && is_digit(*fmt->p)) {
        size_t digit = static_cast<size_t>(*fmt->p++ - '0');
        if (__builtin_mul_overflow(n, size_t{10}, &n) || __builtin_add_overflow(n, digit, &n)) {
            n = SIZE_MAX;
        }
    }
    return n;
}

struct fmt_item_t {
    size_t count;
    char type;
};

// Next item, or false at the end of the format.
bool next_item(fmt_cursor_t* fmt, fmt_item_t* item) {
    if (fmt->p == fmt->end) {
        return false;
    }
    item->count = is_digit(*fmt->p) ? get_fmt_num(fmt) : 1;
    if (fmt->p == fmt->end) {
        qx_raise_ValueError(QX_ERROR_TEXT("bad typecode"));
    }
    item->type = *fmt->p++;
    return true;
}

// A size that reaches the top of the machine word is no size any buffer has.
size_t checked_add(size_t a, size_t b) {
    size_t r;
    if (__builtin_add_overflow(a, b, &r) || r == SIZE_MAX) {
        m_malloc_fail(SIZE_MAX);
    }
    return r;
}

struct fmt_info_t {
    char order;
    size_t size;
    size_t n_values;
};

fmt_cursor_t cursor_of(qx_obj_t fmt_in) {
    size_t len;
    const char* s = qx_obj_str_get_data(fmt_in, &len);
    return fmt_cursor_t{s, s + len};
}

// Packed size and the number of values, in one pass over the format.
fmt_info_t calcsize_info(qx_obj_t fmt_in) {
    fmt_cursor_t fmt = cursor_of(fmt_in);
    fmt_info_t info{get_fmt_type(&fmt), 0, 0};
    fmt_item_t item;
    while (next_item(&fmt, &item)) {
        if (item.type == 's') {
            info.size = checked_add(info.size, item.count);
            info.n_values++;
            continue;
        }
        size_t align = 1;
        size_t sz = qx_binary_get_size(info.order, item.type, &align);
        if (item.count == 0) {
            continue;
        }
        // Each field's size is a multiple of its alignment, so only the first
        // repetition can need padding.
        info.size = checked_add(info.size, (align - info.size % align) % align);
        info.size = checked_add(info.size, m_array_bytes(sz, item.count));
        if (item.type != 'x') {
            info.n_values += item.count;
        }
    }
    return info;
}

[[noreturn]] void raise_buffer_too_small() {
    qx_raise_msg(&qx_type_RuntimeError, QX_ERROR_TEXT("Buffer too small"));
}

void pack_into_buf(qx_obj_t fmt_in, uint8_t* start, const uint8_t* end, size_t n_args, const qx_obj_t* args) {
    fmt_info_t info = calcsize_info(fmt_in);
    if (info.size > static_cast<size_t>(end - start)) {
        raise_buffer_too_small();
    }
    fmt_cursor_t fmt = cursor_of(fmt_in);
    get_fmt_type(&fmt);
    uint8_t* p = start;
    size_t i = 0;
    fmt_item_t item;
    while (next_item(&fmt, &item)) {
        if (item.type == 's') {
            if (i < n_args) {
                qx_buffer_info_t buf;
                qx_get_buffer_raise(args[i++], &buf, QX_BUFFER_READ);
                size_t n = buf.len < item.count ? buf.len : item.count;
                memcpy(p, buf.buf, n);
                memset(p + n, 0, item.count - n);
            }
            p += item.count;
            continue;
        }
        for (size_t k = 0; k < item.count; k++) {
            if (item.type == 'x') {
                *p++ = 0;
            } else if (i < n_args) {
                qx_binary_set_val(info.order, item.type, args[i++], start, &p);
            }
        }
    }
    if (n_args != info.n_values) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q length must be %d"), QX_QSTR_values, static_cast<int>(info.n_values));
    }
}

qx_obj_t unpack_buf(qx_obj_t fmt_in, const uint8_t* start, const uint8_t* end, bool exact) {
    fmt_info_t info = calcsize_info(fmt_in);
    size_t avail = static_cast<size_t>(end - start);
    if (exact && avail != info.size) {
        qx_raise_msg(&qx_type_RuntimeError, QX_ERROR_TEXT("buffer size must match format"));
    }
    if (avail < info.size) {
        qx_raise_msg(&qx_type_RuntimeError, QX_ERROR_TEXT("buffer too small"));
    }
    qx_obj_t tuple = qx_obj_new_tuple(info.n_values, nullptr);
    size_t n;
    qx_obj_t* items;
    qx_obj_tuple_get(tuple, &n, &items);
    fmt_cursor_t fmt = cursor_of(fmt_in);
    get_fmt_type(&fmt);
    const uint8_t* p = start;
    size_t i = 0;
    fmt_item_t item;
    while (next_item(&fmt, &item)) {
        if (item.type == 's') {
            items[i++] = qx_obj_new_bytes(p, item.count);
            p += item.count;
            continue;
        }
        for (size_t k = 0; k < item.count; k++) {
            if (item.type == 'x') {
                p++;
            } else {
                items[i++] = qx_binary_get_val(info.order, item.type, start, &p);
            }
        }
    }
    return tuple;
}

// A negative offset counts from the end; one still negative is out of the buffer.
size_t resolve_offset(qx_obj_t offset_in, size_t len) {
    qx_int_t offset = qx_obj_get_int(offset_in);
    if (offset < 0) {
        offset += static_cast<qx_int_t>(len);
        if (offset < 0) {
            raise_buffer_too_small();
        }
    }
    if (static_cast<size_t>(offset) > len) {
        raise_buffer_too_small();
    }
    return static_cast<size_t>(offset);
}

qx_obj_t struct_calcsize(qx_obj_t fmt_in) {
    return qx_obj_new_int_from_uint(calcsize_info(fmt_in).size);
}
QX_DEFINE_CONST_FUN_OBJ_1(struct_calcsize_obj, struct_calcsize);

qx_obj_t struct_pack(size_t n_args, const qx_obj_t* args) {
    size_t size = calcsize_info(args[0]).size;
    vstr_t vstr;
    vstr_init_len(&vstr, size);
    memset(vstr.buf, 0, size);
    uint8_t* p = reinterpret_cast<uint8_t*>(vstr.buf);
    pack_into_buf(args[0], p, p + size, n_args - 1, args + 1);
    return qx_obj_new_bytes_from_vstr(&vstr);
}
QX_DEFINE_CONST_FUN_OBJ_VAR(struct_pack_obj, 1, struct_pack);

qx_obj_t struct_pack_into(size_t n_args, const qx_obj_t* args) {
    qx_buffer_info_t buf;
    qx_get_buffer_raise(args[1], &buf, QX_BUFFER_WRITE);
    size_t offset = resolve_offset(args[2], buf.len);
    uint8_t* base = static_cast<uint8_t*>(buf.buf);
    pack_into_buf(args[0], base + offset, base + buf.len, n_args - 3, args + 3);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_VAR(struct_pack_into_obj, 3, struct_pack_into);

qx_obj_t struct_unpack(qx_obj_t fmt_in, qx_obj_t data_in) {
    qx_buffer_info_t buf;
    qx_get_buffer_raise(data_in, &buf, QX_BUFFER_READ);
    const uint8_t* p = static_cast<const uint8_t*>(buf.buf);
    return unpack_buf(fmt_in, p, p + buf.len, true);
}
QX_DEFINE_CONST_FUN_OBJ_2(struct_unpack_obj, struct_unpack);

qx_obj_t struct_unpack_from(size_t n_args, const qx_obj_t* args) {
    qx_buffer_info_t buf;
    qx_get_buffer_raise(args[1], &buf, QX_BUFFER_READ);
    size_t offset = n_args > 2 ? resolve_offset(args[2], buf.len) : 0;
    const uint8_t* p = static_cast<const uint8_t*>(buf.buf);
    return unpack_buf(args[0], p + offset, p + buf.len, false);
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(struct_unpack_from_obj, 2, 3, struct_unpack_from);

const qx_rom_map_elem_t struct_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_struct)},
    {QX_ROM_QSTR(QX_QSTR_calcsize), QX_ROM_PTR(&struct_calcsize_obj)},
    {QX_ROM_QSTR(QX_QSTR_pack), QX_ROM_PTR(&struct_pack_obj)},
    {QX_ROM_QSTR(QX_QSTR_pack_into), QX_ROM_PTR(&struct_pack_into_obj)},
    {QX_ROM_QSTR(QX_QSTR_unpack), QX_ROM_PTR(&struct_unpack_obj)},
    {QX_ROM_QSTR(QX_QSTR_unpack_from), QX_ROM_PTR(&struct_unpack_from_obj)},
};
QX_DEFINE_CONST_DICT(struct_globals, struct_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(qx_module_struct, struct_globals);
