// Semihosting on Armv7-M: BKPT 0xAB traps to the debugger, here QEMU's
// -semihosting, which does the call on the host and returns in r0.
#include "ports/qemu-mps2/semihost.h"

#include <cstring>

namespace {

// Each wrapper packs its arguments into an array of words on its own stack and hands the address
// to call(), which traps with the operation number and brings back one result word. The wrappers
// turn that word into a handle, a byte count or a flag. The one state kept between calls is the
// console handle, opened by the first write.
enum : uintptr_t {
    SYS_OPEN = 0x01,
    SYS_CLOSE = 0x02,
    SYS_WRITE = 0x05,
    SYS_READ = 0x06,
    SYS_GET_CMDLINE = 0x15,
    SYS_EXIT = 0x18,
    SYS_EXIT_EXTENDED = 0x20,
};
constexpr uintptr_t OPEN_MODE_RB = 1;
constexpr uintptr_t OPEN_MODE_W = 4;  // on ":tt": the host's standard output
constexpr uintptr_t ADP_STOPPED_APPLICATION_EXIT = 0x20026;

uintptr_t call(uintptr_t op, const void* args) {
    register uintptr_t r0 __asm__("r0") = op;
    register const void* r1 __asm__("r1") = args;
    // The memory clobber makes the compiler store the argument block before the trap and reload
    // buffers the host has filled after it.
    __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

intptr_t open_mode(const char* path, uintptr_t mode) {
    uintptr_t args[] = {reinterpret_cast<uintptr_t>(path), mode, strlen(path)};
    return static_cast<intptr_t>(call(SYS_OPEN, args));
}

int stdout_handle = -1;

}  // namespace

int tn_semihost_open(const char* path) {
    return static_cast<int>(open_mode(path, OPEN_MODE_RB));
}

intptr_t tn_semihost_read(int handle, void* buf, size_t len) {
    uintptr_t args[] = {static_cast<uintptr_t>(handle), reinterpret_cast<uintptr_t>(buf), len};
    uintptr_t left = call(SYS_READ, args);
    // SYS_READ answers with the bytes it did not read: for len 512, 412 left means 100 read, and
    // 512 left means the end. An all-ones error word exceeds len and becomes -1.
    return left > len ? -1 : static_cast<intptr_t>(len - left);
}

void tn_semihost_close(int handle) {
    uintptr_t args[] = {static_cast<uintptr_t>(handle)};
    call(SYS_CLOSE, args);
}

void tn_semihost_write_stdout(const char* text, size_t len) {
    // A failed open leaves the handle negative, so the next write tries again.
    if (stdout_handle < 0) {
        stdout_handle = static_cast<int>(open_mode(":tt", OPEN_MODE_W));
    }
    uintptr_t args[] = {static_cast<uintptr_t>(stdout_handle), reinterpret_cast<uintptr_t>(text), len};
    call(SYS_WRITE, args);
}

bool tn_semihost_cmdline(char* buf, size_t len) {
    uintptr_t args[] = {reinterpret_cast<uintptr_t>(buf), len};
    return call(SYS_GET_CMDLINE, args) == 0;
}

void tn_semihost_exit(int status) {
    uintptr_t args[] = {ADP_STOPPED_APPLICATION_EXIT, static_cast<uintptr_t>(status)};
    call(SYS_EXIT_EXTENDED, args);
    // A debugger without the extended call still stops the program.
    call(SYS_EXIT, reinterpret_cast<const void*>(ADP_STOPPED_APPLICATION_EXIT));
    while (true) {
    }
}
