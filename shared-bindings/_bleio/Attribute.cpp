// _bleio.Attribute holds only the security modes that characteristics and
// descriptors take for their read and write permissions.
#include "shared-bindings/_bleio/Attribute.h"

#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objtype.h"

namespace {

// Plain integers, such as the read_perm and write_perm arguments of Characteristic.add_to_service
// take. The Python names spell out ENCRYPT where the C++ ones have ENC.
constexpr qx_rom_map_elem_t attribute_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_NO_ACCESS), QX_ROM_INT(SECURITY_MODE_NO_ACCESS)},
    {QX_ROM_QSTR(QX_QSTR_OPEN), QX_ROM_INT(SECURITY_MODE_OPEN)},
    {QX_ROM_QSTR(QX_QSTR_ENCRYPT_NO_MITM), QX_ROM_INT(SECURITY_MODE_ENC_NO_MITM)},
    {QX_ROM_QSTR(QX_QSTR_ENCRYPT_WITH_MITM), QX_ROM_INT(SECURITY_MODE_ENC_WITH_MITM)},
    {QX_ROM_QSTR(QX_QSTR_LESC_ENCRYPT_WITH_MITM), QX_ROM_INT(SECURITY_MODE_LESC_ENC_WITH_MITM)},
    {QX_ROM_QSTR(QX_QSTR_SIGNED_NO_MITM), QX_ROM_INT(SECURITY_MODE_SIGNED_NO_MITM)},
    {QX_ROM_QSTR(QX_QSTR_SIGNED_WITH_MITM), QX_ROM_INT(SECURITY_MODE_SIGNED_WITH_MITM)},
};
QX_DEFINE_CONST_DICT(attribute_locals, attribute_locals_table);

}  // namespace

// There is no make_new slot, so the class serves only as a namespace. The flags are 0 because the
// table holds integers and no properties.
QX_DEFINE_CONST_OBJ_TYPE(bleio_attribute_type, QX_QSTR_Attribute, 0,
                         QX_SLOT(locals_dict, &attribute_locals));
