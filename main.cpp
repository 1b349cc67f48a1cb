/*
 * The supervisor's spine: the start-up order, the one run of boot.py, and the
 * endless cycle of running the code file, blinking the result and waiting,
 * the REPL, and running again.
 *
 * Every run (boot.py, the code file, the REPL) has its own interpreter
 * instance: start_qx takes the Python stack and the first heap area from the
 * port heap, cleanup_after_vm gives them back. Between runs no collected heap
 * exists, so everything kept from one run to the next (the last traceback
 * text, the next-code configuration) lives in the port heap, and the result
 * record drops its exception object when the run's heap goes.
 *
 * Console text follows two paths: messages go through the standard output
 * (LF becomes CR LF, and boot.py's capture sees them); control sequences and
 * the status line go straight to the consoles with serial_write.
 */
#include "main.h"

#include <zephyr/drivers/hwinfo.h>

#include <algorithm>
#include <cstring>

#include "board/board_display.h"
#include "board/build_settings.h"
#include "extmod/vfs.h"
#include "py/builtinimport.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/objlist.h"
#include "py/objtype.h"
#include "py/print.h"
#include "py/pystack.h"
#include "py/qstr.h"
#include "py/reader.h"
#include "py/runtime.h"
#include "py/state.h"
#include "shared-bindings/_bleio/Adapter.h"
#include "supervisor/shared/bluetooth/bluetooth.h"
#include "shared-bindings/board/__init__.h"
#include "shared-module/displayio/legacy/__init__.h"
#include "shared/readline/readline.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/status_bar.h"
#include "supervisor/shared/status_leds.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/translate/translate.h"
#include "supervisor/shared/usb.h"
#include "supervisor/shared/workflow.h"

// One port-heap block that also holds its strings, so a single port_free in run_code_py releases
// the record together with the file name and the directory it points to.
supervisor_next_code_info_t* next_code_configuration = nullptr;
// Owned here and released by keep_traceback_text with port_free, so whatever is stored must come
// from the port heap; it has to outlive the collected heap of the run that raised.
char* prev_traceback_string = nullptr;

