// The ATT server's procedures over a small attribute table: each request PDU
// against the response PDU a client must see, error responses included, at
// the default MTU and with the link's security varied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/rtos/bluetooth/att_server.h"
#include "sim/rtos/bluetooth/att_table.h"

using namespace tn_att;

namespace {

// Skips spaces and reads two digits per byte, so "02 f7 00" gives 02, f7, 00 and an empty string
// gives no bytes. Digits must come in pairs; text that is no hex number makes std::stoi throw.
std::vector<uint8_t> hex(const std::string& s) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == ' ') {
            i++;
            continue;
        }
        out.push_back(uint8_t(std::stoi(s.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Writes the form the expected responses are typed in: a space before each byte but the first and
// no trailing one, so that plain string comparison works. With n at 0 it returns "", which is how
// a test sees that the server gave no answer.
std::string hex_of(const uint8_t* p, size_t n) {
    std::string s;
    // Just enough for a space, two digits and the terminating zero.
    char b[4];
    for (size_t i = 0; i < n; i++) {
        snprintf(b, sizeof b, "%s%02x", i ? " " : "", p[i]);
        s += b;
    }
    return s;
}

// Held in the order the bytes travel, as the expected responses show it. It names both the service
// at handle 4 and the value at handle 9.
const uuid custom = {16, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}};

// Handles: 1 GAP service, 2-3 device name "Tn", 4 custom service, 5-6 an
// encrypted value, 7 its CCC, 8-9 an authenticated value, 10 a value with no
// access, 11 a secondary service.
struct fixture {
    table t;
    server s;
    // Handles are given out in call order from 1, a characteristic taking two (declaration, then
    // value), so the numbers in the exchange table hold only while this order does. Inserting an
    // attribute shifts each handle after it.
    fixture() {
        table_init(&t);
        table_add_service(&t, uuid16(0x1800));
        table_add_characteristic(&t, uuid16(0x2A00), 0x02, PERM_READ, {'T', 'n'}, 28);
        table_add_service(&t, custom);
        // Five bytes are stored and 8 is the longest value allowed: the exchange that writes nine
        // bytes gets error 0d.
        table_add_characteristic(&t, uuid16(0x2A19), 0x1A, PERM_READ_ENCRYPT | PERM_WRITE_ENCRYPT, {1, 2, 3, 4, 5}, 8);
        table_add(&t, uuid16(0x2902), PERM_READ | PERM_WRITE, {0, 0}, 2);
        table_add_characteristic(&t, custom, 0x0A, PERM_READ_AUTHEN | PERM_WRITE_AUTHEN, {9}, 4);
        // Added as a bare attribute, without a declaration, so it takes a single handle.
        // Permission 0 refuses a read even at level 4.
        table_add(&t, uuid16(0x2A01), 0, {7}, 2);
        // The false makes it secondary: group type 0x2801 finds it and 0x2800 does not. It also
        // bounds the custom service, whose group is reported as handles 4 to 10.
        table_add_service(&t, uuid16(0x180F), false);
        server_init(&s, &t.db, nullptr);
    }
    // Runs one request through the server and returns the response as text. State stays in s
    // between calls, so a test can exchange the MTU or queue prepared writes first. The size check
    // reads s.mtu after the call, so an MTU response is held to the MTU it has just set.
    std::string ask(const std::string& req) {
        std::vector<uint8_t> pdu = hex(req);
        uint8_t rsp[MAX_MTU];
        size_t n = serve(&s, pdu.data(), pdu.size(), rsp);
        EXPECT_LE(n, s.mtu) << req;
        return hex_of(rsp, n);
    }
};

struct exchange {
    const char* what;
    // The security level, then whether keys exist for the peer. The second decides the error on an
    // unencrypted link: 05 without keys, 0f with them.
    security sec;
    const char* req;
    // An empty string means that no response may be sent, as for commands and for PDUs a server
    // does not expect.
    const char* rsp;
};

// An error response reads 01, the request's opcode, a handle low byte first and the code: "01 0a
// 06 00 05" refuses a read of handle 6 for want of authentication. Malformed and unknown requests
// carry handle 0. Range searches that find nothing, or whose range is bad, name the start handle,
// while a refused value names its own. At the default MTU of 23 the find information list holds
// five 4-byte entries after its 2-byte head, 22 bytes, and a sixth would not fit.
const exchange exchanges[] = {
    {"mtu exchange answers the host's largest", {1, false}, "02 f7 00", "03 03 02"},
    {"mtu request too short", {1, false}, "02 f7", "01 02 00 00 04"},
    {"unknown request", {1, false}, "3f 01 00", "01 3f 00 00 06"},
    {"unknown command is ignored", {1, false}, "7f 01 00", ""},
    {"empty read request", {1, false}, "0a", "01 0a 00 00 04"},
    {"read with an extra byte", {1, false}, "0a 03 00 00", "01 0a 00 00 04"},
    {"find information fills the mtu", {1, false}, "04 01 00 ff ff",
     "05 01 01 00 00 28 02 00 03 28 03 00 00 2a 04 00 00 28 05 00 03 28"},
    {"find information stops where the uuid size changes", {1, false}, "04 08 00 0a 00", "05 01 08 00 03 28"},
    {"find information of a 128-bit type", {1, false}, "04 09 00 0a 00",
     "05 02 09 00 00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff"},
    {"find information of handle 0", {1, false}, "04 00 00 ff ff", "01 04 00 00 01"},
    {"find information over a backward range", {1, false}, "04 05 00 04 00", "01 04 05 00 01"},
    {"find information past the end", {1, false}, "04 20 00 ff ff", "01 04 20 00 0a"},
    {"find primary service by uuid", {1, false}, "06 01 00 ff ff 00 28 00 18", "07 01 00 03 00"},
    {"find the 128-bit service by uuid", {1, false},
     "06 01 00 ff ff 00 28 00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff", "07 04 00 0a 00"},
    {"find a service that is not there", {1, false}, "06 01 00 ff ff 00 28 0a 18", "01 06 01 00 0a"},
    {"read by group type: primary services", {1, false}, "10 01 00 ff ff 00 28", "11 06 01 00 03 00 00 18"},
    {"read by group type: the 128-bit service next", {1, false}, "10 04 00 ff ff 00 28",
     "11 14 04 00 0a 00 00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff"},
    {"read by group type: secondary", {1, false}, "10 01 00 ff ff 01 28", "11 06 0b 00 0b 00 0f 18"},
    {"read by group type of a non-group type", {1, false}, "10 01 00 ff ff 03 28", "01 10 01 00 10"},
    {"read by group type with a 3-byte uuid", {1, false}, "10 01 00 ff ff 00 28 00", "01 10 00 00 04"},
    {"read by type: characteristic declarations", {1, false}, "08 01 00 ff ff 03 28",
     "09 07 02 00 02 03 00 00 2a 05 00 1a 06 00 19 2a"},
    {"read by type: the 128-bit declaration after", {1, false}, "08 07 00 ff ff 03 28",
     "09 15 08 00 0a 09 00 00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff"},
    {"read by type of an encrypted value, open link", {1, false}, "08 01 00 ff ff 19 2a", "01 08 06 00 05"},
    {"read by type of an encrypted value, encrypted", {2, true}, "08 01 00 ff ff 19 2a",
     "09 07 06 00 01 02 03 04 05"},
    {"read by type: nothing of that type", {1, false}, "08 01 00 ff ff 55 2a", "01 08 01 00 0a"},
    {"read the device name", {1, false}, "0a 03 00", "0b 54 6e"},
    {"read handle 0", {1, false}, "0a 00 00", "01 0a 00 00 01"},
    {"read an absent handle", {1, false}, "0a 40 00", "01 0a 40 00 01"},
    {"read encrypted without keys", {1, false}, "0a 06 00", "01 0a 06 00 05"},
    {"read encrypted with keys, not encrypted", {1, true}, "0a 06 00", "01 0a 06 00 0f"},
    {"read encrypted on an encrypted link", {2, true}, "0a 06 00", "0b 01 02 03 04 05"},
    {"read authenticated on a just-works link", {2, true}, "0a 09 00", "01 0a 09 00 05"},
    {"read authenticated on an authenticated link", {3, true}, "0a 09 00", "0b 09"},
    {"read a value with no access", {4, true}, "0a 0a 00", "01 0a 0a 00 02"},
    {"read blob at an offset", {2, true}, "0c 06 00 03 00", "0d 04 05"},
    {"read blob at the end", {2, true}, "0c 06 00 05 00", "0d"},
    {"read blob past the end", {2, true}, "0c 06 00 06 00", "01 0c 06 00 07"},
    {"write request", {2, true}, "12 06 00 aa bb", "13"},
    {"write request without encryption", {1, false}, "12 06 00 aa", "01 12 06 00 05"},
    {"write a read-only value", {1, false}, "12 03 00 41", "01 12 03 00 03"},
    {"write too long a value", {2, true}, "12 06 00 01 02 03 04 05 06 07 08 09", "01 12 06 00 0d"},
    {"write an absent handle", {1, false}, "12 40 00 01", "01 12 40 00 01"},
    {"write command gets no answer", {2, true}, "52 06 00 aa", ""},
    {"refused write command gets no answer either", {1, false}, "52 03 00 aa", ""},
    {"prepare write echoes the request", {2, true}, "16 06 00 02 00 aa bb", "17 06 00 02 00 aa bb"},
    {"prepare write of a read-only value", {2, true}, "16 03 00 00 00 aa", "01 16 03 00 03"},
    {"execute with nothing queued", {1, false}, "18 01", "19"},
    {"execute with bad flags", {1, false}, "18 02", "01 18 00 00 04"},
    {"a response sent to the server is dropped", {1, false}, "0b 01 02", ""},
    {"a confirmation is dropped", {1, false}, "1e", ""},
};

class Exchanges : public testing::TestWithParam<exchange> {};

TEST_P(Exchanges, RequestGetsTheExpectedResponse) {
    // A new table and server for each row, so that a write or an MTU exchange in one cannot change
    // what another reads.
    fixture f;
    f.s.sec = GetParam().sec;
    EXPECT_EQ(f.ask(GetParam().req), GetParam().rsp) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Att, Exchanges, testing::ValuesIn(exchanges));

TEST(AttServer, MtuExchangeSetsTheLinkMtuWithinLimits) {
    // The link takes the client's value held between 23 and 515: 0x00f7 is 247 and stays, 0x0010
    // is 16 and rises to 23, 0xffff falls to 515, and 0x0203 is 515 itself.
    struct {
        const char* req;
        uint16_t mtu;
    } cases[] = {{"02 f7 00", 247}, {"02 10 00", 23}, {"02 ff ff", 515}, {"02 03 02", 515}};
    for (auto& c : cases) {
        fixture f;
        f.ask(c.req);
        EXPECT_EQ(f.s.mtu, c.mtu) << c.req;
    }
}

TEST(AttServer, ValuesAreCutAtMtuMinusOneAndBlobReadsContinue) {
    fixture f;
    std::vector<uint8_t> name(40);
    for (size_t i = 0; i < name.size(); i++) {
        name[i] = uint8_t(i);
    }
    // Set directly in the table, past the maximum of 28 it was added with, to get a value longer
    // than one response can carry.
    table_find(&f.t, 3)->value = name;
    // One byte of the 23 is the opcode, which leaves 22 for the value.
    EXPECT_EQ(f.ask("0a 03 00"), "0b " + hex_of(name.data(), 22));
    // Offset 0x16 is 22, where the first read was cut; the 18 bytes left fit in one response.
    EXPECT_EQ(f.ask("0c 03 00 16 00"), "0d " + hex_of(name.data() + 22, 18));
    f.ask("02 f7 00");
    EXPECT_EQ(f.ask("0a 03 00"), "0b " + hex_of(name.data(), 40));
}

TEST(AttServer, ExecuteWriteStoresThePreparedPartsInOrder) {
    fixture f;
    // Handle 6 may be written only on an encrypted link, and a prepare is checked against that as
    // well.
    f.s.sec = {2, true};
    f.ask("16 06 00 00 00 01 02 03");
    // Offset 3 continues the first part. The stored value starts as five bytes, so the sixth byte
    // in the result can come only from this part.
    f.ask("16 06 00 03 00 04 05 06");
    // Flag 01 writes what is queued and flag 00, further down, discards it. Both are answered with
    // 19.
    EXPECT_EQ(f.ask("18 01"), "19");
    EXPECT_EQ(table_find(&f.t, 6)->value, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    // A cancel drops what was queued.
    f.ask("16 06 00 00 00 09");
    EXPECT_EQ(f.ask("18 00"), "19");
    EXPECT_EQ(table_find(&f.t, 6)->value.size(), 6u);
}

TEST(AttServer, ExecuteWriteReportsTheFailingHandleAndEmptiesTheQueue) {
    fixture f;
    f.s.sec = {2, true};
    // Nine bytes against a maximum of 8. The length error comes from the execute request, which is
    // why the response below names opcode 18 and the handle from the queue.
    f.ask("16 06 00 00 00 01 02 03 04 05 06 07 08 09");
    EXPECT_EQ(f.ask("18 01"), "01 18 06 00 0d");
    // A second execute succeeds because nothing is left: the failure cleared the queue instead of
    // keeping the bad part for a retry.
    EXPECT_EQ(f.ask("18 01"), "19");
}

TEST(AttServer, AFullPrepareQueueIsRefused) {
    fixture f;
    f.s.sec = {2, true};
    for (size_t i = 0; i < PREP_QUEUE_LEN; i++) {
        // Looks at the opcode alone, since a refusal would start with 01 instead of 17.
        EXPECT_EQ(f.ask("16 06 00 00 00 01").substr(0, 2), "17");
    }
    // One more than the queue holds gives error 09. The earlier parts count although they all
    // target the same handle and offset.
    EXPECT_EQ(f.ask("16 06 00 00 00 01"), "01 16 06 00 09");
}

TEST(AttServer, ListsStopWhereTheMtuEnds) {
    fixture f;
    // Empties the table the server already uses, so handles start from 1 again and each service,
    // having no characteristics, begins and ends at the same handle.
    table_init(&f.t);
    for (int i = 0; i < 12; i++) {
        table_add_service(&f.t, uuid16(uint16_t(0x1800 + i)));
    }
    // 6-byte entries after a 2-byte head: three fit in 23 bytes.
    EXPECT_EQ(f.ask("10 01 00 ff ff 00 28"), "11 06 01 00 01 00 00 18 02 00 02 00 01 18 03 00 03 00 02 18");
    f.ask("02 f7 00");
    // All twelve entries now fit: 2 + 72 is 74 bytes, and as text each takes three characters but
    // for the missing last space, 221 in all.
    EXPECT_EQ(f.ask("10 01 00 ff ff 00 28").size(), (2 + 12 * 6) * 3 - 1);
}

struct permission {
    uint16_t perm;
    security sec;
    error read;
    error write;
};

// The rows fix the order of the checks. A missing permission bit wins whatever the level. Then an
// unencrypted link gives an authentication or an encryption error, depending on whether keys
// exist. An encrypted link below the needed level gives an authentication error: encryption needs
// level 2, AUTHEN 3 and LESC 4.
TEST(AttServer, PermissionsAgainstEachSecurityLevel) {
    const permission cases[] = {
        {PERM_READ | PERM_WRITE, {1, false}, OK, OK},
        {PERM_READ, {1, false}, OK, WRITE_NOT_PERMITTED},
        {PERM_WRITE, {4, true}, READ_NOT_PERMITTED, OK},
        {0, {4, true}, READ_NOT_PERMITTED, WRITE_NOT_PERMITTED},
        {PERM_READ_ENCRYPT | PERM_WRITE_ENCRYPT, {1, false}, INSUFFICIENT_AUTHENTICATION, INSUFFICIENT_AUTHENTICATION},
        {PERM_READ_ENCRYPT | PERM_WRITE_ENCRYPT, {1, true}, INSUFFICIENT_ENCRYPTION, INSUFFICIENT_ENCRYPTION},
        {PERM_READ_ENCRYPT | PERM_WRITE_ENCRYPT, {2, true}, OK, OK},
        {PERM_READ_AUTHEN | PERM_WRITE_AUTHEN, {1, true}, INSUFFICIENT_ENCRYPTION, INSUFFICIENT_ENCRYPTION},
        {PERM_READ_AUTHEN | PERM_WRITE_AUTHEN, {2, true}, INSUFFICIENT_AUTHENTICATION, INSUFFICIENT_AUTHENTICATION},
        {PERM_READ_AUTHEN | PERM_WRITE_AUTHEN, {3, true}, OK, OK},
        {PERM_READ_LESC | PERM_WRITE_LESC, {3, true}, INSUFFICIENT_AUTHENTICATION, INSUFFICIENT_AUTHENTICATION},
        {PERM_READ_LESC | PERM_WRITE_LESC, {4, true}, OK, OK},
    };
    for (const permission& c : cases) {
        // The last argument picks the side checked, false for a read and true for a write.
        EXPECT_EQ(access_error(c.perm, c.sec, false), c.read) << c.perm << " level " << int(c.sec.level);
        EXPECT_EQ(access_error(c.perm, c.sec, true), c.write) << c.perm << " level " << int(c.sec.level);
    }
}

TEST(AttPdu, EveryOpcodeOfTheTableRefusesAShortPdu) {
    for (int op = 0; op < 256; op++) {
        const pdu_shape* s = shape_of(uint8_t(op));
        // Opcodes without an entry have no minimum length to test.
        if (!s) {
            continue;
        }
        // min_len counts the opcode too, so pdu[0] exists for each entry.
        std::vector<uint8_t> pdu(s->min_len, 0);
        pdu[0] = uint8_t(op);
        // Tries one byte less than the minimum. A PDU that is just an opcode cannot be cut without
        // losing the opcode, so for min_len 1 the full length is passed and OK expected.
        EXPECT_EQ(check(pdu.data(), pdu.size() - 1 + (s->min_len == 1)), s->min_len == 1 ? OK : INVALID_PDU) << s->name;
        EXPECT_EQ(check(pdu.data(), pdu.size()), OK) << s->name;
    }
}

TEST(AttPdu, SixteenBitUuidsEqualTheirBaseForm) {
    // The Bluetooth base UUID, least significant byte first, with 0x180F in bytes 12 and 13 as 0F
    // 18. A client may send either form, so both must match the same attribute.
    uuid wide = {16, {0xFB, 0x34, 0x9B, 0x5F, 0x80, 0x00, 0x00, 0x80, 0x00, 0x10, 0x00, 0x00, 0x0F, 0x18, 0x00, 0x00}};
    EXPECT_TRUE(uuid_equal(uuid16(0x180F), wide));
    EXPECT_FALSE(uuid_equal(uuid16(0x180A), wide));
    EXPECT_FALSE(uuid_equal(custom, wide));
}

}  // namespace
