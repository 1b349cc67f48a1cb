// File objects and the volume's path methods: modes, reading and writing
// back, seeking, listing, renaming and removing, and the error numbers of
// each refusal.
#include <algorithm>
#include <cstring>

#include "calls_fixture.h"
#include "py/binary.h"
#include "py/misc.h"
#include "py/objarray.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/runtime_attr.h"
#include "py/runtime_iter.h"
#include "py/state.h"
#include "supervisor/shared/filesystem.h"
#include "vfs_fixture.h"

namespace {

using FileTest = VfsTest;

// Drives the FAT volumes and their file objects as a Python program would, and checks returned
// values, stored bytes and error numbers. A path given to open_file goes through the mount table,
// so "/sd/x" reaches sd_fs as "/x", while a path given to call on a volume is already the one
// inside it. Refusals mostly run inside errno_of_raise, which turns a raise into a number, and
// several are followed by a read that shows nothing changed. The fixture makes fresh volumes for
// each test, and items_of copies a result tuple into a vector for indexing.
std::vector<qx_obj_t> items_of(qx_obj_t tuple) {
    size_t n = 0;
    qx_obj_t* items = nullptr;
    qx_obj_tuple_get(tuple, &n, &items);
    return std::vector<qx_obj_t>(items, items + n);
}

TEST_F(FileTest, ModesAreCheckedAndChooseTheClass) {
    write_all("/f", "x");
    struct Case {
        const char* mode;
        const qx_obj_type_t* type;  // null: the mode is invalid
    };
    // "wt" and "a" give the text class because only a "b" selects raw bytes. The null rows each
    // break one rule: "rw" has two access letters, "rbb" and "rbt" a second kind letter, "r++" a
    // second plus, "" and "b" no access letter, and "rq" an unknown letter.
    const Case cases[] = {
        {"r", &qx_type_vfs_fat_textio}, {"rb", &qx_type_vfs_fat_fileio}, {"r+b", &qx_type_vfs_fat_fileio},
        {"wt", &qx_type_vfs_fat_textio}, {"a", &qx_type_vfs_fat_textio},  {"rw", nullptr},
        {"rbb", nullptr},                {"rbt", nullptr},                {"r++", nullptr},
        {"", nullptr},                   {"rq", nullptr},                 {"b", nullptr},
    };
    for (const Case& c : cases) {
        qx_obj_t f = QX_OBJ_NULL;
        nlr_buf_t nlr;
        // Only an open that returns assigns f, so after a raise f is still null and matches the
        // null type of an invalid row. A mode wrongly accepted or refused therefore shows up in
        // the type comparison below.
        if (nlr_push(&nlr) == 0) {
            f = open_file("/f", c.mode);
            nlr_pop();
        } else {
            EXPECT_TRUE(qx_obj_exception_match(nlr.ret_val, &qx_type_ValueError)) << c.mode;
        }
        EXPECT_EQ(f == QX_OBJ_NULL ? nullptr : qx_obj_get_type(f), c.type) << c.mode;
        if (f != QX_OBJ_NULL) {
            EXPECT_TRUE(qx_obj_is_fileio(f));
            call(f, "close");
        }
    }
}

TEST_F(FileTest, WritesReadBackAcrossModes) {
    // 3000 bytes fill five 512-byte sectors (2560) and 440 bytes of a sixth, so the write ends
    // inside a sector. Since 7 is odd, i * 7 + 3 runs through all 256 byte values, zero and
    // newline included.
    std::string big(3000, 0);
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = char(i * 7 + 3);
    }
    write_all("/sd/big.bin", big);
    EXPECT_EQ(read_all("/sd/big.bin"), big);

    qx_obj_t f = open_file("/log.txt", "w");
    EXPECT_EQ(qx_obj_get_int(call(f, "write", {BA("one\ntwo\n")})), 8);
    call(f, "close");
    // Mode "a" must keep the eight bytes already there and write after them, or the line check
    // below would miss "one" and "two".
    f = open_file("/log.txt", "a");
    call(f, "write", {BA("three")});
    call(f, "close");
    f = open_file("/log.txt", "r");
    std::vector<std::string> lines;
    qx_obj_t iter = qx_getiter(f, nullptr);
    // Lines keep their newline, and the last one comes without it because the file ends there.
    for (qx_obj_t line; (line = qx_iternext(iter)) != QX_OBJ_STOP_ITERATION;) {
        EXPECT_TRUE(qx_obj_is_str(line));
        lines.push_back(text_of(line));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "two\n", "three"}));
    call(f, "close");
    call(f, "close");  // a second close does nothing

    // 17 is EEXIST, as "x" only creates, and 2 is ENOENT, as "r" never does.
    EXPECT_EQ(errno_of_raise([] { open_file("/log.txt", "x"); }), 17);
    EXPECT_EQ(errno_of_raise([] { open_file("/none.txt", "r"); }), 2);
}

