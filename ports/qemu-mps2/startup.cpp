/*
 * Reset and faults on QEMU's mps2-an386, with the board's RAM layout
 * (qemu.h): the port heap takes all RAM after the image. Reset copies the data,
 * clears the bss, turns the FPU on, starts SysTick and calls main. A fault
 * is reported on the console and ends the run with status 3, as the board
 * halting would.
 */
#include "ports/qemu-mps2/qemu.h"

#include <cstring>

#include "ports/qemu-mps2/semihost.h"

extern "C" {
extern uint8_t __data_start[], __data_end[], __data_load[], __bss_start[], __bss_end[];
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
int main();
[[noreturn]] void tn_qemu_reset();
void tn_qemu_fault();
void tn_qemu_systick();
}

namespace {

volatile uint32_t& reg(uintptr_t address) {
    return *reinterpret_cast<volatile uint32_t*>(address);
}

constexpr uintptr_t SCB_CPACR = 0xE000ED88;
constexpr uintptr_t SYST_CSR = 0xE000E010;
constexpr uintptr_t SYST_RVR = 0xE000E014;

void unhandled() {
    tn_qemu_fault();
}

}  // namespace

// Entries 0 (the stack), 1 (reset), 2-6 (NMI and faults), 11 (SVC), 14 (PendSV), 15 (SysTick).
__attribute__((section(".vectors"), used)) void (*const tn_qemu_vectors[16])() = {
    reinterpret_cast<void (*)()>(tn_qemu_stack_top),
    tn_qemu_reset, unhandled, unhandled, unhandled, unhandled, unhandled,
    nullptr, nullptr, nullptr, nullptr, unhandled, unhandled, nullptr, unhandled, tn_qemu_systick,
};

void tn_qemu_reset() {
    memcpy(__data_start, __data_load, static_cast<size_t>(__data_end - __data_start));
    memset(__bss_start, 0, static_cast<size_t>(__bss_end - __bss_start));
    reg(SCB_CPACR) |= 0xFu << 20;  // CP10 and CP11: the FPU
    __asm__ volatile("dsb\n\tisb" ::: "memory");
    if (reinterpret_cast<uintptr_t>(__bss_end) > tn_qemu_stack_start) {
        static const char full[] = "qemu: the static image runs into the main stack\n";
        tn_semihost_write_stdout(full, sizeof full - 1);
        tn_semihost_exit(3);
    }
    for (void (**f)() = __init_array_start; f < __init_array_end; ++f) {
        (*f)();
    }
    reg(SYST_RVR) = TN_QEMU_SYSTICK_RELOAD;
    reg(SYST_CSR) = 7;  // the core clock, its interrupt, enabled
    tn_semihost_exit(main());
}

void tn_qemu_fault() {
    static const char text[] = "\n[the board halted: a processor fault]\n";
    tn_semihost_write_stdout(text, sizeof text - 1);
    tn_semihost_exit(3);
}
