/*
 * The broker's claims and its instance search.
 *
 * Claims live in fixed static tables (never cleared by a soft reboot: their
 * owners give them back on deinit). A bus or PWM instance is taken in table
 * order: one with fixed pins only when they are exactly the requested ones,
 * any other after it is de-initialised and its pin-control states are
 * replaced by run-time ones built from the requested pins. The states stay in
 * the instance's state record, which pin control keeps pointers into, so the
 * records never move. A failed search leaves the tables as they were (an
 * instance de-initialised on the way stays so).
 */
#include "ports/zephyr-tn/internal-modules/iobroker.h"

#include "nrfx_saadc.h"
#include "zephyr/rtos_errno.h"

namespace {

// A claim names a line by its port device and its number on that port (0 to 31). While in_use is
// false the other two fields are leftovers, so lookups test in_use first.
struct gpio_claim_t {
    const struct device* port;
    uint8_t number;
    bool in_use;
};

// The chip's pad is stored beside the converter channel for two reasons: iobroker_pin_in_use must
// refuse the pad to other users, and a release, which is given only device and channel, must learn
// which pad to disconnect.
struct analog_claim_t {
    const struct device* dev;
    uint8_t channel;
    uint16_t soc_pad;
    bool in_use;
};

// Static storage starts zeroed, so every slot is free at boot. When a table has no free slot, the
// claim fails with -ENOMEM and nothing is evicted.
gpio_claim_t gpio_claims[IOBROKER_GPIO_CLAIMS];
analog_claim_t analog_claims[IOBROKER_ANALOG_CLAIMS];

// The SAADC's analog inputs AIN0..AIN7, as soc pads.
constexpr uint16_t analog_input_pads[] = {3, 16, 30, 32, 15, 2, 14, 1};
constexpr uint8_t adc_channels = 8;
constexpr uint8_t pwm_channels = 4;
// One bit for each of the pwm_channels channels; the two constants must change together.
constexpr uint8_t all_pwm_channels = 0x0F;

constexpr uint32_t psel_sleep = 1u << NRF_LP_POS;
// The bits between the two fields (pull, output and the like) are left out of the comparison, so a
// fixed word with different flags still counts as the same line on the same pad.
constexpr uint32_t psel_fixed_mask = 0xFF0001FF;  // function and pad

// One line of a peripheral: its function and the flags its connected word carries.
struct line_t {
    uint8_t function;
    bool pull_up;
    bool output;
};

// The order of entries in these line tables is the order in which the allocate functions put their
// pins: entry i describes pins[i]. Reordering one side alone would route a signal to the wrong
// pad.
constexpr line_t i2c_lines[] = {{NRF_FUN_TWIM_SDA, true, true}, {NRF_FUN_TWIM_SCL, true, true}};
constexpr line_t spi_lines[] = {
    {NRF_FUN_SPIM_SCK, false, true}, {NRF_FUN_SPIM_MOSI, false, true}, {NRF_FUN_SPIM_MISO, false, false}};
constexpr line_t uart_lines[] = {{NRF_FUN_UART_TX, false, true},
                                 {NRF_FUN_UART_RX, true, false},
                                 {NRF_FUN_UART_RTS, false, false},
                                 {NRF_FUN_UART_CTS, false, false}};

// A line without a pin still gets a word with its function, marked disconnected, so pin control
// detaches that signal explicitly. The pull-up is set in both cases, the output flag only on a
// connected word.
uint32_t psel_word(line_t line, uint16_t gpio_pad) {
    uint32_t word = static_cast<uint32_t>(line.function) << NRF_FUN_POS;
    if (line.pull_up) {
        word |= NRF_PULL_UP << NRF_PULL_POS;
    }
    if (gpio_pad == IOBROKER_NO_PIN) {
        return word | NRF_PIN_DISCONNECTED;
    }
    return word | (line.output ? 1u << NRF_OUTPUT_POS : 0) | (gpio_pad & NRF_PIN_MSK);
}

// Counts up from the function number of output 0, so channel 2 becomes NRF_FUN_PWM_OUT0 + 2. This
// relies on the four output functions being numbered consecutively.
uint32_t pwm_word(uint32_t channel, uint16_t gpio_pad) {
    return psel_word({static_cast<uint8_t>(NRF_FUN_PWM_OUT0 + channel), false, false}, gpio_pad);
}

// Translates in two steps, package pin to chip pad to GPIO pad. IOBROKER_NO_PIN passes through
// both as a success, which is how optional bus lines stay legal; an unknown pin or a pad without
// GPIO is -EINVAL.
int package_pin_gpio_pad(uint16_t package_pin, uint16_t* gpio_pad) {
    uint16_t soc_pad;
    if (int err = iobroker_package_pin_soc_pad(package_pin, &soc_pad); err != 0) {
        return err;
    }
    return iobroker_pad_gpio(soc_pad, gpio_pad);
}

// Unused lines are stored as IOBROKER_NO_PIN and would match that value, so the caller must rule
// it out first, as iobroker_pin_in_use does.
bool state_holds(const iobroker_state_t& s, uint16_t package_pin) {
    if (!s.in_use) {
        return false;
    }
    for (uint8_t i = 0; i < s.pin_count; i++) {
        if (s.pins[i] == package_pin) {
            return true;
        }
    }
    return false;
}

bool bus_holds(const iobroker_state_t* states, size_t count, uint16_t package_pin) {
    for (size_t i = 0; i < count; i++) {
        if (state_holds(states[i], package_pin)) {
            return true;
        }
    }
    return false;
}

bool soc_pad_reserved(uint16_t soc_pad) {
    for (size_t i = 0; i < iobroker_reserved_pads_count; i++) {
        if (iobroker_reserved_pads[i] == soc_pad) {
            return true;
        }
    }
    return false;
}

bool soc_pad_analog_claimed(uint16_t soc_pad) {
    for (const analog_claim_t& c : analog_claims) {
        if (c.in_use && c.soc_pad == soc_pad) {
            return true;
        }
    }
    return false;
}

gpio_claim_t* find_gpio_claim(const struct device* port, uint8_t pin) {
    for (gpio_claim_t& c : gpio_claims) {
        if (c.in_use && c.port == port && c.number == pin) {
            return &c;
        }
    }
    return nullptr;
}

// Returns a line to its idle state for the next owner. The driver's inversion bit is cleared
// first, so an active-low setting does not outlive its user. A port that cannot disconnect a line
// gets it as a plain input instead; other errors are dropped.
void gpio_deconfigure(const struct device* port, uint8_t pin) {
    // A shift of a 32-bit value by 32 or more is undefined, so such a number must not reach the
    // mask below.
    if (pin >= 32) {
        return;
    }
    auto* data = static_cast<gpio_driver_data*>(port->data);
    data->invert &= ~(1u << pin);
    if (gpio_pin_configure(port, pin, GPIO_DISCONNECTED) == -ZEPHYR_ENOTSUP) {
        data->invert &= ~(1u << pin);
        gpio_pin_configure(port, pin, GPIO_INPUT);
    }
}

// Every requested word equals some fixed word and every fixed word some requested one.
bool words_cover(const uint32_t* a, size_t na, const uint32_t* b, size_t nb) {
    // One direction only: each word of a must occur in b, while extra words in b go unnoticed.
    for (size_t i = 0; i < na; i++) {
        bool found = false;
        for (size_t j = 0; j < nb && !found; j++) {
            found = (a[i] & psel_fixed_mask) == (b[j] & psel_fixed_mask);
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

// Running the cover test both ways makes it an equality of sets, independent of order. A UART
// request always carries four words, so a fixed UART matches only if it lists all four functions,
// with the disconnected ones listed as disconnected.
bool fixed_pins_match(const iobroker_instance_t& inst, const uint32_t* words, uint8_t lines) {
    return words_cover(words, lines, inst.dt_psels, inst.dt_psel_count) &&
           words_cover(inst.dt_psels, inst.dt_psel_count, words, lines);
}

// Called only once an instance is certain to be used, so a failed search leaves no claim behind.
// Entries past the requested lines are filled with IOBROKER_NO_PIN; an I2C bus, for example, fills
// the last two.
void take_instance(iobroker_state_t& s, bool routed, const uint16_t* pins, uint8_t lines) {
    s.in_use = true;
    s.routed = routed;
    for (uint8_t i = 0; i < IOBROKER_MAX_LINES; i++) {
        s.pins[i] = i < lines ? pins[i] : IOBROKER_NO_PIN;
    }
    s.pin_count = lines;
}

// Builds the instance's run-time states from the words and hands them to pin control.
int route_instance(const iobroker_instance_t& inst, iobroker_state_t& s, const uint32_t* words, uint8_t lines) {
    const pinctrl_dev_config* pcfg = inst.pcfg;
    if (pcfg == nullptr || pcfg->state_cnt == 0) {
        return -ZEPHYR_ENODEV;
    }
    for (uint8_t j = 0; j < lines; j++) {
        s.default_pins[j] = words[j];
        s.sleep_pins[j] = words[j] | psel_sleep;
    }
    // The record has room for two states, so no more than two are built.
    uint8_t count = pcfg->state_cnt < 2 ? pcfg->state_cnt : 2;
    for (uint8_t k = 0; k < count; k++) {
        // The id is read before the entry is written because, after an earlier routing,
        // pcfg->states may be this very s.states array. Ids and their order are kept, since pin
        // control matches the new states against the old ones by id.
        uint8_t id = pcfg->states[k].id;
        s.states[k] = {id == PINCTRL_STATE_SLEEP ? s.sleep_pins : s.default_pins, lines, id};
    }
    return pinctrl_update_states(inst.pcfg, s.states, count);
}

// -EPERM is what device_deinit gives for a device that was not initialised, so there is nothing to
// undo; -ENOSYS passes as well. Any other error makes the search skip the instance.
bool deinit_accepted(int err) {
    return err == 0 || err == -ZEPHYR_EPERM || err == -ZEPHYR_ENOSYS;
}

// Walks the table and its parallel state array and takes the first instance that fits; *dev is
// written only on success. A fixed instance is claimed without touching the device or its pin
// states.
int instance_search(const iobroker_instance_t* table, size_t count, iobroker_state_t* states, const uint16_t* pins,
                    const uint32_t* words, uint8_t lines, const struct device** dev) {
    for (size_t i = 0; i < count; i++) {
        const iobroker_instance_t& inst = table[i];
        iobroker_state_t& s = states[i];
        if (s.in_use) {
            continue;
        }
        if (inst.dt_psels != nullptr) {
            if (!fixed_pins_match(inst, words, lines)) {
                continue;
            }
            take_instance(s, false, pins, lines);
            *dev = inst.dev;
            return 0;
        }
        // De-initialisation must come before routing, so that pin states are not replaced under a
        // running driver. If either step fails, the next instance is tried.
        if (!deinit_accepted(device_deinit(inst.dev)) || route_instance(inst, s, words, lines) < 0) {
            continue;
        }
        take_instance(s, true, pins, lines);
        *dev = inst.dev;
        return 0;
    }
    // -ENODEV means instances exist but each was taken or unsuitable; -EINVAL means the table is
    // empty.
    return count > 0 ? -ZEPHYR_ENODEV : -ZEPHYR_EINVAL;
}

// The checks and words of a bus request; then the search.
int bus_allocate(const line_t* line_kinds, const uint16_t* pins, uint8_t lines, const iobroker_instance_t* table,
                 size_t count, iobroker_state_t* states, const struct device** dev) {
    // Occupied pins are looked for first, so -EBUSY wins over -EINVAL when a request has both
    // problems. IOBROKER_NO_PIN never counts as in use.
    for (uint8_t i = 0; i < lines; i++) {
        if (iobroker_pin_in_use(pins[i])) {
            return -ZEPHYR_EBUSY;
        }
    }
    // All words are built before the search starts, so an untranslatable pin fails the request
    // before any instance is de-initialised.
    uint32_t words[IOBROKER_MAX_LINES];
    for (uint8_t i = 0; i < lines; i++) {
        uint16_t gpio_pad;
        if (package_pin_gpio_pad(pins[i], &gpio_pad) != 0) {
            return -ZEPHYR_EINVAL;
        }
        words[i] = psel_word(line_kinds[i], gpio_pad);
    }
    return instance_search(table, count, states, pins, words, lines, dev);
}

// Both pointers are set or both are null, so testing inst is enough.
struct found_instance {
    const iobroker_instance_t* inst;
    iobroker_state_t* state;
};

// The table and the state array must be parallel: index i in one belongs to index i in the other.
found_instance find_in(const iobroker_instance_t* table, iobroker_state_t* states, size_t count,
                       const struct device* dev) {
    for (size_t i = 0; i < count; i++) {
        if (table[i].dev == dev) {
            return {&table[i], &states[i]};
        }
    }
    return {nullptr, nullptr};
}

found_instance find_pwm(const struct device* dev) {
    return find_in(iobroker_pwm_instances, iobroker_pwm_instance_states, iobroker_pwm_instance_count, dev);
}

// Rewires one output while the other channels of the instance keep running. The stored default and
// sleep words change only after pin control accepts the new word, so a later state switch applies
// the same wiring.
int connect_pwm_channel(const iobroker_instance_t& inst, iobroker_state_t& s, uint32_t channel, uint16_t gpio_pad) {
    uint32_t word = pwm_word(channel, gpio_pad);
    if (int err = pinctrl_configure_pins(&word, 1, inst.reg_addr); err != 0) {
        return err;
    }
    s.default_pins[channel] = word;
    s.sleep_pins[channel] = word | psel_sleep;
    return 0;
}

// For used = 0b0101 the result is 1. A full mask 0b1111 would give 4, which is no channel, so the
// caller must exclude it.
uint32_t lowest_free_channel(uint8_t used) {
    uint32_t ch = 0;
    while ((used >> ch & 1) != 0) {
        ch++;
    }
    return ch;
}

// Tries to add a channel to a running instance. The frequency must be equal because the channels
// of one instance share a single counter period, and an exclusive instance is passed over since
// its owner may change that period.
bool pwm_share(uint16_t package_pin, uint16_t gpio_pad, uint32_t frequency, const struct device** dev,
               uint32_t* channel) {
    for (size_t i = 0; i < iobroker_pwm_instance_count; i++) {
        iobroker_state_t& s = iobroker_pwm_instance_states[i];
        // An instance whose four channels are all taken has nothing to share.
        if (!s.in_use || s.channels_used == 0 || s.channels_used == all_pwm_channels || s.exclusive ||
            s.frequency != frequency) {
            continue;
        }
        uint32_t ch = lowest_free_channel(s.channels_used);
        // Nothing has been recorded yet at this point, so a refused connection simply moves on to
        // the next instance.
        if (connect_pwm_channel(iobroker_pwm_instances[i], s, ch, gpio_pad) != 0) {
            continue;
        }
        s.channels_used |= static_cast<uint8_t>(1u << ch);
        s.pins[ch] = package_pin;
        *dev = iobroker_pwm_instances[i].dev;
        *channel = ch;
        return true;
    }
    return false;
}

}  // namespace

int iobroker_package_pin_soc_pad(uint16_t package_pin, uint16_t* soc_pad) {
    if (package_pin == IOBROKER_NO_PIN) {
        *soc_pad = IOBROKER_NO_PIN;
        return 0;
    }
    for (size_t i = 0; i < iobroker_package_pin_count; i++) {
        if (iobroker_package_pins[i].package_pin == package_pin) {
            *soc_pad = iobroker_package_pins[i].soc_pad;
            return 0;
        }
    }
    return -ZEPHYR_EINVAL;
}

// A pad that is listed but has no GPIO gives -EINVAL, the same as an unlisted pad. The output is
// left unwritten on failure.
int iobroker_pad_gpio(uint16_t soc_pad, uint16_t* gpio_pad) {
    if (soc_pad == IOBROKER_NO_PIN) {
        *gpio_pad = IOBROKER_NO_PIN;
        return 0;
    }
    for (size_t i = 0; i < iobroker_package_pin_count; i++) {
        if (iobroker_package_pins[i].soc_pad == soc_pad) {
            if (iobroker_package_pins[i].gpio_pad == IOBROKER_NO_PIN) {
                return -ZEPHYR_EINVAL;
            }
            *gpio_pad = iobroker_package_pins[i].gpio_pad;
            return 0;
        }
    }
    return -ZEPHYR_EINVAL;
}

// Each port covers 32 consecutive pads from index * 32. With a port of index 1, pad 42 gives base
// 32 and pin 10. IOBROKER_NO_PIN lies beyond what an 8-bit index can reach, so it ends as -EINVAL.
int iobroker_gpio_split(uint16_t gpio_pad, const struct device** port, uint8_t* pin) {
    for (size_t i = 0; i < iobroker_gpio_port_count; i++) {
        uint32_t base = iobroker_gpio_port_indexes[i] * 32u;
        if (gpio_pad >= base && gpio_pad < base + 32) {
            *port = iobroker_gpio_port_devices[i];
            *pin = static_cast<uint8_t>(gpio_pad - base);
            return 0;
        }
    }
    return -ZEPHYR_EINVAL;
}

// Asks each kind of claim in its own numbering: buses and PWM by package pin, reserved and analog
// pads by chip pad, GPIO claims by port and line. An unknown pin is reported as not in use; the
// allocators then reject it when they translate it.
bool iobroker_pin_in_use(uint16_t package_pin) {
    if (package_pin == IOBROKER_NO_PIN) {
        return false;
    }
    if (bus_holds(iobroker_i2c_bus_states, iobroker_i2c_bus_count, package_pin) ||
        bus_holds(iobroker_spi_bus_states, iobroker_spi_bus_count, package_pin) ||
        bus_holds(iobroker_uart_bus_states, iobroker_uart_bus_count, package_pin) ||
        bus_holds(iobroker_pwm_instance_states, iobroker_pwm_instance_count, package_pin)) {
        return true;
    }
    uint16_t soc_pad, gpio_pad;
    if (iobroker_package_pin_soc_pad(package_pin, &soc_pad) != 0) {
        return false;
    }
    if (soc_pad_reserved(soc_pad) || soc_pad_analog_claimed(soc_pad)) {
        return true;
    }
    const struct device* port;
    uint8_t pin;
    if (iobroker_pad_gpio(soc_pad, &gpio_pad) != 0 || iobroker_gpio_split(gpio_pad, &port, &pin) != 0) {
        return false;
    }
    return find_gpio_claim(port, pin) != nullptr;
}

// Only records the claim; the line is not configured here. The port and pin outputs are written
// only on success.
int iobroker_gpio_allocate(uint16_t package_pin, const struct device** port, uint8_t* pin) {
    if (package_pin == IOBROKER_NO_PIN) {
        return -ZEPHYR_EINVAL;
    }
    if (iobroker_pin_in_use(package_pin)) {
        return -ZEPHYR_EBUSY;
    }
    uint16_t gpio_pad;
    const struct device* p;
    uint8_t n;
    if (package_pin_gpio_pad(package_pin, &gpio_pad) != 0 || iobroker_gpio_split(gpio_pad, &p, &n) != 0) {
        return -ZEPHYR_EINVAL;
    }
    for (gpio_claim_t& c : gpio_claims) {
        if (!c.in_use) {
            c = {p, n, true};
            *port = p;
            *pin = n;
            return 0;
        }
    }
    return -ZEPHYR_ENOMEM;
}

// A line without a claim returns false and is left untouched, so a second release cannot disturb
// it.
bool iobroker_gpio_release(const struct device* port, uint8_t pin) {
    gpio_claim_t* c = find_gpio_claim(port, pin);
    if (c == nullptr) {
        return false;
    }
    c->in_use = false;
    gpio_deconfigure(port, pin);
    return true;
}

// Disconnects a pad without looking at claims, so call it only for a pad that no other user holds.
// A pad that has no GPIO line is silently ignored.
void iobroker_gpio_pad_quiesce(uint16_t soc_pad) {
    uint16_t gpio_pad;
    const struct device* port;
    uint8_t pin;
    if (soc_pad == IOBROKER_NO_PIN || iobroker_pad_gpio(soc_pad, &gpio_pad) != 0 ||
        iobroker_gpio_split(gpio_pad, &port, &pin) != 0) {
        return;
    }
    gpio_deconfigure(port, pin);
}

bool iobroker_analog_channel_in_use(const struct device* dev, uint8_t channel) {
    for (const analog_claim_t& c : analog_claims) {
        if (c.in_use && c.dev == dev && c.channel == channel) {
            return true;
        }
    }
    return false;
}

// Does not check whether the channel is already claimed; the caller picks a free one first, as
// iobroker_adc_allocate does. IOBROKER_NO_PIN passes the in-use test and is refused by the pad
// test after it.
int iobroker_analog_claim_add(uint16_t package_pin, const struct device* dev, uint8_t channel) {
    if (iobroker_pin_in_use(package_pin)) {
        return -ZEPHYR_EBUSY;
    }
    uint16_t soc_pad;
    if (iobroker_package_pin_soc_pad(package_pin, &soc_pad) != 0 || soc_pad == IOBROKER_NO_PIN) {
        return -ZEPHYR_EINVAL;
    }
    for (analog_claim_t& c : analog_claims) {
        if (!c.in_use) {
            c = {dev, channel, soc_pad, true};
            return 0;
        }
    }
    return -ZEPHYR_ENOMEM;
}

bool iobroker_analog_claim_remove(const struct device* dev, uint8_t channel, uint16_t* soc_pad) {
    for (analog_claim_t& c : analog_claims) {
        if (c.in_use && c.dev == dev && c.channel == channel) {
            c.in_use = false;
            *soc_pad = c.soc_pad;
            return true;
        }
    }
    return false;
}

// The input is fixed by the pad, while the channel is just the lowest free one. With no claims
// yet, pad 30 gives input 2 on channel 0; pad 2 claimed next gives input 5 on channel 1.
int iobroker_adc_allocate(uint16_t package_pin, const struct device** dev, uint8_t* channel, uint8_t* input) {
    uint16_t soc_pad;
    if (int err = iobroker_package_pin_soc_pad(package_pin, &soc_pad); err != 0) {
        return err;
    }
    uint8_t ain = 0;
    while (ain < adc_channels && analog_input_pads[ain] != soc_pad) {
        ain++;
    }
    if (ain == adc_channels) {
        return -ZEPHYR_EINVAL;
    }
    const struct device* adc = DEVICE_DT_GET(adc);
    if (!device_is_ready(adc)) {
        return -ZEPHYR_ENODEV;
    }
    uint8_t ch = 0;
    while (ch < adc_channels && iobroker_analog_channel_in_use(adc, ch)) {
        ch++;
    }
    if (ch == adc_channels) {
        return -ZEPHYR_ENOMEM;
    }
    if (int err = iobroker_analog_claim_add(package_pin, adc, ch); err != 0) {
        return err;
    }
    // Disconnecting the digital side waits until the claim has succeeded, so a busy pin is not cut
    // off from its present owner.
    iobroker_gpio_pad_quiesce(soc_pad);
    *dev = adc;
    *channel = ch;
    *input = ain;
    return 0;
}

bool iobroker_adc_release(const struct device* dev, uint8_t channel) {
    uint16_t soc_pad;
    if (!iobroker_analog_claim_remove(dev, channel, &soc_pad)) {
        return false;
    }
    // The driver takes a bit mask, so channel 3 is passed as 0x08.
    nrfx_saadc_channels_deconfig(1u << channel);
    iobroker_gpio_pad_quiesce(soc_pad);
    return true;
}

int iobroker_dac_allocate(uint16_t, const struct device**, uint8_t*, uint8_t*) {
    return -ZEPHYR_ENOSYS;  // the chip has no DAC
}

bool iobroker_dac_release(const struct device*, uint8_t) {
    return false;
}

int iobroker_i2c_allocate(uint16_t sda, uint16_t scl, const struct device** dev) {
    const uint16_t pins[] = {sda, scl};
    return bus_allocate(i2c_lines, pins, 2, iobroker_i2c_buses, iobroker_i2c_bus_count, iobroker_i2c_bus_states, dev);
}

int iobroker_spi_allocate(uint16_t clock, uint16_t mosi, uint16_t miso, const struct device** dev) {
    const uint16_t pins[] = {clock, mosi, miso};
    return bus_allocate(spi_lines, pins, 3, iobroker_spi_buses, iobroker_spi_bus_count, iobroker_spi_bus_states, dev);
}

// Any of the four may be IOBROKER_NO_PIN; that line is then routed as disconnected.
int iobroker_uart_allocate(uint16_t tx, uint16_t rx, uint16_t rts, uint16_t cts, const struct device** dev) {
    const uint16_t pins[] = {tx, rx, rts, cts};
    return bus_allocate(uart_lines, pins, 4, iobroker_uart_buses, iobroker_uart_bus_count, iobroker_uart_bus_states,
                        dev);
}

// Prefers a free channel on a running instance of the same frequency and otherwise takes a whole
// instance, starting at channel 0. An exclusive request always takes a whole instance.
int iobroker_pwm_channel_allocate(uint16_t package_pin, uint32_t frequency, bool exclusive, const struct device** dev,
                                  uint32_t* channel) {
    if (iobroker_pin_in_use(package_pin)) {
        return -ZEPHYR_EBUSY;
    }
    uint16_t gpio_pad;
    if (package_pin == IOBROKER_NO_PIN || package_pin_gpio_pad(package_pin, &gpio_pad) != 0) {
        return -ZEPHYR_EINVAL;
    }
    if (!exclusive && pwm_share(package_pin, gpio_pad, frequency, dev, channel)) {
        return 0;
    }
    // All four lines are passed although only the first has a pin. This sets the record's pin
    // count to 4, so pins that pwm_share adds later are seen by iobroker_pin_in_use.
    const uint16_t pins[] = {package_pin, IOBROKER_NO_PIN, IOBROKER_NO_PIN, IOBROKER_NO_PIN};
    const uint32_t words[] = {pwm_word(0, gpio_pad), pwm_word(1, IOBROKER_NO_PIN), pwm_word(2, IOBROKER_NO_PIN),
                              pwm_word(3, IOBROKER_NO_PIN)};
    const struct device* found;
    int err = instance_search(iobroker_pwm_instances, iobroker_pwm_instance_count, iobroker_pwm_instance_states, pins,
                              words, pwm_channels, &found);
    if (err != 0) {
        return err;
    }
    // The lookup cannot fail, because found came from the same table.
    iobroker_state_t& s = *find_pwm(found).state;
    s.frequency = frequency;
    s.exclusive = exclusive;
    s.channels_used = 1;
    *dev = found;
    *channel = 0;
    return 0;
}

// The range test precedes the shift, and a channel that is not taken returns false. With channels
// 0 and 2 in use (0b0101), releasing 0 leaves 0b0100 and only unhooks that output; releasing 2
// then leaves 0 and frees the instance.
bool iobroker_pwm_channel_release(const struct device* dev, uint32_t channel) {
    found_instance f = find_pwm(dev);
    if (f.inst == nullptr || channel >= pwm_channels || (f.state->channels_used >> channel & 1) == 0) {
        return false;
    }
    // The pad is looked up now because the pin entry may be overwritten below.
    uint16_t soc_pad;
    bool pad_known = iobroker_package_pin_soc_pad(f.state->pins[channel], &soc_pad) == 0;
    f.state->channels_used &= static_cast<uint8_t>(~(1u << channel));
    if (f.state->channels_used != 0) {
        connect_pwm_channel(*f.inst, *f.state, channel, IOBROKER_NO_PIN);
        f.state->pins[channel] = IOBROKER_NO_PIN;
    } else {
        f.state->frequency = 0;
        f.state->exclusive = false;
        iobroker_release(dev);
    }
    // The pad goes back to idle last, after the PWM output has been detached or its instance
    // de-initialised.
    if (pad_known) {
        iobroker_gpio_pad_quiesce(soc_pad);
    }
    return true;
}

// Looks through the four tables for the device. False covers both an unknown device and an
// instance on its fixed pins, so it does not by itself mean failure.
bool iobroker_release(const struct device* dev) {
    found_instance f = find_in(iobroker_i2c_buses, iobroker_i2c_bus_states, iobroker_i2c_bus_count, dev);
    if (f.inst == nullptr) {
        f = find_in(iobroker_spi_buses, iobroker_spi_bus_states, iobroker_spi_bus_count, dev);
    }
    if (f.inst == nullptr) {
        f = find_in(iobroker_uart_buses, iobroker_uart_bus_states, iobroker_uart_bus_count, dev);
    }
    if (f.inst == nullptr) {
        f = find_pwm(dev);
    }
    if (f.inst == nullptr) {
        return false;
    }
    // The result is not examined: the record is freed either way.
    device_deinit(dev);
    // Saved before the flags are cleared, since it is the return value.
    bool routed = f.state->routed;
    f.state->in_use = false;
    f.state->routed = false;
    // A zero count is enough to forget the pins; the stale entries are overwritten by the next
    // take_instance.
    f.state->pin_count = 0;
    return routed;
}