namespace {

// The order is the priority: maybe_run_list stops at the first name that exists, so with both
// code.txt and code.py on the drive only code.txt runs.
constexpr const char* code_files[] = {"code.txt", "code.py", "main.py", "main.txt"};
constexpr const char* double_extension_files[] = {"code.txt.py", "code.py.txt", "code.txt.txt", "code.py.py",
                                                  "main.txt.py", "main.py.txt", "main.txt.txt", "main.py.py"};
constexpr const char* boot_files[] = {"boot.py", "boot.txt"};
constexpr const char* repl_files[] = {"repl.py"};

constexpr char clear_line[] = "\x1b[2K\x1b[0G";
// Room left below the machine-stack limit for the handlers that report an overflow.
constexpr size_t stack_margin = 1024;
constexpr uint32_t blink_on_ms = 100;
constexpr uint32_t blink_period_ms = 400;
constexpr uint32_t blink_pause_ms = 5000;
constexpr uint32_t boot_out_settle_ms = 1000;

pyexec_result_t _exec_result = {};
// Non-null only while a file or the REPL is running; supervisor_execution_status prints it in
// place of the last result.
const char* _current_executing_filename = nullptr;
bool _vm_is_running = false;
void* _pystack = nullptr;
void* _heap = nullptr;

void serial_print_strn(void*, const char* text, size_t len) {
    serial_write_substring(text, static_cast<uint32_t>(len));
}
// Straight to the consoles: neither converted nor captured.
constexpr qx_print_t serial_print = {nullptr, serial_print_strn};

// A configured size below `minimum` cannot start the VM, so it would leave
// the board unbootable: the default is used instead.
// The smallest sizes that still run a program of a few calls.
constexpr size_t min_pystack_size = 1024;
constexpr size_t min_heap_start_size = 4096;

// The configured size counts only outside safe mode and from `minimum` up: with a minimum of 1024,
// a setting of 512 or -1 leaves the default in place. *size must match the block that is returned,
// because start_qx computes the end of the area from it.
void* _allocate_memory(safe_mode_t safe_mode, const char* key, size_t default_size, size_t minimum, size_t* size) {
    *size = default_size;
    int32_t configured = 0;
    if (safe_mode == SAFE_MODE_NONE && settings_get_int(key, &configured) == SETTINGS_OK &&
        configured >= static_cast<int32_t>(minimum)) {
        *size = static_cast<size_t>(configured);
    }
    void* p = port_malloc(*size, false);
    // A configured size can be valid yet larger than the port heap can give. The default is then
    // tried, and *size is put back first so that it describes the smaller block.
    if (p == nullptr) {
        *size = default_size;
        p = port_malloc(default_size, false);
    }
    if (p == nullptr) {
        reset_into_safe_mode(SAFE_MODE_NO_HEAP);
    }
    return p;
}

// Both lists are built in the run's own heap and vanish with it, so start_qx calls this on every
// start, after gc_init and qx_init.
void set_sys_path() {
    qx_obj_t entries[] = {QX_OBJ_NEW_QSTR(QX_QSTR_), QX_OBJ_NEW_QSTR(qstr_from_str("/")),
                          QX_OBJ_NEW_QSTR(qstr_from_str("/lib"))};
    QX_STATE_VM(sys_mutable)[0] = qx_obj_new_list(3, entries);
    QX_STATE_VM(qx_sys_argv_obj) = qx_obj_new_list(0, nullptr);
}

// Changing directory raises when the path is missing; a board without its
// drive simply stays where it is.
bool change_directory(const char* path) {
    nlr_buf_t nlr;
    // nlr_push answers 0 when the buffer is set and returns a second time, non-zero, when
    // something below raises. Only the path without a raise may call nlr_pop, as the raise has
    // already taken the buffer off the chain.
    if (nlr_push(&nlr) == 0) {
        qx_vfs_chdir(QX_OBJ_NEW_QSTR(qstr_from_str(path)));
        nlr_pop();
        return true;
    }
    return false;
}

// Must run while the collected heap still exists, since the text is made from the exception
// object. The old text goes first in every case, so a run that ends normally or by a reload leaves
// null behind, not a stale traceback.
void keep_traceback_text(qx_obj_t exception) {
    port_free(prev_traceback_string);
    prev_traceback_string = nullptr;
    if (exception != QX_OBJ_NULL && exception != QX_OBJ_FROM_PTR(&QX_STATE_VM(qx_reload_exception))) {
        prev_traceback_string = pyexec_exception_text(exception);
    }
}

// Its own frame, so that no local of the caller's walk lives across the unwinding.
void umount_or_unlink(qx_vfs_mount_t* entry) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qx_vfs_umount(entry->obj);
        nlr_pop();
    } else if (QX_STATE_VM(vfs_mount_table) == entry) {
        QX_STATE_VM(vfs_mount_table) = entry->next;  // a failed unmount must not stop the walk
    }
}

// Unmounts every mount that lives in the run's heap; the static root stays.
void remove_user_mounts() {
    qx_vfs_mount_t* entry = QX_STATE_VM(vfs_mount_table);
    while (entry != nullptr) {
        // Entries outside the collected heap outlive the run and are stepped over. The test needs
        // the heap's bounds, and the entries are read from that heap, so this walk comes before
        // gc_deinit.
        if (!gc_ptr_on_heap(entry)) {
            entry = entry->next;
            continue;
        }
        umount_or_unlink(entry);
        entry = QX_STATE_VM(vfs_mount_table);
    }
    // The current directory may have been on a mount that is now gone, so it is pointed at the
    // last entry still in the table, or at null when the table is empty.
    qx_vfs_mount_t* last = QX_STATE_VM(vfs_mount_table);
    while (last != nullptr && last->next != nullptr) {
        last = last->next;
    }
    QX_STATE_VM(vfs_cur) = last;
}

void clear_exec_result() {
    _exec_result = {};
}

// Runs the first of the names that is a file and reports whether one was found, not whether it
// succeeded; success or failure is in _exec_result. The record is cleared even when nothing is
// found, so a caller never reads the outcome of an earlier file.
template <size_t N>
bool maybe_run_list(const char* const (&names)[N]) {
    clear_exec_result();
    const char* found = nullptr;
    for (const char* name : names) {
        if (qx_vfs_import_stat(name) == QX_IMPORT_STAT_FILE) {
            found = name;
            break;
        }
    }
    if (found == nullptr) {
        _current_executing_filename = nullptr;
        return false;
    }
    _current_executing_filename = found;
    serial_write(clear_line);
    qx_hal_stdout_tx_str(found);
    serial_write_compressed(QX_ERROR_TEXT(" output:\n"));
    supervisor_status_bar_update();
    pyexec_file(found, &_exec_result);
    // The atexit callbacks run here into the result when the module exists.
    _current_executing_filename = nullptr;
    supervisor_status_bar_update();
    return true;
}

