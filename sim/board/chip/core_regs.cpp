/*
 * The register bus: word accesses the firmware makes to the chip's and the
 * core's registers, decoded to the models (the PWM register blocks, the GPIO
 * ports' OUTSET and OUTCLR, the core's cycle counter). Unknown addresses
 * read 0 and ignore writes.
 *
 * The cycle counter follows the board clock as the calling thread sees it
 * on the wire: each read costs the few cycles of a polling loop's turn and
 * never runs ahead of the board clock, so a bit-banged burst timed from it
 * has the timing the firmware computed, however slowly the host ran. A test
 * can make the read after a chosen pulse's rise see a stall, as a more urgent interrupt would
 * cause. BASEPRI holds off the interrupt dispatcher while it is raised, and
 * the burst keeps its wire time however slowly the host gets through it.
 */
#include <atomic>

#include "sim/board/chip/core_regs.h"
#include "sim/board/chip/gpio_port.h"
#include "sim/board/chip/pwm.h"
#include "sim/rtos/sim_kernel.h"
#include "tn_hw_regs.h"
#include "zephyr/irq.h"

namespace {

constexpr uint32_t core_clock_hz = 64000000;
constexpr int64_t read_cost_ns = 62;  // about four core cycles
constexpr uint32_t p0_regs = 0x50000500;
constexpr uint32_t p1_base = 0x50000300;
constexpr uint32_t p1_regs = 0x50000800;
constexpr uint32_t gpio_end = 0x50000B00;

uint32_t demcr = 0;
uint32_t dwt_ctrl = 0;
uint32_t basepri = 0;
unsigned basepri_key = 0;
std::atomic<int64_t> stall_ns{0};
std::atomic<int> stall_after{-1};  // OUTSET writes still to come before the stall
std::atomic<bool> stall_armed{false};

bool counting() {
    return (demcr & TN_HW_DEMCR_TRCENA) != 0 && (dwt_ctrl & TN_HW_DWT_CTRL_CYCCNTENA) != 0;
}

uint32_t read_cycles() {
    if (!counting()) {
        return 0;
    }
    int64_t stall = stall_armed.exchange(false) ? stall_ns.exchange(0) : 0;
    tn_sim_thread_advance(read_cost_ns + stall);
    int64_t wire = tn_sim_thread_ns();
    while (tn_sim_board_ns() < wire) {
    }
    return static_cast<uint32_t>(static_cast<uint64_t>(wire) * (core_clock_hz / 1000000) / 1000);
}

void gpio_write(int port, uint32_t offset, uint32_t value) {
    if (offset == TN_HW_GPIO_OUTSET) {
        tn_gpio_model_write(port, value, value);
        int left = stall_after.load();
        if (left >= 0 && stall_after.compare_exchange_strong(left, left - 1) && left == 0) {
            stall_armed = true;
        }
    } else if (offset == TN_HW_GPIO_OUTCLR) {
        tn_gpio_model_write(port, value, 0);
    }
}

int pwm_at(uint32_t addr) {
    return tn_pwm_instance_at(addr & ~0xFFFu);
}

}  // namespace

void tn_core_stall(int64_t ns, int after_pulses) {
    stall_ns = ns;
    stall_after = after_pulses;
}

extern "C" uint32_t tn_hw_reg_read(uint32_t addr) {
    switch (addr) {
        case TN_HW_DEMCR:
            return demcr;
        case TN_HW_DWT_CTRL:
            return dwt_ctrl;
        case TN_HW_DWT_CYCCNT:
            return read_cycles();
        default:
            break;
    }
    int pwm = pwm_at(addr);
    return pwm >= 0 ? tn_pwm_reg_read(pwm, addr & 0xFFF) : 0;
}

extern "C" void tn_hw_reg_write(uint32_t addr, uint32_t value) {
    if (addr == TN_HW_DEMCR) {
        demcr = value;
    } else if (addr == TN_HW_DWT_CTRL) {
        dwt_ctrl = value;
    } else if (addr >= p1_regs && addr < gpio_end) {
        gpio_write(1, addr - p1_base, value);
    } else if (addr >= p0_regs && addr < p1_regs) {
        gpio_write(0, addr - 0x50000000, value);
    } else if (int pwm = pwm_at(addr); pwm >= 0) {
        tn_pwm_reg_write(pwm, addr & 0xFFF, value);
    }
}

extern "C" uint32_t tn_hw_basepri_get() {
    return basepri;
}

extern "C" void tn_hw_basepri_set(uint32_t value) {
    if (value != 0 && basepri == 0) {
        basepri_key = irq_lock();
        tn_sim_thread_hold_wire(true);
    } else if (value == 0 && basepri != 0) {
        tn_sim_thread_hold_wire(false);
        irq_unlock(basepri_key);
    }
    basepri = value;
}

extern "C" uint32_t tn_hw_core_clock_hz() {
    return core_clock_hz;
}
