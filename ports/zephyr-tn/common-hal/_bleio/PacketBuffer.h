// A PacketBuffer: whole packets in from a characteristic's writes or
// notifications, and packets out as notifications (server) or writes (client).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "ports/zephyr-tn/common-hal/_bleio/Characteristic.h"
#include "py/ringbuf.h"
#include "zephyr/kernel.h"

struct bleio_packet_buffer_obj_t {
    qx_obj_base_t base;
    bleio_characteristic_obj_t* characteristic;  // null after deinit
    uint32_t timeout_ms;
    std::atomic<struct bt_conn*> conn;  // the link notifications go to
    bool client;
    size_t max_packet_size;
    ringbuf_t ringbuf;  // guarded by the critical section
    uint8_t* outgoing[2];
    uint8_t pending_index;
    std::atomic<uint16_t> pending_size;
    std::atomic<bool> packet_queued;
    // The send work's own: a packet taken from the pending side that the host has not accepted yet.
    bool unsent;
    uint8_t sending_index;
    uint16_t sending_size;
    struct bt_gatt_notify_params notify_params;
    struct k_work_delayable send_work;
    bool owns_ringbuf_data;
    bool owns_outgoing[2];
};

void bleio_packet_buffer_extend(bleio_packet_buffer_obj_t* self, struct bt_conn* conn, const uint8_t* data,
                                size_t len);
void bleio_packet_buffer_set_conn(bleio_packet_buffer_obj_t* self, struct bt_conn* conn);
