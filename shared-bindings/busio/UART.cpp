/*
 * busio.UART's Python face: the constructor's checks, the stream methods
 * over the object's stream record, the properties, and the Parity class.
 * Every member but deinit works on the native part (so subclasses work) and
 * refuses a de-initialised UART.
 */
#include "shared-bindings/busio/UART.h"

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objint.h"
#include "py/objdict.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Holds nothing but its type: a parity value is recognised by its address, not by its contents.
struct busio_uart_parity_obj_t {
    qx_obj_base_t base;
};

// The two objects have equal contents and differ only in address, so code must compare pointers to
// them and never copy one.
constinit const busio_uart_parity_obj_t parity_even = {{&busio_uart_parity_type}};
constinit const busio_uart_parity_obj_t parity_odd = {{&busio_uart_parity_type}};

// Bits of the mask a stream poll passes in and gets back; uart_ioctl uses them both ways.
constexpr qx_uint_t poll_readable = 0x0001;
constexpr qx_uint_t poll_writable = 0x0004;

// Finds the UART part of the object without asking whether it is still open. Deinit and __exit__
// use this form, so closing a UART twice does not raise the deinitialised error; other members go
// through live().
busio_uart_obj_t* native(qx_obj_t self_in) {
    qx_obj_t n = qx_obj_cast_to_native_base(self_in, &busio_uart_type);
    if (n == QX_OBJ_NULL) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("Must be a %q subclass."), QX_QSTR_UART);
    }
    return static_cast<busio_uart_obj_t*>(QX_OBJ_TO_PTR(n));
}

