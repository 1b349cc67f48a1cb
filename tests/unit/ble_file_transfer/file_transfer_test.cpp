// The file-transfer service end to end over the simulated air: a paired
// central's requests, in the packets it chooses, against a real drive whose
// changes mtools and fsck.fat judge; and the central that does not play by
// the rules (paths out of the drive, a dropped link, oversized packets, far
// offsets) getting an error while nothing on the drive moves.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/state.h"
#include "sim/board/air/peer.h"
#include "sim/rtos/bluetooth/gatt_internal.h"
#include "sim/rtos/bluetooth/gatt_peer.h"
#include "supervisor/shared/bluetooth/file_transfer.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/reload.h"
#include "tests/unit/ble_file_transfer/transfer_rig.h"

using namespace ftrig;
using drivetest::pattern;

namespace {

// What the tests expect in /code.py on a fresh Rig, 22 bytes, without putting it there first.
const std::string hello = "print(\"Hello World!\")\n";
// 2024-01-02 03:04:07.5 UTC as sent, and as stored (whole, even seconds).
constexpr uint64_t sent_ns = 1704164647'500000000ull;
// FAT keeps modification times in steps of two seconds, so 1704164647.5 s becomes 1704164646 s.
// Replies carry this stored time, not the one sent.
constexpr uint64_t stamp_ns = 1704164646'000000000ull;

uint32_t u32_at(const bytes& b, size_t at) {
    // Little-endian, as the protocol sends it. The top byte is widened before its shift because a
    // set high bit would not fit in an int. The caller makes sure that four bytes follow `at`.
    return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

// Whether a change triggered a reload; forgotten again, so the next change triggers anew.
bool reload_triggered() {
    // Must be read before the reset, which clears it.
    bool pending = autoreload_pending();
    autoreload_reset();
    return pending;
}

// Opening for writing fails while the service still has the file open.
FRESULT open_for_writing(Rig& rig, const char* path) {
    // Passes no create flag, so it probes a file that exists and leaves its content alone. It
    // closes again at once, or the probe itself would lock the file for the service.
    supervisor_vfs_file_t f = {};
    FRESULT res = supervisor_vfs_open_file(rig.volume(), path, SUPERVISOR_VFS_FILE_WRITE, 0, &f);
    supervisor_vfs_close_file(&f);
    return res;
}

TEST(FileTransfer, TheVersionIsOpenTheTransferNeedsAnEncryptedLink) {
    // Connects without pairing, so the link has no keys and is not subscribed to the transfer
    // characteristic.
    Rig rig(247, false);
    tn_gatt_peer::request r;
    r.proc = tn_att::procedure::read;
    r.handle = rig.version_handle;
    tn_gatt_peer::outcome version = tn_gatt_peer::run(rig.peer, r);
    EXPECT_EQ(version.status, 0);
    // The version is a 32-bit number, low byte first, so this is 4.
    EXPECT_EQ(version.value, (bytes{4, 0, 0, 0}));
    r.handle = rig.transfer_handle;
    EXPECT_EQ(tn_gatt_peer::run(rig.peer, r).status, 0x05) << "insufficient authentication";
    r.proc = tn_att::procedure::write;
    // The handle after the value is its CCC; writing {1, 0} there would turn notifications on.
    r.handle = uint16_t(rig.transfer_handle + 1);
    r.data = {1, 0};
    EXPECT_EQ(tn_gatt_peer::run(rig.peer, r).status, 0x05) << "nor may an unpaired central subscribe";
}

TEST(FileTransfer, AReadSplitOverThreePacketsIsAnsweredOnceWhole) {
    Rig rig;
    // The request is a 12-byte header and an 8-byte path, so pieces of 7 arrive as 7, 7 and 6
    // bytes. Neither the header nor the path comes whole in one packet.
    rig.send_split(read_request("/code.py", 0, 100), 7);
    // A second request with a known answer marks the end of the first. If the service had answered
    // a partial read, that reply would sit at got[1] in place of the listing's.
    rig.send(path_request(0x50, "/lib"));
    std::vector<bytes> got = rig.replies(2);
    EXPECT_EQ(got[0], read_reply(0, uint32_t(hello.size()), hello));
    EXPECT_EQ(got[1], entry_reply(0, 0, false, 0, 0, "")) << "no stray reply came between";
}

TEST(FileTransfer, AThousandByteFileReadInPacedChunks) {
    Rig rig;
    const std::string data = pattern(1000, 7);
    rig.put("/data.bin", data);
    rig.send(read_request("/data.bin", 0, 100));
    EXPECT_EQ(rig.replies(1)[0], read_reply(0, 1000, data.substr(0, 100)));
    // The read request itself brings the first 100 bytes; nine pacing requests, at 100 to 900,
    // bring the rest.
    for (uint32_t offset = 100; offset < 1000; offset += 100) {
        // Checked before each pacing request: the service keeps the file open from one chunk to
        // the next, and the lock shows it.
        EXPECT_EQ(open_for_writing(rig, "/data.bin"), FR_LOCKED) << "still open before " << offset;
        rig.send(pacing_request(offset, 100));
        EXPECT_EQ(rig.replies(1)[0], read_reply(offset, 1000, data.substr(offset, 100)));
    }
    EXPECT_EQ(open_for_writing(rig, "/data.bin"), FR_OK) << "closed once the last chunk went";
}

TEST(FileTransfer, AReadPastTheEndSendsNothingAndClosesTheFile) {
    Rig rig;
    rig.send(read_request("/code.py", 5000, 10));
    // Not an error: the reply has the good status, the offset asked for, the file's real size and
    // no data, so the central can see that it is past the end.
    EXPECT_EQ(rig.replies(1)[0], read_reply(5000, uint32_t(hello.size()), ""));
    EXPECT_EQ(open_for_writing(rig, "/code.py"), FR_OK);
    // With the file closed there is nothing to pace, so the same request that would continue a
    // read is refused.
    rig.send(pacing_request(0, 10));
    EXPECT_EQ(rig.replies(1)[0], failed_reply(0x11, 2, 16)) << "no read is pending any more";
}

// The second upload also hears its reply: the reload the first triggered
// between programs does not leave the packet buffer refusing every reply.
TEST(FileTransfer, AnEmptyUploadCreatesOrEmptiesTheFileAndReloads) {
    Rig rig;
    autoreload_enable();
    // The first path does not exist yet and the second holds the hello program, which covers both
    // creating and emptying.
    for (const char* path : {"/empty.txt", "/code.py"}) {
        rig.send(write_request(path, 0, sent_ns, 0));
        // A total of 0 finishes the upload at once: the reply asks for 0 more bytes and no data
        // packet follows.
        EXPECT_EQ(rig.replies(1)[0], write_reply(0, stamp_ns, 0)) << path;
        EXPECT_TRUE(reload_triggered()) << path;
        EXPECT_FALSE(rig.write_claimed()) << path;
    }
    drivetest::Tree tree = rig.tree();
    EXPECT_EQ(tree["/empty.txt"], std::string());
    EXPECT_EQ(tree["/code.py"], std::string());
    EXPECT_EQ(rig.fsck(), "");
    autoreload_disable();
}

TEST(FileTransfer, A1300ByteUploadComesInTheBoardsWindows) {
    Rig rig;
    autoreload_enable();
    // The first line is 18 characters long, so the filler brings the file to exactly 1300 bytes.
    const std::string code = "print('uploaded')\n" + std::string(1300 - 18, '#');
    rig.send(write_request("/code.py", 0, sent_ns, 1300));
    EXPECT_EQ(rig.replies(1)[0], write_reply(0, stamp_ns, 512));
    const uint32_t windows[][2] = {{0, 512}, {512, 512}, {1024, 276}};
    // The space offered after each window: 512 while that much is still to come, then 1300 - 1024
    // = 276, then 0, which tells the central that the file is complete.
    const uint32_t offered[] = {512, 276, 0};
    for (size_t i = 0; i < 3; i++) {
        // Asks for a reload as any other change would. A restart here would cut the upload off, so
        // the request must not become pending.
        autoreload_trigger();
        EXPECT_FALSE(autoreload_pending()) << "auto-reload waits while the upload runs";
        EXPECT_TRUE(rig.write_claimed());
        // A full window with its 12-byte header is 524 bytes and goes as 244, 244 and 36, so the
        // later packets carry bare data with no header of their own.
        rig.send_split(write_data(windows[i][0], code.substr(windows[i][0], windows[i][1])), 244);
        EXPECT_EQ(rig.replies(1)[0], write_reply(windows[i][0] + windows[i][1], stamp_ns, offered[i]));
    }
    EXPECT_TRUE(reload_triggered()) << "the finished upload triggers it";
    EXPECT_FALSE(rig.write_claimed());
    EXPECT_EQ(rig.tree()["/code.py"], code);
    EXPECT_EQ(rig.fsck(), "");
    autoreload_disable();
}

TEST(FileTransfer, PacingDuringAnUploadIsAProtocolErrorTheUploadGoesOn) {
    Rig rig;
    rig.send(write_request("/ten.txt", 0, sent_ns, 10));
    EXPECT_EQ(rig.replies(1)[0], write_reply(0, stamp_ns, 10));
    rig.send(pacing_request(0, 10));
    // The error is a bare two-byte status under the upload's own command, and it leaves offset,
    // claim and open file as they were. The data sent next from offset 0 is still accepted.
    EXPECT_EQ(rig.replies(1)[0], status_reply(0x22, 4));
    rig.send(write_data(0, "0123456789"));
    EXPECT_EQ(rig.replies(1)[0], write_reply(10, stamp_ns, 0));
    EXPECT_EQ(rig.tree()["/ten.txt"], std::string("0123456789"));
}

// At ATT MTU 23 a listing entry's header (28 bytes) goes as 16 + 12.
TEST(FileTransfer, ListingsMatchTheDriveAtTheSmallestPackets) {
    Rig rig(23);
    // The trailing slash is accepted; the directory is listed below as /d and as /d/.
    rig.send(mkdir_request("/d/", sent_ns));
    EXPECT_EQ(rig.replies(1)[0], le().u8(0x41).u8(1).u16(0).u32(0).u64(stamp_ns).b);
    rig.send(path_request(0x50, "/d"));
    // A listing ends with an entry whose index equals the count. For an empty directory that is
    // the single entry 0 of 0.
    EXPECT_EQ(rig.replies(1)[0], entry_reply(0, 0, false, 0, 0, "")) << "an empty directory";
    rig.put("/d/a long name.txt", "hello");
    rig.put("/d/b.txt", pattern(700, 3));
    rig.send(mkdir_request("/d/sub", sent_ns));
    rig.replies(1);
    // Drops the packets seen so far, so that packets[0] below belongs to the listing that follows.
    // The line before has already taken the mkdir reply off the stream.
    rig.notifications();
    rig.send(path_request(0x50, "/d/"));
    // Three entries and the closing one.
    std::vector<bytes> entries = rig.replies(4);
    std::map<std::string, std::tuple<bool, uint32_t>> listed;
    for (size_t i = 0; i < 3; i++) {
        const bytes& e = entries[i];
        // The fixed fields end at byte 28 and the name follows, so anything shorter must stop the
        // test before those fields are read.
        ASSERT_GE(e.size(), 28u);
        EXPECT_EQ(e[1], 1);
        EXPECT_EQ(u32_at(e, 4), i);
        EXPECT_EQ(u32_at(e, 8), 3u);
        std::string name(e.begin() + 28, e.end());
        // Keyed by name because the service may list in any order. Byte 12 is 1 for a directory,
        // and byte 24 starts the size.
        listed[name] = {u32_at(e, 12) == 1, u32_at(e, 24)};
        // Of the three, sub alone was made with a time the test chose; put() passes none for the
        // files.
        if (name == "sub") {
            EXPECT_EQ(uint64_t(u32_at(e, 16)) | uint64_t(u32_at(e, 20)) << 32, stamp_ns);
        }
    }
    EXPECT_EQ(entries[3], entry_reply(3, 3, false, 0, 0, ""));
    std::map<std::string, std::tuple<bool, uint32_t>> expected;
    // The expected side comes from mtools reading the drive image, independent of the service.
    // Directories have no content there and count as size 0.
    for (const auto& [path, content] : rig.tree()) {
        if (path.rfind("/d/", 0) == 0) {
            expected[path.substr(3)] = {!content, content ? uint32_t(content->size()) : 0};
        }
    }
    EXPECT_EQ(listed, expected);
    std::vector<bytes> packets = rig.notifications();
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets[0].size(), 16u) << "the first part of the first header";
    for (const bytes& p : packets) {
        // A notification spends 3 of the 23 bytes on opcode and handle.
        EXPECT_LE(p.size(), 20u);
    }
    EXPECT_EQ(tn_gatt::oversized_notifications.load(), 0u);
    // Announces a path of 1020 bytes and sends none of it. The refusal comes from the length
    // alone, without waiting for the path.
    rig.send(le().u8(0x50).u8(0).u16(1020));
    EXPECT_EQ(rig.replies(1)[0], failed_reply(0x51, 2, 28)) << "a refused listing's header is split too";
    // That request's 1020 is still in the buffer: a new header byte by byte is read only once it is all there.
    rig.send_split(read_request("/code.py", 0, 100), 1);
    EXPECT_EQ(rig.replies(1)[0], read_reply(0, uint32_t(hello.size()), hello));
}

TEST(FileTransfer, MovesWithinAVolumeAndNotAcrossMounts) {
    Rig rig;
    rig.send(move_request("/code.py", "/lib/main.py"));
    EXPECT_EQ(rig.replies(1)[0], status_reply(0x61, 1));
    // Taken after the successful move and compared again at the end, to show that the refused
    // requests changed nothing.
    drivetest::Tree tree = rig.tree();
    EXPECT_EQ(tree["/lib/main.py"], hello);
    EXPECT_EQ(tree.count("/code.py"), 0u);

    fs_user_mount_t other = {};
    other.base.type = &qx_fat_vfs_type;
    other.blockdev.flags = VOLUME_FLAG_NATIVE_DEVICE;
    // Puts a second volume at the head of the mount table, for the path lookup to find. Both
    // structs live on this stack, so the entry has to be unlinked before the test returns.
    qx_vfs_mount_t entry = {"/sd", 3, QX_OBJ_FROM_PTR(&other), QX_STATE_VM(vfs_mount_table)};
    QX_STATE_VM(vfs_mount_table) = &entry;
    rig.send(move_request("/lib/main.py", "/sd/main.py"));
    EXPECT_EQ(rig.replies(1)[0], status_reply(0x61, 2));
    QX_STATE_VM(vfs_mount_table) = entry.next;

    ASSERT_TRUE(blockdev_lock(rig.volume()));  // the USB host writes
    rig.send(move_request("/lib/main.py", "/code.py"));
    // Status 5 stands for a volume that another writer holds, as against 2 for a move that can
    // never work. Moves and uploads both report it.
    EXPECT_EQ(rig.replies(1)[0], status_reply(0x61, 5));
    rig.send(write_request("/new.txt", 0, sent_ns, 3));
    EXPECT_EQ(rig.replies(1)[0], failed_reply(0x21, 5, 20));
    blockdev_unlock(rig.volume());
    EXPECT_EQ(rig.tree(), tree);
}

// Each request names a path outside the drive's plain tree, or the root
// itself for a delete: each gets its error and nothing on the drive moves.
TEST(FileTransfer, PathsFromTheRadioStayInsideTheDrive) {
    Rig rig;
    // Gives /lib some content, so that a delete or move that got through to it would show in the
    // tree comparison.
    rig.put("/lib/keep.py", "keep");
    drivetest::Tree before = rig.tree();
    struct Case {
        bytes request;
        bytes reply;
    };
    // The length is passed because the text holds a zero byte. Cut at that byte the path would
    // read /code.py, an existing file, and the request would succeed.
    const std::string nul("/code.py\0x", 10);
    // The expected size follows the command: a refused read, upload, mkdir or listing sends its
    // full header with zeros after the status, a delete or move two bytes. A refused listing uses
    // status 3 where the others use 2.
    const Case cases[] = {
        {read_request("/lib/../code.py", 0, 100), failed_reply(0x11, 2, 16)},
        {read_request("code.py", 0, 100), failed_reply(0x11, 2, 16)},
        {read_request("/lib\\..\\code.py", 0, 100), failed_reply(0x11, 2, 16)},
        {read_request(nul, 0, 100), failed_reply(0x11, 2, 16)},
        {write_request("/lib/../boot.py", 0, sent_ns, 0), failed_reply(0x21, 2, 20)},
        {write_request("/../boot.py", 0, sent_ns, 0), failed_reply(0x21, 2, 20)},
        {path_request(0x30, "/lib/.."), status_reply(0x31, 2)},
        {path_request(0x30, "/lib/../lib"), status_reply(0x31, 2)},
        {path_request(0x30, "/"), status_reply(0x31, 2)},
        {path_request(0x30, "//"), status_reply(0x31, 2)},
        {path_request(0x30, "/./"), status_reply(0x31, 2)},
        {path_request(0x30, ""), status_reply(0x31, 2)},
        {mkdir_request("/lib/../x", sent_ns), failed_reply(0x41, 2, 16)},
        {move_request("/code.py", "/lib/../moved.py"), status_reply(0x61, 2)},
        {move_request("/lib/..", "/gone"), status_reply(0x61, 2)},
        {path_request(0x50, "/lib/.."), failed_reply(0x51, 3, 28)},
    };
    for (const Case& c : cases) {
        rig.send(c.request);
        EXPECT_EQ(rig.replies(1)[0], c.reply) << std::string(c.request.begin() + 1, c.request.end());
        EXPECT_FALSE(rig.write_claimed());
    }
    EXPECT_EQ(rig.tree(), before);
    EXPECT_EQ(rig.fsck(), "");
    rig.send(path_request(0x50, "//lib/./"));
    // Resolves to /lib with its one file, so the second reply is the closing entry, 1 of 1.
    EXPECT_EQ(rig.replies(2)[1], entry_reply(1, 1, false, 0, 0, "")) << "a plain path in another spelling";
}

TEST(FileTransfer, ALinkDroppedMidUploadGivesTheWriteClaimBack) {
    Rig rig;
    rig.send(write_request("/big.bin", 0, sent_ns, 1000));
    EXPECT_EQ(rig.replies(1)[0], write_reply(0, stamp_ns, 512));
    rig.send_split(write_data(0, pattern(100, 1)), 244);
    // 900 bytes are still missing, so a full window of 512 is offered again and the upload is
    // under way when the link drops.
    EXPECT_EQ(rig.replies(1)[0], write_reply(100, stamp_ns, 512));
    ASSERT_TRUE(rig.write_claimed());
    ASSERT_EQ(tn_peer_disconnect(rig.peer, 0x13), 0);
    // The link has to be gone before the service is told, the order the Rig's destructor keeps
    // too.
    ASSERT_TRUE(tn_air_wait([] { return tn_air_links() == 0; }, 600'000));
    // This call is where the service closes the file and returns the claim. The destructor makes
    // it a second time, so it has to cope with having nothing left to end.
    supervisor_bluetooth_file_transfer_disconnected();
    EXPECT_FALSE(rig.write_claimed());
    ASSERT_TRUE(filesystem_lock(rig.volume())) << "a Python writer gets the volume";
    // Undoes the lock just taken, or the open that follows would meet the test's own claim.
    filesystem_unlock(rig.volume());
    EXPECT_EQ(open_for_writing(rig, "/big.bin"), FR_OK);
    EXPECT_EQ(rig.fsck(), "");
}

TEST(FileTransfer, ANewRequestAbandonsAnUploadAndItsClaim) {
    Rig rig;
    rig.send(write_request("/big.bin", 0, sent_ns, 1000));
    EXPECT_EQ(rig.replies(1)[0], write_reply(0, stamp_ns, 512));
    // Any full request while data is awaited ends the upload, without an error for it: the
    // listing's answer is the next reply.
    rig.send(path_request(0x50, "/lib"));
    EXPECT_EQ(rig.replies(1)[0], entry_reply(0, 0, false, 0, 0, ""));
    EXPECT_FALSE(rig.write_claimed());
    EXPECT_EQ(open_for_writing(rig, "/big.bin"), FR_OK);
    rig.send(write_data(0, "late"));
    EXPECT_EQ(rig.replies(1)[0], failed_reply(0x21, 2, 20)) << "the abandoned upload takes no data";
    // The file was created when the upload began and stays behind, empty, as no data reached it.
    EXPECT_EQ(rig.tree()["/big.bin"], std::string());
}

// ATT MTU 515 lets the central send 512-byte packets: a read that announces a
// 900-byte path and then sends more than that overflows the assembly buffer.
TEST(FileTransfer, APacketPastTheAssemblyBufferResetsTheRequest) {
    Rig rig(515);
    bytes request = read_request(std::string(900, 'p'), 0, 100);
    // The request is 912 bytes with its header. This packet and the next bring 812, so the service
    // is still collecting the path when 400 more arrive, 1212 in all.
    rig.send(bytes(request.begin(), request.begin() + 512));
    rig.send(bytes(request.begin() + 512, request.begin() + 812));
    rig.send(bytes(400, 'q'));
    // The request is dropped whole and answered with a two-byte status under command 0x10. Nothing
    // of it may remain, or the next header would be read as more of the path.
    EXPECT_EQ(rig.replies(1)[0], status_reply(0x10, 4));
    rig.send(read_request("/code.py", 0, 100));
    EXPECT_EQ(rig.replies(1)[0], read_reply(0, uint32_t(hello.size()), hello)) << "a fresh request follows";
}

// Uploads that would write where the board never asked, or past the total
// they announced: each is refused, its claim given back, and the file stays empty.
TEST(FileTransfer, UploadOffsetsAreCheckedAgainstTheAnnouncedOnes) {
    Rig rig;
    struct Case {
        const char* what;
        bytes start;
        bytes start_reply;
        bytes data;
    };
    // Each row breaks one bound. At offset 50, three bytes stay under the total of 100, but the
    // board asked for offset 0. The last row adds 32 to 0xFFFFFFF0, which in 32 bits comes to 16
    // and would pass a check on the sum alone.
    const Case cases[] = {
        {"start past the total", write_request("/f.bin", 600, sent_ns, 100), failed_reply(0x21, 2, 20), {}},
        {"start past the file's end", write_request("/f.bin", 50, sent_ns, 100), failed_reply(0x21, 2, 20), {}},
        {"data far away", write_request("/f.bin", 0, sent_ns, 100), write_reply(0, stamp_ns, 100),
         write_data(1000000, "far")},
        {"data past the total", write_request("/f.bin", 0, sent_ns, 100), write_reply(0, stamp_ns, 100),
         write_data(0, std::string(200, 'x'))},
        {"data not where asked", write_request("/f.bin", 0, sent_ns, 100), write_reply(0, stamp_ns, 100),
         write_data(50, "mid")},
        {"data offset that wraps", write_request("/f.bin", 0, sent_ns, 100), write_reply(0, stamp_ns, 100),
         write_data(0xFFFFFFF0u, std::string(32, 'w'))},
    };
    for (const Case& c : cases) {
        rig.send(c.start);
        EXPECT_EQ(rig.replies(1)[0], c.start_reply) << c.what;
        // Rows without data are refused at the start request, so there is no upload to send to.
        if (!c.data.empty()) {
            rig.send(c.data);
            EXPECT_EQ(rig.replies(1)[0], failed_reply(0x21, 2, 20)) << c.what;
        }
        EXPECT_FALSE(rig.write_claimed()) << c.what;
        drivetest::Tree tree = rig.tree();
        // A refused start may leave no file at all, whereas an accepted one creates it before the
        // data is refused.
        EXPECT_TRUE(tree.count("/f.bin") == 0 || tree["/f.bin"] == std::string()) << c.what;
    }
    EXPECT_EQ(rig.fsck(), "");
}

}  // namespace
