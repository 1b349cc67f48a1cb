// Network buffers as the Bluetooth host hands them out: a data pointer and a
// length over storage the host owns. `net_buf_simple` is the bare view that
// scan reports arrive in; `net_buf` is a counted buffer (HCI commands and
// their responses) that goes back to the host with net_buf_unref.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct net_buf_simple {
    uint8_t* data;   // the first byte of the content
    uint16_t len;    // bytes of content
    uint16_t size;   // bytes of storage from __buf
    uint8_t* __buf;  // the storage
};

struct net_buf {
    union {
        struct {
            uint8_t* data;
            uint16_t len;
            uint16_t size;
            uint8_t* __buf;
        };
        struct net_buf_simple b;
    };
    uint8_t ref;
};

// Appends `len` bytes at the end of the content and returns where they go;
// a buffer without that room is a caller's fault the host stops on.
void* net_buf_simple_add(struct net_buf_simple* buf, size_t len);
void* net_buf_add(struct net_buf* buf, size_t len);
void* net_buf_add_mem(struct net_buf* buf, const void* mem, size_t len);
uint8_t* net_buf_add_u8(struct net_buf* buf, uint8_t val);
void net_buf_add_le16(struct net_buf* buf, uint16_t val);
// Drops a reference; the last one gives the buffer back to its pool.
void net_buf_unref(struct net_buf* buf);
}
