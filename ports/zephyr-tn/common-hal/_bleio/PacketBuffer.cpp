/*
 * PacketBuffer. Incoming packets (receive work queue) go into the packet
 * ring under the critical section, which the main thread's reads take too.
 *
 * Outgoing notifications are double-buffered: the main thread appends to
 * the pending buffer inside the critical section while the other may be in
 * flight. The send work (system work queue) takes the pending buffer whole
 * under the same section, switches sides and notifies outside it; a packet
 * the host cannot take yet (no transmit buffer, queue full) stays taken and
 * is offered again after about 2 ms, so nothing the program wrote is lost or
 * reordered by a retry.
 */
#include "shared-bindings/_bleio/PacketBuffer.h"

#include <cstddef>
#include <cstring>

#include "ports/zephyr-tn/bindings/zephyr_kernel/__init__.h"
#include "ports/zephyr-tn/common-hal/_bleio/gatt_util.h"
#include "ports/zephyr-tn/common-hal/_bleio/gattc.h"
#include "ports/zephyr-tn/common-hal/_bleio/packet_ring.h"
#include "py/raise.h"
#include "shared-bindings/_bleio/Characteristic.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "shared/runtime/interrupt_char.h"
#include "supervisor/port.h"
#include "supervisor/shared/translate/translate.h"
#include "zephyr/bluetooth/gatt.h"
#include "zephyr/rtos_errno.h"