// Adds the open check to native(). The pointer is good for the port calls that follow, as long as
// nothing in between closes the UART.
busio_uart_obj_t* live(qx_obj_t self_in) {
    busio_uart_obj_t* self = native(self_in);
    if (common_hal_busio_uart_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// Compares by identity with the two static objects. None, the default, matches neither and means
// no parity.
busio_uart_parity_t parity_of(qx_obj_t obj) {
    if (obj == QX_OBJ_FROM_PTR(&parity_even)) {
        return BUSIO_UART_PARITY_EVEN;
    }
    return obj == QX_OBJ_FROM_PTR(&parity_odd) ? BUSIO_UART_PARITY_ODD : BUSIO_UART_PARITY_NONE;
}

// Any number whose integer part is 0..100 (so -0.5 and 100.5 pass); NaN has none.
float timeout_arg(qx_obj_t obj) {
    qx_float_t t = qx_obj_get_float(obj);
    // Written as a negated test so that NaN is refused: both comparisons are false for NaN, while
    // the form t <= -1 || t >= 101 would let it through. The bounds themselves are excluded, so -1
    // and 101 raise.
    if (!(t > -1 && t < 101)) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q must be %d-%d"), QX_QSTR_timeout, 0, 100);
    }
    return t;
}

const mcu_pin_obj_t* pin_arg(qx_obj_t obj, qstr name) {
    return validate_obj_is_free_pin_or_none(obj, name);
}

// Compares each pin with those after it. With tx and rs485_dir on the same pin, i = 0 meets j = 4
// and raises. The free-pin check cannot find this, because no pin has been claimed yet when the
// arguments are checked.
void check_pins_differ(const mcu_pin_obj_t* const* pins, size_t count) {
    for (size_t i = 0; i < count; i++) {
        for (size_t j = i + 1; j < count; j++) {
            // Null stands for a pin that was not given, and several may be missing at once, so two
            // nulls are not a clash.
            if (pins[i] != nullptr && pins[i] == pins[j]) {
                raise_ValueError_invalid_pins();
            }
        }
    }
}

qx_obj_t uart_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    // The names index args, which the parser fills by row, so they must follow the order of the
    // rows in allowed.
    enum { ARG_tx, ARG_rx, ARG_baudrate, ARG_bits, ARG_parity, ARG_stop, ARG_timeout, ARG_receiver_buffer_size,
           ARG_rts, ARG_cts, ARG_rs485_dir, ARG_rs485_invert };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_tx, QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_rx, QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_baudrate, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(9600)},
        {QX_QSTR_bits, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(8)},
        {QX_QSTR_parity, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_stop, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(1)},
        {QX_QSTR_timeout, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_INT(1)}},
        {QX_QSTR_receiver_buffer_size, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(64)},
        {QX_QSTR_rts, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_cts, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_rs485_dir, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_rs485_invert, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(false)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed), allowed, args);
    // rx is checked before tx, so when both are unusable the error names rx.
    const mcu_pin_obj_t* rx = pin_arg(args[ARG_rx].u_obj, QX_QSTR_rx);
    const mcu_pin_obj_t* tx = pin_arg(args[ARG_tx].u_obj, QX_QSTR_tx);
    const mcu_pin_obj_t* rts = pin_arg(args[ARG_rts].u_obj, QX_QSTR_rts);
    const mcu_pin_obj_t* cts = pin_arg(args[ARG_cts].u_obj, QX_QSTR_cts);
    const mcu_pin_obj_t* rs485_dir = pin_arg(args[ARG_rs485_dir].u_obj, QX_QSTR_rs485_dir);
    // One direction is enough: a UART that only sends or only receives is allowed.
    if (tx == nullptr && rx == nullptr) {
        qx_raise_ValueError(QX_ERROR_TEXT("tx and rx cannot both be None"));
    }
    // Every pin argument has to be in this list, or a clash with it goes unnoticed.
    const mcu_pin_obj_t* pins[] = {tx, rx, rts, cts, rs485_dir};
    check_pins_differ(pins, QX_ARRAY_SIZE(pins));
    auto bits = static_cast<uint8_t>(qx_arg_validate_int_range(args[ARG_bits].u_int, 5, 9, QX_QSTR_bits));
    // The upper bound is the largest value uint16_t holds, so the cast loses nothing; a buffer of
    // 0 bytes is refused.
    auto buffer_size = static_cast<uint16_t>(
        qx_arg_validate_int_range(args[ARG_receiver_buffer_size].u_int, 1, 65535, QX_QSTR_receiver_buffer_size));
    busio_uart_parity_t parity = parity_of(args[ARG_parity].u_obj);
    auto stop = static_cast<uint8_t>(qx_arg_validate_int_range(args[ARG_stop].u_int, 1, 2, QX_QSTR_stop));
    float timeout = timeout_arg(args[ARG_timeout].u_obj);
    // Allocated only after the checks above, so a refused argument leaves no half-built object for
    // the finaliser. The caller's type is passed on, which lets a subclass keep its own type.
    auto* self = qx_obj_malloc_with_finaliser<busio_uart_obj_t>(type);
    common_hal_busio_uart_construct(self, tx, rx, rts, cts, rs485_dir, args[ARG_rs485_invert].u_bool,
                                    static_cast<uint32_t>(args[ARG_baudrate].u_int), bits, parity, stop, timeout,
                                    buffer_size, nullptr, false);
    return self;
}

