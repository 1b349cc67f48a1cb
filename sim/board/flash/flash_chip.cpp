/*
 * NOR flash chips backed by files (see sim_flash.h for the behaviour).
 *
 * A chip's bytes are a shared mapping of its file, so every program and erase
 * is in the file at once and survives the process; detach() syncs the mapping.
 * One mutex guards all chips: the main thread and the USB mass-storage thread
 * both reach the flash, and the power-cut count is shared by both chips.
 */
#include "sim/board/flash/flash_chip.h"
#include "zephyr/rtos_errno.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace tn_sim_flash {

namespace {

// Indexed by the value of Chip, as are kFiles and chips: Qspi is 0 and Internal is 1, so the three
// arrays must keep the enum's order.
constexpr ChipInfo kChips[2] = {
    {2 * 1024 * 1024, 4096, 1},   // QSPI NOR
    {1024 * 1024, 4096, 4},       // internal flash: programmed in words
};
constexpr const char* kFiles[2] = {"qspi-flash.bin", "internal-flash.bin"};

// bytes points either into the file mapping, when fd is 0 or more, or into memory, when fd is -1.
// It is null until the chip is first used without a file.
struct ChipState {
    uint8_t* bytes = nullptr;
    int fd = -1;
    std::vector<uint8_t> memory;
    Counters counters;
};

// Guards the chip and power-cut state below, but not access_hook, which is atomic because it is
// read before the lock is taken.
std::mutex lock;
ChipState chips[2];
bool attached = false;
bool cut = false;
bool cut_armed = false;
uint64_t ops_left = 0;
void (*cut_handler)() = nullptr;
std::atomic<void (*)(Chip, Access, size_t)> access_hook{nullptr};

ChipState& state(Chip c) { return chips[static_cast<int>(c)]; }

void use_memory(int i)
{
    chips[i].memory.assign(kChips[i].size, 0xFF);
    chips[i].bytes = chips[i].memory.data();
}

// Lock held. Creates the erased in-memory chip on first use, so the chip calls work before
// attach() and after detach().
uint8_t* bytes_of(Chip c)
{
    ChipState& s = state(c);
    if (!s.bytes) use_memory(static_cast<int>(c));
    return s.bytes;
}

// Lock held. An in-memory chip loses its contents here, and its next use starts erased. The
// counters, an armed cut and a cut already made are left as they are.
void unmap_all()
{
    for (int i = 0; i < 2; i++) {
        if (chips[i].fd >= 0) {
            msync(chips[i].bytes, kChips[i].size, MS_SYNC);
            munmap(chips[i].bytes, kChips[i].size);
            close(chips[i].fd);
            chips[i].fd = -1;
        }
        chips[i].bytes = nullptr;
        chips[i].memory.clear();
    }
    attached = false;
}

// Touches chips[i] only once every step has succeeded. After a failure unmap_all() therefore finds
// only the chips that were really mapped, and this function closes its own descriptor.
bool map_file(int i, const std::string& dir)
{
    std::string path = dir + "/" + kFiles[i];
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0) return false;
    struct stat st;
    size_t size = kChips[i].size;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return false;
    }
    if (size_t(st.st_size) != size) {
        // A new chip, or one of another size: start erased.
        std::vector<uint8_t> erased(size, 0xFF);
        if (ftruncate(fd, 0) != 0 || pwrite(fd, erased.data(), size, 0) != ssize_t(size)) {
            close(fd);
            return false;
        }
    }
    void* m = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) {
        close(fd);
        return false;
    }
    chips[i].fd = fd;
    chips[i].bytes = static_cast<uint8_t*>(m);
    return true;
}

// Compares len with the room left instead of adding off and len, which could wrap. In the
// 0x200000-byte chip, offset 0x1FFFFF leaves 1 byte, so a length of 2 is refused.
bool in_range(Chip c, size_t off, size_t len) { return off <= chip_info(c).size && len <= chip_info(c).size - off; }

// Takes one mutating operation from the budget; true when this one is cut.
bool consume_op()
{
    // With ops_left at 2, two operations pass and the third is cut; with 0 the very next one is.
    // The count disarms itself, so one arming gives one cut. Callers check range and alignment
    // first, so a refused call uses up nothing.
    if (!cut_armed) return false;
    if (ops_left) {
        ops_left--;
        return false;
    }
    cut_armed = false;
    cut = true;
    return true;
}