// Wraps the name in an array of one, so a configured file gets the same output line, status bar
// updates and result handling as the built-in names.
bool maybe_run_one(const char* name) {
    const char* names[] = {name};
    return maybe_run_list(names);
}

// ---- boot.py ----

void print_boot_header() {
    pyexec_print_banner(&qx_plat_print);
    qx_printf(&qx_plat_print, "\nBoard ID:%s\n", tn_board_id);
    uint8_t uid[8] = {};
    hwinfo_get_device_id(uid, sizeof uid);
    qx_printf(&qx_plat_print, "UID:");
    for (uint8_t b : uid) {
        qx_printf(&qx_plat_print, "%02X", b);
    }
    qx_printf(&qx_plat_print, "\n");
}

// Comparing first spares the drive a write on each start that prints the same text. A failure to
// open, allocate or read counts as changed, so the file is then written.
bool boot_out_unchanged(fs_user_mount_t* v, vstr_t* captured) {
    supervisor_vfs_file_t file = {};
    if (supervisor_vfs_open_file(v, "/boot_out.txt", SUPERVISOR_VFS_FILE_READ, 0, &file) != FR_OK) {
        return false;
    }
    // One byte more than the capture is asked for, so that a longer old file shows itself: with
    // 100 captured bytes and a 120-byte file, 101 bytes arrive, done differs from len, and the
    // file is rewritten. Comparing only the first 100 bytes could miss the leftover tail.
    size_t len = vstr_len(captured);
    auto* old = static_cast<char*>(gc_alloc(TN_BOOT_OUTPUT_SIZE + 1, 0));
    uint32_t done = 0;
    FRESULT res = old == nullptr ? FR_NOT_ENOUGH_CORE
                                 : supervisor_vfs_read_file(&file, old, static_cast<uint32_t>(len + 1), &done);
    supervisor_vfs_close_file(&file);
    return res == FR_OK && done == len && memcmp(old, vstr_str(captured), len) == 0;
}

void write_boot_out(fs_user_mount_t* v, vstr_t* captured) {
    qx_hal_delay_ms(boot_out_settle_ms);
    supervisor_vfs_file_t file = {};
    uint8_t mode = SUPERVISOR_VFS_FILE_WRITE | SUPERVISOR_VFS_FILE_CREATE_ALWAYS;
    // A drive that cannot be written just goes without the report; start-up continues.
    if (supervisor_vfs_open_file(v, "/boot_out.txt", mode, 0, &file) != FR_OK) {
        return;
    }
    uint32_t done = 0;
    supervisor_vfs_write_file(&file, vstr_str(captured), static_cast<uint32_t>(vstr_len(captured)), &done);
    supervisor_vfs_close_file(&file);
    filesystem_flush();
}

void run_boot_py(safe_mode_t safe_mode) {
    // _allocate_memory asks for this mode when not even the default size could be had, and
    // start_qx would need the same memory again.
    if (safe_mode == SAFE_MODE_NO_HEAP) {
        return;
    }
    // Only boot.py and its report depend on this. The interpreter is started and torn down either
    // way, with usb_set_defaults called in between.
    bool ok_to_run = filesystem_present() && safe_mode == SAFE_MODE_NONE && QX_STATE_VM(vfs_mount_table) != nullptr;
    start_qx(safe_mode);
    usb_set_defaults();
    if (ok_to_run) {
        fs_user_mount_t* v = filesystem_zinnworth();
        supervisor_status_bar_suspend();
        vstr_t capture;
        vstr_init(&capture, TN_BOOT_OUTPUT_SIZE);
        // From here the standard output is also collected for boot_out.txt. The pointer refers to
        // a local of this block, so it must be null again before the block ends, and before the
        // comparison so that the report is final.
        boot_output = &capture;
        // Lifted only for the span in which boot.py runs and the report is written, then restored
        // below.
        filesystem_set_ignore_write_protection(v, true);
        print_boot_header();
        port_boot_info();
        maybe_run_list(boot_files);
        boot_output = nullptr;
        supervisor_status_bar_resume();
        // The comparison buffer comes from the collected heap, so this has to precede
        // cleanup_after_vm.
        if (!boot_out_unchanged(v, &capture)) {
            write_boot_out(v, &capture);
        }
        filesystem_set_ignore_write_protection(v, false);
    }
    cleanup_after_vm(_exec_result.exception);
    _exec_result.exception = QX_OBJ_NULL;
}

