/*
 * The time module: monotonic clocks, sleeping, and conversions between
 * seconds since 1970 and calendar tuples. The board has no real-time clock,
 * so the wall clock (time(), localtime() with no argument) is refused.
 *
 * struct_time is a tuple type of nine named fields; the tuple slots serve it,
 * so it compares, indexes and unpacks as a tuple. Conversions accept dates
 * from 2000 (the earliest the calendar of this board promises) to the end of
 * year 9999, the last a four-digit year field holds.
 */
#include "shared-bindings/time/__init__.h"

#include <cmath>

#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/objtuple.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "shared/timeutils/timeutils.h"
#include "supervisor/shared/translate/translate.h"

namespace {

constexpr size_t struct_time_fields = 9;
constexpr int64_t seconds_2000 = 946684800;
constexpr int64_t seconds_10000 = 253402300800;

constexpr uint32_t field_names[struct_time_fields] = {
    QX_QSTR_tm_year, QX_QSTR_tm_mon, QX_QSTR_tm_mday, QX_QSTR_tm_hour,  QX_QSTR_tm_min,
    QX_QSTR_tm_sec,  QX_QSTR_tm_wday, QX_QSTR_tm_yday, QX_QSTR_tm_isdst,
};

qx_obj_t new_struct_time(const qx_obj_t* items) {
    auto* t = static_cast<qx_obj_tuple_t*>(
        qx_obj_malloc_helper(sizeof(qx_obj_tuple_t) + struct_time_fields * sizeof(qx_obj_t), &qx_type_struct_time));
    t->len = struct_time_fields;
    for (size_t i = 0; i < struct_time_fields; ++i) {
        t->items[i] = items[i];
    }
    return t;
}

qx_obj_t struct_time_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(1, 1, false));
    size_t len;
    qx_obj_t* items;
    qx_obj_get_array(args[0], &len, &items);
    qx_arg_validate_length(len, struct_time_fields, QX_QSTR_value);
    return new_struct_time(items);
}

}  // namespace

QX_DEFINE_CONST_NAMED_FIELDS_TYPE(qx_type_struct_time, QX_QSTR_struct_time, struct_time_make_new, field_names);

