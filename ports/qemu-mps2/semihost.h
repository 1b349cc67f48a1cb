// The debugger's semihosting calls (Arm's published interface: a BKPT 0xAB
// with the operation in r0 and its argument block in r1), which QEMU answers
// from the host: the console, the program's files and the exit status.
#pragma once

#include <cstddef>
#include <cstdint>

// A host file opened for reading (binary), or -1.
int tn_semihost_open(const char* path);
// Bytes read (0 at the end), or -1.
intptr_t tn_semihost_read(int handle, void* buf, size_t len);
void tn_semihost_close(int handle);
void tn_semihost_write_stdout(const char* text, size_t len);
// The command line QEMU was given (-semihosting-config arg=...), NUL-terminated.
bool tn_semihost_cmdline(char* buf, size_t len);
[[noreturn]] void tn_semihost_exit(int status);
