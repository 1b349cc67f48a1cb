/*
 * The byte reader's file operations over the mount table: source files and
 * precompiled modules are opened with the built-in open's path rules, in
 * binary mode, and read through their stream protocol.
 */
#include "extmod/vfs.h"
#include "py/reader.h"
#include "py/stream.h"

namespace {

constexpr qx_uint_t buffer_size_request = 11;

qx_obj_t reader_open(qstr filename) {
    qx_obj_t args[2] = {QX_OBJ_NEW_QSTR(filename), QX_OBJ_NEW_QSTR(QX_QSTR_rb)};
    return qx_vfs_open(2, args, nullptr);
}

intptr_t reader_read(qx_obj_t file, uint8_t* buf, size_t size, int* errcode) {
    qx_uint_t n = qx_get_stream(file)->read(file, buf, size, errcode);
    return n == QX_STREAM_ERROR ? -1 : static_cast<intptr_t>(n);
}

intptr_t reader_buffer_size(qx_obj_t file) {
    int errcode = 0;
    qx_uint_t n = qx_get_stream(file)->ioctl(file, buffer_size_request, 0, &errcode);
    return n == QX_STREAM_ERROR ? -1 : static_cast<intptr_t>(n);
}

void reader_close(qx_obj_t file) {
    qx_stream_close(file);
}

}  // namespace

constinit const qx_reader_file_ops_t qx_vfs_reader_file_ops = {reader_open, reader_read, reader_buffer_size,
                                                               reader_close};