// ---- the code file ----

struct blink_t {
    uint32_t color;
    uint32_t count;
};

// An exception is tested first and so outranks safe mode. The count is the number of flashes in
// each cycle of wait_after_run.
blink_t result_blink(safe_mode_t safe_mode) {
    if (_exec_result.return_code == PYEXEC_EXCEPTION) {
        return {STATUS_COLOR_RED, 2};
    }
    if (safe_mode != SAFE_MODE_NONE) {
        return {STATUS_COLOR_YELLOW, 3};
    }
    return {STATUS_COLOR_GREEN, 1};
}

void print_wait_prompt(safe_mode_t safe_mode) {
    serial_write(clear_line);
    if (autoreload_is_enabled()) {
        serial_write_compressed(
            QX_ERROR_TEXT("Auto-reload is on. Simply save files over USB to run them or enter REPL to disable.\n"));
    } else {
        serial_write_compressed(QX_ERROR_TEXT("Auto-reload is off.\n"));
    }
    if (safe_mode != SAFE_MODE_NONE) {
        serial_write_compressed(QX_ERROR_TEXT("Running in safe mode! Not running saved code.\n"));
    }
    print_safe_mode_message(safe_mode);
    serial_write("\r\n");
    serial_write_compressed(QX_ERROR_TEXT("Press any key to enter the REPL. Use CTRL-D to reload.\n"));
    if (safe_mode != SAFE_MODE_NONE) {
        reset_port();
    }
}

class result_led {
public:
    void show(uint32_t color) {
        // The wait loop calls show on every pass of a lit phase; the flag makes only the first one
        // set up the LED. A different colour therefore takes effect only after off.
        if (!on_) {
            status_led_init();
            new_status_color(color);
            on_ = true;
        }
    }
    void off() {
        if (on_) {
            new_status_color(STATUS_COLOR_OFF);
            status_led_deinit();
            on_ = false;
        }
    }

private:
    bool on_ = false;
};

// Blinks the result and waits for a reload, Ctrl-D (true) or another key
// (false, the REPL follows).
bool wait_after_run(safe_mode_t safe_mode, uint8_t* keep_mask) {
    blink_t blink = result_blink(safe_mode);
    uint64_t blink_time = uint64_t{blink_period_ms} * blink.count;
    // For three yellow flashes blink_time is 1200 ms and the cycle 6200 ms: at 450 ms the phase is
    // 50, so the LED is lit and changes in 50 ms; at 1300 ms it is dark for another 4900 ms.
    uint64_t cycle = blink_time + blink_pause_ms;
    uint64_t start = supervisor_ticks_ms64();
    bool prompted = false;
    result_led led;
    bool result = false;
    for (;;) {
        background_callback_run_all();
        if (autoreload_ready()) {
            *keep_mask |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD;
            autoreload_reset();
            result = true;
            break;
        }
        bool connected = serial_connected();
        // While an auto-reload is pending, keys stay unread and the loop goes on until the reload
        // is ready, so typing cannot divert it into the REPL.
        if (connected && serial_bytes_available() > 0 && !autoreload_pending()) {
            // The key is consumed here, so the one that opens the REPL does not appear as its
            // first input.
            if (serial_read() == '\x04') {
                supervisor_set_run_reason(RUN_REASON_REPL_RELOAD);
                result = true;
            }
            break;
        }
        if (!connected) {
            // Forgetting the prompt on a disconnect makes the next console that connects see it
            // again.
            prompted = false;
        } else if (!prompted && !autoreload_pending()) {
            print_wait_prompt(safe_mode);
            prompted = true;
        }
        // An e-paper display that still wants attention is refreshed here once displays exist.
        uint64_t elapsed = supervisor_ticks_ms64() - start;
        uint64_t next_change;
        if (elapsed < blink_time) {
            uint64_t phase = elapsed % blink_period_ms;
            if (phase < blink_on_ms) {
                led.show(blink.color);
                next_change = blink_on_ms - phase;
            } else {
                led.off();
                next_change = blink_period_ms - phase;
            }
        } else if (elapsed < cycle) {
            led.off();
            next_change = cycle - elapsed;
        } else {
            // Restarts from the present time, not from start + cycle, so a late wake-up does not
            // shorten the next cycle. The loop must start over here because next_change has no
            // value yet.
            start = supervisor_ticks_ms64();
            continue;
        }
        // A pending auto-reload runs when its quiet time ends, not when the blink does.
        next_change = std::min<uint64_t>(next_change, autoreload_ms_until_ready());
        port_interrupt_after_ticks(static_cast<uint32_t>(next_change));
        port_idle_until_interrupt();
    }
    // The loop can end in the middle of a flash, so the LED is released here as well.
    led.off();
    return result;
}

