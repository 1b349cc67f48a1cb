/*
 * tindral-run on the simulated drive. The state directory holds the board's
 * flash files; start-up mounts the ZINNWORTH volume exactly as the board's
 * start-up does (formatting only a wholly blank flash), then makes Python the
 * volume's writer, as after boot.py remounted it: there is no USB host here.
 * The end of the run is the end of a program on the board: every finaliser
 * runs (so files left open are closed), then the volume is flushed. The state directory ":memory:"
 * is a blank flash that lives only as long as the process (for tests).
 *
 * TINDRAL_CUT_POWER_AFTER=N lets N more flash programs or erases complete,
 * counted from the start of the process (the format of a blank flash
 * included), and cuts the next one half-way. The board then stops at once:
 * the process ends with status 4 and "board halted: power cut" on stderr,
 * without a flush, leaving the flash files as the cut left the chip.
 */
#include "sim/host/drive_run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "py/gc.h"
#include "sim/board/flash/sim_flash.h"
#include "supervisor/port.h"
#include "supervisor/shared/filesystem.h"

namespace {

constexpr int POWER_CUT_STATUS = 4;
constexpr char CUT_ENV[] = "TINDRAL_CUT_POWER_AFTER";
constexpr char MEMORY_DRIVE[] = ":memory:";

bool attached = false;
bool used = false;

void halt_on_power_cut() {
    static const char text[] = "board halted: power cut\n";
    ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
    (void)ignored;
    _exit(POWER_CUT_STATUS);
}

bool arm_power_cut() {
    const char* text = getenv(CUT_ENV);
    if (text == nullptr) {
        return true;
    }
    char* end;
    unsigned long long n = strtoull(text, &end, 10);
    if (*text < '0' || *text > '9' || *end != '\0') {
        fprintf(stderr, "tindral-run: %s must be a count of flash operations\n", CUT_ENV);
        return false;
    }
    tn_sim_flash::on_power_cut(halt_on_power_cut);
    tn_sim_flash::cut_power_after(n);
    return true;
}

}  // namespace

bool tn_drive_start(const std::string& state_dir) {
    std::error_code ec;
    bool in_memory = state_dir == MEMORY_DRIVE;
    if (!in_memory) {
        std::filesystem::create_directories(state_dir, ec);
    }
    if (!in_memory && !tn_sim_flash::attach(state_dir)) {
        fprintf(stderr, "tindral-run: cannot use the flash files in %s\n", state_dir.c_str());
        return false;
    }
    attached = true;
    used = true;
    tn_sim_flash::reset_counters();
    if (!arm_power_cut()) {
        return false;
    }
    port_init();
    if (!filesystem_init(true, false)) {
        fprintf(stderr, "tindral-run: the drive in %s holds no volume that mounts\n", state_dir.c_str());
        return false;
    }
    filesystem_set_internal_concurrent_write_protection(true);
    filesystem_set_internal_writable_by_usb(false);
    return true;
}

bool tn_drive_finish() {
    if (!attached) {
        return true;
    }
    gc_sweep_all();
    bool flushed = !filesystem_present() || filesystem_flush();
    tn_sim_flash::detach();
    attached = false;
    return flushed;
}

std::string tn_drive_stats_fields() {
    if (!used) {
        return "";
    }
    uint64_t programs = 0;
    uint64_t erases = 0;
    for (auto chip : {tn_sim_flash::Chip::Qspi, tn_sim_flash::Chip::Internal}) {
        tn_sim_flash::Counters c = tn_sim_flash::counters(chip);
        programs += c.programs;
        erases += c.erases;
    }
    return ", \"flash_operations\": " + std::to_string(programs + erases) + ", \"flash_erases\": " +
           std::to_string(erases);
}
