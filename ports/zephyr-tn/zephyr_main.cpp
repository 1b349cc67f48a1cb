/*
 * The RTOS entry: the kernel calls it as the application's main once it has
 * booted. The hardware accumulates reset causes until they are cleared, so
 * the cause is read once here (for safe mode and microcontroller) and
 * cleared only when the read worked.
 */
#include "ports/zephyr-tn/zephyr_main.h"

#include <zephyr/drivers/hwinfo.h>

#include "main.h"

int tn_zephyr_main() {
    if (hwinfo_get_reset_cause(&tn_reset_cause) == 0) {
        hwinfo_clear_reset_cause();
    }
    return tindral_main();
}
