/*
 * The SPI controller interface, as the RTOS declares it. A transfer is
 * described by a configuration record (clock frequency and an operation word
 * of mode flags) and two buffer sets; the blocking call returns when it is
 * done, the asynchronous one returns at once and calls its completion in
 * interrupt context.
 *
 * A driver caches the configuration it applied by the record's address: a
 * call with the same pointer is not re-applied even when the record's fields
 * were changed in place. A caller that changes settings hands a different
 * record.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "zephyr/device.h"
#include "zephyr/rtos_errno.h"

extern "C" {

typedef uint16_t spi_operation_t;

#define SPI_OP_MODE_MASTER 0U
#define SPI_OP_MODE_SLAVE (1U << 0)
#define SPI_OP_MODE_MASK 0x1U
#define SPI_OP_MODE_GET(_operation_) ((_operation_) & SPI_OP_MODE_MASK)

#define SPI_MODE_CPOL (1U << 1)
#define SPI_MODE_CPHA (1U << 2)
#define SPI_MODE_LOOP (1U << 3)
#define SPI_MODE_MASK 0xEU
#define SPI_MODE_GET(_mode_) ((_mode_) & SPI_MODE_MASK)

#define SPI_TRANSFER_MSB 0U
#define SPI_TRANSFER_LSB (1U << 4)

#define SPI_WORD_SIZE_SHIFT 5U
#define SPI_WORD_SIZE_MASK (0x3FU << SPI_WORD_SIZE_SHIFT)
#define SPI_WORD_SIZE_GET(_operation_) (((_operation_) & SPI_WORD_SIZE_MASK) >> SPI_WORD_SIZE_SHIFT)
#define SPI_WORD_SET(_word_size_) ((_word_size_) << SPI_WORD_SIZE_SHIFT)

#define SPI_HOLD_ON_CS (1U << 12)
#define SPI_LOCK_ON (1U << 13)
#define SPI_CS_ACTIVE_HIGH (1U << 14)

// A chip select driven by the driver itself; an all-zero record means none.
struct spi_cs_control {
    struct {
        const struct device* port;
        uint8_t pin;
        uint16_t dt_flags;
    } gpio;
    uint32_t delay;
};

struct spi_config {
    uint32_t frequency;
    spi_operation_t operation;
    uint16_t slave;
    struct spi_cs_control cs;
};

struct spi_buf {
    void* buf;
    size_t len;
};

struct spi_buf_set {
    const struct spi_buf* buffers;
    size_t count;
};

typedef void (*spi_callback_t)(const struct device* dev, int result, void* data);

typedef int (*spi_api_io)(const struct device* dev, const struct spi_config* config,
                          const struct spi_buf_set* tx_bufs, const struct spi_buf_set* rx_bufs);
typedef int (*spi_api_io_async)(const struct device* dev, const struct spi_config* config,
                                const struct spi_buf_set* tx_bufs, const struct spi_buf_set* rx_bufs,
                                spi_callback_t cb, void* userdata);
typedef int (*spi_api_release)(const struct device* dev, const struct spi_config* config);

struct spi_driver_api {
    spi_api_io transceive;
    spi_api_io_async transceive_async;  // null when the driver has no asynchronous path
    spi_api_release release;
};

// Blocking full-duplex transfer: 0, or a negative error.
static inline int spi_transceive(const struct device* dev, const struct spi_config* config,
                                 const struct spi_buf_set* tx_bufs, const struct spi_buf_set* rx_bufs) {
    const struct spi_driver_api* api = (const struct spi_driver_api*)dev->api;
    return api->transceive(dev, config, tx_bufs, rx_bufs);
}

// Starts a transfer and returns at once (0), or fails before starting
// (negative, and the callback is not called). The callback runs in interrupt
// context with the transfer's result.
static inline int spi_transceive_cb(const struct device* dev, const struct spi_config* config,
                                    const struct spi_buf_set* tx_bufs, const struct spi_buf_set* rx_bufs,
                                    spi_callback_t callback, void* userdata) {
    const struct spi_driver_api* api = (const struct spi_driver_api*)dev->api;
    if (api->transceive_async == NULL) {
        return -ZEPHYR_ENOTSUP;
    }
    return api->transceive_async(dev, config, tx_bufs, rx_bufs, callback, userdata);
}

// Gives up a bus locked with SPI_LOCK_ON and forgets the cached configuration.
static inline int spi_release(const struct device* dev, const struct spi_config* config) {
    const struct spi_driver_api* api = (const struct spi_driver_api*)dev->api;
    return api->release(dev, config);
}

}  // extern "C"
