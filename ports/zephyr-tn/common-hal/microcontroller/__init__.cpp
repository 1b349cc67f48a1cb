/*
 * The port side of the microcontroller module: the busy-wait, the run mode
 * of the next reset, the reset, and the processor's facts. The chip's
 * temperature and supply are not measured on this board: fixed values.
 */
#include "shared-bindings/microcontroller/__init__.h"

#include <cstring>

#include "shared-bindings/microcontroller/Processor.h"
#include "supervisor/port.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/safe_mode.h"
#include "zephyr/drivers/hwinfo.h"
#include "zephyr/kernel.h"
#include "zephyr/sys/printk.h"

// Forwards the module's requests to the RTOS kernel, the bootloader's update flag and the hardware
// information driver, keeping no state of its own here. The run mode has to be chosen before the
// reset is called, since it only leaves a request for the next start. The delay spins on the
// processor without yielding, so it suits short waits.
void common_hal_mcu_delay_us(uint32_t us) {
    k_busy_wait(us);
}

void common_hal_mcu_on_next_reset(mcu_runmode_t runmode) {
    if (runmode == RUNMODE_UF2 || runmode == RUNMODE_BOOTLOADER) {
        // Both bootloader modes end in the same update request. The return matters: falling
        // through would clear the request just made.
        brxboot_request_update_mode(true);
        return;
    }
    // Any other mode withdraws an earlier update request, so choosing UF2 and then safe mode
    // starts in safe mode and not in the bootloader.
    brxboot_clear_update_request();
    if (runmode == RUNMODE_SAFE_MODE) {
        safe_mode_on_next_reset(SAFE_MODE_PROGRAMMATIC);
    }
}

void common_hal_mcu_reset() {
    // Has to come before the reset, after which nothing still held in memory could be written out.
    filesystem_flush();
    reset_cpu();
}

uint32_t common_hal_mcu_processor_get_frequency() {
    return 32768;
}

float common_hal_mcu_processor_get_temperature() {
    return 0.0f;
}

float common_hal_mcu_processor_get_voltage() {
    return 3.3f;
}

void common_hal_mcu_processor_get_uid(uint8_t raw_id[COMMON_HAL_MCU_PROCESSOR_UID_LENGTH]) {
    memset(raw_id, 0, COMMON_HAL_MCU_PROCESSOR_UID_LENGTH);
    ssize_t n = hwinfo_get_device_id(raw_id, COMMON_HAL_MCU_PROCESSOR_UID_LENGTH);
    if (n < 0) {
        printk("UID retrieval failed: %d\n", static_cast<int>(n));
        // Cleared again, since a failed call may have left part of an ID behind; a short ID, by
        // contrast, keeps its bytes with zeros after them.
        memset(raw_id, 0, COMMON_HAL_MCU_PROCESSOR_UID_LENGTH);
    } else if (static_cast<size_t>(n) < COMMON_HAL_MCU_PROCESSOR_UID_LENGTH) {
        printk("UID shorter %d than defined length %d\n", static_cast<int>(n),
               static_cast<int>(COMMON_HAL_MCU_PROCESSOR_UID_LENGTH));
    }
}

mcu_reset_reason_t common_hal_mcu_processor_get_reset_reason() {
    // Several cause bits can be set at once, so the order of the tests is a ranking: software and
    // pin together report software, and power-on beats everything.
    uint32_t cause = tn_reset_cause;
    if (cause == 0) {
        return MCU_RESET_REASON_UNKNOWN;
    }
    if ((cause & RESET_POR) != 0) {
        return MCU_RESET_REASON_POWER_ON;
    }
    if ((cause & (RESET_WATCHDOG | RESET_CPU_LOCKUP)) != 0) {
        return MCU_RESET_REASON_WATCHDOG;
    }
    if ((cause & RESET_BROWNOUT) != 0) {
        return MCU_RESET_REASON_BROWNOUT;
    }
    if ((cause & RESET_SOFTWARE) != 0) {
        return MCU_RESET_REASON_SOFTWARE;
    }
    if ((cause & RESET_PIN) != 0) {
        return MCU_RESET_REASON_RESET_PIN;
    }
    return MCU_RESET_REASON_UNKNOWN;
}