namespace {

[[noreturn]] void raise_no_rtc() {
    qx_raise_RuntimeError_varg(QX_ERROR_TEXT("RTC is not supported on this board"));
}

[[noreturn]] void raise_timestamp_range() {
    qx_raise_msg(&qx_type_OverflowError, QX_ERROR_TEXT("timestamp out of range for platform time_t"));
}

// A timestamp int of any size as a signed 64-bit value.
int64_t get_timestamp(qx_obj_t o) {
    if (qx_obj_is_small_int(o)) {
        return QX_OBJ_SMALL_INT_VALUE(o);
    }
    uint8_t bytes[8];
    if (!qx_obj_int_to_bytes(o, sizeof(bytes), bytes, false, true, false)) {
        raise_timestamp_range();
    }
    uint64_t v = 0;
    for (size_t i = sizeof(bytes); i-- > 0;) {
        v = v << 8 | bytes[i];
    }
    return static_cast<int64_t>(v);
}

qx_obj_t time_monotonic() {
    return qx_obj_new_float(static_cast<qx_float_t>(common_hal_time_monotonic_ms()) / 1000);
}
QX_DEFINE_CONST_FUN_OBJ_0(time_monotonic_obj, time_monotonic);

qx_obj_t time_monotonic_ns() {
    return qx_obj_new_int_from_ull(common_hal_time_monotonic_ns());
}
QX_DEFINE_CONST_FUN_OBJ_0(time_monotonic_ns_obj, time_monotonic_ns);

qx_obj_t time_sleep(qx_obj_t seconds_in) {
    qx_float_t ms = std::round(qx_obj_get_float(seconds_in) * 1000);
    if (!(ms >= 0)) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q must be >= %d"), QX_QSTR_seconds, 0);
    }
    // Longer than the 32-bit count holds is longer than anyone waits: the most it holds.
    common_hal_time_delay_ms(ms >= static_cast<qx_float_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(ms));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(time_sleep_obj, time_sleep);

qx_obj_t time_time() {
    raise_no_rtc();
}
QX_DEFINE_CONST_FUN_OBJ_0(time_time_obj, time_time);

qx_obj_t time_localtime(size_t n_args, const qx_obj_t* args) {
    if (n_args == 0 || args[0] == qx_const_none) {
        raise_no_rtc();
    }
    qx_obj_t secs_in = qx_obj_is_float(args[0]) ? qx_obj_new_int_from_float(qx_obj_get_float(args[0])) : args[0];
    int64_t secs = get_timestamp(secs_in);
    if (secs < seconds_2000 || secs >= seconds_10000) {
        raise_timestamp_range();
    }
    timeutils_struct_time_t tm;
    timeutils_seconds_since_1970_to_struct_time(static_cast<uint64_t>(secs), &tm);
    qx_obj_t items[struct_time_fields] = {
        QX_OBJ_NEW_SMALL_INT(tm.tm_year), QX_OBJ_NEW_SMALL_INT(tm.tm_mon),  QX_OBJ_NEW_SMALL_INT(tm.tm_mday),
        QX_OBJ_NEW_SMALL_INT(tm.tm_hour), QX_OBJ_NEW_SMALL_INT(tm.tm_min),  QX_OBJ_NEW_SMALL_INT(tm.tm_sec),
        QX_OBJ_NEW_SMALL_INT(tm.tm_wday), QX_OBJ_NEW_SMALL_INT(tm.tm_yday), QX_OBJ_NEW_SMALL_INT(-1),
    };
    return new_struct_time(items);
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(time_localtime_obj, 0, 1, time_localtime);

qx_obj_t time_mktime(qx_obj_t t) {
    if (!qx_obj_is_type(t, &qx_type_tuple) && !qx_obj_is_type(t, &qx_type_struct_time)) {
        qx_raise_TypeError(QX_ERROR_TEXT("Tuple or struct_time argument required"));
    }
    size_t len;
    qx_obj_t* items;
    qx_obj_get_array(t, &len, &items);
    if (len != struct_time_fields) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("function takes %d positional arguments but %d were given"),
                                static_cast<int>(struct_time_fields), static_cast<int>(len));
    }
    int32_t f[6];
    for (size_t i = 0; i < 6; ++i) {
        f[i] = qx_obj_get_int(items[i]);
    }
    if (f[0] < 2000) {
        qx_raise_msg_varg(&qx_type_OverflowError, QX_ERROR_TEXT("%q out of range"), QX_QSTR_tm_year);
    }
    int64_t secs = timeutils_mktime_1970(f[0], f[1], f[2], f[3], f[4], f[5]);
    // Fields that carry below 2000 or past 9999 name a date no conversion here accepts.
    if (secs < seconds_2000 || secs >= seconds_10000) {
        qx_raise_msg_varg(&qx_type_OverflowError, QX_ERROR_TEXT("%q out of range"), QX_QSTR_tm_year);
    }
    return qx_obj_new_int_from_ll(secs);
}
QX_DEFINE_CONST_FUN_OBJ_1(time_mktime_obj, time_mktime);

const qx_rom_map_elem_t time_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_time)},
    {QX_ROM_QSTR(QX_QSTR_localtime), QX_ROM_PTR(&time_localtime_obj)},
    {QX_ROM_QSTR(QX_QSTR_mktime), QX_ROM_PTR(&time_mktime_obj)},
    {QX_ROM_QSTR(QX_QSTR_monotonic), QX_ROM_PTR(&time_monotonic_obj)},
    {QX_ROM_QSTR(QX_QSTR_monotonic_ns), QX_ROM_PTR(&time_monotonic_ns_obj)},
    {QX_ROM_QSTR(QX_QSTR_sleep), QX_ROM_PTR(&time_sleep_obj)},
    {QX_ROM_QSTR(QX_QSTR_struct_time), QX_ROM_PTR(&qx_type_struct_time)},
    {QX_ROM_QSTR(QX_QSTR_time), QX_ROM_PTR(&time_time_obj)},
};
QX_DEFINE_CONST_DICT(time_globals, time_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(qx_module_time, time_globals);
