/*
 * usb_hid.Device: a HID device described by its report descriptor, with up
 * to six report ids, each with an input and an output report length. The
 * built-in KEYBOARD, MOUSE and CONSUMER_CONTROL are constant objects; a
 * Device has no finaliser (the USB set-up keeps copies of enabled ones).
 */
#include "shared-bindings/usb_hid/Device.h"

#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Checks what a script passes to a HID device and hands plain C values to the port layer. The
// constructor collects the descriptor and three parallel sequences into local arrays, and
// allocates the object only once they have been accepted. Sending and receiving follow a shorter
// path: unwrap the object, fetch the buffer if there is one, and pass the report id on unresolved,
// so that the port layer matches it to a report. The usage values are read straight from the
// object's fields.
usb_hid_device_obj_t* self_of(qx_obj_t self_in) {
    return static_cast<usb_hid_device_obj_t*>(QX_OBJ_TO_PTR(self_in));
}

// The sequence's elements as bytes 0..255, at most `room` of them read.
void read_byte_sequence(qx_obj_t seq, qstr name, uint8_t* out, size_t room) {
    // Length and elements are obtained through the generic object protocol, so a list, a tuple or
    // a bytes object works alike.
    size_t len = static_cast<size_t>(qx_obj_get_int(qx_obj_len(seq)));
    for (size_t i = 0; i < len && i < room; i++) {
        // The sentinel in place of a value asks for the element to be loaded rather than stored.
        qx_obj_t item = qx_obj_subscr(seq, QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(i)), QX_OBJ_SENTINEL);
        // The range check has to come before the narrowing cast, which would otherwise turn 256
        // into 0. The name passed in lets the error point to the argument at fault.
        out[i] = static_cast<uint8_t>(qx_arg_validate_int_range(qx_obj_get_int(item), 0, 255, name));
    }
}

qx_obj_t device_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    // These values index vals, so they must keep the order of the rows in allowed.
    enum { ARG_report_descriptor, ARG_usage_page, ARG_usage, ARG_report_ids, ARG_in, ARG_out };
    static const qx_arg_t allowed[] = {
        {QX_QSTR_report_descriptor, QX_ARG_KW_ONLY | QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_usage_page, QX_ARG_KW_ONLY | QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_usage, QX_ARG_KW_ONLY | QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_report_ids, QX_ARG_KW_ONLY | QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_in_report_lengths, QX_ARG_KW_ONLY | QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_out_report_lengths, QX_ARG_KW_ONLY | QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
    };
    qx_arg_val_t vals[6];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, 6, allowed, vals);
    qx_buffer_info_t descriptor;
    qx_get_buffer_raise(vals[ARG_report_descriptor].u_obj, &descriptor, QX_BUFFER_READ);
    // Page 0 is refused, whereas a usage of 0 is accepted below. The upper limit of 0xFFFF makes
    // both casts to uint16_t lossless.
    auto usage_page = static_cast<uint16_t>(qx_arg_validate_int_range(vals[ARG_usage_page].u_int, 1, 0xFFFF,
                                                                      QX_QSTR_usage_page));
    auto usage = static_cast<uint16_t>(qx_arg_validate_int_range(vals[ARG_usage].u_int, 0, 0xFFFF, QX_QSTR_usage));
    // Zero-filled, so entries beyond the given sequence read as 0.
    uint8_t ids[USB_HID_MAX_REPORT_IDS] = {};
    uint8_t in[USB_HID_MAX_REPORT_IDS] = {};
    uint8_t out[USB_HID_MAX_REPORT_IDS] = {};
    size_t n = static_cast<size_t>(qx_obj_get_int(qx_obj_len(vals[ARG_report_ids].u_obj)));
    // At least one id is required, which also means that ids[0], tested further down, comes from
    // the script and not from the zero fill.
    qx_arg_validate_length_min(n, 1, QX_QSTR_report_ids);
    // The three sequences are parallel: position i in each describes the same report. With
    // report_ids (1, 2), in lengths (8, 4) and out lengths (1, 0), report 1 has 8 bytes in and 1
    // out, and report 2 has 4 bytes in and none out.
    if (static_cast<size_t>(qx_obj_get_int(qx_obj_len(vals[ARG_in].u_obj))) != n ||
        static_cast<size_t>(qx_obj_get_int(qx_obj_len(vals[ARG_out].u_obj))) != n) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q, %q, and %q must all be the same length"), QX_QSTR_report_ids,
                                 QX_QSTR_in_report_lengths, QX_QSTR_out_report_lengths);
    }
    read_byte_sequence(vals[ARG_report_ids].u_obj, QX_QSTR_report_ids, ids, USB_HID_MAX_REPORT_IDS);
    read_byte_sequence(vals[ARG_in].u_obj, QX_QSTR_in_report_lengths, in, USB_HID_MAX_REPORT_IDS);
    read_byte_sequence(vals[ARG_out].u_obj, QX_QSTR_out_report_lengths, out, USB_HID_MAX_REPORT_IDS);
    // HID reserves report id 0, so here it stands for a device whose single report carries no id.
    // A sequence starting with 0 must therefore have just one entry: (0,) passes and (0, 1)
    // raises.
    if (ids[0] == 0 && n > 1) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q length must be %d"), QX_QSTR_report_id_space_0, 1);
    }
    // Allocation waits until the checks above are done, so a rejected argument leaves no
    // half-built device behind.
    auto* self = qx_obj_malloc<usb_hid_device_obj_t>(&usb_hid_device_type);
    // The id and length arrays live on this stack frame, so the callee has to copy their contents
    // and not keep the pointers. The descriptor's bytes still belong to the script's object at
    // this point.
    common_hal_usb_hid_device_construct(self, static_cast<const uint8_t*>(descriptor.buf), descriptor.len, usage_page,
                                        usage, n, ids, in, out);
    return QX_OBJ_FROM_PTR(self);
}

