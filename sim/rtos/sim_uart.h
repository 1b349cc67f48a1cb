// Simulator-side controls of the UART calls, for tests (firmware code never
// includes this).
#pragma once

#include <string>

struct device;

// From now on the call `call` ("configure", "config_get", "fifo_fill",
// "fifo_read", "irq_update", "irq_callback_set", "err_check", "poll_in",
// "line_ctrl_get", "line_ctrl_set", "init") on `dev` answers `code` instead
// of reaching the driver; code 0 lets the call through again. A null `dev`
// stands for every UART device.
void tn_sim_uart_fail(const device* dev, const std::string& call, int code);
void tn_sim_uart_fail_clear();
// The code injected for that call, 0 when none.
int tn_sim_uart_injected(const device* dev, const char* call);
