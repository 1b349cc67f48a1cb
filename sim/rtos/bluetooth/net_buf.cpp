// Network buffers: storage the host hands out for HCI commands. Adding past
// a buffer's end is a caller's fault that stops the board, as the RTOS's
// assertion would.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zephyr/net_buf.h"

extern "C" {

void* net_buf_simple_add(struct net_buf_simple* buf, size_t len) {
    if (buf->len + len > buf->size) {
        fprintf(stderr, "net_buf: %zu bytes added to a buffer with %u of %u left\n", len, unsigned(buf->size - buf->len),
                unsigned(buf->size));
        abort();
    }
    uint8_t* tail = buf->data + buf->len;
    buf->len = static_cast<uint16_t>(buf->len + len);
    return tail;
}

void* net_buf_add(struct net_buf* buf, size_t len) {
    return net_buf_simple_add(&buf->b, len);
}

void* net_buf_add_mem(struct net_buf* buf, const void* mem, size_t len) {
    return memcpy(net_buf_add(buf, len), mem, len);
}

uint8_t* net_buf_add_u8(struct net_buf* buf, uint8_t val) {
    uint8_t* p = static_cast<uint8_t*>(net_buf_add(buf, 1));
    *p = val;
    return p;
}

void net_buf_add_le16(struct net_buf* buf, uint16_t val) {
    uint8_t* p = static_cast<uint8_t*>(net_buf_add(buf, 2));
    p[0] = static_cast<uint8_t>(val);
    p[1] = static_cast<uint8_t>(val >> 8);
}

void net_buf_unref(struct net_buf* buf) {
    if (buf && --buf->ref == 0) {
        free(buf);
    }
}
}
