/*
 * errno: the RTOS C library's numbers (not the host's). The globals and the
 * errorcode dict are built from one list, so a name and its number cannot
 * disagree between them; only the most common errors carry an English
 * description, the rest print by name.
 */
#include "py/moderrno.h"

#include <zephyr/rtos_errno.h>

#include <cstring>

#include "py/builtins_deps.h"
#include "py/misc.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Expands one list of number and name pairs, at compile time, into two constant tables: one keyed
// by number for errorcode, one keyed by name for the module globals. At run time qx_errno_to_str
// searches the number-keyed dict, while qx_common_errno_to_str tries the switch in description
// first and falls back to that search. No state is written, so the functions can be called in
// whatever order.
struct errno_name_t {
    int number;
    uint16_t name;
};

// Row i becomes entry i of errorcode_table and entry i + 2 of errno_globals_table.
constexpr errno_name_t errno_names[] = {
    {ZEPHYR_EPERM, QX_QSTR_EPERM},
    {ZEPHYR_ENOENT, QX_QSTR_ENOENT},
    {ZEPHYR_EIO, QX_QSTR_EIO},
    {ZEPHYR_EBADF, QX_QSTR_EBADF},
    {ZEPHYR_EAGAIN, QX_QSTR_EAGAIN},
    {ZEPHYR_ENOMEM, QX_QSTR_ENOMEM},
    {ZEPHYR_EACCES, QX_QSTR_EACCES},
    {ZEPHYR_EBUSY, QX_QSTR_EBUSY},
    {ZEPHYR_EEXIST, QX_QSTR_EEXIST},
    {ZEPHYR_ENODEV, QX_QSTR_ENODEV},
    {ZEPHYR_EISDIR, QX_QSTR_EISDIR},
    {ZEPHYR_EINVAL, QX_QSTR_EINVAL},
    {ZEPHYR_ENOSPC, QX_QSTR_ENOSPC},
    {ZEPHYR_EROFS, QX_QSTR_EROFS},
    {ZEPHYR_EOPNOTSUPP, QX_QSTR_EOPNOTSUPP},
    {ZEPHYR_EADDRINUSE, QX_QSTR_EADDRINUSE},
    {ZEPHYR_ECONNABORTED, QX_QSTR_ECONNABORTED},
    {ZEPHYR_ECONNRESET, QX_QSTR_ECONNRESET},
    {ZEPHYR_ENOBUFS, QX_QSTR_ENOBUFS},
    {ZEPHYR_ENOTCONN, QX_QSTR_ENOTCONN},
    {ZEPHYR_ETIMEDOUT, QX_QSTR_ETIMEDOUT},
    {ZEPHYR_ECONNREFUSED, QX_QSTR_ECONNREFUSED},
    {ZEPHYR_EHOSTUNREACH, QX_QSTR_EHOSTUNREACH},
    {ZEPHYR_EALREADY, QX_QSTR_EALREADY},
    {ZEPHYR_EINPROGRESS, QX_QSTR_EINPROGRESS},
};
// Sizes both tables and bounds both loops, so a new row in the list needs no other count changed.
constexpr size_t N_ERRNO = QX_ARRAY_SIZE(errno_names);

// The struct wrapper lets the consteval builders return a table by value, which a bare array does
// not allow.
template <size_t N>
struct rom_table_t {
    qx_rom_map_elem_t elems[N];
};

consteval rom_table_t<N_ERRNO> make_errorcode() {
    rom_table_t<N_ERRNO> t{};
    for (size_t i = 0; i < N_ERRNO; ++i) {
        t.elems[i] = {QX_ROM_INT(errno_names[i].number), QX_ROM_QSTR(errno_names[i].name)};
    }
    return t;
}

// The keys are ints, so look-ups must compare by value, not by interned word.
consteval qx_map_t int_keyed(qx_map_t m) {
    m.all_keys_are_qstrs = 0;
    return m;
}

constinit const rom_table_t<N_ERRNO> errorcode_table = make_errorcode();
constinit const qx_obj_dict_t errorcode_dict = {{&qx_type_dict}, int_keyed(qx_const_map(errorcode_table.elems))};

// The two extra slots hold __name__ and errorcode. With 25 names the table has 27 entries: EPERM
// lands at index 2 and EINPROGRESS at index 26.
consteval rom_table_t<N_ERRNO + 2> make_globals() {
    rom_table_t<N_ERRNO + 2> t{};
    t.elems[0] = {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_errno)};
    t.elems[1] = {QX_ROM_QSTR(QX_QSTR_errorcode), QX_ROM_PTR(&errorcode_dict)};
    for (size_t i = 0; i < N_ERRNO; ++i) {
        t.elems[i + 2] = {QX_ROM_QSTR(errno_names[i].name), QX_ROM_INT(errno_names[i].number)};
    }
    return t;
}

constinit const rom_table_t<N_ERRNO + 2> errno_globals_table = make_globals();
// These keys are qstrs, so the map is used as built, without int_keyed.
constinit const qx_obj_dict_t errno_globals = {{&qx_type_dict}, qx_const_map(errno_globals_table.elems)};

qx_rom_error_text_t description(int number) {
    switch (number) {
        case ZEPHYR_EPERM: return QX_ERROR_TEXT("Operation not permitted");
        case ZEPHYR_ENOENT: return QX_ERROR_TEXT("No such file/directory");
        case ZEPHYR_EIO: return QX_ERROR_TEXT("Input/output error");
        case ZEPHYR_EACCES: return QX_ERROR_TEXT("Permission denied");
        case ZEPHYR_EEXIST: return QX_ERROR_TEXT("File exists");
        case ZEPHYR_ENODEV: return QX_ERROR_TEXT("No such device");
        case ZEPHYR_EINVAL: return QX_ERROR_TEXT("Invalid argument");
        case ZEPHYR_ENOSPC: return QX_ERROR_TEXT("No space left on device");
        case ZEPHYR_EROFS: return QX_ERROR_TEXT("Read-only filesystem");
        // Null sends the caller on to the name: EBUSY, for one, is in the list but has no case
        // here.
        default: return nullptr;
    }
}

}  // namespace

QX_DEFINE_CONST_MODULE(qx_module_errno, errno_globals);

qstr qx_errno_to_str(qx_obj_t errno_val) {
    // The cast only fits the parameter type. The map is constant data, so the mode has to stay a
    // plain look-up.
    qx_map_elem_t* elem = qx_map_lookup(const_cast<qx_map_t*>(&errorcode_dict.map), errno_val, QX_MAP_LOOKUP);
    return elem == nullptr ? QX_QSTR_ : QX_OBJ_QSTR_VALUE(elem->value);
}

const char* qx_common_errno_to_str(qx_obj_t errno_val, char* buf, size_t len) {
    // The value may be read out only after the small-int test; other objects skip the descriptions
    // and go to the dict search.
    qx_rom_error_text_t desc = qx_obj_is_small_int(errno_val) ? description(QX_OBJ_SMALL_INT_VALUE(errno_val)) : nullptr;
    // The length is checked first because decompress is given no buffer size. If the text is too
    // long, the caller gets the name instead.
    if (desc != nullptr && decompress_length(desc) <= len) {
        return decompress(desc, buf);
    }
    qstr name = qx_errno_to_str(errno_val);
    return name == QX_QSTR_ ? nullptr : qstr_str(name);
}
