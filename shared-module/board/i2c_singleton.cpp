/*
 * board.I2C(): the board's I2C bus on SCL and SDA, a static object outside
 * the collected heap, built on first use and again after a deinit. At the
 * end of every program it is unlocked and given back, unless the primary
 * display's bus runs over it.
 */
#include "ports/zephyr-tn/common-hal/busio/I2C.h"
#include "shared-bindings/board/__init__.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-module/displayio/legacy/__init__.h"

namespace {

constexpr uint32_t board_i2c_frequency = 100000;
constexpr uint32_t board_i2c_timeout = 255;

busio_i2c_obj_t i2c_obj;
bool i2c_obj_created = false;

}  // namespace

qx_obj_t common_hal_board_create_i2c(size_t instance) {
    (void)instance;
    if (i2c_obj_created && !common_hal_busio_i2c_deinited(&i2c_obj)) {
        return QX_OBJ_FROM_PTR(&i2c_obj);
    }
    i2c_obj.base.type = &busio_i2c_type;
    assert_pin_free(&pin_P0_11);
    assert_pin_free(&pin_P0_12);
    common_hal_busio_i2c_construct(&i2c_obj, &pin_P0_11, &pin_P0_12, board_i2c_frequency, board_i2c_timeout);
    i2c_obj_created = true;
    return QX_OBJ_FROM_PTR(&i2c_obj);
}

qx_obj_t common_hal_board_get_i2c(size_t instance) {
    (void)instance;
    return i2c_obj_created ? QX_OBJ_FROM_PTR(&i2c_obj) : QX_OBJ_NULL;
}

void reset_board_i2c_bus() {
    if (!i2c_obj_created || displayio_primary_bus_uses(&i2c_obj)) {
        return;
    }
    common_hal_busio_i2c_unlock(&i2c_obj);
    common_hal_busio_i2c_deinit(&i2c_obj);
    i2c_obj_created = false;
}