// Runs before the lock and before any check, so the hook also hears of operations that are then
// refused.
void announce(Chip chip, Access access, size_t off)
{
    if (auto hook = access_hook.load()) hook(chip, access, off);
}

}  // namespace

const ChipInfo& chip_info(Chip chip) { return kChips[static_cast<int>(chip)]; }

// All or nothing: if either file fails, both chips go back to memory. What an in-memory chip held
// before is not copied into its file.
bool attach(const std::string& state_dir)
{
    std::lock_guard<std::mutex> g(lock);
    unmap_all();
    for (int i = 0; i < 2; i++) {
        if (!map_file(i, state_dir)) {
            unmap_all();
            return false;
        }
    }
    attached = true;
    return true;
}

void detach()
{
    std::lock_guard<std::mutex> g(lock);
    unmap_all();
}

Counters counters(Chip chip)
{
    std::lock_guard<std::mutex> g(lock);
    return state(chip).counters;
}

void reset_counters()
{
    std::lock_guard<std::mutex> g(lock);
    for (ChipState& s : chips) s.counters = Counters{};
}

// Arm this after restore_power(), which drops the count. While power is cut, operations fail
// before they reach the count.
void cut_power_after(uint64_t operations)
{
    std::lock_guard<std::mutex> g(lock);
    cut_armed = true;
    ops_left = operations;
}

void on_power_cut(void (*handler)())
{
    std::lock_guard<std::mutex> g(lock);
    cut_handler = handler;
}

void on_access(void (*hook)(Chip chip, Access access, size_t offset))
{
    access_hook = hook;
}

void restore_power()
{
    std::lock_guard<std::mutex> g(lock);
    cut = false;
    cut_armed = false;
}

bool power_is_cut()
{
    std::lock_guard<std::mutex> g(lock);
    return cut;
}

int chip_read(Chip chip, size_t off, void* dst, size_t len)
{
    announce(chip, Access::Read, off);
    std::lock_guard<std::mutex> g(lock);
    // The range check comes before the power check, so a bad request gets EINVAL even while power
    // is cut. Only successful reads are counted.
    if (!in_range(chip, off, len)) return -ZEPHYR_EINVAL;
    if (cut) return -ZEPHYR_EIO;
    memcpy(dst, bytes_of(chip) + off, len);
    state(chip).counters.reads++;
    return 0;
}

int chip_program(Chip chip, size_t off, const void* src, size_t len)
{
    announce(chip, Access::Program, off);
    std::lock_guard<std::mutex> g(lock);
    size_t wb = chip_info(chip).write_block;
    if (!in_range(chip, off, len) || off % wb || len % wb) return -ZEPHYR_EINVAL;
    if (cut) return -ZEPHYR_EIO;
    bool cut_now = consume_op();
    // The half is taken in bytes, not write blocks: a cut 12-byte program on the internal flash
    // stores 6 bytes, one and a half words.
    size_t n = cut_now ? len / 2 : len;
    uint8_t* b = bytes_of(chip) + off;
    const uint8_t* s = static_cast<const uint8_t*>(src);
    for (size_t i = 0; i < n; i++) b[i] &= s[i];
    Counters& c = state(chip).counters;
    c.programs++;
    c.program_bytes += n;
    // The lock is not recursive, so a handler that called back into a function here that takes it,
    // even power_is_cut(), would deadlock.
    if (cut_now && cut_handler) cut_handler();
    return cut_now ? -ZEPHYR_EIO : 0;
}

int chip_erase(Chip chip, size_t off, size_t len)
{
    announce(chip, Access::Erase, off);
    std::lock_guard<std::mutex> g(lock);
    size_t ps = chip_info(chip).page_size;
    if (!in_range(chip, off, len) || off % ps || len % ps) return -ZEPHYR_EINVAL;
    if (cut) return -ZEPHYR_EIO;
    bool cut_now = consume_op();
    // A cut erase of three pages clears one whole page (3 / 2 = 1); a cut erase of one page clears
    // its first 2048 bytes.
    size_t n = cut_now ? (len / ps > 1 ? len / ps / 2 * ps : ps / 2) : len;
    memset(bytes_of(chip) + off, 0xFF, n);
    // Rounds up, so a half-erased page counts as one.
    state(chip).counters.erases += (n + ps - 1) / ps;
    if (cut_now && cut_handler) cut_handler();
    return cut_now ? -ZEPHYR_EIO : 0;
}

}  // namespace tn_sim_flash
