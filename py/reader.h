/*
 * Byte readers: where source text and precompiled modules come from.
 *
 * A reader is a record and two functions: readbyte gives the next byte
 * (0..255) or QX_READER_EOF, close releases the record.  Two kinds exist: a
 * reader over a memory buffer and a buffered reader over an open file.
 *
 * The file reader reaches the filesystem only through qx_reader_file_ops_t,
 * so that whatever stands behind `open` (the drive's filesystem on the board,
 * a host directory in a test runner) can be swapped without touching the
 * reader.  Records live in the collected heap.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

inline constexpr uintptr_t QX_READER_EOF = UINTPTR_MAX;

struct qx_reader_t {
    void *data;
    uintptr_t (*readbyte)(void *data);
    void (*close)(void *data);
};

struct qx_reader_mem_t {
    size_t free_len;  // bytes to release on close; 0 or SIZE_MAX: not owned
    const uint8_t *beg;
    const uint8_t *cur;
    const uint8_t *end;
};

struct qx_reader_vfs_t {
    qx_obj_t file;
    uint8_t bufpos;
    uint8_t buflen;
    uint8_t bufsize;
    uint8_t buf[];
};

// What the file reader needs of a filesystem.  open raises on failure;
// read answers the byte count or -1 with an error number in *errcode;
// buffer_size answers the stream's preferred buffer size, 0 or -1 for none.
struct qx_reader_file_ops_t {
    qx_obj_t (*open)(qstr filename);
    intptr_t (*read)(qx_obj_t file, uint8_t *buf, size_t size, int *errcode);
    intptr_t (*buffer_size)(qx_obj_t file);
    void (*close)(qx_obj_t file);
};

void qx_reader_set_file_ops(const qx_reader_file_ops_t *ops);

void qx_reader_new_mem(qx_reader_t *reader, const uint8_t *buf, size_t len, size_t free_len);
void qx_reader_new_file(qx_reader_t *reader, qstr filename);
