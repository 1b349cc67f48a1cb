// The world at the chip's 48 GPIO pads (P0.00 = 0 ... P1.15 = 47). Each pad
// is a net: its level is resolved from the chip's own driver and from every
// outside driver on it (a part's pin, a jumper end, the control socket), and
// jumpers join pads into one net. Strong drivers win over pulls; two strong
// drivers that disagree are a contention fault (recorded, and the net reads
// low, as the stronger sink usually wins). A net with only pulls reads as
// the pulls say (both kinds together read low), and a floating net (no
// driver, no pull) reads low.
//
// Every change of a pad's level is time-stamped in board nanoseconds: by
// default with the changing thread's wire time (tn_sim_thread_ns, which
// advances with busy-waits, not with host speed); a model that emits a whole
// transfer passes explicit times (the _at calls). Watchers run on the thread
// that made the change, synchronously, with no lock held, so a watcher may
// drive pads itself (a part answering a clock edge).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class tn_drive : uint8_t { none, low, high, open_drain_low, pull_down, pull_up };

constexpr int tn_pad_count = 48;
// The chip's own driver id; outside drivers get ids from 1.
constexpr int tn_pads_chip_driver = 0;

// "P0_00" ... "P1_15"; the pad of such a name or of a number "0".."47", or -1.
std::string tn_pad_name(int pad);
int tn_pad_from_name(const std::string& name);
const char* tn_drive_name(tn_drive d);
// The drive of a name ("none", "low", "high", "open_drain_low", "pull_down",
// "pull_up"); false when it names none.
bool tn_drive_from_name(const std::string& name, tn_drive* d);

// A new outside driver (one per part pin, jumper end...). Names are for
// fault reports and read-outs; they need not be unique.
int tn_pads_driver(const char* name);
// Sets one driver's drive on a pad (tn_drive::none takes it off).
void tn_pads_set(int pad, int driver, tn_drive d);
void tn_pads_set_at(int pad, int driver, tn_drive d, uint64_t ns);
void tn_pads_set_chip(int pad, tn_drive d);
void tn_pads_set_chip_at(int pad, tn_drive d, uint64_t ns);
// The resolved level.
bool tn_pads_level(int pad);
// The time stamp a change made now on this thread would get.
uint64_t tn_pads_now();

// Who drives a pad's net, and how (the chip shows as "chip").
struct tn_pad_driver_info {
    int pad;
    int driver;
    std::string name;
    tn_drive drive;
};
std::vector<tn_pad_driver_info> tn_pads_drivers(int pad);
tn_drive tn_pads_chip_drive(int pad);

// Called on every change of the pad's resolved level; returns a watch id.
using tn_pad_watcher = void (*)(void* ctx, int pad, bool level);
int tn_pads_watch(int pad, tn_pad_watcher cb, void* ctx);
// A watcher that takes a bus's bytes from the bus itself and so needs none of
// the edges of the bus's bursts.
int tn_pads_watch_outside_bursts(int pad, tn_pad_watcher cb, void* ctx);
void tn_pads_unwatch(int watch_id);
// True while nothing looks at the pad's edges (no trace, jumper or watcher
// that wants bursts): a bus may then play a burst's bytes without them.
bool tn_pads_burst_unseen(int pad);

// Joins (or parts) two pads' nets.
void tn_pads_jumper(int a, int b);
void tn_pads_unjumper(int a, int b);
std::vector<std::pair<int, int>> tn_pads_jumpers();

struct tn_pad_fault {
    uint64_t ns;
    int pad;
    std::string drivers;  // "chip high, button low"
};
std::vector<tn_pad_fault> tn_pads_faults();
void tn_pads_faults_clear();

struct tn_pad_transition {
    uint64_t ns;
    int pad;
    bool level;
};
// A trace records every transition of the chosen pads (all when empty) from
// its start; stopping keeps what was recorded until the next start.
void tn_pads_trace_start(const std::vector<int>& pads = {});
void tn_pads_trace_stop();
bool tn_pads_tracing();
std::vector<tn_pad_transition> tn_pads_trace();
// Writes the trace as VCD (times from the trace's start, each pad a wire
// named by its pin name). timescale_ns 0 picks the coarsest power of ten
// within 1% of the shortest gap between two transitions (so a decoder sees
// the timing the firmware asked for, and a long trace stays small). False
// when the file cannot be written.
bool tn_pads_write_vcd(const char* path, uint64_t timescale_ns = 0);

// The count of level changes of a pad and the time of the last one.
uint64_t tn_pads_changes(int pad);
uint64_t tn_pads_last_change_ns(int pad);

// Back to a world with nothing attached (unit tests).
void tn_pads_reset();