namespace {

// About 2 ms of the 32768 Hz kernel clock.
constexpr k_ticks_t retry_ticks = 66;

// The stored pointer carries no reference taken by this object, so it is looked up among the
// connection slots before use instead of being relied on after a disconnect.
bool conn_valid(const struct bt_conn* conn) {
    return conn != nullptr && bleio_connection_find_by_conn(conn) != nullptr;
}

// Either property is enough. On the server this decides whether outgoing buffers exist, on the
// client whether the peer is asked to send.
bool subscribable(const bleio_characteristic_obj_t* c) {
    return (c->props & (BLEIO_CHAR_PROP_NOTIFY | BLEIO_CHAR_PROP_INDICATE)) != 0;
}

// The work is embedded in the delayable work, which is embedded in the packet buffer, so stepping
// back by the offset of send_work gives the owner. This holds only for work set up by init_common.
bleio_packet_buffer_obj_t* from_work(struct k_work* work) {
    k_work_delayable* dwork = k_work_delayable_from_work(work);
    return reinterpret_cast<bleio_packet_buffer_obj_t*>(reinterpret_cast<char*>(dwork) -
                                                        offsetof(bleio_packet_buffer_obj_t, send_work));
}

// Rescheduling also brings forward a retry that is still waiting out its delay.
void kick(bleio_packet_buffer_obj_t* self) {
    k_work_reschedule(&self->send_work, K_NO_WAIT);
}

// Runs when the host has finished with a notification. Clearing packet_queued lets take_pending
// switch sides again, and the kick sends what was written meanwhile.
void notify_complete_cb(struct bt_conn*, void* user_data) {
    auto* self = static_cast<bleio_packet_buffer_obj_t*>(user_data);
    self->packet_queued = false;
    kick(self);
}

// Takes the pending buffer for sending; false when there is nothing to take.
bool take_pending(bleio_packet_buffer_obj_t* self) {
    // The test and the switch share one critical section, so a writer can't append to a side that
    // is just being taken. With 12 bytes on side 0, the send work gets index 0 and size 12, and
    // writers continue on side 1 with size 0.
    common_hal_mcu_disable_interrupts();
    bool take = !self->packet_queued && self->pending_size != 0;
    if (take) {
        self->sending_index = self->pending_index;
        self->sending_size = self->pending_size;
        self->pending_size = 0;
        self->pending_index ^= 1;
        self->packet_queued = true;
        // Stays set until the host accepts the packet, so a retry offers the same bytes instead of
        // taking a new side.
        self->unsent = true;
    }
    common_hal_mcu_enable_interrupts();
    return take;
}

// Discards both the pending bytes and the packet already taken. Were packet_queued left set,
// take_pending would refuse every later packet.
void drop_outgoing(bleio_packet_buffer_obj_t* self) {
    common_hal_mcu_disable_interrupts();
    self->pending_size = 0;
    self->unsent = false;
    self->packet_queued = false;
    common_hal_mcu_enable_interrupts();
}

void send_work_handler(struct k_work* work) {
    bleio_packet_buffer_obj_t* self = from_work(work);
    // A null characteristic means deinit has begun, so the handler must not go on to the buffers.
    // Clients write directly from the main thread and have nothing to send here.
    if (self->characteristic == nullptr || self->client) {
        return;
    }
    struct bt_conn* conn = self->conn;
    if (!conn_valid(conn)) {
        drop_outgoing(self);
        return;
    }
    // A packet the host refused earlier goes first; new data is taken only when none is left over.
    // This keeps packets in the order they were written.
    if (!self->unsent && !take_pending(self)) {
        return;
    }
    bleio_characteristic_obj_t* c = self->characteristic;
    self->notify_params = {};
    // The attribute is found by index each time, because the service's array may move when a
    // characteristic is added.
    self->notify_params.attr = &c->service->attrs[c->value_attr_index];
    self->notify_params.data = self->outgoing[self->sending_index];
    self->notify_params.len = self->sending_size;
    self->notify_params.func = notify_complete_cb;
    self->notify_params.user_data = self;
    int err = bt_gatt_notify_cb(conn, &self->notify_params);
    // Accepted does not mean finished: packet_queued stays true until notify_complete_cb, so the
    // sides are not switched while this one may be in flight.
    if (err == 0) {
        self->unsent = false;
        return;
    }
    // Both unsent and packet_queued stay set here, so the next run skips take_pending and offers
    // the same side again.
    if (err == -ZEPHYR_ENOMEM || err == -ZEPHYR_EAGAIN) {
        k_work_reschedule(&self->send_work, K_TICKS(retry_ticks));
        return;
    }
    // Other errors are not retried, and the data is discarded. When the link is gone the pointer
    // is cleared too, which leaves room for bleio_packet_buffer_extend to adopt a new one.
    drop_outgoing(self);
    if (err == -ZEPHYR_ENOTCONN) {
        self->conn = nullptr;
    }
    k_work_cancel_delayable(&self->send_work);
}

// The condition of the wait loops in write and flush: a lost link or a user interrupt ends them,
// so they can't wait forever for a completion that will not come.
bool link_usable(const bleio_packet_buffer_obj_t* self) {
    return conn_valid(self->conn) && !qx_hal_is_interrupted();
}

// Joins header and data in outgoing[0], the one buffer a client allocates, and sends them as one
// packet. The caller has already checked the total against max_packet_size. Returns the total, or
// -1 without a link or when the characteristic offers no kind of write.
qx_int_t write_as_client(bleio_packet_buffer_obj_t* self, const uint8_t* data, size_t len, const uint8_t* header,
                         size_t header_len) {
    bleio_characteristic_obj_t* c = self->characteristic;
    struct bt_conn* conn = bleio_characteristic_remote_conn(c);
    if (conn == nullptr) {
        return -1;
    }
    size_t total = header_len + len;
    if (header_len != 0) {
        memcpy(self->outgoing[0], header, header_len);
    }
    memcpy(self->outgoing[0] + header_len, data, len);
    if ((c->props & BLEIO_CHAR_PROP_WRITE_NO_RESPONSE) != 0) {
        int err;
        // Only -EAGAIN is tried again, with a wait step in between; any other result leaves the
        // loop.
        while ((err = bt_gatt_write_without_response_cb(conn, c->handle, self->outgoing[0],
                                                        static_cast<uint16_t>(total), false, nullptr, nullptr)) ==
               -ZEPHYR_EAGAIN) {
            bleio_wait_step();
        }
        // bleio_characteristic_remote_conn hands over a reference that each path must give back.
        // It is released before the error check because a raise would skip anything after it.
        bt_conn_unref(conn);
        if (err != 0) {
            raise_zephyr_error(err);
        }
        return static_cast<qx_int_t>(total);
    }
    // The write with response goes through the connection's slot and not through conn, so the
    // reference can be dropped already.
    bt_conn_unref(conn);
    if ((c->props & BLEIO_CHAR_PROP_WRITE) == 0) {
        return -1;
    }
    const bleio_connection_obj_t* connection =
        static_cast<bleio_connection_obj_t*>(QX_OBJ_TO_PTR(c->service->connection));
    bleio_gattc_write_sync(connection->connection, c->handle, self->outgoing[0], total);
    return static_cast<qx_int_t>(total);
}

void init_common(bleio_packet_buffer_obj_t* self, bleio_characteristic_obj_t* characteristic,
                                     uint8_t* incoming, size_t incoming_size, uint8_t* outgoing1, uint8_t* outgoing2,
                                     size_t max_packet_size) {
    self->characteristic = characteristic;
    self->timeout_ms = 0;
    self->conn = nullptr;
    self->client = characteristic->service->is_remote;
    self->max_packet_size = max_packet_size;
    ringbuf_init(&self->ringbuf, incoming, incoming_size);
    self->outgoing[0] = outgoing1;
    self->outgoing[1] = outgoing2;
    self->pending_index = 0;
    self->pending_size = 0;
    self->packet_queued = false;
    self->unsent = false;
    k_work_init_delayable(&self->send_work, send_work_handler);
    // Comes after the ring, the buffers and the work are set up, because packets may arrive from
    // the receive work queue once the observer is registered.
    bleio_characteristic_set_observer(characteristic, QX_OBJ_FROM_PTR(self));
    // A client has to switch on the peer's notifications or indications itself. For a local
    // characteristic the peer does this by writing the CCC attribute.
    if (self->client && subscribable(characteristic)) {
        common_hal_bleio_characteristic_set_cccd(characteristic, (characteristic->props & BLEIO_CHAR_PROP_NOTIFY) != 0,
                                                 (characteristic->props & BLEIO_CHAR_PROP_INDICATE) != 0);
    }
}

}  // namespace

