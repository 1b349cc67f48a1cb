// The board core: RAM placement and layout, the main thread's stack, resets
// (in place and by restarting the process), reset causes, the chip id and the
// random source.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "board/build_settings.h"
#include "sim/board/board.h"
#include "tests/unit/rtos/test_util.h"
#include "tn_hw.h"
#include "zephyr/drivers/hwinfo.h"
#include "zephyr/kernel.h"
#include "zephyr/random/random.h"
#include "zephyr/sys/reboot.h"

namespace {

TEST(Board, RamLayout) {
    const tn_hw_ram_layout& ram = tn_hw_ram();
#if !defined(TN_SANITIZE)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ram.image_start), tn_board_ram_base);
#endif
    EXPECT_EQ(ram.ram_end - ram.image_start, static_cast<ptrdiff_t>(tn_board_ram_size));
    EXPECT_EQ(ram.image_end - ram.image_start, static_cast<ptrdiff_t>(tn_board_image_size));
    auto* saved = reinterpret_cast<volatile uint8_t*>(&tn_hw_saved_word());
    // The saved word fills the last four bytes of the image.
    EXPECT_EQ(saved + 4, ram.image_end);
}

// Filled in by probe_main while it runs on the board's main thread, and checked by the test once
// that thread's function has returned.
struct main_probe {
    uintptr_t start, top, local;
    int prio;
};

main_probe seen;

int probe_main() {
    int local = 0;
    const k_thread* self = k_current_get();
    // The usable top lies delta bytes below the end of the stack area, so top - start is size -
    // delta, and that is what must equal the configured size.
    seen = {self->stack_info.start, self->stack_info.start + self->stack_info.size - self->stack_info.delta,
            reinterpret_cast<uintptr_t>(&local), self->prio};
    // The value has to come back through tn_board_run_main, which shows that the probe really ran
    // to its end.
    return 42;
}

TEST(Board, MainThreadRunsOnABoardSizedStackInRam) {
    EXPECT_EQ(tn_board_run_main(probe_main), 42);
    const tn_hw_ram_layout& ram = tn_hw_ram();
    EXPECT_EQ(seen.top - seen.start, tn_board_main_stack_size);
    EXPECT_GT(seen.local, seen.start);
    EXPECT_LT(seen.local, seen.top);
    EXPECT_GE(seen.start, reinterpret_cast<uintptr_t>(ram.image_start));
    EXPECT_LT(seen.top, reinterpret_cast<uintptr_t>(ram.image_end));
}

// The deepest frame the overflowing child reached, in memory shared with it.
volatile uintptr_t* deepest = nullptr;
// Volatile, so the compiler has to read it at each level and cannot reason about whether the
// recursion ends.
volatile bool keep_recursing = true;

// Uses up stack at every level: frame is volatile, and adding frame[0] after the call keeps it
// from being a tail call. The address is stored before going deeper, so the last value written
// survives the fault.
int recurse(int depth) {
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    *deepest = reinterpret_cast<uintptr_t>(&frame[0]);
    return keep_recursing ? recurse(depth + 1) + frame[0] : 0;
}

int overflow_main() {
    return recurse(0);
}

TEST(Board, MainStackOverflowFaultsInBoardRamAndHaltsTheBoard) {
#if defined(TN_SANITIZE)
    GTEST_SKIP() << "the sanitizer reports overflows itself";
#endif
    // The mapping is shared so that what the child stores is still readable here after it has
    // died; a private one would leave the parent's copy at zero.
    deepest = static_cast<volatile uintptr_t*>(
        mmap(nullptr, sizeof(uintptr_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(deepest, MAP_FAILED);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(err[1], STDERR_FILENO);
        tn_board_run_main(overflow_main);
        // Reached only if the overflow did not end the process. The normal exit then fails the
        // WIFSIGNALED check.
        _exit(0);
    }
    // With the parent's write end closed, the read below returns zero if the child dies without a
    // message, instead of blocking.
    close(err[1]);
    char text[256] = {};
    // Reading one byte less than the zero-filled buffer keeps the text terminated for strstr.
    ssize_t n = read(err[0], text, sizeof text - 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_GT(n, 0);
    EXPECT_NE(std::strstr(text, "board halted"), nullptr);
    const tn_hw_ram_layout& ram = tn_hw_ram();
    uintptr_t base = reinterpret_cast<uintptr_t>(ram.image_start);
    // The deepest frame must not lie below the image, and must be less than half a main stack's
    // size above its start: for a stack of 8192 bytes, under base + 4096.
    EXPECT_GE(*deepest, base);
    EXPECT_LT(*deepest, base + tn_board_main_stack_size / 2) << "the stack went far past the board's size";
}

// Runs `fn` on a thread that a reset parks for good; waits for the reset.
template <class Fn>
bool resets_in_place(Fn fn) {
    // The count is taken before the thread starts; taken later, it might already include the
    // reset, and the wait would see no increase. The thread is detached because a parked thread
    // could never be joined.
    uint32_t before = tn_board_reset_count();
    std::thread(fn).detach();
    return eventually([&] { return tn_board_reset_count() > before; });
}

TEST(Board, RebootKeepsOnlyTheNoInitWords) {
    tn_board_observe_resets(true);
    const tn_hw_ram_layout& ram = tn_hw_ram();
    tn_hw_saved_word() = 0xB70005D1;
    tn_hw_gpregret_set(0x57);
    // Cause bits add up, so they are cleared here to leave the software reset as the sole one
    // afterwards.
    hwinfo_clear_reset_cause();
    // The 16 bytes written end 48 bytes before the image does, clear of the saved word in its last
    // four.
    uint8_t* image_word = ram.image_end - 64;
    std::memset(image_word, 0xA5, 16);
    // Taken before the allocation: the figures must match again after the reset although block is
    // never freed.
    sys_memory_stats fresh;
    malloc_runtime_stats_get(&fresh);
    void* block = k_malloc(1000);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 1000);
    // Static storage lets the timer callback use fired without a capture, which it needs to
    // convert to a plain function pointer.
    static k_timer timer;
    static std::atomic<int> fired{0};
    k_timer_init(&timer, [](k_timer*) { fired++; }, nullptr);
    k_timer_start(&timer, K_MSEC(200), K_MSEC(200));

    ASSERT_TRUE(resets_in_place([] { sys_reboot(SYS_REBOOT_WARM); }));

    EXPECT_EQ(tn_hw_saved_word(), 0xB70005D1u);
    EXPECT_EQ(tn_hw_gpregret_get(), 0x57);
    uint32_t cause = 0;
    ASSERT_EQ(hwinfo_get_reset_cause(&cause), 0);
    EXPECT_EQ(cause, RESET_SOFTWARE);
    EXPECT_EQ(image_word[0], 0);
    EXPECT_EQ(static_cast<uint8_t*>(block)[0], 0);
    sys_memory_stats after;
    malloc_runtime_stats_get(&after);
    EXPECT_EQ(after.free_bytes, fresh.free_bytes);
    // Two full periods of the timer, so one that had survived the reset would show up in fired.
    k_sleep(K_MSEC(400));
    EXPECT_EQ(fired, 0);
}

// The first check needs a process in which the board has not been reset and the cause not cleared
// before.
TEST(Board, ResetCauseBitsAccumulateUntilCleared) {
    tn_board_observe_resets(true);
    uint32_t cause = 0;
    hwinfo_get_reset_cause(&cause);
    EXPECT_EQ(cause, RESET_POR);
    ASSERT_TRUE(resets_in_place([] { tn_board_reset(RESET_PIN); }));
    hwinfo_get_reset_cause(&cause);
    EXPECT_EQ(cause, RESET_POR | RESET_PIN);
    hwinfo_clear_reset_cause();
    hwinfo_get_reset_cause(&cause);
    EXPECT_EQ(cause, 0u);
}

// A reboot restarts this very test in a new process; that instance finds the
// kept descriptor and reports through it what it inherited.
constexpr int stray_fd = 900;

TEST(Board, RebootRestartsTheProcessWithTheWordsAndKeptDescriptors) {
    // A descriptor kept under this name exists only in the restarted instance, which reports and
    // leaves through _exit. The first run finds none and goes on to fork.
    if (int fd = tn_board_kept_fd("report"); fd >= 0) {
        uint32_t cause = 0;
        hwinfo_get_reset_cause(&cause);
        uint32_t report[4] = {tn_hw_saved_word(), tn_hw_gpregret_get(), cause,
                              static_cast<uint32_t>(fcntl(stray_fd, F_GETFD) >= 0)};
        ssize_t n = write(fd, report, sizeof report);
        _exit(n == sizeof report ? 0 : 1);
    }
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_fds[0]);
        tn_board_restart_on_reset(true);
        tn_board_keep_fd("report", pipe_fds[1]);
        dup2(open("/dev/null", O_RDONLY), stray_fd);  // not kept: must not survive
        tn_hw_saved_word() = 0x12345678;
        tn_hw_gpregret_set(0x4E);
        sys_reboot(SYS_REBOOT_WARM);
    }
    // Otherwise the parent's own write end would keep the pipe open, and the loop below could wait
    // forever for a child that died without reporting.
    close(pipe_fds[1]);
    uint32_t report[4] = {};
    ssize_t got = 0;
    // A pipe may deliver the 16 bytes in pieces. End of file or an error leaves got short, which
    // is checked after the child has been reaped.
    while (got < static_cast<ssize_t>(sizeof report)) {
        ssize_t n = read(pipe_fds[0], reinterpret_cast<char*>(report) + got, sizeof report - got);
        if (n <= 0) {
            break;
        }
        got += n;
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof report));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(report[0], 0x12345678u);
    EXPECT_EQ(report[1], 0x4Eu);
    EXPECT_EQ(report[2], RESET_POR | RESET_SOFTWARE);
    EXPECT_EQ(report[3], 0u);
}

TEST(Board, DeviceIdIsStablePerBoardAndDiffersBetweenBoards) {
    uint8_t a[8], b[8], c[8], longer[16];
    tn_board_set_identity("/state/one");
    ASSERT_EQ(hwinfo_get_device_id(a, sizeof a), 8);
    ASSERT_EQ(hwinfo_get_device_id(b, sizeof b), 8);
    // The result is the length of the id, not of the buffer: 16 bytes of room still give 8.
    EXPECT_EQ(hwinfo_get_device_id(longer, sizeof longer), 8);
    tn_board_set_identity("/state/two");
    hwinfo_get_device_id(c, sizeof c);
    EXPECT_EQ(std::memcmp(a, b, 8), 0);
    EXPECT_NE(std::memcmp(a, c, 8), 0);
}

// If the call left the buffers alone, both would stay zero and compare equal. Two real 64-byte
// draws match with a chance of 1 in 2^512.
TEST(Board, SecureRandomFillsTheBuffer) {
    uint8_t a[64] = {}, b[64] = {};
    ASSERT_EQ(sys_csrand_get(a, sizeof a), 0);
    ASSERT_EQ(sys_csrand_get(b, sizeof b), 0);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

}  // namespace