// Runs the next-code file when one is set; false when nothing ran.
bool run_next_code_file(uint8_t* options) {
    supervisor_next_code_info_t* info = next_code_configuration;
    if (info == nullptr) {
        return false;
    }
    // Marks the configuration as used. If the flag is present again after the run, the
    // configuration was set during it, and run_code_py keeps it for the next one.
    info->options &= static_cast<uint8_t>(~SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET);
    *options = info->options;
    // The options have already been handed out at this point, so they also govern the default
    // files that run when no name is set or the named file is missing.
    if (info->filename[0] == '\0') {
        return false;
    }
    if (info->working_directory != nullptr) {
        change_directory(info->working_directory);
    }
    if (maybe_run_one(info->filename)) {
        return true;
    }
    qx_hal_stdout_tx_str(info->filename);
    serial_write_compressed(QX_ERROR_TEXT(" not found.\n"));
    return false;
}

void run_default_code_files() {
    if (maybe_run_list(code_files)) {
        return;
    }
    // Reached only when none of the plain names exists. The warning follows the file's own output,
    // as maybe_run_list returns after the run.
    if (maybe_run_list(double_extension_files)) {
        serial_write_compressed(QX_ERROR_TEXT("WARNING: Your code filename has two extensions\n"));
    }
}

bool run_code_py(safe_mode_t safe_mode) {
    // The bits that let the next-code configuration survive this call. NEWLY_SET is in from the
    // start; the way the run ends adds a sticky bit, and wait_after_run may add the one for
    // reloads.
    uint8_t keep_mask = SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
    bool skip_wait = false;
    bool reload_now = false;
    bool runs = safe_mode == SAFE_MODE_NONE;
    if (runs) {
        filesystem_flush();
        // With a reload already pending, a run would soon be stopped again. Skipping it leads
        // straight to wait_after_run, which returns true once the reload is ready.
        runs = !autoreload_pending();
    }
    if (runs) {
        start_qx(safe_mode);
        usb_setup_with_vm();
        // A copy, because the code may replace the configuration while it runs; what happens
        // afterwards follows the options it was started with.
        uint8_t options = 0;
        if (!run_next_code_file(&options)) {
            run_default_code_files();
        }
        int rc = _exec_result.return_code;
        if ((rc & PYEXEC_RELOAD) != 0 && supervisor_get_run_reason() == RUN_REASON_AUTO_RELOAD) {
            serial_write_compressed(QX_ERROR_TEXT("\nCode stopped by auto-reload. Reloading soon.\n"));
        } else {
            serial_write_compressed(QX_ERROR_TEXT("\nCode done running.\n"));
        }
        _vm_is_running = false;
        cleanup_after_vm(_exec_result.exception);
        // The object lay in the heap that was just given back. The return code stays valid and
        // still picks the blink colour.
        _exec_result.exception = QX_OBJ_NULL;

        if ((rc & PYEXEC_RELOAD) != 0) {
            // An auto-reload does not restart at once: it passes through wait_after_run, which
            // holds until the reload is ready. Any other reload reason restarts immediately.
            reload_now = supervisor_get_run_reason() != RUN_REASON_AUTO_RELOAD;
            keep_mask |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD;
        } else if (rc == PYEXEC_NORMAL) {
            reload_now = (options & SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS) != 0;
            keep_mask |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS;
        } else {
            reload_now = (options & SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR) != 0;
            keep_mask |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR;
        }
        skip_wait = (rc & PYEXEC_FORCED_EXIT) != 0 || reload_now;
        // A forced exit skips the wait and also cancels a reload asked for by RELOAD_ON_ERROR, so
        // the result is false and main_loop opens the REPL.
        if ((rc & PYEXEC_FORCED_EXIT) != 0) {
            reload_now = false;
        }
    }
    bool result = reload_now;
    if (!skip_wait) {
        result = wait_after_run(safe_mode, &keep_mask);
    }
    bleio_reset();
    // Options 0x24 (NEWLY_SET and STICKY_ON_SUCCESS) become 0x04 when the file starts. After a
    // normal end keep_mask is 0x24, the two share 0x04 and the configuration stays; after an
    // exception it is 0x28, nothing matches and the block is freed. When no run took place,
    // NEWLY_SET was not cleared and still protects it.
    if (next_code_configuration != nullptr && (next_code_configuration->options & keep_mask) == 0) {
        port_free(next_code_configuration);
        next_code_configuration = nullptr;
    }
    return result;
}