void _common_hal_bleio_packet_buffer_construct(bleio_packet_buffer_obj_t* self,
                                               bleio_characteristic_obj_t* characteristic, uint8_t* incoming_buffer,
                                               size_t incoming_size, uint8_t* outgoing1, uint8_t* outgoing2,
                                               size_t max_packet_size) {
    // The caller keeps ownership of these buffers: with the flags false, deinit leaves them alone,
    // so they must outlive this object's use of them.
    self->owns_ringbuf_data = false;
    self->owns_outgoing[0] = false;
    self->owns_outgoing[1] = false;
    init_common(self, characteristic, incoming_buffer, incoming_size, outgoing1, outgoing2,
                                    max_packet_size);
}

void common_hal_bleio_packet_buffer_construct(bleio_packet_buffer_obj_t* self,
                                              bleio_characteristic_obj_t* characteristic, size_t buffer_size,
                                              size_t max_packet_size) {
    bool remote = characteristic->service->is_remote;
    // A client needs one buffer to assemble a write, a notifying server two for double buffering.
    // A local characteristic without notify or indicate gets none, and outgoing[0] staying null is
    // what makes write raise.
    size_t outgoing_count = remote ? 1 : subscribable(characteristic) ? 2 : 0;
    size_t incoming_size = bleio_packet_ring_bytes(buffer_size, max_packet_size);
    uint8_t* incoming = static_cast<uint8_t*>(port_malloc_zero(incoming_size, false));
    uint8_t* outgoing[2] = {nullptr, nullptr};
    bool failed = incoming == nullptr;
    // A failed allocation is only recorded here, so that the cleanup for every case sits in one
    // place below.
    for (size_t i = 0; i < outgoing_count; i++) {
        outgoing[i] = static_cast<uint8_t*>(port_malloc_zero(max_packet_size, false));
        failed = failed || outgoing[i] == nullptr;
    }
    // Everything is released before the raise, and self has not been touched yet, so a failure
    // leaves no half-built object holding freed buffers.
    if (failed) {
        port_free(incoming);
        port_free(outgoing[0]);
        port_free(outgoing[1]);
        qx_raise_msg(&qx_type_MemoryError, nullptr);
    }
    self->owns_ringbuf_data = true;
    self->owns_outgoing[0] = outgoing[0] != nullptr;
    self->owns_outgoing[1] = outgoing[1] != nullptr;
    init_common(self, characteristic, incoming, incoming_size, outgoing[0], outgoing[1],
                                    max_packet_size);
}

