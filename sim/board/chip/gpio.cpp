/*
 * The GPIO port model. A pin's configuration maps to the chip's drive on its
 * pad: a push-pull output drives its output bit, an open-drain output sinks
 * a 0 and lets a 1 go (to its pull, if any), an input carries only its pull,
 * and a disconnected pin nothing. The input buffer is connected only while
 * the pin is an input (a disconnected buffer reads 0, as on the chip).
 *
 * Interrupts: the model watches every pad; a change that matches an enabled
 * pin's edge (or entering its level) posts the port's callbacks to the
 * interrupt dispatcher with that pin's bit. While the writing thread is on
 * its own wire time (busy-waiting through a bit-banged transfer) each
 * register write costs it 16 ns (a bus cycle), so two writes never share a
 * time stamp.
 */
#include "sim/board/chip/gpio_port.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "sim/board/pads/pads.h"
#include "sim/rtos/sim_kernel.h"
#include "zephyr/rtos_errno.h"

tn_gpio_port_data tn_gpio_data[2] = {{{0}, 0}, {{0}, 1}};

namespace {

constexpr int64_t write_cost_ns = 16;

struct port_model {
    gpio_flags_t flags[32] = {};
    gpio_flags_t irq[32] = {};
    gpio_port_value_t out = 0;
    std::vector<gpio_callback*> callbacks;
    int fail[5] = {};
    bool refuse_open_drain = false;
    bool no_callbacks = false;
};

struct model {
    std::recursive_mutex m;
    port_model ports[tn_gpio_ports];
    bool watched[tn_pad_count] = {};
    std::vector<std::pair<tn_gpio_read_listener, void*>> read_listeners;
};

model& md() {
    static model* the = new model;
    return *the;
}

int pad_of(int port, int pin) {
    return port * 32 + pin;
}

bool valid(int port, int pin) {
    return port >= 0 && port < tn_gpio_ports && pin >= 0 && pin < tn_gpio_pins_of(port);
}

int take_failure(port_model& p, tn_gpio_call call) {
    int& f = p.fail[static_cast<int>(call)];
    int err = f;
    f = 0;
    return err;
}

tn_drive drive_of(gpio_flags_t flags, bool out) {
    tn_drive pull = (flags & GPIO_PULL_UP) != 0     ? tn_drive::pull_up
                    : (flags & GPIO_PULL_DOWN) != 0 ? tn_drive::pull_down
                                                    : tn_drive::none;
    if ((flags & GPIO_OUTPUT) == 0) {
        return pull;
    }
    if ((flags & GPIO_SINGLE_ENDED) != 0) {
        return out ? pull : tn_drive::open_drain_low;
    }
    return out ? tn_drive::high : tn_drive::low;
}

// Lock held; the pads call may run watchers, which take the lock again on
// this thread (hence the recursive lock).
void apply(int port, int pin, uint64_t at) {
    port_model& p = md().ports[port];
    tn_pads_set_chip_at(pad_of(port, pin), drive_of(p.flags[pin], ((p.out >> pin) & 1) != 0), at);
}

// A register write: its pads change at one time stamp, then it costs its cycle.
template <typename Fn>
void write_register(Fn fn) {
    uint64_t at = tn_pads_now();
    fn(at);
    tn_sim_thread_cost(write_cost_ns);
}

bool fires(gpio_flags_t irq, bool level, bool edge) {
    if ((irq & GPIO_INT_ENABLE) == 0) {
        return false;
    }
    bool wanted = level ? (irq & GPIO_INT_HIGH_1) != 0 : (irq & GPIO_INT_LOW_0) != 0;
    return wanted && (edge || (irq & GPIO_INT_EDGE) == 0);
}

void post_callbacks(int port, gpio_port_pins_t pins) {
    tn_sim_isr_post([port, pins] {
        std::vector<gpio_callback*> cbs;
        {
            std::lock_guard<std::recursive_mutex> g(md().m);
            cbs = md().ports[port].callbacks;
        }
        const device* dev = port == 0 ? &tn_device_gpio0 : &tn_device_gpio1;
        for (gpio_callback* cb : cbs) {
            if ((cb->pin_mask & pins) != 0) {
                cb->handler(dev, cb, cb->pin_mask & pins);
            }
        }
    });
}

// The level an interrupt sees: a logical-level interrupt sees the active level.
bool irq_level(int port, int pin, bool raw) {
    bool inverted = (tn_gpio_data[port].common.invert >> pin & 1) != 0;
    return (md().ports[port].irq[pin] & GPIO_INT_LEVELS_LOGICAL) != 0 && inverted ? !raw : raw;
}

void on_pad(void*, int pad, bool level) {
    int port = pad / 32, pin = pad % 32;
    gpio_flags_t irq;
    bool seen;
    {
        std::lock_guard<std::recursive_mutex> g(md().m);
        irq = md().ports[port].irq[pin];
        seen = irq_level(port, pin, level);
    }
    if (fires(irq, seen, true)) {
        post_callbacks(port, 1u << pin);
    }
}

// Only a pad with an interrupt needs its edges; the others may carry a bus
// burst unplayed.
void watch_pad(int pad) {
    if (md().watched[pad]) {
        return;
    }
    md().watched[pad] = true;
    tn_pads_watch(pad, on_pad, nullptr);
}

bool bad_flags(gpio_flags_t flags) {
    return (flags & GPIO_PULL_UP) != 0 && (flags & GPIO_PULL_DOWN) != 0;
}

}  // namespace

