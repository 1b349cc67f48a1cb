// The kernel log: diagnostics only, with no output device on this board.
#pragma once

extern "C" {

void printk(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
}
