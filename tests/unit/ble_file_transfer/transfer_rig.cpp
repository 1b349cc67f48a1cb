/*
 * Runs the file-transfer service on a simulated board and plays the central that talks to it. The
 * constructor brings up drive, interpreter and radio, then connects, finds the characteristics
 * and, if asked, pairs and subscribes. Requests built by the little-endian helpers go out through
 * send(), which waits until the board has taken each packet; pump() gives the service its turns
 * and gathers notifications into a byte stream, from which replies() cuts whole replies. All of
 * this advances only while a test is inside one of these calls. The drive is judged from an image
 * copied out after a flush.
 */
#include "tests/unit/ble_file_transfer/transfer_rig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "extmod/vfs_fat.h"
#include "py/nlr.h"
#include "shared-bindings/_bleio/Adapter.h"
#include "shared-bindings/_bleio/PacketBuffer.h"
#include "sim/board/air/peer.h"
#include "sim/board/flash/sim_flash.h"
#include "sim/rtos/bluetooth/gatt_peer.h"
#include "sim/rtos/bluetooth/sim_bt.h"
#include "sim/rtos/sim_kernel.h"
#include "supervisor/shared/bluetooth/file_transfer.h"
#include "supervisor/shared/filesystem.h"
#include "tests/unit/support/test_state.h"
#include "zephyr/kernel.h"

using tn_att::procedure;

// Counts packets handed to the board's packet buffer. It is atomic because they may be delivered
// on a thread other than the test's; send() watches it change.
std::atomic<unsigned> packets_arrived{0};

// The linker's names for bleio_packet_buffer_extend, wrapped (see CMakeLists.txt).
extern "C" void __real__Z26bleio_packet_buffer_extendP25bleio_packet_buffer_obj_tP7bt_connPKhj(
    bleio_packet_buffer_obj_t* self, struct bt_conn* conn, const uint8_t* data, size_t len);

extern "C" void __wrap__Z26bleio_packet_buffer_extendP25bleio_packet_buffer_obj_tP7bt_connPKhj(
    bleio_packet_buffer_obj_t* self, struct bt_conn* conn, const uint8_t* data, size_t len) {
    // The real function runs first, so a changed count means that the packet is already in the
    // buffer.
    __real__Z26bleio_packet_buffer_extendP25bleio_packet_buffer_obj_tP7bt_connPKhj(self, conn, data, len);
    packets_arrived++;
}

