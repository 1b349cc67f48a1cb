// Builders and dumps shared by the typed-buffer, deque and stream tests.
#include "seq_test.h"

#include <cstdio>

#include "py/objslice.h"

// Turns the rows of the test tables into interpreter objects, and objects into text or hex that a
// test can compare. The kind of a value_t picks the one member that counts. Integers are printed
// directly, while a float is first built by obj_of, so the expected text gets the same narrowing
// to single precision as the object under test.
qx_obj_t obj_of(const value_t& v) {
    switch (v.kind) {
        case value_t::INT:
            return I(v.i);
        case value_t::UINT:
            // The limit is checked first because the cast would turn a value above INT64_MAX
            // negative.
            return v.u <= static_cast<unsigned long long>(QX_SMALL_INT_MAX) ? I(static_cast<long long>(v.u))
                                                                           : qx_obj_new_int_from_ull(v.u);
        default:
            return qx_obj_new_float(static_cast<float>(v.f));
    }
}

std::string text_of(const value_t& v) {
    char buf[32];
    switch (v.kind) {
        case value_t::INT:
            snprintf(buf, sizeof buf, "%lld", v.i);
            break;
        case value_t::UINT:
            snprintf(buf, sizeof buf, "%llu", v.u);
            break;
        default:
            // A float goes through the word's own rounding and printing.
            return repr(obj_of(v));
    }
    return buf;
}

std::string hex_of(const void* data, size_t len) {
    std::string out;
    for (size_t i = 0; i < len; ++i) {
        char b[3];
        // Two digits and the terminator fill b exactly. Reading through uint8_t keeps a byte 0xff
        // as "ff" instead of a sign-extended "ffffffff".
        snprintf(b, sizeof b, "%02x", static_cast<const uint8_t*>(data)[i]);
        out += b;
    }
    return out;
}

std::string buffer_hex(qx_obj_t o) {
    qx_buffer_info_t info;
    qx_get_buffer_raise(o, &info, QX_BUFFER_READ);
    return hex_of(info.buf, info.len);
}

qx_obj_t B(const std::string& bytes) {
    return qx_obj_new_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

qx_obj_t BA(const std::string& bytes) {
    return qx_obj_new_bytearray(bytes.size(), bytes.data());
}

qx_obj_t A(char code, std::initializer_list<qx_obj_t> items) {
    char tc[2] = {code, 0};
    return call_type(&qx_type_array, {S(tc), L(items)});
}

qx_obj_t call(const qx_obj_type_t* type, std::initializer_list<qx_obj_t> args) {
    return call_type(type, args);
}

qx_obj_t op(qx_binary_op_t o, qx_obj_t lhs, qx_obj_t rhs) {
    return qx_binary_op(o, lhs, rhs);
}

qx_obj_t slice(long long start, long long stop) {
    // slice(NONE, 3) leaves the start as None, so INT64_MIN itself cannot be used as a real bound.
    auto bound = [](long long v) { return v == NONE ? qx_const_none : I(v); };
    return qx_obj_new_slice(bound(start), bound(stop), qx_const_none);
}
