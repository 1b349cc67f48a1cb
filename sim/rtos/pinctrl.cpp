/*
 * Pin control: the routes of the chip's peripherals. Configuring a line
 * records its word as the route of that function; the peripheral models read
 * the routes (pin_routes.h) to find their pads. Updating a configuration's
 * states also applies its default state at once: the driver applies it at its
 * next init anyway, and a model that asks between the two finds the pads the
 * firmware meant.
 */
#include "zephyr/drivers/pinctrl.h"

#include <map>
#include <mutex>
#include <utility>

#include "sim/board/chip/pin_routes.h"
#include "zephyr/rtos_errno.h"

// Keeps, per peripheral register address, the latest pin word of each function, a log of the words
// recorded and the pin lists passed to updates. Configuring pins, applying a state and updating
// states all go through record() under one mutex, and tell_listeners() runs once that mutex is
// released. The tn_route_ functions read the routes back, while the tn_pinctrl_ functions expose
// the logs and arm a one-time failure. Both states of a fresh row hold zero pins, so applying one
// succeeds and records nothing.
#define TN_PINCTRL_ROW(label, reg)                                                       \
    static const pinctrl_state tn_pinctrl_states_##label[] = {{nullptr, 0, PINCTRL_STATE_DEFAULT}, \
                                                              {nullptr, 0, PINCTRL_STATE_SLEEP}};  \
    pinctrl_dev_config tn_pinctrl_##label = {(reg), tn_pinctrl_states_##label, 2}

TN_PINCTRL_ROW(uart0, 0x40002000u);
TN_PINCTRL_ROW(i2c0, 0x40003000u);
TN_PINCTRL_ROW(i2c1, 0x40004000u);
TN_PINCTRL_ROW(pwm0, 0x4001C000u);
TN_PINCTRL_ROW(pwm1, 0x40021000u);
TN_PINCTRL_ROW(pwm2, 0x40022000u);
TN_PINCTRL_ROW(spi2, 0x40023000u);
TN_PINCTRL_ROW(uart1, 0x40028000u);
TN_PINCTRL_ROW(pwm3, 0x4002D000u);
TN_PINCTRL_ROW(spi3, 0x4002F000u);

namespace {

constexpr int gpio_pads = 48;

struct peripheral {
    std::map<uint8_t, uint32_t> routes;  // function -> word
    std::vector<uint32_t> log;
    std::vector<std::vector<uint32_t>> updates;
    int fail_next = 0;
};

struct routing {
    std::mutex m;
    std::map<uint32_t, peripheral> peripherals;
    std::vector<std::pair<tn_route_listener, void*>> listeners;
};

routing& st() {
    static routing r;
    return r;
}

// Takes a pending failure of that peripheral; called with the lock held.
int take_failure(peripheral& p) {
    // Reading and zeroing in one step makes an injected error hit a single call.
    return std::exchange(p.fail_next, 0);
}

void tell_listeners(uint32_t reg) {
    std::vector<std::pair<tn_route_listener, void*>> listeners;
    {
        // The list is copied so that the callbacks run without the mutex, which is not recursive:
        // a listener that reads a route or registers another listener would otherwise deadlock. A
        // listener added from a callback first hears the next change.
        std::lock_guard<std::mutex> g(st().m);
        listeners = st().listeners;
    }
    for (auto& [fn, ctx] : listeners) {
        fn(ctx, reg);
    }
}

void record(peripheral& p, const pinctrl_soc_pin_t* pins, uint8_t pin_cnt) {
    for (uint8_t i = 0; i < pin_cnt; i++) {
        p.log.push_back(pins[i]);
        // Only the functions named in this set are replaced; one recorded earlier and absent now
        // keeps its old route. If two words carry the same function, the later one wins, though
        // the log holds both.
        p.routes[static_cast<uint8_t>(NRF_GET_FUN(pins[i]))] = pins[i];
    }
}

const pinctrl_state* find_state(const pinctrl_dev_config* config, uint8_t id) {
    for (uint8_t i = 0; i < config->state_cnt; i++) {
        if (config->states[i].id == id) {
            return &config->states[i];
        }
    }
    return nullptr;
}

}  // namespace

