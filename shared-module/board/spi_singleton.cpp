/*
 * board.SPI(): the board's SPI bus (SCK P0_14, MOSI P0_13, MISO P0_15) in
 * static memory outside the collected heap, built on first use and again
 * after a deinit, the same object while it lives. At the end of a program
 * it is given back, unless the primary display's bus runs over it.
 */
#include "ports/zephyr-tn/common-hal/busio/SPI.h"
#include "shared-bindings/board/__init__.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-module/displayio/legacy/__init__.h"

namespace {

busio_spi_obj_t spi_obj;
bool spi_obj_created = false;

}  // namespace

qx_obj_t common_hal_board_create_spi(size_t) {
    if (spi_obj_created && !common_hal_busio_spi_deinited(&spi_obj)) {
        return &spi_obj;
    }
    spi_obj.base.type = &busio_spi_type;
    assert_pin_free(&pin_P0_14);
    assert_pin_free(&pin_P0_13);
    assert_pin_free(&pin_P0_15);
    common_hal_busio_spi_construct(&spi_obj, &pin_P0_14, &pin_P0_13, &pin_P0_15, false);
    spi_obj_created = true;
    return &spi_obj;
}

qx_obj_t common_hal_board_get_spi(size_t) {
    return spi_obj_created ? &spi_obj : QX_OBJ_NULL;
}

void reset_board_spi_bus() {
    if (!spi_obj_created || displayio_primary_bus_uses(&spi_obj)) {
        return;
    }
    common_hal_busio_spi_deinit(&spi_obj);
    spi_obj_created = false;
}
