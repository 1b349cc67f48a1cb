// Test support for USB: every case runs on a fresh board in a forked child
// (USB starts once per power cycle, and the firmware's USB state is static),
// with the drive in memory, the ZINNWORTH volume created and mounted as at
// start-up, and the simulated host on the other end of the cable.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "sim/host/usb_host.h"

namespace usbtest {

using bytes = std::vector<uint8_t>;

// Runs `body` on a fresh board; failures inside count for the calling test.
void on_fresh_board(const std::function<void()>& body);

struct boot_choices {
    bool console = true;
    bool data = false;
    bool drive = true;
    bool hid = true;
    bool python_writes = false;  // boot.py's remount: Python writes, the host reads
    bool vbus = true;            // plugged in when USB starts
    std::function<void()> boot_py;  // runs where boot.py would, after the defaults
};
// Start-up up to USB: drive, volume, defaults, boot.py's choices, usb_init,
// the serial layer.
void start_board(const boot_choices& choices = {});
// Attaches (when needed) and enumerates; fails the test when that fails.
tn_usb_host::device_info plug_in();
// Waits until the firmware has handled every message and callback the host
// caused so far; false when the work queue stopped (the board reset on it).
bool settle(int seconds = 5);

// What the disk driver told auto-reload.
extern std::atomic<int> reload_triggers;
extern std::atomic<int> usb_suspends;
extern std::atomic<int> usb_resumes;

std::string run(const std::string& cmd, int* status = nullptr);
std::string temp_dir();

}  // namespace usbtest
