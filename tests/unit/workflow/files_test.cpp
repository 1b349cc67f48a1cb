/*
 * The remote workflows' file operations on a freshly made ZINNWORTH volume
 * (in-memory flash): what each changes, what each refuses, and that a
 * refusal changes nothing and leaves the write claim as it found it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/nlr.h"
#include "py/state.h"
#include "sim/board/flash/sim_flash.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/workflow.h"

namespace {

// Exercises delete, make-directory and move through the supervisor_workflow calls, then checks the
// result through the lower-level supervisor_vfs calls on the same volume. SetUp prepares the
// filesystem and the stack limit for each test; most tests then build a small tree, run an
// operation, and read back contents, entry kinds and the lock flag. The refusal tests look at the
// same three things to show that nothing moved. The later tests cover path length, stack depth and
// how paths resolve to mounts.
class WorkflowFiles : public ::testing::Test {
protected:
    void SetUp() override {
        tn_sim_flash::restore_power();
        // A fatal failure in SetUp keeps the test body from running, so no test uses a null
        // volume. The volume is looked up only after this succeeds.
        ASSERT_TRUE(filesystem_init(false, true));
        volume = filesystem_zinnworth();
        qx_stack_ctrl_init();
        // The limit is 1048576 bytes. Setting it for each test also undoes the zero limit that the
        // stack test leaves behind.
        qx_stack_set_limit(1 << 20);
    }

    // Returns void because the ASSERT macros need it; a failure ends this helper but not the
    // calling test. An existing file is replaced, not appended to.
    void put(const std::string& path, const std::string& text) {
        supervisor_vfs_file_t f = {};
        ASSERT_EQ(supervisor_vfs_open_file(volume, path.c_str(),
                                           SUPERVISOR_VFS_FILE_WRITE | SUPERVISOR_VFS_FILE_CREATE_ALWAYS, 0, &f),
                  FR_OK)
            << path;
        uint32_t done = 0;
        ASSERT_EQ(supervisor_vfs_write_file(&f, text.data(), static_cast<uint32_t>(text.size()), &done), FR_OK);
        ASSERT_EQ(supervisor_vfs_close_file(&f), FR_OK);
    }

    // The marker keeps a file that can't be opened apart from an empty one, which gives "".
    std::string get(const std::string& path) {
        supervisor_vfs_file_t f = {};
        if (supervisor_vfs_open_file(volume, path.c_str(), SUPERVISOR_VFS_FILE_READ, 0, &f) != FR_OK) {
            return "<missing>";
        }
        // The buffer starts as NUL bytes at the file's full size, so a short read leaves NULs that
        // fail the caller's comparison.
        std::string text(supervisor_vfs_file_size(&f), '\0');
        uint32_t done = 0;
        supervisor_vfs_read_file(&f, text.data(), static_cast<uint32_t>(text.size()), &done);
        supervisor_vfs_close_file(&f);
        return text;
    }

    // "d" for a directory, "f" for a file, "" for nothing.
    std::string kind(const std::string& path) {
        bool is_dir = false;
        uint32_t size = 0;
        uint64_t mtime = 0;
        if (supervisor_vfs_stat(volume, path.c_str(), &is_dir, &size, &mtime) != FR_OK) {
            return "";
        }
        return is_dir ? "d" : "f";
    }

    void mkdirs(const std::string& path) {
        ASSERT_EQ(supervisor_vfs_mkdir(volume, path.c_str(), 0), FR_OK) << path;
    }

    // A tree three levels deep, with files at every level.
    void make_tree() {
        // Parents come before children, since each call makes one directory.
        mkdirs("/t");
        mkdirs("/t/a");
        mkdirs("/t/a/b");
        put("/t/top.txt", "1");
        put("/t/a/mid.txt", "2");
        put("/t/a/b/leaf.txt", "3");
        put("/t/a/b/leaf2.txt", "4");
        mkdirs("/t/empty");
    }

    // Samples one file per level, which also proves the directories above it, plus the empty
    // directory, which no file would reveal.
    bool tree_intact() {
        return get("/t/top.txt") == "1" && get("/t/a/mid.txt") == "2" && get("/t/a/b/leaf.txt") == "3" &&
               kind("/t/empty") == "d";
    }

    // Tells whether the claim is held, not by whom.
    bool locked() const { return (volume->blockdev.flags & VOLUME_FLAG_LOCKED) != 0; }

    fs_user_mount_t* volume = nullptr;
};

TEST_F(WorkflowFiles, DeletingATreeRemovesEverythingAndGivesTheClaimBack) {
    make_tree();
    EXPECT_EQ(supervisor_workflow_delete_recursive("/t"), FR_OK);
    EXPECT_EQ(kind("/t"), "");
    EXPECT_FALSE(locked());
    // A sibling outside the deleted tree must survive.
    EXPECT_EQ(get("/code.py"), "print(\"Hello World!\")\n");
    put("/lone.txt", "x");
    EXPECT_EQ(supervisor_workflow_delete_recursive("/lone.txt"), FR_OK);
    EXPECT_EQ(kind("/lone.txt"), "");
}

TEST_F(WorkflowFiles, DirectoryContentsGoTheDirectoryStays) {
    make_tree();
    EXPECT_EQ(supervisor_workflow_delete_directory_contents(volume, "/t/"), FR_OK);
    EXPECT_EQ(kind("/t"), "d");
    EXPECT_EQ(kind("/t/a"), "");
    EXPECT_EQ(kind("/t/top.txt"), "");
}

TEST_F(WorkflowFiles, MakingAndMovingEntries) {
    // FAT keeps modification times in two-second steps, so the even second, 06, lets the stamp
    // come back exactly.
    constexpr uint64_t stamp_ns = 1704164646ull * 1000000000ull;  // 2024-01-02 03:04:06 UTC
    EXPECT_EQ(supervisor_workflow_mkdir("/new", stamp_ns), FR_OK);
    bool is_dir = false;
    uint32_t size = 0;
    uint64_t mtime = 0;
    ASSERT_EQ(supervisor_vfs_stat(volume, "/new", &is_dir, &size, &mtime), FR_OK);
    EXPECT_TRUE(is_dir);
    EXPECT_EQ(mtime, stamp_ns);
    EXPECT_EQ(supervisor_workflow_move("/code.py", "/new/main.py"), FR_OK);
    EXPECT_EQ(get("/new/main.py"), "print(\"Hello World!\")\n");
    EXPECT_EQ(kind("/code.py"), "");
    make_tree();
    // The destination is the full new name, not the directory to move into, and the subtree comes
    // along.
    EXPECT_EQ(supervisor_workflow_move("/t/a", "/new/a"), FR_OK);
    EXPECT_EQ(get("/new/a/b/leaf.txt"), "3");
    EXPECT_FALSE(locked());
}

// Each refusal leaves the tree as it was and the claim free.
TEST_F(WorkflowFiles, Refusals) {
    make_tree();
    // Each operation is wrapped in a function so that it runs inside the loop, just before its own
    // checks, and not while the table is built.
    struct Case {
        const char* what;
        std::function<FRESULT()> op;
        FRESULT expected;
    };
    // FAT names ignore case, so /T/A is the same directory as /t/a and that move also targets its
    // own subtree.
    const Case cases[] = {
        {"delete /", [] { return supervisor_workflow_delete_recursive("/"); }, FR_DENIED},
        {"delete empty path", [] { return supervisor_workflow_delete_recursive(""); }, FR_DENIED},
        {"delete missing", [] { return supervisor_workflow_delete_recursive("/t/none"); }, FR_NO_FILE},
        {"mkdir /", [] { return supervisor_workflow_mkdir("/", 0); }, FR_EXIST},
        {"mkdir empty path", [] { return supervisor_workflow_mkdir("", 0); }, FR_EXIST},
        {"mkdir existing dir", [] { return supervisor_workflow_mkdir("/t/a", 0); }, FR_EXIST},
        {"mkdir existing file", [] { return supervisor_workflow_mkdir("/t/top.txt", 0); }, FR_EXIST},
        {"mkdir below a missing dir", [] { return supervisor_workflow_mkdir("/x/y", 0); }, FR_NO_PATH},
        {"move into itself", [] { return supervisor_workflow_move("/t", "/t/a/b/t"); }, FR_INVALID_NAME},
        {"move into itself, other case", [] { return supervisor_workflow_move("/t/a", "/T/A/b/a"); },
         FR_INVALID_NAME},
        {"move onto an existing entry", [] { return supervisor_workflow_move("/t/top.txt", "/t/a/mid.txt"); },
         FR_EXIST},
        {"move missing", [] { return supervisor_workflow_move("/t/none", "/t/other"); }, FR_NO_FILE},
        {"move /", [] { return supervisor_workflow_move("/", "/t/root"); }, FR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.op(), c.expected) << c.what;
        EXPECT_TRUE(tree_intact()) << c.what;
        EXPECT_FALSE(locked()) << c.what;
    }
    // tree_intact would not notice an extra entry, so the refused destination is checked
    // separately.
    EXPECT_EQ(kind("/t/a/b/t"), "");
    EXPECT_EQ(get("/code.py"), "print(\"Hello World!\")\n");
}

TEST_F(WorkflowFiles, AClaimHeldElsewhereRefusesEveryChange) {
    make_tree();
    ASSERT_TRUE(blockdev_lock(volume));  // the USB host's claim
    EXPECT_EQ(supervisor_workflow_mkdir("/new", 0), FR_WRITE_PROTECTED);
    EXPECT_EQ(supervisor_workflow_move("/t/top.txt", "/top.txt"), FR_WRITE_PROTECTED);
    EXPECT_EQ(supervisor_workflow_delete_recursive("/t"), FR_WRITE_PROTECTED);
    // A refused operation must not release a claim it did not take.
    EXPECT_TRUE(locked()) << "the host keeps its claim";
    EXPECT_TRUE(tree_intact());
    EXPECT_EQ(kind("/new"), "");
    blockdev_unlock(volume);
}

TEST_F(WorkflowFiles, ATreeTooDeepForThePathBufferIsRefusedWhole) {
    std::string path;
    const std::string name(100, 'n');
    // Each level adds 101 characters: five give 505 and the sixth gives 606, the first past 512.
    for (int level = 0; level < 6; level++) {
        path += "/" + name;
        mkdirs(path);
    }
    put(path + "/deep.txt", "deep");
    ASSERT_GT(path.size(), 512u);
    EXPECT_EQ(supervisor_workflow_delete_recursive(("/" + name).c_str()), FR_INVALID_NAME);
    EXPECT_EQ(get(path + "/deep.txt"), "deep");
    EXPECT_FALSE(locked());
}

TEST_F(WorkflowFiles, TheWalkStopsAtTheStackLimit) {
    make_tree();
    // With a limit of zero, any stack use is too much, so the walk must give up before its first
    // deletion.
    qx_stack_set_limit(0);
    EXPECT_EQ(supervisor_workflow_delete_recursive("/t"), FR_INT_ERR);
    EXPECT_TRUE(tree_intact());
    EXPECT_FALSE(locked());
}

TEST_F(WorkflowFiles, TheRootResolvesToTheRootVolume) {
    const char* inside = nullptr;
    EXPECT_EQ(filesystem_for_path("/", &inside), nullptr) << "the virtual root itself belongs to no mount";
    ASSERT_EQ(supervisor_workflow_volume_for_path("/", &inside), volume);
    EXPECT_STREQ(inside, "/");
    supervisor_vfs_dir_t dir = {};
    ASSERT_EQ(supervisor_vfs_opendir(volume, inside, &dir), FR_OK);
    bool found = false;
    char name[64];
    bool is_dir = false;
    uint32_t size = 0;
    uint64_t mtime = 0;
    // The end of the directory is reported as FR_OK with an empty name, so the result code alone
    // would not end the loop.
    while (supervisor_vfs_readdir(&dir, name, sizeof name, &is_dir, &size, &mtime) == FR_OK && name[0] != 0) {
        found = found || std::string(name) == "code.py";
    }
    supervisor_vfs_closedir(&dir);
    EXPECT_TRUE(found);
    ASSERT_EQ(supervisor_workflow_volume_for_path("/lib", &inside), volume);
    EXPECT_STREQ(inside, "/lib");
}

// Another volume in front of the root: only the root volume is a native FAT
// device here, so moves across and paths on the other are refused untouched.
TEST_F(WorkflowFiles, OtherMountsAreRefused) {
    for (uint16_t flags : {uint16_t{VOLUME_FLAG_NATIVE_DEVICE}, uint16_t{0}}) {
        fs_user_mount_t other = {};
        other.base.type = &qx_fat_vfs_type;
        other.blockdev.flags = flags;
        // The 3 is the length of "/sd". Linking to the old table head keeps the root volume
        // reachable behind this entry.
        qx_vfs_mount_t entry = {"/sd", 3, QX_OBJ_FROM_PTR(&other), QX_STATE_VM(vfs_mount_table)};
        QX_STATE_VM(vfs_mount_table) = &entry;
        EXPECT_EQ(supervisor_workflow_move("/code.py", "/sd/code.py"), FR_NO_PATH) << flags;
        // The other mount is a zeroed record with no filesystem set up, so operations wholly on it
        // are tried only in the pass without the native flag.
        if (flags == 0) {
            EXPECT_EQ(supervisor_workflow_delete_recursive("/sd/a"), FR_NO_PATH);
            EXPECT_EQ(supervisor_workflow_mkdir("/sd/new", 0), FR_NO_PATH);
        }
        // Unlinks the entry before it and the mount go out of scope, or the table would point at
        // dead stack memory.
        QX_STATE_VM(vfs_mount_table) = entry.next;
    }
    EXPECT_EQ(get("/code.py"), "print(\"Hello World!\")\n");
}

}  // namespace