TEST_F(FileTest, SeekTellAndReadInto) {
    write_all("/s.bin", "0123456789");
    qx_obj_t f = open_file("/s.bin", "r+b");
    struct Case {
        int offset, whence, pos;
    };
    // The rows share one open file, so their order counts: 4 from the start, 2 on from there gives
    // 6, -3 from the end of 10 bytes gives 7, and the last goes back to 0.
    const Case cases[] = {{4, 0, 4}, {2, 1, 6}, {-3, 2, 7}, {0, 0, 0}};
    for (const Case& c : cases) {
        qx_obj_t pos = call(f, "seek", {QX_OBJ_NEW_SMALL_INT(c.offset), QX_OBJ_NEW_SMALL_INT(c.whence)});
        EXPECT_EQ(qx_obj_get_int(pos), c.pos);
        EXPECT_EQ(qx_obj_get_int(call(f, "tell")), c.pos);
    }
    call(f, "seek", {QX_OBJ_NEW_SMALL_INT(5)});
    qx_obj_t buf = array_new(QX_BYTEARRAY_TYPECODE, 4);
    // The array's length sets the size of the read: four bytes from position 5 are "5678", with
    // "9" left unread.
    EXPECT_EQ(qx_obj_get_int(call(f, "readinto", {buf})), 4);
    qx_buffer_info_t info;
    qx_get_buffer_raise(buf, &info, QX_BUFFER_READ);
    EXPECT_EQ(std::string(static_cast<const char*>(info.buf), info.len), "5678");
    call(f, "close");
}

TEST_F(FileTest, NegativeSeekOnAWritingFileIsRefusedAndLeavesItAlone) {
    qx_obj_t f = open_file("/w.bin", "wb");
    call(f, "write", {BA("abc")});
    // With three bytes written, the position and the end are both 3, so the targets are -10, -7
    // and -7, each before the start and refused with 22 (EINVAL).
    for (int whence : {0, 1, 2}) {
        EXPECT_EQ(errno_of_raise([&] {
                      call(f, "seek", {QX_OBJ_NEW_SMALL_INT(-10), QX_OBJ_NEW_SMALL_INT(whence)});
                  }),
                  22)
            << whence;
    }
    // The "d" lands at offset 3 only if the refused seeks moved nothing, which is what "abcd"
    // shows.
    call(f, "write", {BA("d")});
    call(f, "close");
    EXPECT_EQ(read_all("/w.bin"), "abcd");
}

TEST_F(FileTest, WriteRefusedWhenPythonMayNotWrite) {
    auto* v = static_cast<fs_user_mount_t*>(QX_OBJ_TO_PTR(root_fs));
    // Both flags are set on the root volume alone, so sd_fs still reports that it is not
    // read-only.
    filesystem_set_concurrent_write_protection(v, true);
    filesystem_set_writable_by_usb(v, true);
    EXPECT_EQ(qx_load_attr(root_fs, QX_QSTR_readonly), qx_const_true);
    EXPECT_EQ(qx_load_attr(sd_fs, QX_QSTR_readonly), qx_const_false);
    // "/ro.txt" does not exist, yet "r+" answers 30 (EROFS) and not 2, so the write check wins
    // over the missing file. The plain "r" at the end gets 2, which also shows that no refused
    // mode created the file.
    for (const char* mode : {"w", "a", "x", "r+"}) {
        EXPECT_EQ(errno_of_raise([&] { open_file("/ro.txt", mode); }), 30) << mode;
    }
    EXPECT_EQ(errno_of_raise([&] { call(root_fs, "mkdir", {S("/d")}); }), 30);
    EXPECT_EQ(errno_of_raise([] { open_file("/ro.txt", "r"); }), 2);
}

