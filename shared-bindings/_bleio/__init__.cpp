/*
 * The _bleio module: its table, its three exceptions (printed with the
 * module's name, since they are not builtins) and the module functions.
 * Importing the module runs __init__, which brings the radio up.
 */
#include <cstdarg>

#include "ports/zephyr-tn/common-hal/_bleio/bleio.h"
#include "py/objtype.h"
#include "py/objdeps.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/_bleio/Adapter.h"
#include "shared-bindings/_bleio/Attribute.h"
#include "shared-bindings/_bleio/Characteristic.h"
#include "shared-bindings/_bleio/CharacteristicBuffer.h"
#include "shared-bindings/_bleio/Descriptor.h"
#include "shared-bindings/_bleio/PacketBuffer.h"
#include "shared-bindings/_bleio/ScanEntry.h"
#include "shared-bindings/_bleio/ScanResults.h"
#include "shared-bindings/_bleio/Service.h"
#include "shared-bindings/_bleio/__init__.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Assembles the module object from a constant table of types, the single adapter object, the
// exception types and two functions. Import reaches bleio___init__ through that table, which sets
// up the port and then enables the adapter. Errors raised by C++ code go through the two variadic
// helpers, which format a message into one of the module's exception types. Those types share this
// printer, which adds the module prefix and leaves the rest to the standard exception printer.
void bleio_exception_print(const qx_print_t* print, qx_obj_t o_in, qx_print_kind_t kind) {
    // The subclass flag is masked off so that a kind carrying it still counts as an exception
    // print. Only that form gets the prefix, as in "_bleio.RoleError"; other kinds, such as a
    // plain str of the exception, do not.
    if ((kind & ~PRINT_EXC_SUBCLASS) == PRINT_EXC) {
        qx_print_str(print, "_bleio.");
    }
    qx_obj_exception_print(print, o_in, kind);
}

// Ignores its argument and raises, so the adapter entry in the table stays the one built-in
// object.
qx_obj_t bleio_set_adapter(qx_obj_t) {
    qx_raise_NotImplementedError(QX_ERROR_TEXT("Read-only"));
}
QX_DEFINE_CONST_FUN_OBJ_1(bleio_set_adapter_obj, bleio_set_adapter);

qx_obj_t bleio___init__() {
    // Port setup comes before the adapter is switched on. Nothing here remembers an earlier run,
    // so a repeated call to __init__ repeats both steps.
    common_hal_bleio_init();
    common_hal_bleio_adapter_set_enabled(&common_hal_bleio_adapter_obj, true);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_0(bleio___init___obj, bleio___init__);

// Adapter is the type and adapter the one instance of it, the same object that __init__ enables.
// The table is constant, so a new module member needs an entry here.
constexpr qx_rom_map_elem_t bleio_module_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR__bleio)},
    {QX_ROM_QSTR(QX_QSTR_Adapter), QX_ROM_PTR(&bleio_adapter_type)},
    {QX_ROM_QSTR(QX_QSTR_Address), QX_ROM_PTR(&bleio_address_type)},
    {QX_ROM_QSTR(QX_QSTR_Attribute), QX_ROM_PTR(&bleio_attribute_type)},
    {QX_ROM_QSTR(QX_QSTR_Connection), QX_ROM_PTR(&bleio_connection_type)},
    {QX_ROM_QSTR(QX_QSTR_Characteristic), QX_ROM_PTR(&bleio_characteristic_type)},
    {QX_ROM_QSTR(QX_QSTR_CharacteristicBuffer), QX_ROM_PTR(&bleio_characteristic_buffer_type)},
    {QX_ROM_QSTR(QX_QSTR_Descriptor), QX_ROM_PTR(&bleio_descriptor_type)},
    {QX_ROM_QSTR(QX_QSTR_PacketBuffer), QX_ROM_PTR(&bleio_packet_buffer_type)},
    {QX_ROM_QSTR(QX_QSTR_ScanEntry), QX_ROM_PTR(&bleio_scanentry_type)},
    {QX_ROM_QSTR(QX_QSTR_ScanResults), QX_ROM_PTR(&bleio_scanresults_type)},
    {QX_ROM_QSTR(QX_QSTR_Service), QX_ROM_PTR(&bleio_service_type)},
    {QX_ROM_QSTR(QX_QSTR_UUID), QX_ROM_PTR(&bleio_uuid_type)},
    {QX_ROM_QSTR(QX_QSTR_adapter), QX_ROM_PTR(&common_hal_bleio_adapter_obj)},
    {QX_ROM_QSTR(QX_QSTR_set_adapter), QX_ROM_PTR(&bleio_set_adapter_obj)},
    {QX_ROM_QSTR(QX_QSTR_BluetoothError), QX_ROM_PTR(&qx_type_bleio_BluetoothError)},
    {QX_ROM_QSTR(QX_QSTR_RoleError), QX_ROM_PTR(&qx_type_bleio_RoleError)},
    {QX_ROM_QSTR(QX_QSTR_SecurityError), QX_ROM_PTR(&qx_type_bleio_SecurityError)},
    {QX_ROM_QSTR(QX_QSTR___init__), QX_ROM_PTR(&bleio___init___obj)},
};
QX_DEFINE_CONST_DICT(bleio_module_globals, bleio_module_globals_table);

}  // namespace

// The root of the module's exceptions. The two types below name it as parent, so catching
// BluetoothError also catches RoleError and SecurityError, while catching either of those leaves
// the others alone.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bleio_BluetoothError, QX_QSTR_BluetoothError, 0,
                         QX_SLOT(make_new, qx_obj_exception_make_new), QX_SLOT(print, bleio_exception_print),
                         QX_SLOT(attr, qx_obj_exception_attr), QX_SLOT(parent, &qx_type_Exception));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bleio_RoleError, QX_QSTR_RoleError, 0, QX_SLOT(make_new, qx_obj_exception_make_new),
                         QX_SLOT(print, bleio_exception_print), QX_SLOT(attr, qx_obj_exception_attr),
                         QX_SLOT(parent, &qx_type_bleio_BluetoothError));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bleio_SecurityError, QX_QSTR_SecurityError, 0,
                         QX_SLOT(make_new, qx_obj_exception_make_new), QX_SLOT(print, bleio_exception_print),
                         QX_SLOT(attr, qx_obj_exception_attr), QX_SLOT(parent, &qx_type_bleio_BluetoothError));

// The arguments travel as a va_list because a variadic function cannot pass its "..." on directly.
// They must match the format specifiers in fmt.
void qx_raise_bleio_BluetoothError(qx_rom_error_text_t fmt, ...) {
    va_list args;
    va_start(args, fmt);
    qx_raise_msg_vlist(&qx_type_bleio_BluetoothError, fmt, args);
}

// Takes the same path as the BluetoothError helper with the narrower type, so handlers for
// BluetoothError catch it too.
void qx_raise_bleio_SecurityError(qx_rom_error_text_t fmt, ...) {
    va_list args;
    va_start(args, fmt);
    qx_raise_msg_vlist(&qx_type_bleio_SecurityError, fmt, args);
}

// Defined outside the anonymous namespace because the module's header declares it extern.
QX_DEFINE_CONST_MODULE(bleio_module, bleio_module_globals);