namespace ftrig {

namespace {

// Static storage that each Rig hands to the interpreter anew, so two must not be alive at once.
uint8_t heap[128 * 1024];
uint8_t pystack[4 * 1024];

// Bounds only a failing test reaches: board time for the air's own waits, and
// real time for the step's replies, however slowly a loaded machine runs them.
constexpr int64_t wait_board_ms = 600'000;

std::chrono::steady_clock::time_point give_up() { return std::chrono::steady_clock::now() + std::chrono::seconds(120); }

// B7D10200-4669-6C65-5472-616E73666572 and ...0100, least significant byte first.
tn_att::uuid transfer_char_uuid(uint16_t v) {
    // The variable part sits in bytes 12 and 13, low byte first: 0x0200 is stored as 00 02.
    tn_att::uuid u{16, {0x72, 0x65, 0x66, 0x73, 0x6E, 0x61, 0x72, 0x54, 0x65, 0x6C, 0x69, 0x46,
                        uint8_t(v), uint8_t(v >> 8), 0xD1, 0xB7}};
    return u;
}

// Bytes a whole reply at the start of `s` takes, or 0 while it is incomplete.
size_t reply_size(const bytes& s) {
    if (s.size() < 2) {
        return 0;
    }
    auto u32_at = [&](size_t at) { return uint32_t(s[at] | s[at + 1] << 8 | s[at + 2] << 16 | uint32_t(s[at + 3]) << 24); };
    size_t need = 2;
    switch (s[0]) {
        // Until the header is complete, need stays at 16 and the result is 0, so the length at
        // byte 12 is not read too early. A chunk of 100 bytes gives 116.
        case 0x11: need = s.size() >= 16 ? 16 + u32_at(12) : 16; break;
        case 0x21: need = 20; break;
        case 0x41: need = 16; break;
        case 0x51: need = s.size() >= 4 ? 28 + size_t(s[2] | s[3] << 8) : 28; break;
        default: need = 2; break;  // delete and move statuses, protocol errors
    }
    return s.size() >= need ? need : 0;
}

}  // namespace

le& le::u8(uint32_t v) {
    b.push_back(uint8_t(v));
    return *this;
}
// Each step keeps the low byte of what it is given, so a value too large for its field is cut, not
// refused.
le& le::u16(uint32_t v) { return u8(v).u8(v >> 8); }
le& le::u32(uint32_t v) { return u16(v).u16(v >> 16); }
le& le::u64(uint64_t v) { return u32(uint32_t(v)).u32(uint32_t(v >> 32)); }
le& le::text(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
}
le& le::raw(const bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
}

bytes read_request(const std::string& path, uint32_t offset, uint32_t size) {
    return le().u8(0x10).u8(0).u16(path.size()).u32(offset).u32(size).text(path);
}
bytes pacing_request(uint32_t offset, uint32_t size) { return le().u8(0x12).u8(1).u16(0).u32(offset).u32(size); }
bytes write_request(const std::string& path, uint32_t offset, uint64_t mtime_ns, uint32_t total) {
    return le().u8(0x20).u8(0).u16(path.size()).u32(offset).u64(mtime_ns).u32(total).text(path);
}
bytes write_data(uint32_t offset, const std::string& data) {
    // The size field comes from the data itself, while the offset is free for a test to get wrong.
    return le().u8(0x22).u8(1).u16(0).u32(offset).u32(data.size()).text(data);
}
bytes path_request(uint8_t command, const std::string& path) {
    return le().u8(command).u8(0).u16(path.size()).text(path);
}
bytes mkdir_request(const std::string& path, uint64_t mtime_ns) {
    return le().u8(0x40).u8(0).u16(path.size()).u32(0).u64(mtime_ns).text(path);
}
bytes move_request(const std::string& from, const std::string& to) {
    // The space between the two paths is counted in neither length.
    return le().u8(0x60).u8(0).u16(from.size()).u16(to.size()).text(from).u8(' ').text(to);
}

bytes read_reply(uint32_t offset, uint32_t total, const std::string& data) {
    return le().u8(0x11).u8(1).u16(0).u32(offset).u32(total).u32(data.size()).text(data);
}
bytes write_reply(uint32_t offset, uint64_t stamp_ns, uint32_t free_space) {
    return le().u8(0x21).u8(1).u16(0).u32(offset).u64(stamp_ns).u32(free_space);
}
bytes status_reply(uint8_t command, uint8_t status) { return le().u8(command).u8(status); }
bytes failed_reply(uint8_t command, uint8_t status, size_t size) {
    bytes b(size, 0);
    b[0] = command;
    b[1] = status;
    return b;
}
bytes entry_reply(uint32_t index, uint32_t count, bool dir, uint64_t mtime_ns, uint32_t size, const std::string& name) {
    // With index equal to count and an empty name this is the entry that closes a listing.
    return le().u8(0x51).u8(1).u16(name.size()).u32(index).u32(count).u32(dir ? 1 : 0).u64(mtime_ns).u32(size).text(name);
}

// The order matters: the flash is attached before the filesystem is mounted on it, and the
// interpreter runs before the Bluetooth code that may raise through it. The destructor undoes
// these steps roughly in reverse.
Rig::Rig(uint16_t mtu, bool pair) {
    tn_sim_time_scale_set(20.0);
    tn_bt_host_reset();
    tn_bt_settings_attach(tmp.path);
    EXPECT_TRUE(tn_sim_flash::attach(tmp.path));
    EXPECT_TRUE(filesystem_init(false, true));
    test_interp_start(heap, sizeof heap, pystack, sizeof pystack);
    nlr_buf_t nlr;
    // A raise needs a frame to land in. nlr_pop belongs to the normal path alone, as a raise has
    // already removed the frame.
    if (nlr_push(&nlr) == 0) {
        bleio_reset();
        common_hal_bleio_adapter_set_enabled(&common_hal_bleio_adapter_obj, true);
        supervisor_start_bluetooth_file_transfer();
        nlr_pop();
    } else {
        ADD_FAILURE() << "the service did not start";
    }
    // A void function of its own, since gtest's ASSERT macros return from the function they stand
    // in and a constructor does not allow that.
    connect(mtu, pair);
}

Rig::~Rig() {
    // The last replies go out first: the air forgets a notification's completion record when its link ends
    // with it still queued.
    auto deadline = give_up();
    // Each pump gives the queued notifications time to leave; the deadline keeps a stuck one from
    // hanging the run.
    while (tn_air_board_pool_used() != 0 && std::chrono::steady_clock::now() < deadline) {
        pump();
    }
    tn_peer_disconnect(peer, 0x13);
    tn_air_wait([] { return tn_air_links() == 0; }, wait_board_ms);
    // Told once the link is down and while the interpreter still runs, so that an unfinished
    // transfer lets go of its file.
    supervisor_bluetooth_file_transfer_disconnected();
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        common_hal_bleio_adapter_set_enabled(&common_hal_bleio_adapter_obj, false);
        nlr_pop();
    }
    tn_peer_remove(peer);
    test_state_stop();
    tn_bt_host_reset();
    tn_sim_flash::detach();
    tn_sim_time_scale_set(1.0);
}