// ---- the REPL ----

void show_status_color_once(uint32_t color) {
    status_led_init();
    new_status_color(color);
    status_led_deinit();
}

int run_repl(safe_mode_t safe_mode) {
    filesystem_flush();
    start_qx(safe_mode);
    usb_setup_with_vm();
    // Saving files must not end an interactive session. The matching resume below uses the same
    // reason bit and comes after the cleanup.
    autoreload_suspend(AUTORELOAD_SUSPEND_REPL);
    if (safe_mode == SAFE_MODE_NONE) {
        maybe_run_list(repl_files);
    }
    show_status_color_once(STATUS_COLOR_WHITE);
    int exit_code;
    if (pyexec_mode_kind == PYEXEC_MODE_RAW_REPL) {
        // The status line would otherwise mix with the raw REPL's output, which programs read.
        supervisor_status_bar_suspend();
        exit_code = pyexec_raw_repl();
        supervisor_status_bar_resume();
    } else {
        // Set after repl.py, because maybe_run_list resets the name to null when it returns.
        _current_executing_filename = "REPL";
        supervisor_status_bar_update();
        exit_code = pyexec_friendly_repl();
        _current_executing_filename = nullptr;
        supervisor_status_bar_update();
    }
    // The atexit callbacks run here when the module exists.
    cleanup_after_vm(QX_OBJ_SENTINEL);
    bleio_reset();
    show_status_color_once(STATUS_COLOR_OFF);
    autoreload_resume(AUTORELOAD_SUSPEND_REPL);
    supervisor_set_run_reason(RUN_REASON_REPL_RELOAD);
    return exit_code;
}

[[noreturn]] void main_loop(safe_mode_t safe_mode) {
    // Not a real exit: the value makes the first pass take the branch that runs the code file, as
    // after a soft reboot.
    int exit_code = PYEXEC_FORCED_EXIT;
    bool first_run = true;
    for (;;) {
        // A REPL that returns neither bit is simply started again, without running the code file.
        if ((exit_code & (PYEXEC_FORCED_EXIT | PYEXEC_RELOAD)) != 0) {
            if (!first_run) {
                serial_write_compressed(QX_ERROR_TEXT("soft reboot\n"));
            }
            first_run = false;
            // In raw mode the code file is skipped and the REPL follows directly. When run_code_py
            // returns true, exit_code is unchanged, so the next pass enters this branch again and
            // announces a soft reboot.
            if (pyexec_mode_kind == PYEXEC_MODE_FRIENDLY_REPL && run_code_py(safe_mode)) {
                continue;
            }
        }
        exit_code = run_repl(safe_mode);
    }
}

// The board's init hook: its fitted display, when it has one.
void board_init() {
    board_display_init();
}

}  // namespace

// ---- one VM ----