TEST_F(FileTest, RenameReplacesFilesRefusesDirectoriesAndKeepsCaseChanges) {
    write_all("/a.txt", "A");
    write_all("/b.txt", "B");
    call(root_fs, "mkdir", {S("/dir")});
    call(root_fs, "rename", {S("/a.txt"), S("/b.txt")});
    EXPECT_EQ(read_all("/b.txt"), "A");
    // 21 is EISDIR. The source must survive the refusal, hence the second read.
    EXPECT_EQ(errno_of_raise([&] { call(root_fs, "rename", {S("/b.txt"), S("/dir")}); }), 21);
    EXPECT_EQ(read_all("/b.txt"), "A");

    // FAT names match without regard to case, so a look-up of the target finds the source itself.
    // Removing that as a file to be replaced would lose the data.
    call(root_fs, "rename", {S("/b.txt"), S("/B.TXT")});
    EXPECT_EQ(read_all("/B.TXT"), "A");
    qx_obj_t it = call(root_fs, "ilistdir", {S("/")});
    std::vector<std::string> names;
    for (qx_obj_t e; (e = qx_iternext(it)) != QX_OBJ_STOP_ITERATION;) {
        names.push_back(text_of(items_of(e)[0]));
    }
    // Sorting frees the check from directory order; "B" (66) comes before "d" (100). The exact
    // list also shows that "/a.txt" left no entry behind.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B.TXT", "dir"}));
}

TEST_F(FileTest, RemoveAndRmdirCheckTheKindFirst) {
    write_all("/f.txt", "x");
    call(root_fs, "mkdir", {S("/d")});
    // The refusals are 21 (EISDIR), 20 (ENOTDIR) and 17 (EEXIST). Both entries must outlive them,
    // since the matching calls below have to remove them without a raise.
    EXPECT_EQ(errno_of_raise([&] { call(root_fs, "remove", {S("/d")}); }), 21);
    EXPECT_EQ(errno_of_raise([&] { call(root_fs, "rmdir", {S("/f.txt")}); }), 20);
    EXPECT_EQ(errno_of_raise([&] { call(root_fs, "mkdir", {S("/d")}); }), 17);
    call(root_fs, "remove", {S("/f.txt")});
    call(root_fs, "rmdir", {S("/d")});
    EXPECT_EQ(qx_vfs_import_stat("/f.txt"), QX_IMPORT_STAT_NO_EXIST);
    EXPECT_EQ(qx_vfs_import_stat("/d"), QX_IMPORT_STAT_NO_EXIST);
}

TEST_F(FileTest, ListingAndStatReportKindsSizesAndTimes) {
    // A FAT time packs years since 1980, month, day, hour, minute and halved seconds, so the last
    // 5 means 10 seconds: 2024-05-06 07:08:10, which stat returns below as 1714979290.
    override_fattime((DWORD(2024 - 1980) << 25) | (5u << 21) | (6u << 16) | (7u << 11) | (8u << 5) | 5u);
    call(sd_fs, "mkdir", {S("/sub")});
    write_all("/sd/sub/data.bin", std::string(700, 'z'));
    // write_all has closed the file, so its stamp no longer depends on the override.
    override_fattime(0);
    // A bytes path asks for bytes names. The first entry is the file, so the "." and ".." entries
    // of a FAT subdirectory are not handed out ahead of it.
    auto e = items_of(qx_iternext(call(sd_fs, "ilistdir", {B("/sub")})));
    ASSERT_EQ(e.size(), 4u);
    EXPECT_TRUE(qx_obj_is_type(e[0], &qx_type_bytes));
    EXPECT_EQ(text_of(e[0]), "data.bin");
    // 0x8000 marks a regular file and 0x4000 a directory, the type bits of a POSIX mode.
    EXPECT_EQ(qx_obj_get_int(e[1]), 0x8000);
    EXPECT_EQ(qx_obj_get_int(e[3]), 700);
    auto st = items_of(call(sd_fs, "stat", {S("/sub/data.bin")}));
    EXPECT_EQ(qx_obj_get_int(st[0]), 0x8000);
    EXPECT_EQ(qx_obj_get_int(st[6]), 700);
    EXPECT_EQ(qx_obj_get_int(st[8]), 1714979290);
    EXPECT_EQ(qx_obj_get_int(items_of(call(sd_fs, "stat", {S("/sub")}))[0]), 0x4000);
    EXPECT_EQ(errno_of_raise([&] { call(sd_fs, "stat", {S("/nope")}); }), 2);

    auto vfs = items_of(call(sd_fs, "statvfs", {S("/")}));
    ASSERT_EQ(vfs.size(), 10u);
    EXPECT_EQ(qx_obj_get_int(vfs[9]), 255);
    // For integers a > b - 1 means a >= b: the total blocks are at least the free ones.
    EXPECT_GT(qx_obj_get_int(vfs[2]), qx_obj_get_int(vfs[3]) - 1);
}