// Uses native() and not live(), because __del__ is this same function and may run on a UART the
// program has already closed.
qx_obj_t uart_deinit(qx_obj_t self_in) {
    common_hal_busio_uart_deinit(native(self_in));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(uart_deinit_obj, uart_deinit);

// Returns the object it was given and not the native part, so a with statement on a subclass
// instance binds that instance.
qx_obj_t uart_enter(qx_obj_t self_in) {
    live(self_in);
    return self_in;
}
QX_DEFINE_CONST_FUN_OBJ_1(uart_enter_obj, uart_enter);

// Takes self and the three exception values, hence exactly four arguments. The exception is
// ignored, and returning None lets it carry on after the UART is closed.
qx_obj_t uart_exit(size_t, const qx_obj_t* args) {
    common_hal_busio_uart_deinit(native(args[0]));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(uart_exit_obj, 4, 4, uart_exit);

qx_obj_t uart_reset_input_buffer(qx_obj_t self_in) {
    common_hal_busio_uart_clear_rx_buffer(live(self_in));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(uart_reset_input_buffer_obj, uart_reset_input_buffer);

qx_obj_t uart_get_baudrate(qx_obj_t self_in) {
    return qx_obj_new_int_from_uint(common_hal_busio_uart_get_baudrate(live(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(uart_get_baudrate_obj, uart_get_baudrate);

qx_obj_t uart_set_baudrate(qx_obj_t self_in, qx_obj_t value) {
    common_hal_busio_uart_set_baudrate(live(self_in), static_cast<uint32_t>(qx_obj_get_int(value)));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(uart_set_baudrate_obj, uart_set_baudrate);

qx_obj_t uart_get_in_waiting(qx_obj_t self_in) {
    return qx_obj_new_int_from_uint(common_hal_busio_uart_rx_characters_available(live(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(uart_get_in_waiting_obj, uart_get_in_waiting);

qx_obj_t uart_get_timeout(qx_obj_t self_in) {
    return qx_obj_new_float(common_hal_busio_uart_get_timeout(live(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(uart_get_timeout_obj, uart_get_timeout);

qx_obj_t uart_set_timeout(qx_obj_t self_in, qx_obj_t value) {
    // The open check comes before the value is looked at, so a closed UART raises its own error
    // even for a bad timeout.
    busio_uart_obj_t* self = live(self_in);
    // As in the constructor: a value the check lets through below 0 is no wait, not forever.
    float timeout = timeout_arg(value);
    common_hal_busio_uart_set_timeout(self, timeout < 0 ? 0.0f : timeout);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(uart_set_timeout_obj, uart_set_timeout);

QX_DEFINE_CONST_PROPERTY(uart_baudrate_obj, QX_ROM_PTR(&uart_get_baudrate_obj), QX_ROM_PTR(&uart_set_baudrate_obj));
// There is no setter, so in_waiting is read-only, unlike the two properties beside it.
QX_DEFINE_CONST_PROPERTY(uart_in_waiting_obj, QX_ROM_PTR(&uart_get_in_waiting_obj), QX_ROM_NONE);
QX_DEFINE_CONST_PROPERTY(uart_timeout_obj, QX_ROM_PTR(&uart_get_timeout_obj), QX_ROM_PTR(&uart_set_timeout_obj));

// A request for 0 bytes returns at once without entering the port's read, so it cannot wait for
// the timeout. The open check still comes first, so even an empty read raises on a closed UART.
qx_uint_t uart_read(qx_obj_t self_in, void* buf, qx_uint_t size, int* errcode) {
    busio_uart_obj_t* self = live(self_in);
    if (size == 0) {
        return 0;
    }
    return common_hal_busio_uart_read(self, static_cast<uint8_t*>(buf), size, errcode);
}

qx_uint_t uart_write(qx_obj_t self_in, const void* buf, qx_uint_t size, int* errcode) {
    return common_hal_busio_uart_write(live(self_in), static_cast<const uint8_t*>(buf), size, errcode);
}

// Answers polls only; any other request fails with EINVAL. The result holds only bits that were
// asked for. A mask of 0x5 gives 0x5 when bytes are waiting and 0x4 when none are; a mask of 0x1
// with nothing waiting gives 0.
qx_uint_t uart_ioctl(qx_obj_t self_in, qx_uint_t request, uintptr_t arg, int* errcode) {
    busio_uart_obj_t* self = live(self_in);
    if (request != QX_STREAM_POLL) {
        *errcode = QX_EINVAL;
        return QX_STREAM_ERROR;
    }
    // Writable is reported whenever it is asked for, without consulting the port, so a poll for it
    // does not wait.
    qx_uint_t ready = arg & poll_writable;
    if ((arg & poll_readable) != 0 && common_hal_busio_uart_rx_characters_available(self) > 0) {
        ready |= poll_readable;
    }
    return ready;
}

// Filled by position, so the order must follow the fields of qx_stream_p_t. The read, readinto,
// readline and write entries of the locals table are generic stream methods that reach the
// functions above through this table.
constinit const qx_stream_p_t uart_stream_p = {0, uart_read, uart_write, uart_ioctl, 0, 1, 0, 0};

// Prints the full path, for example busio.UART.Parity.EVEN. Whatever is not parity_even prints as
// ODD, so a third member would need its own case here and in parity_of.
void parity_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    qstr member = o == QX_OBJ_FROM_PTR(&parity_even) ? QX_QSTR_EVEN : QX_QSTR_ODD;
    qx_printf(print, "%q.%q.%q.%q", QX_QSTR_busio, QX_QSTR_UART, QX_QSTR_Parity, member);
}

// Exposes the very objects parity_of compares against, which is what makes the identity test work
// for values coming from Python.
const qx_rom_map_elem_t parity_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_EVEN), QX_ROM_PTR(&parity_even)},
    {QX_ROM_QSTR(QX_QSTR_ODD), QX_ROM_PTR(&parity_odd)},
};
QX_DEFINE_CONST_DICT(parity_locals, parity_locals_table);

// __del__ must stay in this table, since the objects are allocated with a finaliser and it is what
// closes a UART that was dropped without deinit.
const qx_rom_map_elem_t uart_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&uart_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&uart_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR___enter__), QX_ROM_PTR(&uart_enter_obj)},
    {QX_ROM_QSTR(QX_QSTR___exit__), QX_ROM_PTR(&uart_exit_obj)},
    {QX_ROM_QSTR(QX_QSTR_read), QX_ROM_PTR(&qx_stream_read_obj)},
    {QX_ROM_QSTR(QX_QSTR_readline), QX_ROM_PTR(&qx_stream_unbuffered_readline_obj)},
    {QX_ROM_QSTR(QX_QSTR_readinto), QX_ROM_PTR(&qx_stream_readinto_obj)},
    {QX_ROM_QSTR(QX_QSTR_write), QX_ROM_PTR(&qx_stream_write_obj)},
    {QX_ROM_QSTR(QX_QSTR_reset_input_buffer), QX_ROM_PTR(&uart_reset_input_buffer_obj)},
    {QX_ROM_QSTR(QX_QSTR_baudrate), QX_ROM_PTR(&uart_baudrate_obj)},
    {QX_ROM_QSTR(QX_QSTR_in_waiting), QX_ROM_PTR(&uart_in_waiting_obj)},
    {QX_ROM_QSTR(QX_QSTR_timeout), QX_ROM_PTR(&uart_timeout_obj)},
    {QX_ROM_QSTR(QX_QSTR_Parity), QX_ROM_PTR(&busio_uart_parity_type)},
};
QX_DEFINE_CONST_DICT(uart_locals, uart_locals_table);

}  // namespace

// There is no make_new slot, so programs are left with the two static members and comparing
// addresses is enough.
QX_DEFINE_CONST_OBJ_TYPE(busio_uart_parity_type, QX_QSTR_Parity, 0, QX_SLOT(print, parity_print),
                         QX_SLOT(locals_dict, &parity_locals));
// The stream flag goes with the iterator slot, so looping over a UART yields lines read through
// the protocol; the accessors flag goes with the properties.
QX_DEFINE_CONST_OBJ_TYPE(busio_uart_type, QX_QSTR_UART, QX_TYPE_FLAG_ITER_IS_STREAM | QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS, QX_SLOT(make_new, uart_make_new),
                         QX_SLOT_ITER_ITERNEXT(qx_stream_unbuffered_iter), QX_SLOT(protocol, &uart_stream_p),
                         QX_SLOT(locals_dict, &uart_locals));
