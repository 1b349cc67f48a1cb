/*
 * The control command of the chip's SPI controllers (the SPI parts are
 * attached with "attach" and read with "part", see sim/board/parts/):
 *
 *   spi {instance: "spi2" | "spi3", fail_calls?, fail_transfers?, async?}
 *
 * fail_calls makes every transfer call answer that RTOS code at once,
 * fail_transfers makes every transfer complete with it (0 clears either);
 * async false takes the asynchronous call out of the driver. The reply
 * holds the controller's counters and its last applied configuration.
 */
#include <string>

#include "sim/board/chip/spim.h"
#include "sim/host/control.h"
#include "sim/rtos/sim_spi.h"

namespace {

control_json spi(const control_json& request) {
    std::string instance = request.at("instance").get<std::string>();
    if (instance != "spi2" && instance != "spi3") {
        throw control_error("\"instance\" must be \"spi2\" or \"spi3\"");
    }
    bool two = instance == "spi2";
    uint32_t reg = two ? tn_spim2_reg : tn_spim3_reg;
    if (request.contains("fail_calls")) {
        tn_spim_fail_calls(reg, request["fail_calls"].get<int>());
    }
    if (request.contains("fail_transfers")) {
        tn_spim_fail_transfers(reg, request["fail_transfers"].get<int>());
    }
    if (request.contains("async")) {
        tn_sim_spi_async(two ? &tn_device_spi2 : &tn_device_spi3, request["async"].get<bool>());
    }
    tn_spim_stats s = tn_spim_stats_of(reg);
    return {{"applies", s.applies},     {"frequency", s.frequency}, {"operation", s.operation},
            {"transfers", s.transfers}, {"bytes", s.bytes}};
}

const control_registration registrations[] = {
    {"spi", spi},
};

}  // namespace