void start_qx(safe_mode_t safe_mode) {
    supervisor_workflow_reset();
    char* top = reinterpret_cast<char*>(port_stack_get_top());
    char* limit = reinterpret_cast<char*>(port_stack_get_limit());
    qx_stack_set_top(top);
    // The limit is a distance down from the top: with 8192 bytes of stack the interpreter reports
    // an overflow after 7168.
    qx_stack_set_limit(static_cast<size_t>(top - limit) - stack_margin);
    filesystem_flush();
    readline_init0();
    size_t size = 0;
    _pystack =
        _allocate_memory(safe_mode, "ZINNWORTH_PYSTACK_SIZE", tn_board_default_pystack_size, min_pystack_size, &size);
    qx_pystack_init(_pystack, static_cast<uint8_t*>(_pystack) + size);
    _heap = _allocate_memory(safe_mode, "ZINNWORTH_HEAP_START_SIZE", tn_board_default_heap_start_size, min_heap_start_size,
                             &size);
    // The collector must have its area before qx_init, and the later steps that create lists or
    // may raise need both.
    gc_init(_heap, static_cast<uint8_t*>(_heap) + size);
    background_callback_heap_ready();
    qx_init();
    qx_reader_set_file_ops(&qx_vfs_reader_file_ops);
    qx_import_set_stat(qx_vfs_import_stat);
    set_sys_path();
    change_directory("/");
    _vm_is_running = true;
}

// The order matters: the traceback text and the user mounts are taken care of while the collected
// heap can still be read, then the collector is shut down, and only then do its first area and the
// Python stack return to the port heap.
void cleanup_after_vm(qx_obj_t exception) {
    reset_port_early();
    if (exception != QX_OBJ_SENTINEL) {
        keep_traceback_text(exception);
    }
    // atexit is reset here once it exists.
    bleio_user_reset();
    reset_displays();
    reset_board_buses();
    reset_port();
    filesystem_flush();
    _vm_is_running = false;
    remove_user_mounts();
    background_callback_reset();
    qstr_reset();
    gc_deinit();
    port_gc_deinit();
    port_free(_heap);
    // Nulled so that no stale pointer to a returned block remains until start_qx sets a new one.
    _heap = nullptr;
    port_free(_pystack);
    _pystack = nullptr;
    supervisor_workflow_reset();
}

bool vm_is_running() {
    return _vm_is_running;
}

pyexec_result_t* pyexec_result() {
    return &_exec_result;
}

void supervisor_execution_status() {
    if (_current_executing_filename != nullptr) {
        serial_write(_current_executing_filename);
        return;
    }
    const pyexec_result_t& r = _exec_result;
    if (r.return_code == PYEXEC_EXCEPTION && r.exception_line > 0 && r.exception != QX_OBJ_NULL) {
        qx_printf(&serial_print, "%d@%s %q", r.exception_line, r.exception_filename,
                  qx_obj_get_type(r.exception)->name);
        return;
    }
    qx_printf(&serial_print, "%S", QX_ERROR_TEXT("Done"));
}

int tindral_main() {
    set_safe_mode(port_init());
    port_heap_init();
    // The receive and transmit activity LEDs are prepared here on boards that have them.
    serial_early_init();
    serial_write(clear_line);
    supervisor_status_bar_init();
    // Without a usable drive the supervisor still goes on: the safe mode set here keeps boot.py
    // and the code file from running, and the REPL stays reachable.
    if (!filesystem_init(get_safe_mode() == SAFE_MODE_NONE, false)) {
        set_safe_mode(SAFE_MODE_NO_ZINNWORTH);
    }
    // Asked only when no safe mode is set yet, so an earlier reason is not overwritten.
    if (get_safe_mode() == SAFE_MODE_NONE) {
        set_safe_mode(wait_for_safe_mode_reset());
    }
    supervisor_bluetooth_init();
    reset_port();
    board_init();
    common_hal_displayio_auto_primary_display();
    serial_write(clear_line);
    supervisor_set_run_reason(RUN_REASON_STARTUP);
    // Read after the last step above that can set it; boot.py, the code file and the REPL all get
    // this same value.
    safe_mode_t safe_mode = get_safe_mode();
    if (safe_mode == SAFE_MODE_NONE) {
        autoreload_enable();
    }
    // Both defaults are set before run_boot_py, so they cannot overwrite what boot.py chooses.
    filesystem_set_internal_concurrent_write_protection(true);
    filesystem_set_internal_writable_by_usb(true);
    run_boot_py(safe_mode);
    supervisor_workflow_start();
    supervisor_status_bar_request_update(true);
    main_loop(safe_mode);
}