int pinctrl_configure_pins(const pinctrl_soc_pin_t* pins, uint8_t pin_cnt, uintptr_t reg) {
    {
        std::lock_guard<std::mutex> g(st().m);
        peripheral& p = st().peripherals[static_cast<uint32_t>(reg)];
        // A failure returns before anything is recorded, and listeners are not told.
        if (int err = take_failure(p); err != 0) {
            return err;
        }
        record(p, pins, pin_cnt);
    }
    tell_listeners(static_cast<uint32_t>(reg));
    return 0;
}

int pinctrl_apply_state(const pinctrl_dev_config* config, uint8_t id) {
    const pinctrl_state* s = find_state(config, id);
    if (s == nullptr) {
        return -ZEPHYR_ENOENT;
    }
    return pinctrl_configure_pins(s->pins, s->pin_cnt, config->reg);
}

int pinctrl_update_states(pinctrl_dev_config* config, const pinctrl_state* states, uint8_t state_cnt) {
    // Count and ids must match the current states position by position, so {DEFAULT, SLEEP} cannot
    // be replaced by {SLEEP, DEFAULT}. A mismatch returns before a pending failure is taken,
    // leaving it armed.
    if (state_cnt != config->state_cnt) {
        return -ZEPHYR_EINVAL;
    }
    for (uint8_t i = 0; i < state_cnt; i++) {
        if (states[i].id != config->states[i].id) {
            return -ZEPHYR_EINVAL;
        }
    }
    const pinctrl_state* def = nullptr;
    {
        std::lock_guard<std::mutex> g(st().m);
        peripheral& p = st().peripherals[config->reg];
        if (int err = take_failure(p); err != 0) {
            return err;
        }
        for (uint8_t i = 0; i < state_cnt; i++) {
            // Each state adds its own entry, so a two-state update appends two lists, and a state
            // with no pins an empty one.
            p.updates.emplace_back(states[i].pins, states[i].pins + states[i].pin_cnt);
            if (states[i].id == PINCTRL_STATE_DEFAULT) {
                def = &states[i];
            }
        }
        // Only the pointer is kept, so the caller's array has to stay valid while the
        // configuration is in use.
        config->states = states;
        if (def != nullptr) {
            record(p, def->pins, def->pin_cnt);
        }
    }
    tell_listeners(config->reg);
    return 0;
}

int tn_route_pad(uint32_t reg_addr, uint8_t function) {
    uint32_t word = tn_route_word(reg_addr, function);
    int pad = static_cast<int>(NRF_GET_PIN(word));
    // A word whose pin field is 47 gives 47, one with 48 gives -1, as does a missing route.
    return word == 0xFFFFFFFFu || pad >= gpio_pads ? -1 : pad;
}

uint32_t tn_route_word(uint32_t reg_addr, uint8_t function) {
    std::lock_guard<std::mutex> g(st().m);
    auto p = st().peripherals.find(reg_addr);
    if (p == st().peripherals.end()) {
        return 0xFFFFFFFFu;
    }
    auto r = p->second.routes.find(function);
    return r == p->second.routes.end() ? 0xFFFFFFFFu : r->second;
}

void tn_route_listen(tn_route_listener fn, void* ctx) {
    std::lock_guard<std::mutex> g(st().m);
    st().listeners.emplace_back(fn, ctx);
}

std::vector<uint32_t> tn_pinctrl_log(uint32_t reg_addr) {
    std::lock_guard<std::mutex> g(st().m);
    return st().peripherals[reg_addr].log;
}

std::vector<std::vector<uint32_t>> tn_pinctrl_updates(uint32_t reg_addr) {
    std::lock_guard<std::mutex> g(st().m);
    return st().peripherals[reg_addr].updates;
}

void tn_pinctrl_log_clear() {
    std::lock_guard<std::mutex> g(st().m);
    // Routes and pending failures stay, so models still find their pads after a clear.
    for (auto& [reg, p] : st().peripherals) {
        p.log.clear();
        p.updates.clear();
    }
}

void tn_pinctrl_fail_next(uint32_t reg_addr, int err) {
    std::lock_guard<std::mutex> g(st().m);
    st().peripherals[reg_addr].fail_next = err;
}
