// The fresh-board helper, start-up as the supervisor does it, and the
// auto-reload hooks that count what the disk driver reports.
#include "usb_fixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <future>
#include <memory>

#include "shared-bindings/usb_hid/__init__.h"
#include "shared-bindings/usb_cdc/__init__.h"
#include "shared-module/storage/usb_drive.h"
#include "sim/board/board.h"
#include "sim/rtos/sim_kernel.h"
#include "supervisor/port.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/flash.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/usb.h"

namespace usbtest {

// Gives each test a forked board, brings it up in start-up order and offers ways to wait for it
// and to run shell tools. The counters are fed by the global auto-reload hooks at the end, and
// each child counts in its own copy, so its counts never reach the parent.
std::atomic<int> reload_triggers{0};
std::atomic<int> usb_suspends{0};
std::atomic<int> usb_resumes{0};

void on_fresh_board(const std::function<void()>& body) {
    // Text still buffered at the fork would be printed by both processes.
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        body();
        fflush(stdout);
        // _exit keeps the child from returning into the parent's test run and skips stdio's own
        // flush, hence the fflush before it. The exit code carries the test result.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal fails WIFEXITED, so a crash counts as a failure too. An exit code
    // of 1 shows here as raw status 256.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the board's run failed, status " << status;
}

void start_board(const boot_choices& c) {
    tn_board_observe_resets(true);
    port_heap_init();
    supervisor_flash_init();
    ASSERT_TRUE(filesystem_init(true, false));
    filesystem_set_internal_concurrent_write_protection(true);
    filesystem_set_internal_writable_by_usb(true);
    usb_set_defaults();
    // What boot.py may choose.
    common_hal_usb_cdc_enable(c.console, c.data);
    if (!c.drive) {
        usb_drive_set_enabled(false);
    }
    if (!c.hid) {
        common_hal_usb_hid_disable();
    }
    if (c.boot_py) {
        c.boot_py();
    }
    // Overrides the USB-writable default set above, and must come before usb_init like the other
    // choices.
    if (c.python_writes) {
        filesystem_set_internal_writable_by_usb(false);
    }
    if (c.vbus) {
        tn_usb_host::attach();
        settle();
    }
    usb_init();
    serial_init();
}

tn_usb_host::device_info plug_in() {
    tn_usb_host::attach();
    auto info = tn_usb_host::enumerate();
    EXPECT_TRUE(info.has_value()) << "enumeration failed";
    settle();
    return info.value_or(tn_usb_host::device_info{});
}

bool settle(int seconds) {
    for (int round = 0; round < 3; round++) {
        // Shared ownership keeps the promise alive for a queued item that runs after a timeout has
        // already returned. The limit applies to each round, so the default 5 seconds can add up
        // to about 15.
        auto done = std::make_shared<std::promise<void>>();
        tn_sim_workqueue_submit([done] { done->set_value(); });
        if (done->get_future().wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
            return false;
        }
    }
    return true;
}

std::string run(const std::string& cmd, int* status) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    int s = pclose(p);
    if (status != nullptr) {
        *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    }
    return out;
}

std::string temp_dir() {
    // mkdtemp fills in the X's in place, so this must be a writable array. Callers remove the
    // directory.
    char name[] = "/tmp/tn-usb-XXXXXX";
    return mkdtemp(name);
}

}  // namespace usbtest

void autoreload_trigger() {
    usbtest::reload_triggers++;
}

void autoreload_suspend(uint32_t mask) {
    // Suspends for other reasons are not counted.
    if (mask & AUTORELOAD_SUSPEND_USB) {
        usbtest::usb_suspends++;
    }
}

void autoreload_resume(uint32_t mask) {
    if (mask & AUTORELOAD_SUSPEND_USB) {
        usbtest::usb_resumes++;
    }
}
