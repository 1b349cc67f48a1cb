/*
 * The ZINNWORTH volume across boots. Each boot runs in a fresh child process
 * over the flash files, as after a reset: the first boot on blank flash makes
 * the volume with its default files (read back with mtools, checked with
 * fsck.fat), later boots mount it unchanged, a drive that holds anything but
 * no mountable volume is never formatted, and power cuts at many points of a
 * run of writes leave a volume that mounts with every flushed file intact.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <optional>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "extmod/vfs_fat.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "sim/board/flash/sim_flash.h"
#include "sim/rtos/sim_kernel.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/flash.h"
#include "tests/unit/drive/drive_support.h"
#include "zephyr/storage/flash_map.h"

namespace {

using namespace drivetest;
using Bytes = std::vector<uint8_t>;

const Tree default_tree = {
    {"/.fseventsd", std::nullopt},
    {"/.fseventsd/no_log", ""},
    {"/.metadata_never_index", ""},
    {"/.Trashes", ""},
    {"/.Trash-1000", ""},
    {"/sd", std::nullopt},
    {"/sd/placeholder.txt", "SD cards mounted at /sd will hide this file from Python.\n"},
    {"/settings.toml", ""},
    {"/code.py", "print(\"Hello World!\")\n"},
    {"/lib", std::nullopt},
};

int mount_only() {
    return filesystem_init(true, false) ? 0 : 3;
}

int first_boot() {
    return filesystem_init(true, false) && filesystem_flush() ? 0 : 3;
}

struct Drive {
    TempDir dir;
    std::string state() const { return dir.path; }
    Bytes area() const { return filesystem_area(dir.path); }
    std::string image() const {
        std::string img = dir.file("vol.img");
        write_file(img, area());
        return img;
    }
    void set_area(const Bytes& a) const {
        Bytes chip = read_file(dir.file("qspi-flash.bin"));
        std::copy(a.begin(), a.end(), chip.begin());
        write_file(dir.file("qspi-flash.bin"), chip);
    }
};

TEST(Boot, FirstBootMakesTheVolumeAndLaterBootsKeepIt) {
    Drive d;
    ASSERT_EQ(boot(d.state(), first_boot), 0);
    std::string img = d.image();
    EXPECT_EQ(fsck_problems(img), "");
    EXPECT_EQ(mtools_tree(quote(img), d.dir), default_tree);
    RunResult label = run("mlabel -s -i " + quote(img) + " ::");
    EXPECT_NE(label.out.find("ZINNWORTH"), std::string::npos) << label.out;
    Bytes made = d.area();
    ASSERT_EQ(boot(d.state(), first_boot), 0);
    EXPECT_TRUE(made == d.area()) << "a second start changes nothing";
}

TEST(Boot, BlankFlashIsFormattedOnlyWhenAllowed) {
    Drive d;
    EXPECT_EQ(boot(d.state(), [] { return filesystem_init(false, false) ? 0 : 3; }), 3);
    EXPECT_TRUE(d.area() == Bytes(size_t(fs_blocks) * 512, 0xFF));
    EXPECT_EQ(boot(d.state(), [] { return filesystem_present() ? 0 : 3; }), 3);
}

// A cut while the page with the boot sector is rewritten leaves its first half
// erased; one in the FAT leaves the type unreadable. Neither may be formatted
// at start-up; only a forced creation (erasing the filesystem) formats.
TEST(Boot, ADriveThatHoldsDataIsNeverFormattedAtStartUp) {
    struct Damage {
        const char* what;
        uint32_t block, count;
        uint8_t value;
    };
    for (Damage dmg : {Damage{"half-erased first page", 0, 4, 0xFF}, Damage{"zeroed boot sector", 0, 1, 0x00},
                       Damage{"only a stray block", 0, 1, 0xFF}}) {
        Drive d;
        ASSERT_EQ(boot(d.state(), first_boot), 0);
        Bytes area = d.area();
        if (std::string(dmg.what) == "only a stray block") {
            area.assign(area.size(), 0xFF);
            std::fill_n(area.begin() + 3000 * 512, 512, 0x00);
        }
        std::fill_n(area.begin() + dmg.block * 512, dmg.count * 512, dmg.value);
        d.set_area(area);
        EXPECT_EQ(boot(d.state(), mount_only), 3) << dmg.what;
        EXPECT_TRUE(d.area() == area) << dmg.what;
        ASSERT_EQ(boot(d.state(), [] { return filesystem_init(true, true) && filesystem_flush() ? 0 : 3; }), 0);
        EXPECT_EQ(mtools_tree(quote(d.image()), d.dir), default_tree) << dmg.what;
    }
}

TEST(Boot, SupervisorFileApi) {
    Drive d;
    ASSERT_EQ(boot(d.state(), first_boot), 0);
    int rc = boot(d.state(), [] {
        if (!filesystem_init(true, false)) {
            return 3;
        }
        fs_user_mount_t* v = filesystem_zinnworth();
        const uint64_t when = 1704164646ull * 1000000000ull;   // 2024-01-02 03:04:06 UTC
        supervisor_vfs_file_t f = {};
        if (supervisor_vfs_open_file(v, "/a.txt", SUPERVISOR_VFS_FILE_WRITE | SUPERVISOR_VFS_FILE_CREATE_ALWAYS |
                                                     SUPERVISOR_VFS_FILE_OPEN_ALWAYS, when, &f) != FR_OK) {
            return 4;
        }
        uint32_t done = 0;
        if (supervisor_vfs_write_file(&f, "hello", 5, &done) != FR_OK || done != 5 ||
            supervisor_vfs_file_size(&f) != 5 || supervisor_vfs_close_file(&f) != FR_OK) {
            return 5;
        }
        char buf[8];
        if (supervisor_vfs_read_file(&f, buf, 5, &done) != FR_INT_ERR || done != 0 ||
            supervisor_vfs_close_file(&f) != FR_OK || supervisor_vfs_file_size(&f) != 0) {
            return 6;
        }
        bool is_dir = true;
        uint32_t size = 0;
        uint64_t mtime = 0;
        if (supervisor_vfs_stat(v, "/a.txt", &is_dir, &size, &mtime) != FR_OK || is_dir || size != 5 ||
            mtime != when) {
            return 7;
        }
        if (supervisor_vfs_stat(v, "/missing", &is_dir, &size, &mtime) != FR_NO_FILE || mtime != 0 ||
            supervisor_vfs_open_file(nullptr, "/a.txt", SUPERVISOR_VFS_FILE_READ, 0, &f) != FR_NO_FILE) {
            return 8;
        }
        if (supervisor_vfs_mkdir(v, "/dir", when) != FR_OK ||
            supervisor_vfs_rename(v, "/a.txt", "/dir/b.txt") != FR_OK) {
            return 9;
        }
        supervisor_vfs_dir_t dir = {};
        if (supervisor_vfs_opendir(v, "/dir", &dir) != FR_OK) {
            return 10;
        }
        char name[4];
        if (supervisor_vfs_readdir(&dir, name, sizeof name, &is_dir, &size, &mtime) != FR_OK ||
            std::string(name) != "b.t" || is_dir || size != 5 || mtime != when) {
            return 11;
        }
        if (supervisor_vfs_readdir(&dir, name, sizeof name, &is_dir, &size, &mtime) != FR_OK || name[0] != 0 ||
            supervisor_vfs_rewinddir(&dir) != FR_OK ||
            supervisor_vfs_readdir(&dir, name, sizeof name, &is_dir, &size, &mtime) != FR_OK || name[0] != 'b') {
            return 12;
        }
        if (supervisor_vfs_closedir(&dir) != FR_OK || supervisor_vfs_rewinddir(&dir) != FR_INT_ERR ||
            supervisor_vfs_unlink(v, "/dir") == FR_OK || supervisor_vfs_unlink(v, "/dir/b.txt") != FR_OK ||
            supervisor_vfs_unlink(v, "/dir") != FR_OK) {
            return 13;
        }
        const char* inside = nullptr;
        if (filesystem_for_path("/lib/x.py", &inside) != v || std::string(inside) != "/lib/x.py" ||
            filesystem_for_path("/", &inside) != nullptr || !supervisor_vfs_supported(v)) {
            return 14;
        }
        return filesystem_flush() ? 0 : 15;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(fsck_problems(d.image()), "");
}

// ---- power cuts ----

// One step of the writing run: a file of `size` bytes, or a directory.
struct Step {
    std::string path;
    long size;   // -1 for a directory
};

const std::vector<Step> run_steps = {
    {"/one.bin", 700},    {"/two.bin", 5000}, {"/dir", -1},          {"/dir/three.bin", 12000},
    {"/four.bin", 100},   {"/five.bin", 9000}, {"/dir/six.bin", 3000}, {"/seven.bin", 20000},
};

std::string content_of(const Step& s, size_t index) {
    return pattern(size_t(s.size), uint32_t(index + 1));
}

bool write_step(fs_user_mount_t* v, const Step& s, size_t index) {
    if (s.size < 0) {
        return supervisor_vfs_mkdir(v, s.path.c_str(), 0) == FR_OK;
    }
    supervisor_vfs_file_t f = {};
    if (supervisor_vfs_open_file(v, s.path.c_str(), SUPERVISOR_VFS_FILE_WRITE | SUPERVISOR_VFS_FILE_CREATE_ALWAYS, 0,
                                 &f) != FR_OK) {
        return false;
    }
    std::string data = content_of(s, index);
    bool ok = true;
    for (size_t at = 0; ok && at < data.size(); at += 1500) {
        uint32_t n = uint32_t(std::min<size_t>(1500, data.size() - at));
        uint32_t done = 0;
        ok = supervisor_vfs_write_file(&f, data.data() + at, n, &done) == FR_OK && done == n;
    }
    return supervisor_vfs_close_file(&f) == FR_OK && ok;
}

// Writes the steps, flushing after each; the ones that became durable are
// listed in `log`, one index per line.
int writing_run(const std::string& log, uint64_t cut_after) {
    if (!filesystem_init(true, false)) {
        return 3;
    }
    if (cut_after != UINT64_MAX) {
        tn_sim_flash::cut_power_after(cut_after);
    }
    std::ofstream out(log);
    fs_user_mount_t* v = filesystem_zinnworth();
    for (size_t i = 0; i < run_steps.size(); i++) {
        if (!write_step(v, run_steps[i], i) || !filesystem_flush()) {
            return 0;
        }
        out << i << std::endl;
    }
    return 0;
}

std::set<size_t> durable_steps(const std::string& log) {
    std::set<size_t> done;
    std::ifstream in(log);
    for (size_t i; in >> i;) {
        done.insert(i);
    }
    return done;
}

// What fsck.fat may report after a cut: the clusters and the second FAT copy
// of the file whose writing was interrupted.
std::vector<std::string> unexplained_fsck_lines(const std::string& report, const std::string& image) {
    const std::vector<std::string> expected_starts = {
        "fsck.fat ", "FATs differ but appear to be intact.", "  Using first FAT.", "Reclaimed ",
        "Leaving filesystem unchanged.", image + ":",
    };
    std::vector<std::string> odd;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        bool known = line.empty();
        for (const std::string& start : expected_starts) {
            known = known || line.rfind(start, 0) == 0;
        }
        if (!known) {
            odd.push_back(line);
        }
    }
    return odd;
}

TEST(PowerCut, EveryFlushedFileSurvivesACutAnywhere) {
    Drive base;
    ASSERT_EQ(boot(base.state(), first_boot), 0);
    Bytes made = read_file(base.dir.file("qspi-flash.bin"));
    // The flash operations of the whole run, to spread the cuts over it.
    uint64_t total = 0;
    {
        Drive d;
        write_file(d.dir.file("qspi-flash.bin"), made);
        ASSERT_EQ(boot(d.state(), [&] {
            tn_sim_flash::reset_counters();
            int rc = writing_run(d.dir.file("log"), UINT64_MAX);
            tn_sim_flash::Counters c = tn_sim_flash::counters(tn_sim_flash::Chip::Qspi);
            std::ofstream(d.dir.file("ops")) << c.programs + c.erases;
            return rc;
        }), 0);
        ASSERT_EQ(durable_steps(d.dir.file("log")).size(), run_steps.size());
        std::ifstream(d.dir.file("ops")) >> total;
    }
    ASSERT_GT(total, 40u);
    for (uint64_t cut = 0; cut < total; cut += 1 + total / 37) {
        Drive d;
        write_file(d.dir.file("qspi-flash.bin"), made);
        std::string log = d.dir.file("log");
        ASSERT_EQ(boot(d.state(), [&] { return writing_run(log, cut); }), 0) << cut;
        std::set<size_t> durable = durable_steps(log);
        ASSERT_EQ(boot(d.state(), mount_only), 0) << "cut " << cut << ": the volume must mount";
        std::string img = d.image();
        Tree now = mtools_tree(quote(img), d.dir);
        for (auto [path, content] : default_tree) {
            EXPECT_EQ(now[path], content) << "cut " << cut << " " << path;
        }
        for (size_t i : durable) {
            const Step& s = run_steps[i];
            std::optional<std::string> want;
            if (s.size >= 0) {
                want = content_of(s, i);
            }
            EXPECT_TRUE(now.count(s.path) && now[s.path] == want) << "cut " << cut << " " << s.path;
        }
        for (const std::string& line : unexplained_fsck_lines(fsck_problems(img), img)) {
            ADD_FAILURE() << "cut " << cut << ": " << line;
        }
    }
}

// ---- reset ----

TEST(Reset, NoPageRewriteIsUnderwayOrStartsAfterThePreparation) {
    Drive d;
    int rc = boot(d.state(), [] {
        supervisor_flash_init();
        Bytes a(512, 0x31), b(512, 0x32);
        if (supervisor_flash_write_blocks(a.data(), 50, 1) || supervisor_flash_write_blocks(b.data(), 50, 1)) {
            return 4;
        }
        supervisor_flash_prepare_for_reset();
        const flash_area* fa = nullptr;
        flash_area_open(5, &fa);
        Bytes raw(512);
        flash_area_read(fa, 50 * 512, raw.data(), 512);
        if (raw != b) {
            return 5;
        }
        std::atomic<bool> wrote{false};
        std::thread([&] {
            supervisor_flash_write_blocks(a.data(), 50, 1);
            wrote = true;
        }).detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return wrote ? 6 : 0;
    });
    EXPECT_EQ(rc, 0);
}

// Safe mode entered from an interrupt handler (an unbalanced interrupt
// enable there) resets the board just after a host wrote a file through the
// virtual disk, its last changed page still only in the flash cache: either
// with the device idle, or while the lazy flush is half-way through
// rewriting that page. The reset halts this program at once, so the flash
// file shows the chip as the reset left it, and it must hold exactly the
// volume mtools made.
std::atomic<bool> hold_rewrite{false};
std::atomic<bool> handler_ran{false};

void misuse_critical_section_in_interrupt() {
    tn_sim_isr_post([] {
        handler_ran = true;
        common_hal_mcu_enable_interrupts();
    });
}

// At the first block programmed back into the page being rewritten (the
// scratch page, at the chip's end, takes the page's copy before), the
// interrupt comes and finds the cache's lock held.
void interrupt_mid_rewrite(tn_sim_flash::Chip, tn_sim_flash::Access access, size_t offset) {
    if (access != tn_sim_flash::Access::Program || offset >= fs_blocks * 512 || !hold_rewrite.exchange(false)) {
        return;
    }
    misuse_critical_section_in_interrupt();
    for (int i = 0; i < 1000 && !handler_ran; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

TEST(Reset, AResetFromAnInterruptHandlerKeepsWhatTheHostWroteAndFinishesARewrite) {
    for (bool mid_rewrite : {false, true}) {
        Drive d;
        ASSERT_EQ(boot(d.state(), first_boot), 0);
        Bytes before = d.area();
        std::string img = d.image();
        std::string file = d.dir.file("kept.bin");
        std::string content = pattern(3000, 7);
        write_file(file, Bytes(content.begin(), content.end()));
        ASSERT_EQ(run("mcopy -i " + quote(img) + " " + quote(file) + " ::/kept.bin").status, 0);
        Bytes want = read_file(img);
        int rc = boot(d.state(), [&] {
            supervisor_flash_init();
            for (uint32_t b = 0; b < fs_blocks; b++) {
                const uint8_t* block = want.data() + size_t(b) * 512;
                if (!std::equal(block, block + 512, before.begin() + size_t(b) * 512) &&
                    flash_write_blocks(nullptr, block, b + 1, 1) != 0) {
                    return 4;
                }
            }
            if (mid_rewrite) {
                hold_rewrite = true;
                tn_sim_flash::on_access(interrupt_mid_rewrite);
                supervisor_flash_flush();
            } else {
                misuse_critical_section_in_interrupt();
            }
            std::this_thread::sleep_for(std::chrono::seconds(30));
            return 5;
        });
        EXPECT_EQ(rc, 200 + SIGABRT) << "the board resets; mid rewrite: " << mid_rewrite;
        EXPECT_TRUE(d.area() == want) << "mid rewrite: " << mid_rewrite;
    }
}

// ---- page rewrites ----

// A page of old content is rewritten from the cache (in RAM, or in the scratch
// page when the port heap is exhausted) with the power cut after every
// possible number of flash operations; after the restart the page holds all
// of the old or all of the new content, never a mixture.
class PageRewrite : public ::testing::TestWithParam<bool> {};

TEST_P(PageRewrite, ACutLeavesTheOldOrTheNewPage) {
    const bool scratch = GetParam();
    const uint32_t first = 24;   // page 3
    auto image = [](uint32_t seed) {
        std::string p = pattern(8 * 512, seed);
        Bytes b(p.begin(), p.end());
        std::fill_n(b.begin() + 3 * 512 + 96, 40, 0x00);    // a run of equal bytes, as metadata pages have
        std::fill_n(b.begin() + 6 * 512 + 200, 40, 0xFF);   // and an erased one
        return b;
    };
    const Bytes old_page = image(1);
    Bytes new_page = old_page;
    Bytes changed = image(2);
    std::copy(changed.begin() + 2 * 512, changed.begin() + 5 * 512, new_page.begin() + 2 * 512);
    // Old content on flash, then the rewrite with the power cut after `cut`
    // operations (none when `cut` is -1); the result file holds the number of
    // operations the rewrite took.
    auto rewrite = [&](const Drive& d, int64_t cut) {
        return boot(d.state(), [&] {
            supervisor_flash_init();
            if (supervisor_flash_write_blocks(old_page.data(), first, 8)) {
                return 4;
            }
            std::optional<HeapHog> hog;
            if (scratch) {
                hog.emplace();
            }
            tn_sim_flash::reset_counters();
            if (cut >= 0) {
                tn_sim_flash::cut_power_after(uint64_t(cut));
            }
            supervisor_flash_write_blocks(new_page.data() + 2 * 512, first + 2, 3);
            supervisor_flash_release_cache();
            tn_sim_flash::Counters c = tn_sim_flash::counters(tn_sim_flash::Chip::Qspi);
            std::ofstream(d.dir.file("ops")) << c.programs + c.erases;
            return 0;
        });
    };
    auto page_after_restart = [&](const Drive& d) {
        EXPECT_EQ(boot(d.state(), [] {
            supervisor_flash_init();
            return 0;
        }), 0);
        Bytes a = d.area();
        return Bytes(a.begin() + first * 512, a.begin() + (first + 8) * 512);
    };
    Drive whole;
    ASSERT_EQ(rewrite(whole, -1), 0);
    ASSERT_TRUE(page_after_restart(whole) == new_page);
    int64_t total = 0;
    std::ifstream(whole.dir.file("ops")) >> total;
    ASSERT_GT(total, 8);
    for (int64_t cut = 0; cut < total; cut++) {
        Drive d;
        ASSERT_EQ(rewrite(d, cut), 0);
        Bytes now = page_after_restart(d);
        EXPECT_TRUE(now == old_page || now == new_page) << "cut after " << cut << " of " << total;
    }
}

INSTANTIATE_TEST_SUITE_P(Caches, PageRewrite, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ScratchPage" : "Ram"; });

}  // namespace
