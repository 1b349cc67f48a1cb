// The one place an RTOS error code becomes a Python exception.
#pragma once

// 0 returns; any other (negative) code logs its name and raises OSError with
// the positive error number.
void raise_zephyr_error(int err);
// The kernel-log line of a code ("EIO\n"...), or null for a code without a name.
const char* zephyr_error_log_name(int err);
