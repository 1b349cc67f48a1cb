/*
 * The .qxy writer for tests. It walks the code records with its own reading
 * of the instruction formats (so that a mistake in the loader's table shows
 * up as a refused real file) to learn how far the module's tables reach, then
 * writes the header, the tables as text and the record tree depth first.
 */
#include "tests/unit/qxy/qxy_writer.h"

#include <cstring>

#include "py/bc.h"
#include "py/obj.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/qstr.h"

namespace {

// Decodes a number stored seven bits to a byte, highest group first, where a set top bit means
// another byte follows. It moves *p past the number: 0x81 0x00 gives (1 << 7) | 0 = 128 and
// advances two bytes.
size_t uint_at(const uint8_t** p) {
    size_t v = 0;
    uint8_t b;
    do {
        b = *(*p)++;
        v = (v << 7) | (b & 0x7f);
    } while (b & 0x80);
    return v;
}

enum class kind_t { none, qstr, obj, uint, uint_byte, chain, jump, jump_byte };

// Sorts opcodes by the operands that follow them. An opcode outside these ranges counts as having
// no operand, so a missing entry would make scan read operand bytes as instructions and misjudge
// everything after them.
kind_t kind_of(uint8_t op) {
    if (op >= 0x10 && op <= 0x1c) return kind_t::qstr;
    if (op == 0x20 || op == 0x21) return kind_t::uint_byte;
    if (op == 0x22) return kind_t::chain;
    if (op == 0x23) return kind_t::obj;
    if (op >= 0x24 && op <= 0x37) return kind_t::uint;
    if (op == 0x40) return kind_t::jump_byte;
    if (op >= 0x42 && op <= 0x4b) return kind_t::jump;
    return kind_t::none;
}

// Raises sizes to cover the string and object indexes in rc and, by recursion, in its children.
// Values are only ever raised, so one struct can collect the maximum over a whole tree.
void scan(const qx_raw_code_t* rc, qxy_table_sizes_t* sizes) {
    const uint8_t* ip = rc->fun_data;
    const uint8_t* end = ip + rc->fun_data_len;
    qx_bc_prelude_t pre;
    qx_bc_decode_prelude(&ip, &pre);
    const uint8_t* info = ip;
    // The info block starts with string indexes: the record's own name, then its positional and
    // keyword-only arguments. Two positional arguments and no others mean three numbers to read.
    for (size_t i = 0; i < 1 + pre.n_pos_args + pre.n_kwonly_args; ++i) {
        sizes->n_qstr = std::max(sizes->n_qstr, uint_at(&info) + 1);
    }
    // Skips by the lengths from the prelude, not by where the name loop stopped, so the
    // instructions are found whatever else the info block holds.
    ip += pre.n_info + pre.n_cell;
    while (ip < end) {
        uint8_t op = *ip++;
        switch (kind_of(op)) {
            case kind_t::none: break;
            case kind_t::qstr: sizes->n_qstr = std::max(sizes->n_qstr, uint_at(&ip) + 1); break;
            case kind_t::obj: sizes->n_obj = std::max(sizes->n_obj, uint_at(&ip) + 1); break;
            case kind_t::uint: uint_at(&ip); break;
            case kind_t::uint_byte: uint_at(&ip); ++ip; break;
            case kind_t::chain: uint_at(&ip); break;
            // The top bit of the first offset byte selects the two-byte form over the one-byte
            // form. The target is not followed, because the scan is linear; jump_byte has one more
            // byte after the offset.
            case kind_t::jump: ip += (*ip & 0x80) ? 2 : 1; break;
            case kind_t::jump_byte: ip += (*ip & 0x80) ? 3 : 2; break;
        }
    }
    for (size_t i = 0; i < rc->n_children; ++i) {
        scan(rc->children[i], sizes);
    }
}

void append(void* d, const char* s, size_t n) { static_cast<std::string*>(d)->append(s, n); }

// Prints through the type's own print slot, with append as the sink that collects the pieces in s.
std::string repr(qx_obj_t o) {
    std::string s;
    qx_print_t p{&s, append};
    QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(o), print)(&p, o, PRINT_REPR);
    return s;
}

// The closing zero byte is not counted in the length: type 9 with "5j" becomes 09 02 35 6a 00.
std::string text_entry(uint8_t type, const std::string& text) {
    return std::string(1, static_cast<char>(type)) + qxy_uint(text.size()) + text + '\0';
}