void Rig::connect(uint16_t mtu, bool pair) {
    tn_peer_config c;
    c.name = peer;
    c.addr = bt_addr_le_t{BT_ADDR_LE_RANDOM, {{0x01, 0x22, 0x33, 0x44, 0x55, 0xc0}}};
    c.mtu = mtu;
    // Opcode and handle take 3 bytes of each write command, which leaves 20 at MTU 23 and 512 at
    // 515.
    packet_limit = size_t(mtu - 3);
    ASSERT_EQ(tn_peer_add(c), 0);
    bleio_advertising_args_t args = {};
    const uint8_t flags[] = {0x02, 0x01, 0x06};
    args.connectable = true;
    args.interval = 0.1f;
    args.data = flags;
    args.data_len = sizeof flags;
    ASSERT_EQ(_common_hal_bleio_adapter_start_advertising(&args), 0);
    ASSERT_EQ(tn_peer_connect(peer), 0);
    ASSERT_TRUE(tn_air_wait([&] { return tn_peer_saw(peer, "connected"); }, wait_board_ms));
    tn_gatt_peer::request r;
    r.proc = procedure::mtu;
    // Exchanged before anything else, so that all later traffic runs at the size the test asked
    // for.
    ASSERT_EQ(tn_gatt_peer::run(peer, r).err, 0);
    r.proc = procedure::characteristics;
    tn_gatt_peer::outcome found = tn_gatt_peer::run(peer, r);
    for (const tn_att::discovered& d : found.found) {
        if (tn_att::uuid_equal(d.type, transfer_char_uuid(0x0200))) {
            transfer_handle = d.value_handle;
        }
        if (tn_att::uuid_equal(d.type, transfer_char_uuid(0x0100))) {
            version_handle = d.value_handle;
        }
    }
    ASSERT_NE(transfer_handle, 0) << "the transfer characteristic is served";
    // Leaves the link unencrypted and unsubscribed: replies() would get nothing here, and tests
    // have to use GATT requests directly.
    if (!pair) {
        return;
    }
    ASSERT_EQ(tn_peer_pair(peer), 0);
    ASSERT_TRUE(tn_air_wait([&] { return tn_peer_saw(peer, "encrypted"); }, wait_board_ms));
    // Follows the encryption because the board refuses this write on an open link. Without the
    // subscription no reply would be notified.
    r.proc = procedure::write;
    r.handle = uint16_t(transfer_handle + 1);  // its CCC follows the value
    r.data = {0x01, 0x00};
    tn_gatt_peer::outcome sub = tn_gatt_peer::run(peer, r);
    ASSERT_EQ(sub.err, 0);
    ASSERT_EQ(sub.status, 0);
}

