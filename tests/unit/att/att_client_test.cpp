// The client procedures run against the server over an attribute table (each
// side checks the other), and against hostile responses that must end a
// procedure with an error instead of looping or reading past the PDU.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/rtos/bluetooth/att_client.h"
#include "sim/rtos/bluetooth/att_server.h"
#include "sim/rtos/bluetooth/att_table.h"

using namespace tn_att;

namespace {

// Drives the ATT client in memory, without a radio. A test fills in the client's procedure and its
// handles, and run::go carries requests to the server and responses back until the client has no
// more to send. The callbacks collect the results in found, data, status and done, which add up
// over several procedures in one run. The hostile tests leave the server out and feed bytes
// straight to client_response.
const uuid custom = {16, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}};

struct run {
    table t;
    server s;
    client c;
    std::vector<discovered> found;
    std::vector<uint8_t> data;
    // Starts as an error, so a procedure that never reports cannot pass for a success.
    error status = UNLIKELY;
    int done = 0;
    int exchanges = 0;

    run() {
        // Handles are given out in order, and a characteristic takes two, its declaration and then
        // its value. The first service is 1 to 3, the custom one 4 to 10 (values at 6 and 10,
        // descriptors at 7 and 8), and the last starts at 11.
        table_init(&t);
        table_add_service(&t, uuid16(0x1800));
        table_add_characteristic(&t, uuid16(0x2A00), 0x02, PERM_READ, {'T', 'n'});
        table_add_service(&t, custom);
        table_add_characteristic(&t, custom, 0x1A, PERM_READ | PERM_WRITE, {}, 512);
        table_add(&t, uuid16(0x2902), PERM_READ | PERM_WRITE, {0, 0}, 2);
        table_add(&t, uuid16(0x2901), PERM_READ, {'d'}, 1);
        table_add_characteristic(&t, uuid16(0x2A19), 0x02, PERM_READ, {100});
        table_add_service(&t, uuid16(0x180F));
        server_init(&s, &t.db, nullptr);
        client_init(&c, MAX_MTU);
        // The callbacks cast this back to the run, so a run must stay where it was built; a copy
        // would still report to the first one.
        c.ctx = this;
        c.on_found = [](void* ctx, const discovered& d) {
            static_cast<run*>(ctx)->found.push_back(d);
            return true;
        };
        c.on_data = [](void* ctx, const uint8_t* p, size_t n, uint16_t) {
            auto* r = static_cast<run*>(ctx);
            // Appends, so the pieces of a long read join into one value.
            r->data.insert(r->data.end(), p, p + n);
            return true;
        };
        c.on_done = [](void* ctx, error e, uint16_t) {
            static_cast<run*>(ctx)->status = e;
            static_cast<run*>(ctx)->done++;
        };
    }
    // Runs the set-up procedure to its end between the two sides.
    void go() {
        uint8_t req[MAX_MTU], rsp[MAX_MTU];
        size_t n = client_start(&c, req);
        while (n) {
            // Stops a client and server that never finish. The count runs on over later calls of
            // go in the same run.
            ASSERT_LT(++exchanges, 1000);
            size_t m = serve(&s, req, n, rsp);
            // The next request overwrites the last one in req; a length of 0 ends the loop.
            n = client_response(&c, rsp, m, req);
        }
    }
};

TEST(AttClient, DiscoversEveryPrimaryService) {
    run r;
    r.c.proc = procedure::services;
    r.c.start = 1;
    r.c.end = 0xFFFF;
    r.go();
    EXPECT_EQ(r.status, OK);
    ASSERT_EQ(r.found.size(), 3u);
    EXPECT_TRUE(uuid_is16(r.found[0].type, 0x1800));
    EXPECT_EQ(r.found[0].end_handle, 3);
    EXPECT_TRUE(uuid_equal(r.found[1].type, custom));
    EXPECT_EQ(r.found[1].handle, 4);
    EXPECT_EQ(r.found[1].end_handle, 10);
    EXPECT_EQ(r.found[2].handle, 11);
    EXPECT_EQ(r.done, 1);
}

TEST(AttClient, DiscoversAServiceByUuid) {
    run r;
    r.c.proc = procedure::services;
    r.c.start = 1;
    r.c.end = 0xFFFF;
    r.c.filtered = true;
    r.c.filter = custom;
    r.go();
    ASSERT_EQ(r.found.size(), 1u);
    EXPECT_EQ(r.found[0].handle, 4);
    EXPECT_EQ(r.found[0].end_handle, 10);
}

TEST(AttClient, DiscoversCharacteristicsAndDescriptorsOfAService) {
    run r;
    r.c.proc = procedure::characteristics;
    // Starts just after the service declaration at 4, so the range holds only what belongs to the
    // custom service.
    r.c.start = 5;
    r.c.end = 10;
    r.go();
    ASSERT_EQ(r.found.size(), 2u);
    EXPECT_EQ(r.found[0].handle, 5);
    EXPECT_EQ(r.found[0].value_handle, 6);
    EXPECT_EQ(r.found[0].props, 0x1A);
    EXPECT_TRUE(uuid_equal(r.found[0].type, custom));
    EXPECT_EQ(r.found[1].value_handle, 10);
    r.found.clear();
    r.c.proc = procedure::descriptors;
    // 7 and 8 lie between the first characteristic's value at 6 and the next declaration at 9.
    r.c.start = 7;
    r.c.end = 8;
    r.go();
    ASSERT_EQ(r.found.size(), 2u);
    EXPECT_TRUE(uuid_is16(r.found[0].type, 0x2902));
    EXPECT_TRUE(uuid_is16(r.found[1].type, 0x2901));
}