int tn_gpio_model_configure(int port, gpio_pin_t pin, gpio_flags_t flags) {
    if (!valid(port, pin) || bad_flags(flags)) {
        return -ZEPHYR_EINVAL;
    }
    std::lock_guard<std::recursive_mutex> g(md().m);
    port_model& p = md().ports[port];
    if (int err = take_failure(p, tn_gpio_call::configure); err != 0) {
        return err;
    }
    if ((flags & GPIO_SINGLE_ENDED) != 0 && p.refuse_open_drain) {
        return -ZEPHYR_ENOTSUP;
    }
    if ((flags & GPIO_OUTPUT_INIT_HIGH) != 0) {
        p.out |= 1u << pin;
    } else if ((flags & GPIO_OUTPUT_INIT_LOW) != 0) {
        p.out &= ~(1u << pin);
    }
    p.flags[pin] = flags;
    write_register([&](uint64_t at) { apply(port, pin, at); });
    return 0;
}

void tn_gpio_read_listen(tn_gpio_read_listener fn, void* ctx) {
    std::lock_guard<std::recursive_mutex> g(md().m);
    md().read_listeners.emplace_back(fn, ctx);
}

int tn_gpio_model_read(int port, gpio_port_value_t* value) {
    std::vector<std::pair<tn_gpio_read_listener, void*>> listeners;
    {
        std::lock_guard<std::recursive_mutex> g(md().m);
        listeners = md().read_listeners;
    }
    for (auto& [fn, ctx] : listeners) {
        fn(ctx, port);
    }
    std::lock_guard<std::recursive_mutex> g(md().m);
    port_model& p = md().ports[port];
    if (int err = take_failure(p, tn_gpio_call::read); err != 0) {
        return err;
    }
    gpio_port_value_t v = 0;
    for (int pin = 0; pin < tn_gpio_pins_of(port); pin++) {
        if ((p.flags[pin] & GPIO_INPUT) != 0 && tn_pads_level(pad_of(port, pin))) {
            v |= 1u << pin;
        }
    }
    *value = v;
    return 0;
}