void Rig::send(const bytes& packet) {
    if (packet.size() > packet_limit) {
        // The pieces are at most packet_limit long, so the nested send() calls do not split again.
        send_split(packet, packet_limit);
        return;
    }
    // Taken before the write, or a packet that arrives at once would go unnoticed in the wait
    // below.
    unsigned before = packets_arrived;
    int err = 0;
    // These two errors mean that there is no room just now; pumping lets queued packets drain
    // before the next try.
    while ((err = tn_gatt_peer::write_command(peer, transfer_handle, packet)) == -ENOMEM || err == -EAGAIN) {
        pump();
    }
    ASSERT_EQ(err, 0);
    auto deadline = give_up();
    while (packets_arrived == before && std::chrono::steady_clock::now() < deadline) {
        pump();
    }
    ASSERT_NE(packets_arrived, before) << "the board got the packet";
    // The packet may have landed after the last turn's background call, so the service gets one
    // more look at it.
    pump();
}

void Rig::send_split(const bytes& request, size_t piece) {
    // Sends nothing for an empty request. `piece` must be above 0 for the loop to advance.
    for (size_t at = 0; at < request.size(); at += piece) {
        size_t n = request.size() - at < piece ? request.size() - at : piece;
        bytes packet(request.begin() + long(at), request.begin() + long(at + n));
        send(packet);
    }
}

void Rig::pump() {
    supervisor_bluetooth_file_transfer_background();
    // Takes what the peer has received since the last turn. The bytes are kept twice: packets
    // preserves the boundaries for tests that check sizes, and stream joins them so that a reply
    // may span several.
    for (const tn_gatt_peer::value_event& v : tn_gatt_peer::take_values(peer, 0, 0)) {
        if (v.handle == transfer_handle) {
            packets.push_back(v.value);
            stream.insert(stream.end(), v.value.begin(), v.value.end());
        }
    }
    k_sleep(K_MSEC(1));
}

std::vector<bytes> Rig::replies(size_t count) {
    std::vector<bytes> out;
    auto deadline = give_up();
    // Bytes beyond the replies asked for stay in stream for the next call.
    while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
        size_t n = reply_size(stream);
        if (n == 0) {
            pump();
            continue;
        }
        out.emplace_back(stream.begin(), stream.begin() + long(n));
        stream.erase(stream.begin(), stream.begin() + long(n));
    }
    EXPECT_EQ(out.size(), count) << "replies that came in time";
    // After a timeout the list is filled up with empty replies, so a caller that indexes it fails
    // its comparison instead of reading past the end.
    out.resize(count);
    return out;
}

std::vector<bytes> Rig::notifications() {
    std::vector<bytes> taken;
    // Empties the packet record but leaves stream alone, so replies not yet taken are still there.
    taken.swap(packets);
    return taken;
}

drivetest::Tree Rig::tree() {
    // Writes held in the cache have to reach the flash first, or the image would miss the latest
    // changes.
    filesystem_flush();
    std::string image = tmp.file("drive.img");
    drivetest::write_file(image, drivetest::filesystem_area(tmp.path));
    return drivetest::mtools_tree(drivetest::quote(image), tmp);
}

std::string Rig::fsck() {
    filesystem_flush();
    std::string image = tmp.file("drive.img");
    drivetest::write_file(image, drivetest::filesystem_area(tmp.path));
    // An empty string means that fsck.fat found nothing wrong.
    return drivetest::fsck_problems(image);
}

void Rig::put(const std::string& path, const std::string& text) {
    supervisor_vfs_file_t f = {};
    // Goes straight to the filesystem, not through the service. Existing content is replaced, and
    // the file is closed at the end so that the service can open it.
    ASSERT_EQ(supervisor_vfs_open_file(volume(), path.c_str(),
                                       SUPERVISOR_VFS_FILE_WRITE | SUPERVISOR_VFS_FILE_CREATE_ALWAYS, 0, &f),
              FR_OK);
    uint32_t done = 0;
    ASSERT_EQ(supervisor_vfs_write_file(&f, text.data(), uint32_t(text.size()), &done), FR_OK);
    ASSERT_EQ(supervisor_vfs_close_file(&f), FR_OK);
}

// Reads the flag on the volume, which shows that a claim is held but not by whom.
bool Rig::write_claimed() const { return (volume()->blockdev.flags & VOLUME_FLAG_LOCKED) != 0; }

fs_user_mount_t* Rig::volume() const { return filesystem_zinnworth(); }

}  // namespace ftrig