bool common_hal_bleio_packet_buffer_deinited(const bleio_packet_buffer_obj_t* self) {
    return self->characteristic == nullptr;
}

void bleio_packet_buffer_set_conn(bleio_packet_buffer_obj_t* self, struct bt_conn* conn) {
    self->conn = conn;
}

void bleio_packet_buffer_extend(bleio_packet_buffer_obj_t* self, struct bt_conn* conn, const uint8_t* data,
                                size_t len) {
    // The link of the first packet becomes the target for notifications. A stale target is cleared
    // first, and the exchange stores conn only if none is set: while link A is valid, a packet
    // from link B enters the ring but notifications still go to A.
    if (conn != nullptr) {
        if (!conn_valid(self->conn)) {
            self->conn = nullptr;
        }
        struct bt_conn* none = nullptr;
        self->conn.compare_exchange_strong(none, conn);
    }
    common_hal_mcu_disable_interrupts();
    bleio_packet_ring_push(&self->ringbuf, data, len);
    common_hal_mcu_enable_interrupts();
    bleio_request_bluetooth_background();
}

qx_int_t common_hal_bleio_packet_buffer_readinto(bleio_packet_buffer_obj_t* self, uint8_t* data, size_t len) {
    common_hal_mcu_disable_interrupts();
    int n = bleio_packet_ring_pop(&self->ringbuf, data, len);
    common_hal_mcu_enable_interrupts();
    return n;
}

qx_int_t common_hal_bleio_packet_buffer_get_incoming_packet_length(bleio_packet_buffer_obj_t* self) {
    bleio_characteristic_obj_t* c = self->characteristic;
    // A local characteristic is bounded by its own max_length; a remote one by what a single
    // notification over the link can carry.
    if (!self->client) {
        return static_cast<qx_int_t>(c->max_length);
    }
    struct bt_conn* conn = bleio_characteristic_remote_conn(c);
    if (conn == nullptr) {
        return -1;
    }
    uint16_t mtu = bt_gatt_get_mtu(conn);
    bt_conn_unref(conn);
    // Three bytes of the MTU go to the ATT opcode and the attribute handle, so an MTU of 23 leaves
    // 20. An MTU of 2 or less gives -1 instead of wrapping below zero.
    return mtu > 2 ? mtu - 3 : -1;
}

qx_int_t common_hal_bleio_packet_buffer_get_outgoing_packet_length(bleio_packet_buffer_obj_t* self) {
    bleio_characteristic_obj_t* c = self->characteristic;
    size_t limit = c->max_length < self->max_packet_size ? c->max_length : self->max_packet_size;
    // Without notifications the MTU plays no part, and the result does not depend on a link being
    // up.
    if (self->client || !subscribable(c)) {
        return static_cast<qx_int_t>(limit);
    }
    struct bt_conn* conn = self->conn;
    uint16_t mtu = conn_valid(conn) ? bt_gatt_get_mtu(conn) : 0;
    // An invalid link was given MTU 0 above, so being unconnected also ends in -1. For a valid
    // link with max_length 512 and max_packet_size 100, an MTU of 247 gives 100 and an MTU of 23
    // gives 20.
    if (mtu <= 2) {
        return -1;
    }
    size_t att = static_cast<size_t>(mtu - 3);
    return static_cast<qx_int_t>(att < limit ? att : limit);
}