int tn_gpio_model_write(int port, gpio_port_pins_t mask, gpio_port_value_t value) {
    std::lock_guard<std::recursive_mutex> g(md().m);
    port_model& p = md().ports[port];
    if (int err = take_failure(p, tn_gpio_call::write); err != 0) {
        return err;
    }
    mask &= tn_gpio_pins_of(port) == 32 ? 0xFFFFFFFFu : 0xFFFFu;
    gpio_port_value_t changed = (p.out ^ value) & mask;
    p.out = (p.out & ~mask) | (value & mask);
    write_register([&](uint64_t at) {
        for (int pin = 0; pin < 32; pin++) {
            if ((changed >> pin & 1) != 0) {
                apply(port, pin, at);
            }
        }
    });
    return 0;
}

int tn_gpio_model_toggle(int port, gpio_port_pins_t pins) {
    gpio_port_value_t out;
    {
        std::lock_guard<std::recursive_mutex> g(md().m);
        out = md().ports[port].out;
    }
    return tn_gpio_model_write(port, pins, ~out);
}

int tn_gpio_model_interrupt(int port, gpio_pin_t pin, gpio_flags_t flags) {
    if (!valid(port, pin)) {
        return -ZEPHYR_EINVAL;
    }
    bool now_active;
    {
        std::lock_guard<std::recursive_mutex> g(md().m);
        port_model& p = md().ports[port];
        if (p.no_callbacks) {
            return -ZEPHYR_ENOSYS;
        }
        if (int err = take_failure(p, tn_gpio_call::interrupt); err != 0) {
            return err;
        }
        p.irq[pin] = (flags & GPIO_INT_DISABLE) != 0 ? 0 : flags;
        if (p.irq[pin] != 0) {
            watch_pad(pad_of(port, pin));
        }
        now_active = fires(p.irq[pin], irq_level(port, pin, tn_pads_level(pad_of(port, pin))), false);
    }
    if (now_active) {
        post_callbacks(port, 1u << pin);
    }
    return 0;
}

int tn_gpio_model_callback(int port, gpio_callback* cb, bool add) {
    std::lock_guard<std::recursive_mutex> g(md().m);
    port_model& p = md().ports[port];
    if (p.no_callbacks) {
        return -ZEPHYR_ENOSYS;
    }
    if (int err = take_failure(p, tn_gpio_call::callback); err != 0) {
        return err;
    }
    auto it = std::find(p.callbacks.begin(), p.callbacks.end(), cb);
    if (!add) {
        if (it == p.callbacks.end()) {
            return -ZEPHYR_EINVAL;
        }
        p.callbacks.erase(it);
        return 0;
    }
    if (it == p.callbacks.end()) {
        p.callbacks.push_back(cb);
    }
    return 0;
}

gpio_flags_t tn_gpio_flags(int port, gpio_pin_t pin) {
    std::lock_guard<std::recursive_mutex> g(md().m);
    return valid(port, pin) ? md().ports[port].flags[pin] : 0;
}

gpio_port_value_t tn_gpio_output(int port) {
    std::lock_guard<std::recursive_mutex> g(md().m);
    return md().ports[port].out;
}

void tn_gpio_fail_next(int port, tn_gpio_call call, int err) {
    std::lock_guard<std::recursive_mutex> g(md().m);
    md().ports[port].fail[static_cast<int>(call)] = err;
}

void tn_gpio_refuse_open_drain(int port, bool refuse) {
    std::lock_guard<std::recursive_mutex> g(md().m);
    md().ports[port].refuse_open_drain = refuse;
}

void tn_gpio_no_callbacks(int port, bool none) {
    std::lock_guard<std::recursive_mutex> g(md().m);
    md().ports[port].no_callbacks = none;
}

void tn_gpio_reset() {
    std::lock_guard<std::recursive_mutex> g(md().m);
    for (int port = 0; port < tn_gpio_ports; port++) {
        md().ports[port] = port_model{};
        tn_gpio_data[port].common.invert = 0;
        for (int pin = 0; pin < tn_gpio_pins_of(port); pin++) {
            apply(port, pin, tn_pads_now());
        }
    }
}
