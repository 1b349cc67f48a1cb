// Property and permission tables between _bleio and the host.
#include "ports/zephyr-tn/common-hal/_bleio/gatt_perm.h"

#include "ports/zephyr-tn/common-hal/_bleio/Characteristic.h"
#include "zephyr/bluetooth/gatt.h"

namespace {

// Translates property bits and security modes between the module and the host. One table of bit
// pairs serves both property directions, so a new pair added there works both ways. Permissions
// are built per access: a mode selects one of four host permission bits, and the properties decide
// whether that access is granted at all.
struct prop_pair {
    uint8_t bleio;
    uint8_t zephyr;
};

constexpr prop_pair prop_table[] = {
    {BLEIO_CHAR_PROP_BROADCAST, BT_GATT_CHRC_BROADCAST},
    {BLEIO_CHAR_PROP_READ, BT_GATT_CHRC_READ},
    {BLEIO_CHAR_PROP_WRITE_NO_RESPONSE, BT_GATT_CHRC_WRITE_WITHOUT_RESP},
    {BLEIO_CHAR_PROP_WRITE, BT_GATT_CHRC_WRITE},
    {BLEIO_CHAR_PROP_NOTIFY, BT_GATT_CHRC_NOTIFY},
    {BLEIO_CHAR_PROP_INDICATE, BT_GATT_CHRC_INDICATE},
};

// One access (read or write) of a mode: open, encrypted, authenticated, LESC; the signed modes give none.
uint16_t access_perm(bleio_attribute_security_mode_t mode, uint16_t open, uint16_t encrypt, uint16_t authen,
                     uint16_t lesc) {
    switch (mode) {
        case SECURITY_MODE_OPEN:
            return open;
        case SECURITY_MODE_ENC_NO_MITM:
            return encrypt;
        case SECURITY_MODE_ENC_WITH_MITM:
            return authen;
        case SECURITY_MODE_LESC_ENC_WITH_MITM:
            return lesc;
        default:
            // Any mode not listed above grants nothing, so the access is refused rather than left
            // open.
            return BT_GATT_PERM_NONE;
    }
}

uint16_t write_perm_of(bleio_attribute_security_mode_t mode) {
    return access_perm(mode, BT_GATT_PERM_WRITE, BT_GATT_PERM_WRITE_ENCRYPT, BT_GATT_PERM_WRITE_AUTHEN,
                       BT_GATT_PERM_WRITE_LESC);
}

}  // namespace

uint8_t bleio_props_to_zephyr(uint8_t props) {
    uint8_t out = 0;
    for (const prop_pair& p : prop_table) {
        // Bits without a table row are dropped, in this direction and in the reverse one.
        out |= (props & p.bleio) != 0 ? p.zephyr : 0;
    }
    return out;
}

uint8_t bleio_props_from_zephyr(uint8_t chrc_props) {
    uint8_t out = 0;
    for (const prop_pair& p : prop_table) {
        out |= (chrc_props & p.zephyr) != 0 ? p.bleio : 0;
    }
    return out;
}

uint16_t bleio_security_to_zephyr_perm(bleio_attribute_security_mode_t read_perm,
                                       bleio_attribute_security_mode_t write_perm, uint8_t props) {
    uint16_t perm = BT_GATT_PERM_NONE;
    // READ and NOTIFY with read mode SECURITY_MODE_ENC_NO_MITM give just
    // BT_GATT_PERM_READ_ENCRYPT; the write mode is ignored without a write property.
    if ((props & BLEIO_CHAR_PROP_READ) != 0) {
        perm |= access_perm(read_perm, BT_GATT_PERM_READ, BT_GATT_PERM_READ_ENCRYPT, BT_GATT_PERM_READ_AUTHEN,
                            BT_GATT_PERM_READ_LESC);
    }
    if ((props & (BLEIO_CHAR_PROP_WRITE | BLEIO_CHAR_PROP_WRITE_NO_RESPONSE)) != 0) {
        perm |= write_perm_of(write_perm);
    }
    return perm;
}

uint16_t bleio_ccc_zephyr_perm(bleio_attribute_security_mode_t read_perm) {
    uint16_t write = write_perm_of(read_perm);
    // SECURITY_MODE_ENC_WITH_MITM gives READ plus WRITE_AUTHEN. A mode that maps to no permission
    // falls back to plain WRITE, so the CCC stays writable.
    return BT_GATT_PERM_READ | (write == BT_GATT_PERM_NONE ? BT_GATT_PERM_WRITE : write);
}