// Writes one constant as a type byte and its content. The four singletons are matched by identity
// and have no content; a tuple holds its count and then its items, so (None, True) becomes 0a 02
// 01 03.
std::string object(qx_obj_t o) {
    if (o == qx_const_none) return "\x01";
    if (o == qx_const_false) return "\x02";
    if (o == qx_const_true) return "\x03";
    if (o == qx_const_ellipsis) return "\x04";
    const qx_obj_type_t* t = qx_obj_get_type(o);
    if (t == &qx_type_str || t == &qx_type_bytes) {
        size_t len;
        const char* data = qx_obj_str_get_data_no_check(o, &len);
        return text_entry(t == &qx_type_str ? 5 : 6, std::string(data, len));
    }
    if (t == &qx_type_tuple) {
        size_t n;
        qx_obj_t* items;
        qx_obj_tuple_get(o, &n, &items);
        std::string out = "\x0a" + qxy_uint(n);
        for (size_t i = 0; i < n; ++i) out += object(items[i]);
        return out;
    }
    std::string text = repr(o);
    if (t == &qx_type_complex) {
        // The compiler's complex constants are imaginary literals: "5j".
        return text_entry(9, text);
    }
    // Whatever no branch above has taken and is not a float is saved as type 7 with its repr, so a
    // further kind of constant needs its own branch before this line.
    return text_entry(t == &qx_type_float ? 8 : 7, text);
}

void record(const qx_raw_code_t* rc, std::string* out) {
    // The length sits above three low bits, and bit 2 says that a child count and children follow.
    // Five bytes of code give 40 without children and 44 with them.
    size_t h = rc->fun_data_len << 3 | (rc->n_children ? 4 : 0);
    *out += qxy_uint(h);
    out->append(reinterpret_cast<const char*>(rc->fun_data), rc->fun_data_len);
    if (rc->n_children) {
        *out += qxy_uint(rc->n_children);
        for (size_t i = 0; i < rc->n_children; ++i) record(rc->children[i], out);
    }
}

}  // namespace

// The string is built with an explicit length because an encoded number may contain zero bytes.
std::string qxy_uint(size_t v) {
    uint8_t buf[8];
    size_t n = qx_encode_uint(buf, v);
    return std::string(reinterpret_cast<char*>(buf), n);
}

qxy_table_sizes_t qxy_table_sizes(const qx_raw_code_t* rc) {
    qxy_table_sizes_t sizes;
    scan(rc, &sizes);
    return sizes;
}

std::string qxy_write(const qx_raw_code_t* rc, const qx_module_context_t* context) {
    // The sizes must be known first, as both counts stand in front of the tables they describe.
    qxy_table_sizes_t sizes = qxy_table_sizes(rc);
    std::string out = "T\x06\x03\x1f";
    out += qxy_uint(sizes.n_qstr) + qxy_uint(sizes.n_obj);
    for (size_t i = 0; i < sizes.n_qstr; ++i) {
        size_t len;
        const uint8_t* data = qstr_data(context->constants.qstr_table[i], &len);
        // The length is shifted up one bit with the low bit left clear, and the text ends in an
        // uncounted zero byte: "m" is 02 6d 00.
        out += qxy_uint(len << 1) + std::string(reinterpret_cast<const char*>(data), len) + '\0';
    }
    for (size_t i = 0; i < sizes.n_obj; ++i) {
        out += object(context->constants.obj_table[i]);
    }
    record(rc, &out);
    return out;
}

// The signature and the sizes share buf, so the first is copied into code before the second is
// encoded. The info block is 1 + n_pos_args zero bytes, making the name and the arguments all
// refer to string 0.
std::string qxy_record_bytes(const qxy_record_t& r) {
    uint8_t buf[32];
    std::string code(reinterpret_cast<const char*>(buf),
                     qx_bc_encode_signature(buf, r.n_state, r.n_exc_stack, 0, r.n_pos_args, 0, 0));
    size_t n_info = 1 + r.n_pos_args;
    code.append(reinterpret_cast<const char*>(buf), qx_bc_encode_size(buf, n_info, r.cells.size()));
    code += std::string(n_info, '\0') + r.cells + r.code;
    std::string out = qxy_uint(code.size() << 3 | (r.n_children > 0 ? 4 : 0)) + code;
    if (r.n_children > 0) out += qxy_uint(r.n_children) + r.children;
    return out;
}

std::string qxy_module(const qxy_record_t& body) {
    // The length 9 is needed because the literal contains zero bytes; without it the string would
    // stop after the second byte. After the four header bytes come one string, no objects, and the
    // entry for "m".
    return std::string("T\x06\x00\x1f\x01\x00\x02m\x00", 9) + qxy_record_bytes(body);
}
