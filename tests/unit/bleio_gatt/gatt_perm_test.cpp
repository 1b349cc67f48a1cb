// The host's view of a characteristic: property bits both ways and the
// attribute permissions each security mode gives, against the property bits
// and permission values of the host API.
#include <gtest/gtest.h>

#include "ports/zephyr-tn/common-hal/_bleio/Characteristic.h"
#include "ports/zephyr-tn/common-hal/_bleio/gatt_perm.h"
#include "zephyr/bluetooth/gatt.h"

namespace {

// Each row is checked in both directions, so the two values must be exact inverses; a host value
// that loses bits on the way back needs a separate one-way test.
struct prop_case {
    uint8_t bleio;
    uint8_t zephyr;
};

class Props : public ::testing::TestWithParam<prop_case> {};

TEST_P(Props, MapBothWays) {
    const prop_case& c = GetParam();
    EXPECT_EQ(bleio_props_to_zephyr(c.bleio), c.zephyr);
    EXPECT_EQ(bleio_props_from_zephyr(c.zephyr), c.bleio);
}

// The host side is written as plain numbers, so the rows pin the bit values themselves. Single-bit
// rows catch swapped bits and the combined ones show that bits add up: read and notify give 0x02 |
// 0x10 = 0x12, and all six give 0x3f.
INSTANTIATE_TEST_SUITE_P(
    Cases, Props,
    ::testing::Values(prop_case{0, 0}, prop_case{BLEIO_CHAR_PROP_BROADCAST, 0x01}, prop_case{BLEIO_CHAR_PROP_READ, 0x02},
                      prop_case{BLEIO_CHAR_PROP_WRITE_NO_RESPONSE, 0x04}, prop_case{BLEIO_CHAR_PROP_WRITE, 0x08},
                      prop_case{BLEIO_CHAR_PROP_NOTIFY, 0x10}, prop_case{BLEIO_CHAR_PROP_INDICATE, 0x20},
                      prop_case{BLEIO_CHAR_PROP_ALL, 0x3f},
                      prop_case{BLEIO_CHAR_PROP_READ | BLEIO_CHAR_PROP_NOTIFY, 0x12}));

// Bits the host reports that _bleio has no name for are dropped.
TEST(Props, HostOnlyBitsAreDropped) {
    EXPECT_EQ(bleio_props_from_zephyr(BT_GATT_CHRC_AUTH | BT_GATT_CHRC_EXT_PROP | BT_GATT_CHRC_READ),
              BLEIO_CHAR_PROP_READ);
}

// `perm` is the complete expected mask, compared for equality, so a stray extra permission fails a
// row just as a missing one does. `what` is printed on failure to identify the row.
struct perm_case {
    const char* what;
    bleio_attribute_security_mode_t read, write;
    uint8_t props;
    uint16_t perm;
};

class Perms : public ::testing::TestWithParam<perm_case> {};

TEST_P(Perms, ValueAttribute) {
    const perm_case& c = GetParam();
    EXPECT_EQ(bleio_security_to_zephyr_perm(c.read, c.write, c.props), c.perm) << c.what;
}

constexpr uint8_t rd = BLEIO_CHAR_PROP_READ;
constexpr uint8_t wr = BLEIO_CHAR_PROP_WRITE;
constexpr uint8_t wnr = BLEIO_CHAR_PROP_WRITE_NO_RESPONSE;

// Read and write contribute separately, and a side's mode counts only if `props` has a matching
// property. With `wr` alone, an open read mode adds nothing and an encrypted write mode gives just
// BT_GATT_PERM_WRITE_ENCRYPT. Either write property is enough for the write part, while notify
// grants neither. The signed and no-access modes yield 0 even when the properties are present.
INSTANTIATE_TEST_SUITE_P(
    Cases, Perms,
    ::testing::Values(
        perm_case{"open read", SECURITY_MODE_OPEN, SECURITY_MODE_OPEN, rd, BT_GATT_PERM_READ},
        perm_case{"open both", SECURITY_MODE_OPEN, SECURITY_MODE_OPEN, rd | wr, BT_GATT_PERM_READ | BT_GATT_PERM_WRITE},
        perm_case{"write without response", SECURITY_MODE_OPEN, SECURITY_MODE_OPEN, wnr, BT_GATT_PERM_WRITE},
        perm_case{"no read property, no read part", SECURITY_MODE_OPEN, SECURITY_MODE_ENC_NO_MITM, wr,
                  BT_GATT_PERM_WRITE_ENCRYPT},
        perm_case{"notify only gives nothing", SECURITY_MODE_OPEN, SECURITY_MODE_OPEN, BLEIO_CHAR_PROP_NOTIFY, 0},
        perm_case{"encrypted", SECURITY_MODE_ENC_NO_MITM, SECURITY_MODE_ENC_NO_MITM, rd | wr,
                  BT_GATT_PERM_READ_ENCRYPT | BT_GATT_PERM_WRITE_ENCRYPT},
        perm_case{"authenticated", SECURITY_MODE_ENC_WITH_MITM, SECURITY_MODE_ENC_WITH_MITM, rd | wr,
                  BT_GATT_PERM_READ_AUTHEN | BT_GATT_PERM_WRITE_AUTHEN},
        perm_case{"LESC", SECURITY_MODE_LESC_ENC_WITH_MITM, SECURITY_MODE_LESC_ENC_WITH_MITM, rd | wr,
                  BT_GATT_PERM_READ_LESC | BT_GATT_PERM_WRITE_LESC},
        perm_case{"signed modes give none", SECURITY_MODE_SIGNED_NO_MITM, SECURITY_MODE_SIGNED_WITH_MITM, rd | wr, 0},
        perm_case{"no access", SECURITY_MODE_NO_ACCESS, SECURITY_MODE_NO_ACCESS, rd | wr | wnr, 0}));

// There is no write mode here because the CCC permission is derived from the value's read mode
// alone.
struct ccc_case {
    bleio_attribute_security_mode_t read;
    uint16_t perm;
};

class CccPerms : public ::testing::TestWithParam<ccc_case> {};

TEST_P(CccPerms, FollowTheReadMode) {
    EXPECT_EQ(bleio_ccc_zephyr_perm(GetParam().read), GetParam().perm);
}

// Plain read is present in each row; only the write half follows the mode. Subscribing means
// writing the CCC, so an encrypted read mode demands an encrypted write here. No-access and signed
// modes fall back to plain write, unlike the value attribute, where they give 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CccPerms,
    ::testing::Values(ccc_case{SECURITY_MODE_OPEN, BT_GATT_PERM_READ | BT_GATT_PERM_WRITE},
                      ccc_case{SECURITY_MODE_ENC_NO_MITM, BT_GATT_PERM_READ | BT_GATT_PERM_WRITE_ENCRYPT},
                      ccc_case{SECURITY_MODE_ENC_WITH_MITM, BT_GATT_PERM_READ | BT_GATT_PERM_WRITE_AUTHEN},
                      ccc_case{SECURITY_MODE_LESC_ENC_WITH_MITM, BT_GATT_PERM_READ | BT_GATT_PERM_WRITE_LESC},
                      ccc_case{SECURITY_MODE_NO_ACCESS, BT_GATT_PERM_READ | BT_GATT_PERM_WRITE},
                      ccc_case{SECURITY_MODE_SIGNED_NO_MITM, BT_GATT_PERM_READ | BT_GATT_PERM_WRITE}));

}  // namespace