// The report id may be given by position or by keyword and is None when omitted, which suits a
// device with a single report.
qx_obj_t device_send_report(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    enum { ARG_self, ARG_report, ARG_report_id };
    static const qx_arg_t allowed[] = {
        {QX_QSTR_self, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_report, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_report_id, QX_ARG_OBJ, {QX_ROM_NONE}},
    };
    qx_arg_val_t vals[3];
    qx_arg_parse_all(n_args, args, kw_args, 3, allowed, vals);
    qx_buffer_info_t report;
    qx_get_buffer_raise(vals[ARG_report].u_obj, &report, QX_BUFFER_READ);
    // The length is passed on as given, because the expected length depends on which report the id
    // selects, and that is known only after the port layer has resolved it.
    common_hal_usb_hid_device_send_report(self_of(vals[ARG_self].u_obj), static_cast<const uint8_t*>(report.buf),
                                          report.len, vals[ARG_report_id].u_obj);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(device_send_report_obj, 1, device_send_report);

qx_obj_t device_get_last_received_report(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    enum { ARG_self, ARG_report_id };
    static const qx_arg_t allowed[] = {
        {QX_QSTR_self, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_report_id, QX_ARG_OBJ, {QX_ROM_NONE}},
    };
    qx_arg_val_t vals[2];
    qx_arg_parse_all(n_args, args, kw_args, 2, allowed, vals);
    // The port layer's result, a bytes object or None, goes back to the script unchanged.
    return common_hal_usb_hid_device_get_last_received_report(self_of(vals[ARG_self].u_obj), vals[ARG_report_id].u_obj);
}
QX_DEFINE_CONST_FUN_OBJ_KW(device_get_last_received_report_obj, 1, device_get_last_received_report);

qx_obj_t device_get_usage_page(qx_obj_t self_in) {
    return QX_OBJ_NEW_SMALL_INT(self_of(self_in)->usage_page);
}
QX_DEFINE_CONST_FUN_OBJ_1(device_get_usage_page_obj, device_get_usage_page);
// The None in the setter's place makes the property read-only; usage below is built the same way.
QX_DEFINE_CONST_PROPERTY(device_usage_page_obj, QX_ROM_PTR(&device_get_usage_page_obj), QX_ROM_NONE);

qx_obj_t device_get_usage(qx_obj_t self_in) {
    return QX_OBJ_NEW_SMALL_INT(self_of(self_in)->usage);
}
QX_DEFINE_CONST_FUN_OBJ_1(device_get_usage_obj, device_get_usage);
QX_DEFINE_CONST_PROPERTY(device_usage_obj, QX_ROM_PTR(&device_get_usage_obj), QX_ROM_NONE);

// The built-in devices sit in the same table as the methods, so scripts reach them as class
// attributes, such as Device.KEYBOARD.
constexpr qx_rom_map_elem_t device_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_send_report), QX_ROM_PTR(&device_send_report_obj)},
    {QX_ROM_QSTR(QX_QSTR_get_last_received_report), QX_ROM_PTR(&device_get_last_received_report_obj)},
    {QX_ROM_QSTR(QX_QSTR_usage_page), QX_ROM_PTR(&device_usage_page_obj)},
    {QX_ROM_QSTR(QX_QSTR_usage), QX_ROM_PTR(&device_usage_obj)},
    {QX_ROM_QSTR(QX_QSTR_KEYBOARD), QX_ROM_PTR(&usb_hid_device_keyboard_obj)},
    {QX_ROM_QSTR(QX_QSTR_MOUSE), QX_ROM_PTR(&usb_hid_device_mouse_obj)},
    {QX_ROM_QSTR(QX_QSTR_CONSUMER_CONTROL), QX_ROM_PTR(&usb_hid_device_consumer_control_obj)},
};
QX_DEFINE_CONST_DICT(device_locals, device_locals_table);

}  // namespace

// The flag tells the runtime that the locals hold properties, whose getters have to be called when
// an attribute is read.
QX_DEFINE_CONST_OBJ_TYPE(usb_hid_device_type, QX_QSTR_Device, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS, QX_SLOT(make_new, device_make_new),
                         QX_SLOT(locals_dict, &device_locals));