TEST_F(FileTest, AFullVolumeReportsNoSpace) {
    std::vector<uint8_t> tiny_bytes;
    qx_obj_t tiny = make_volume(tiny_bytes, 128);
    // The new entry goes in front of "/sd" and "/"; its 2 is the length of "/t".
    auto* entry = m_new<qx_vfs_mount_t>(1);
    *entry = {"/t", 2, tiny, sd_entry};
    QX_STATE_VM(vfs_mount_table) = entry;
    qx_obj_t f = open_file("/t/fill.bin", "wb");
    qx_obj_t data = BA(std::string(128 * 512, 'f'));  // built outside: a raise skips destructors
    // The data is as large as the whole 128-sector device, and the filesystem's own sectors take
    // part of that, so the write must run out: 28 is ENOSPC. The close that follows has no catch
    // around it, so it must not raise.
    EXPECT_EQ(errno_of_raise([&] { call(f, "write", {data}); }), 28);
    call(f, "close");
}

TEST_F(FileTest, ADeviceReadAnsweringOneFails) {
    std::vector<uint8_t> bytes;
    qx_obj_t vfs = make_volume(bytes, 256);
    (void)vfs;
    auto* dev = qx_obj_malloc<ramdev_t>(&ramdev_type);
    // The second device shares the formatted bytes and still copies correct data. Only its answer
    // of 1 differs, so the 5 (EIO) comes from the answer alone. The catch spans both the
    // constructor and stat, so either may raise.
    dev->bytes = &bytes;
    dev->read_answer = 1;
    EXPECT_EQ(errno_of_raise([&] {
                  qx_obj_t v = call_type(&qx_fat_vfs_type, {QX_OBJ_FROM_PTR(dev)});
                  call(v, "stat", {S("/x")});
              }),
              5);
}

TEST_F(FileTest, LabelReadsBackAndRefusesWhenReadOnly) {
    qx_store_attr(sd_fs, QX_QSTR_label, S("CARD"));
    EXPECT_EQ(text_of(qx_load_attr(sd_fs, QX_QSTR_label)), "CARD");
    auto* v = static_cast<fs_user_mount_t*>(QX_OBJ_TO_PTR(sd_fs));
    filesystem_set_concurrent_write_protection(v, true);
    filesystem_set_writable_by_usb(v, true);
    // 30 is EROFS. The label stays readable and keeps its old value.
    EXPECT_EQ(errno_of_raise([&] { qx_store_attr(sd_fs, QX_QSTR_label, S("X")); }), 30);
    EXPECT_EQ(text_of(qx_load_attr(sd_fs, QX_QSTR_label)), "CARD");
}

TEST_F(FileTest, AWriterHoldsTheVolumeClaimUntilCloseAndAFailedOpenGivesItBack) {
    auto* v = static_cast<fs_user_mount_t*>(QX_OBJ_TO_PTR(root_fs));
    filesystem_set_concurrent_write_protection(v, true);
    write_all("/taken.txt", "x");
    EXPECT_EQ(v->lock_count, 0);
    qx_obj_t f = open_file("/w.txt", "w");
    EXPECT_EQ(v->lock_count, 1);
    // The failed "x" open must leave the count at 1, the claim held by f. The reader opened next
    // takes no claim.
    EXPECT_EQ(errno_of_raise([] { open_file("/taken.txt", "x"); }), 17);
    EXPECT_EQ(v->lock_count, 1);
    qx_obj_t r = open_file("/taken.txt", "r");
    EXPECT_EQ(v->lock_count, 1);
    call(r, "close");
    // Two closes of the writer release one claim, so the count ends at exactly 0.
    call(f, "close");
    call(f, "close");
    EXPECT_EQ(v->lock_count, 0);
}

}  // namespace
