/*
 * The I2C controller interface, as the RTOS declares it. A transfer is an
 * array of messages to one target address: each message is a buffer with
 * its direction and its framing flags. A message starts with a start
 * condition when it is the first, follows a stop, carries I2C_MSG_RESTART
 * or changes direction; otherwise its bytes continue the previous message's.
 * The last message always ends with a stop. Results are 0 or a negative
 * RTOS error number (zephyr/rtos_errno.h).
 */
#pragma once

#include <stdint.h>

#include "zephyr/device.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The configuration word of i2c_configure: the speed class in bits 1-3. */
#define I2C_SPEED_STANDARD 0x1U  /* 100 kHz */
#define I2C_SPEED_FAST 0x2U      /* 400 kHz */
#define I2C_SPEED_FAST_PLUS 0x3U /* 1 MHz */
#define I2C_SPEED_HIGH 0x4U      /* 3.4 MHz */
#define I2C_SPEED_ULTRA 0x5U     /* 5 MHz */
#define I2C_SPEED_DT 0x7U        /* the board description's setting */
#define I2C_SPEED_SHIFT 1U
#define I2C_SPEED_MASK (0x7U << I2C_SPEED_SHIFT)
#define I2C_SPEED_SET(speed) (((speed) << I2C_SPEED_SHIFT) & I2C_SPEED_MASK)
#define I2C_SPEED_GET(cfg) (((cfg) & I2C_SPEED_MASK) >> I2C_SPEED_SHIFT)
#define I2C_ADDR_10_BITS (1U << 0)
#define I2C_MODE_CONTROLLER (1U << 4)

/* Message flags. */
#define I2C_MSG_WRITE (0U << 0)
#define I2C_MSG_READ (1U << 0)
#define I2C_MSG_RW_MASK (1U << 0)
#define I2C_MSG_STOP (1U << 1)
#define I2C_MSG_RESTART (1U << 2)
#define I2C_MSG_ADDR_10_BITS (1U << 3)

struct i2c_msg {
    uint8_t* buf;
    uint32_t len;
    uint8_t flags;
};

/* A controller driver's operations (a device's api). */
struct i2c_driver_api {
    int (*configure)(const struct device* dev, uint32_t dev_config);
    int (*get_config)(const struct device* dev, uint32_t* dev_config);
    int (*transfer)(const struct device* dev, struct i2c_msg* msgs, uint8_t num_msgs, uint16_t addr);
};

int i2c_configure(const struct device* dev, uint32_t dev_config);
/* -ENOSYS before the first i2c_configure on drivers that keep no default. */
int i2c_get_config(const struct device* dev, uint32_t* dev_config);
/* No messages: 0 without touching the bus. */
int i2c_transfer(const struct device* dev, struct i2c_msg* msgs, uint8_t num_msgs, uint16_t addr);

#ifdef __cplusplus
}
#endif
