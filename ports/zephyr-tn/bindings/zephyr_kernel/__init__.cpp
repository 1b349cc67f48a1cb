/*
 * RTOS errors as OSError. The kernel log gets the error's name for the codes
 * a driver of this port commonly answers, else the number.
 */
#include "ports/zephyr-tn/bindings/zephyr_kernel/__init__.h"

#include "py/runtime.h"
#include "zephyr/rtos_errno.h"
#include "zephyr/sys/printk.h"

namespace {

struct named_error {
    int code;
    const char* log;
};

constexpr named_error named_errors[] = {
    {-ZEPHYR_EIO, "EIO\n"},
    {-ZEPHYR_EINVAL, "EINVAL\n"},
    {-ZEPHYR_ENOSYS, "ENOSYS\n"},
    {-ZEPHYR_EADDRINUSE, "EADDRINUSE\n"},
    {-ZEPHYR_EALREADY, "EALREADY\n"},
    {-ZEPHYR_EDESTADDRREQ, "EDESTADDRREQ\n"},
    {-ZEPHYR_EMSGSIZE, "EMSGSIZE\n"},
    {-ZEPHYR_EPROTONOSUPPORT, "EPROTONOSUPPORT\n"},
    {-ZEPHYR_EADDRNOTAVAIL, "EADDRNOTAVAIL\n"},
    {-ZEPHYR_ENETRESET, "ENETRESET\n"},
    {-ZEPHYR_EISCONN, "EISCONN\n"},
    {-ZEPHYR_ENOTCONN, "ENOTCONN\n"},
    {-ZEPHYR_ENOTSUP, "ENOTSUP\n"},
};

}  // namespace

const char* zephyr_error_log_name(int err) {
    for (const named_error& e : named_errors) {
        if (e.code == err) {
            return e.log;
        }
    }
    return nullptr;
}

void raise_zephyr_error(int err) {
    if (err == 0) {
        return;
    }
    if (const char* name = zephyr_error_log_name(err); name != nullptr) {
        printk("%s", name);
    } else {
        printk("Zephyr error %d\n", err);
    }
    qx_raise_OSError(-err);
}