TEST(AttClient, LongValuesReadAndWriteWholeAtEachMtu) {
    // At 23 a read response has room for 22 bytes of value, so 512 bytes need 24 of them; at 515 a
    // single request or response can hold the whole value.
    for (uint16_t mtu : {23, 64, 247, 515}) {
        run r;
        r.c.mtu = r.s.mtu = mtu;
        std::vector<uint8_t> value(512);
        for (size_t i = 0; i < value.size(); i++) {
            // The pattern repeats only after 256 bytes, so a piece stored at a wrong offset shows
            // up.
            value[i] = uint8_t(i * 7);
        }
        r.c.proc = procedure::write;
        r.c.handle = 6;
        r.c.data = value.data();
        r.c.len = uint16_t(value.size());
        r.go();
        EXPECT_EQ(r.status, OK) << mtu;
        EXPECT_EQ(table_find(&r.t, 6)->value, value) << mtu;
        r.c.proc = procedure::read_long;
        r.c.offset = 0;
        r.go();
        EXPECT_EQ(r.data, value) << mtu;
    }
}

TEST(AttClient, MtuExchangeTakesTheSmallerOfTheTwo) {
    run r;
    r.c.rx_mtu = 247;
    r.c.proc = procedure::mtu;
    r.go();
    EXPECT_EQ(r.c.mtu, 247);
    EXPECT_EQ(r.s.mtu, 247);
}

TEST(AttClient, ErrorsEndTheProcedureWithTheirStatus) {
    run r;
    // Makes the server refuse a plain read of a handle that does exist.
    table_find(&r.t, 6)->info.perm = PERM_READ_ENCRYPT;
    r.c.proc = procedure::read;
    r.c.handle = 6;
    r.go();
    EXPECT_EQ(r.status, INSUFFICIENT_AUTHENTICATION);
    r.c.proc = procedure::read;
    r.c.handle = 99;
    r.go();
    EXPECT_EQ(r.status, INVALID_HANDLE);
    // The second read on the same client also reported, so an error leaves it ready for another
    // procedure.
    EXPECT_EQ(r.done, 2);
}

struct hostile {
    const char* what;
    procedure proc;
    std::vector<uint8_t> rsp;
    error status;  // UNLIKELY here: the PDU is ignored and the procedure still waits
};

TEST(AttClient, HostileResponsesEndOrAreIgnored) {
    // In the group lists the second byte is the entry length: 0x06 followed by only 5 bytes is cut
    // short, and 0x05 leaves 1 byte for the UUID after two handles. An error response repeats the
    // opcode of the request it answers, 0x0A for a read, so one naming 0x12 is not for this
    // procedure.
    const hostile cases[] = {
        {"group entry of odd length", procedure::services, {0x11, 0x05, 1, 0, 2, 0, 9}, INVALID_PDU},
        {"group list cut short", procedure::services, {0x11, 0x06, 1, 0, 2, 0, 0}, INVALID_PDU},
        {"group entry behind the start", procedure::services, {0x11, 0x06, 0, 0, 2, 0, 0, 0x18}, INVALID_PDU},
        {"empty group list", procedure::services, {0x11, 0x06}, INVALID_PDU},
        {"group ending before it starts", procedure::services, {0x11, 0x06, 5, 0, 2, 0, 0, 0x18}, INVALID_PDU},
        {"declaration of bad length", procedure::characteristics, {0x09, 0x06, 1, 0, 2, 2, 0, 0}, INVALID_PDU},
        {"information of unknown format", procedure::descriptors, {0x05, 0x03, 1, 0, 0, 0}, INVALID_PDU},
        {"information cut short", procedure::descriptors, {0x05, 0x01, 1, 0, 0}, INVALID_PDU},
        {"error response too short", procedure::read, {0x01, 0x0A, 0}, INVALID_PDU},
        {"error response to another request", procedure::read, {0x01, 0x12, 0, 0, 1}, UNLIKELY},
        {"error response claiming success", procedure::read, {0x01, 0x0A, 1, 0, 0}, UNLIKELY},
        {"answer to something else", procedure::read, {0x13}, UNLIKELY},
        {"empty PDU", procedure::read, {}, UNLIKELY},
    };
    for (const hostile& h : cases) {
        run r;
        r.c.proc = h.proc;
        r.c.start = 1;
        r.c.end = 0xFFFF;
        r.c.handle = 1;
        uint8_t req[MAX_MTU];
        client_start(&r.c, req);
        client_response(&r.c, h.rsp.data(), h.rsp.size(), req);
        EXPECT_EQ(r.status, h.status) << h.what;
        // UNLIKELY is the starting value but also an error a procedure can end with; done tells
        // them apart, and the client must be busy only if nothing was reported.
        EXPECT_EQ(client_busy(&r.c), h.status == UNLIKELY && r.done == 0) << h.what;
    }
}

TEST(AttClient, APeerRepeatingTheSameEntryCannotLoopDiscovery) {
    run r;
    r.c.proc = procedure::services;
    r.c.start = 1;
    r.c.end = 0xFFFF;
    uint8_t req[MAX_MTU];
    client_start(&r.c, req);
    // One well-formed entry, a service that covers just handle 1. The first time it is accepted
    // and the search goes on from 2; the second time handle 1 lies before the requested start, so
    // the procedure ends.
    const uint8_t same[] = {0x11, 0x06, 1, 0, 1, 0, 0, 0x18};
    size_t n = client_response(&r.c, same, sizeof same, req);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(get16(req + 1), 2);  // moved on past the entry
    n = client_response(&r.c, same, sizeof same, req);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(r.status, INVALID_PDU);
}

}  // namespace
