// The simulated board's core, for the front end and tests: running the
// firmware's entry on the board's main thread, resets, the endpoints kept
// across a reset, the chip's identity and the boot button.
#pragma once

#include <cstdint>
#include <string>

#include "tn_hw.h"

// Runs `entry` on the board's main thread (stack in the board's RAM, sized as
// on the board) and returns its result.
int tn_board_run_main(int (*entry)());

// A reset of the chip with the given reset-cause bits (pin, watchdog...):
// the firmware starts again from its entry with only the no-init words kept.
[[noreturn]] void tn_board_reset(uint32_t cause);

// Keeps `fd` open across resets under `name`; after one, tn_board_kept_fd
// finds it again (-1 when there is none).
void tn_board_keep_fd(const char* name, int fd);
int tn_board_kept_fd(const char* name);

// What a reset does to this process. The board's front end restarts it (the
// firmware runs again, as on the chip); a program that cannot start over,
// such as a unit test or the interpreter runner, halts with a message instead
// of re-running itself, which is the default. Observing (tests) clears the
// board in place and parks the resetting thread; tests watch the count.
void tn_board_restart_on_reset(bool on);
// Runs first when this process is about to restart, on the restarting thread.
void tn_board_before_restart(void (*hook)());
void tn_board_observe_resets(bool on);
uint32_t tn_board_reset_count();

// Power, for a front end that restarts on reset: powering off ends the
// firmware and restarts this process dark (RAM and the no-init words are
// lost, the flash files stay); powering on starts the firmware cold, with the
// power-on reset cause. The boot button's state and the count of starts
// (1 for the first) carry over every restart.
[[noreturn]] void tn_board_power_off();
[[noreturn]] void tn_board_power_on();
bool tn_board_powered_off();
uint32_t tn_board_starts();
bool tn_board_boot_button();
// True once a restart has begun: the process image is about to be replaced,
// and a thread that cannot start now (the host refuses new threads while
// another thread replaces the image) is of no consequence.
bool tn_board_restarting();

// The chip's id derives from this (the board's state directory).
void tn_board_set_identity(const std::string& identity);
void tn_board_set_boot_button(bool pressed);
// Plans a press as a person makes it on seeing the status LED show `rgb`
// (as shown, after brightness): `after_ms` later, for `hold_ms`. A plan whose
// colour has not shown yet carries over resets.
void tn_board_plan_boot_button(uint32_t rgb, uint32_t after_ms, uint32_t hold_ms);
// Fits a display before the firmware starts (a board start option).
void tn_board_fit_display(tn_hw_display display);
// Set ("tft") by the control socket's fit_display for the starts after a
// reset; read at start.
constexpr char tn_board_fitted_display_env[] = "TN_SIM_FITTED_DISPLAY";
