/*
 * The board's flash chips: the 2 MB QSPI NOR flash and the processor's 1 MB
 * internal flash, each a file in the board's state directory ("qspi-flash.bin",
 * "internal-flash.bin"), created erased (all 0xFF) when missing. Both behave as
 * NOR flash: erase sets a whole 4 KB page to 0xFF, programming ANDs the new
 * bytes into the old ones, so it only clears bits. Without attach() the chips
 * live in memory, erased, until the process ends.
 *
 * Power cut: after cut_power_after(n), n more program or erase operations
 * complete; the next one is cut half-way and fails with -EIO: a cut program
 * stores only the first half of its bytes, a cut erase erases the first half
 * of its pages (of a single page, its first half). From then on every
 * operation, reads included, fails with -EIO until restore_power(), which is
 * what the board's restart does. Reads never use up the count. A program
 * that stands for the whole board can ask to hear of the cut the moment it
 * happens (on_power_cut), so that nothing runs on after it. A test can hold
 * a reader or writer at a chosen point of its work (on_access).
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tn_sim_flash {

enum class Chip { Qspi, Internal };

struct Counters {
    uint64_t reads = 0;           // read calls
    uint64_t programs = 0;        // program calls
    uint64_t program_bytes = 0;
    uint64_t erases = 0;          // pages erased
};

// Maps the chips onto the files in state_dir (created when missing); false when a file cannot be used.
bool attach(const std::string& state_dir);
// Writes the chips back to their files and returns to erased in-memory chips.
void detach();

Counters counters(Chip chip);
void reset_counters();

void cut_power_after(uint64_t operations);
void restore_power();
bool power_is_cut();
// Called once per cut, on the thread whose operation was cut, with the chips'
// lock held and the cut operation's half already stored: it must not touch
// the flash (it is meant to end the process). Null removes it.
void on_power_cut(void (*handler)());
// Called on the operating thread before every read, program or erase, with
// no lock of the chips held, so it may wait for other threads. Null removes it.
enum class Access { Read, Program, Erase };
void on_access(void (*hook)(Chip chip, Access access, size_t offset));

}  // namespace tn_sim_flash
