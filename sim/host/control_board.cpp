/*
 * Control commands of the board itself: the boot button (held, or a press
 * planned on a colour of the status LED), the reset pin,
 * the fitted display (a restart with it), power, the status LED's frames, the console's bytes and a fatal error on
 * the main thread. Console bytes travel as base64 ("data") so any byte value
 * passes through JSON; "text" is accepted on input for convenience.
 *
 * A reset or a power change ends this process (the board restarts by
 * re-executing it), so it runs only after its reply has gone out; clients
 * reconnect to the same socket path.
 */
#include <unistd.h>

#include <string>

#include "main.h"
#include "sim/board/board.h"
#include "sim/board/status_led.h"
#include "sim/host/console.h"
#include "sim/host/control.h"
#include "sim/host/control_server.h"
#include "sim/host/front_end.h"
#include "sim/rtos/sim_kernel.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/safe_mode.h"
#include "zephyr/drivers/hwinfo.h"

namespace {

constexpr char b64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64_encode(const std::string& in) {
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        uint32_t v = uint32_t(uint8_t(in[i])) << 16 | uint32_t(uint8_t(in[i + 1])) << 8 | uint8_t(in[i + 2]);
        for (int s = 18; s >= 0; s -= 6) {
            out += b64_digits[(v >> s) & 63];
        }
    }
    size_t rest = in.size() - i;
    if (rest > 0) {
        uint32_t v = uint32_t(uint8_t(in[i])) << 16 | (rest == 2 ? uint32_t(uint8_t(in[i + 1])) << 8 : 0);
        out += b64_digits[(v >> 18) & 63];
        out += b64_digits[(v >> 12) & 63];
        out += rest == 2 ? b64_digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

int b64_value(char c) {
    const char* p = std::char_traits<char>::find(b64_digits, 64, c);
    return p != nullptr ? static_cast<int>(p - b64_digits) : -1;
}

std::string base64_decode(const std::string& in) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        if (c == '=') {
            break;
        }
        int v = b64_value(c);
        if (v < 0) {
            throw control_error("\"data\" is not base64");
        }
        acc = acc << 6 | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xff);
        }
    }
    return out;
}

double board_ms() {
    return static_cast<double>(tn_sim_board_ns()) / 1e6;
}

void require_power() {
    if (tn_board_powered_off()) {
        throw control_error("the board is powered off");
    }
}

control_json status(const control_json&) {
    control_json reply = {{"powered", !tn_board_powered_off()},
                          {"starts", tn_board_starts()},
                          {"pid", static_cast<int>(getpid())},
                          {"button", tn_board_boot_button()},
                          {"console_pty", tn_front_end_pty_path()},
                          {"console_link", tn_front_end_console_link()},
                          {"bootloader", tn_front_end_bootloader_mode()}};
    if (!tn_board_powered_off() && !*tn_front_end_bootloader_mode()) {
        reply["uptime_ms"] = board_ms();
        reply["safe_mode"] = static_cast<int>(get_safe_mode());
        reply["reset_cause"] = tn_reset_cause;
    }
    return reply;
}

uint32_t plan_ms(const control_json& request, const char* key) {
    int64_t ms = request.value(key, int64_t{0});
    if (ms < 0 || ms > 600000) {
        throw control_error(std::string("\"") + key + "\" must be 0 to 600000");
    }
    return static_cast<uint32_t>(ms);
}

// Either a level ("pressed") or a planned press ("when_led": the colour as
// shown, "after_ms", "hold_ms").
control_json button(const control_json& request) {
    if (!request.contains("when_led")) {
        tn_board_set_boot_button(request.at("pressed").get<bool>());
        return {};
    }
    uint32_t hold = plan_ms(request, "hold_ms");
    if (hold == 0) {
        throw control_error("\"hold_ms\" must be 1 to 600000");
    }
    tn_board_plan_boot_button(request.at("when_led").get<uint32_t>() & 0xFFFFFF, plan_ms(request, "after_ms"), hold);
    return {};
}

control_json reset(const control_json&) {
    require_power();
    control_after_reply([] { tn_board_reset(RESET_PIN); });
    return {};
}

// Test set-up: the board restarts with (or without) its fitted TFT.
control_json fit_display(const control_json& request) {
    require_power();
    std::string display = request.at("display").get<std::string>();
    if (display != "tft" && display != "none") {
        throw control_error("display must be \"tft\" or \"none\"");
    }
    setenv(tn_board_fitted_display_env, display.c_str(), 1);
    control_after_reply([] { tn_board_reset(RESET_PIN); });
    return {};
}

control_json power(const control_json& request) {
    bool on = request.at("on").get<bool>();
    if (on != tn_board_powered_off()) {
        return {{"changed", false}};
    }
    control_after_reply([on] {
        if (on) {
            tn_board_power_on();
        }
        tn_board_power_off();
    });
    return {{"changed", true}};
}

control_json led(const control_json& request) {
    control_json frames = control_json::array();
    for (const tn_led_frame& f : tn_board_led_frames()) {
        frames.push_back({static_cast<double>(f.time_ns) / 1e6, f.rgb});
    }
    if (request.value("clear", false)) {
        tn_board_led_clear();
    }
    return {{"frames", frames}, {"shown", tn_board_led_shown()}, {"now_ms", board_ms()}};
}

control_json console_write(const control_json& request) {
    require_power();
    std::string bytes = request.contains("data") ? base64_decode(request["data"].get<std::string>())
                                                 : request.at("text").get<std::string>();
    if (!tn_console_input(bytes)) {
        throw control_error("the console port is not up");
    }
    return {};
}

control_json console_read(const control_json&) {
    std::string out;
    int fd = tn_front_end_tap_fd();
    char buf[65536];
    ssize_t n;
    while (fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0) {
        out.append(buf, static_cast<size_t>(n));
    }
    return {{"data", base64_encode(out)}};
}

// A fatal error met by the firmware's main thread at its next safe point,
// as a fault in a driver would be.
background_callback_t crash_callback;
safe_mode_t crash_reason;

control_json crash(const control_json& request) {
    require_power();
    int reason = request.at("reason").get<int>();
    if (reason <= SAFE_MODE_NONE || reason > SAFE_MODE_WATCHDOG) {
        throw control_error("\"reason\" must be a safe-mode reason, 1 to 19");
    }
    crash_reason = static_cast<safe_mode_t>(reason);
    background_callback_add(&crash_callback, [](void*) { reset_into_safe_mode(crash_reason); }, nullptr);
    return {};
}

control_json quit(const control_json&) {
    control_after_reply([] { tn_front_end_quit(0); });
    return {};
}

const control_registration registrations[] = {
    {"status", status},
    {"button", button},
    {"reset", reset},
    {"fit_display", fit_display},
    {"power", power},
    {"led", led},
    {"console_write", console_write},
    {"console_read", console_read},
    {"crash", crash},
    {"quit", quit},
};

}  // namespace
