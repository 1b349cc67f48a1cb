// Simulator-side controls of the SPI driver (firmware never includes this):
// the driver's device rows, and a knob that takes the asynchronous call out
// of a device's interface, as a driver built without it has none.
#pragma once

#include "zephyr/drivers/spi.h"

extern spi_driver_api tn_spi2_api, tn_spi3_api;
extern uint32_t tn_spi2_data, tn_spi3_data;  // the controller's register base
int tn_spi_init(const device* dev);
int tn_spi_deinit(const device* dev);

void tn_sim_spi_async(const device* dev, bool available);