qx_int_t common_hal_bleio_packet_buffer_write(bleio_packet_buffer_obj_t* self, const uint8_t* data, size_t len,
                                              const uint8_t* header, size_t header_len) {
    if (self->outgoing[0] == nullptr) {
        qx_raise_bleio_BluetoothError(QX_ERROR_TEXT("Writes not supported on Characteristic"));
    }
    qx_int_t outgoing_length = common_hal_bleio_packet_buffer_get_outgoing_packet_length(self);
    if (outgoing_length < 0) {
        return -1;
    }
    // The header counts even if this data may later be appended without it: the pending side can
    // be emptied at any moment before the copy, and then the header is needed.
    size_t total = len + header_len;
    if (total > static_cast<size_t>(outgoing_length)) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("Total data to write is larger than %q"), QX_QSTR_outgoing_packet_length);
    }
    if (total > self->max_packet_size) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("Total data to write is larger than %q"), QX_QSTR_max_packet_size);
    }
    if (self->client) {
        return write_as_client(self, data, len, header, header_len);
    }
    if (qx_hal_is_interrupted()) {
        return -1;
    }
    // Waits until the data fits behind what is pending. With a limit of 20, 15 bytes pending and
    // len 8, the sum of 23 waits for the send work to take the 15. An empty side ends the wait,
    // since the total was checked above.
    while (len + self->pending_size > static_cast<size_t>(outgoing_length) && self->pending_size != 0 &&
           link_usable(self)) {
        kick(self);
        bleio_wait_step();
    }
    // The loop may have ended through a lost link or an interrupt, in which case nothing has been
    // copied.
    if (!link_usable(self)) {
        return -1;
    }
    // The size is read again under the lock because the send work may have taken the side since
    // the loop. That only shrinks it, so the room found above still holds.
    common_hal_mcu_disable_interrupts();
    uint8_t* pending = self->outgoing[self->pending_index];
    size_t at = self->pending_size;
    size_t count = len;
    // Only the first write into an empty side adds its header; later ones share that packet. With
    // a 2-byte header and 5 bytes of data, the first write returns 7 and a second returns 5,
    // leaving 12 pending.
    if (at == 0 && header_len != 0) {
        memcpy(pending, header, header_len);
        at = header_len;
        count = total;
    }
    memcpy(pending + at, data, len);
    self->pending_size = static_cast<uint16_t>(at + len);
    common_hal_mcu_enable_interrupts();
    // While a packet is queued no kick is needed: its completion or its retry runs the work
    // anyway, and a kick would cut the retry delay short.
    if (!self->packet_queued) {
        kick(self);
    }
    return static_cast<qx_int_t>(count);
}

void common_hal_bleio_packet_buffer_flush(bleio_packet_buffer_obj_t* self) {
    // packet_queued is cleared at completion, so this waits for the last notification to finish
    // and not just for the host to accept it. It gives up silently when the link is lost or the
    // user interrupts. A client never sets either field, so it returns at once.
    while ((self->pending_size != 0 || self->packet_queued) && link_usable(self)) {
        kick(self);
        bleio_wait_step();
    }
}

bool common_hal_bleio_packet_buffer_connected(bleio_packet_buffer_obj_t* self) {
    return self->characteristic != nullptr && bleio_characteristic_link_up(self->characteristic);
}

void common_hal_bleio_packet_buffer_deinit(bleio_packet_buffer_obj_t* self) {
    bleio_characteristic_obj_t* c = self->characteristic;
    if (c == nullptr) {
        return;
    }
    // The order matters: detaching the observer stops new packets, the null characteristic makes a
    // later handler run return early, and only when the work is idle are the buffers freed. The
    // null also makes a second deinit do nothing.
    bleio_characteristic_clear_observer(c);
    self->characteristic = nullptr;
    // The handler may be running on the work queue: its buffers stay until it has left.
    while (k_work_cancel_delayable(&self->send_work) != 0) {
        k_sleep(K_MSEC(1));
    }
    for (size_t i = 0; i < 2; i++) {
        if (self->owns_outgoing[i]) {
            port_free(self->outgoing[i]);
        }
        // A null outgoing[0] makes a later write raise instead of using freed memory.
        self->outgoing[i] = nullptr;
        self->owns_outgoing[i] = false;
    }
    if (self->owns_ringbuf_data) {
        port_free(self->ringbuf.buf);
    }
    self->owns_ringbuf_data = false;
    ringbuf_init(&self->ringbuf, nullptr, 0);
}
