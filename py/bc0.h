/*
 * The version-6 instruction set: opcode values and operand shapes.
 *
 * These values are an external format: precompiled modules carry them, so
 * they never change. Opcodes come in bands by operand shape: 0x10-0x1C take an
 * interned-string index, 0x20-0x37 a uint (some with an extra byte), 0x40-0x4B
 * a jump offset, 0x50-0x69 nothing, and 0x70 upward pack a small value into
 * the opcode itself. qx_opcode_format() classifies every byte value; a value
 * it calls INVALID is never emitted and is refused by the virtual machine.
 */
#pragma once

#include <cstdint>

enum : uint8_t {
    QX_BC_LOAD_CONST_STRING = 0x10,
    QX_BC_LOAD_NAME = 0x11,
    QX_BC_LOAD_GLOBAL = 0x12,
    QX_BC_LOAD_ATTR = 0x13,
    QX_BC_LOAD_METHOD = 0x14,
    QX_BC_LOAD_SUPER_METHOD = 0x15,
    QX_BC_STORE_NAME = 0x16,
    QX_BC_STORE_GLOBAL = 0x17,
    QX_BC_STORE_ATTR = 0x18,
    QX_BC_DELETE_NAME = 0x19,
    QX_BC_DELETE_GLOBAL = 0x1A,
    QX_BC_IMPORT_NAME = 0x1B,
    QX_BC_IMPORT_FROM = 0x1C,

    QX_BC_MAKE_CLOSURE = 0x20,
    QX_BC_MAKE_CLOSURE_DEFARGS = 0x21,
    QX_BC_LOAD_CONST_SMALL_INT = 0x22,
    QX_BC_LOAD_CONST_OBJ = 0x23,
    QX_BC_LOAD_FAST_N = 0x24,
    QX_BC_LOAD_DEREF = 0x25,
    QX_BC_STORE_FAST_N = 0x26,
    QX_BC_STORE_DEREF = 0x27,
    QX_BC_DELETE_FAST = 0x28,
    QX_BC_DELETE_DEREF = 0x29,
    QX_BC_BUILD_TUPLE = 0x2A,
    QX_BC_BUILD_LIST = 0x2B,
    QX_BC_BUILD_MAP = 0x2C,
    QX_BC_BUILD_SET = 0x2D,
    QX_BC_BUILD_SLICE = 0x2E,
    QX_BC_STORE_COMP = 0x2F,
    QX_BC_UNPACK_SEQUENCE = 0x30,
    QX_BC_UNPACK_EX = 0x31,
    QX_BC_MAKE_FUNCTION = 0x32,
    QX_BC_MAKE_FUNCTION_DEFARGS = 0x33,
    QX_BC_CALL_FUNCTION = 0x34,
    QX_BC_CALL_FUNCTION_VAR_KW = 0x35,
    QX_BC_CALL_METHOD = 0x36,
    QX_BC_CALL_METHOD_VAR_KW = 0x37,

    QX_BC_UNWIND_JUMP = 0x40,
    QX_BC_JUMP = 0x42,
    QX_BC_POP_JUMP_IF_TRUE = 0x43,
    QX_BC_POP_JUMP_IF_FALSE = 0x44,
    QX_BC_JUMP_IF_TRUE_OR_POP = 0x45,
    QX_BC_JUMP_IF_FALSE_OR_POP = 0x46,
    QX_BC_SETUP_WITH = 0x47,
    QX_BC_SETUP_EXCEPT = 0x48,
    QX_BC_SETUP_FINALLY = 0x49,
    QX_BC_POP_EXCEPT_JUMP = 0x4A,
    QX_BC_FOR_ITER = 0x4B,

    QX_BC_LOAD_CONST_FALSE = 0x50,
    QX_BC_LOAD_CONST_NONE = 0x51,
    QX_BC_LOAD_CONST_TRUE = 0x52,
    QX_BC_LOAD_NULL = 0x53,
    QX_BC_LOAD_BUILD_CLASS = 0x54,
    QX_BC_LOAD_SUBSCR = 0x55,
    QX_BC_STORE_SUBSCR = 0x56,
    QX_BC_DUP_TOP = 0x57,
    QX_BC_DUP_TOP_TWO = 0x58,
    QX_BC_POP_TOP = 0x59,
    QX_BC_ROT_TWO = 0x5A,
    QX_BC_ROT_THREE = 0x5B,
    QX_BC_WITH_CLEANUP = 0x5C,
    QX_BC_END_FINALLY = 0x5D,
    QX_BC_GET_ITER = 0x5E,
    QX_BC_GET_ITER_STACK = 0x5F,
    QX_BC_STORE_MAP = 0x62,
    QX_BC_RETURN_VALUE = 0x63,
    QX_BC_RAISE_LAST = 0x64,
    QX_BC_RAISE_OBJ = 0x65,
    QX_BC_RAISE_FROM = 0x66,
    QX_BC_YIELD_VALUE = 0x67,
    QX_BC_YIELD_FROM = 0x68,
    QX_BC_IMPORT_STAR = 0x69,

    QX_BC_LOAD_CONST_SMALL_INT_MULTI = 0x70,
    QX_BC_LOAD_FAST_MULTI = 0xB0,
    QX_BC_STORE_FAST_MULTI = 0xC0,
    QX_BC_UNARY_OP_MULTI = 0xD0,
    QX_BC_BINARY_OP_MULTI = 0xD7,
};

// The small int that LOAD_CONST_SMALL_INT_MULTI + k pushes is k - 16.
constexpr int QX_BC_SMALL_INT_MULTI_MIN = -16;
constexpr int QX_BC_SMALL_INT_MULTI_MAX = 47;
constexpr int QX_BC_SMALL_INT_MULTI_EXCESS = 0x80;  // value = opcode - this
constexpr int QX_BC_FAST_MULTI_COUNT = 16;
constexpr int QX_BC_UNARY_OP_MULTI_COUNT = 4;
constexpr int QX_BC_BINARY_OP_MULTI_COUNT = 35;

// The byte after UNWIND_JUMP's label: blocks to leave, and this bit when the
// four slots of a for-loop iterator must be dropped on the way.
constexpr uint8_t QX_BC_UNWIND_FOR_ITER = 0x80;

// Operand shape of each opcode value.
enum class qx_opcode_format_t : uint8_t {
    INVALID,
    NONE,         // no operand
    QSTR,         // uint index into the module's interned-string table
    UINT,         // uint
    SMALL_INT,    // signed 7-bit groups
    CONST_OBJ,    // uint index into the module's object table
    CHILD,        // uint child index
    CHILD_BYTE,   // uint child index, then a byte of closed-over cell count
    JUMP_SIGNED,  // one- or two-byte offset, signed
    JUMP_FORWARD, // one- or two-byte offset, unsigned
    JUMP_SIGNED_BYTE,  // signed offset, then the unwind count byte
};

constexpr qx_opcode_format_t qx_opcode_format(uint8_t op) {
    using F = qx_opcode_format_t;
    if (op >= QX_BC_LOAD_CONST_STRING && op <= QX_BC_IMPORT_FROM) {
        return F::QSTR;
    }
    switch (op) {
        case QX_BC_MAKE_CLOSURE:
        case QX_BC_MAKE_CLOSURE_DEFARGS:
            return F::CHILD_BYTE;
        case QX_BC_MAKE_FUNCTION:
        case QX_BC_MAKE_FUNCTION_DEFARGS:
            return F::CHILD;
        case QX_BC_LOAD_CONST_SMALL_INT:
            return F::SMALL_INT;
        case QX_BC_LOAD_CONST_OBJ:
            return F::CONST_OBJ;
        case QX_BC_UNWIND_JUMP:
            return F::JUMP_SIGNED_BYTE;
        case QX_BC_JUMP:
        case QX_BC_POP_JUMP_IF_TRUE:
        case QX_BC_POP_JUMP_IF_FALSE:
            return F::JUMP_SIGNED;
        case 0x60:
        case 0x61:
            return F::INVALID;
        default:
            break;
    }
    if (op >= QX_BC_LOAD_FAST_N && op <= QX_BC_CALL_METHOD_VAR_KW) {
        return F::UINT;
    }
    if (op >= QX_BC_JUMP_IF_TRUE_OR_POP && op <= QX_BC_FOR_ITER) {
        return F::JUMP_FORWARD;
    }
    if ((op >= QX_BC_LOAD_CONST_FALSE && op <= QX_BC_IMPORT_STAR) ||
        (op >= QX_BC_LOAD_CONST_SMALL_INT_MULTI && op < QX_BC_UNARY_OP_MULTI + QX_BC_UNARY_OP_MULTI_COUNT) ||
        (op >= QX_BC_BINARY_OP_MULTI && op < QX_BC_BINARY_OP_MULTI + QX_BC_BINARY_OP_MULTI_COUNT)) {
        return F::NONE;
    }
    return F::INVALID;
}

// Signed jump opcodes encode offset + 0x40 (one byte) or offset + 0x4000 (two).
constexpr bool qx_opcode_jump_is_signed(uint8_t op) {
    return op == QX_BC_UNWIND_JUMP || op == QX_BC_JUMP || op == QX_BC_POP_JUMP_IF_TRUE ||
           op == QX_BC_POP_JUMP_IF_FALSE;
}

static_assert(QX_BC_LOAD_CONST_SMALL_INT_MULTI - QX_BC_SMALL_INT_MULTI_EXCESS == QX_BC_SMALL_INT_MULTI_MIN);
static_assert(QX_BC_LOAD_FAST_MULTI - 1 - QX_BC_SMALL_INT_MULTI_EXCESS == QX_BC_SMALL_INT_MULTI_MAX);
static_assert(QX_BC_LOAD_FAST_MULTI + QX_BC_FAST_MULTI_COUNT == QX_BC_STORE_FAST_MULTI);
static_assert(QX_BC_BINARY_OP_MULTI + QX_BC_BINARY_OP_MULTI_COUNT - 1 == 0xF9);
static_assert(qx_opcode_format(0x0F) == qx_opcode_format_t::INVALID);
static_assert(qx_opcode_format(0x1D) == qx_opcode_format_t::INVALID);
static_assert(qx_opcode_format(0x38) == qx_opcode_format_t::INVALID);
static_assert(qx_opcode_format(0x41) == qx_opcode_format_t::INVALID);
static_assert(qx_opcode_format(0x4C) == qx_opcode_format_t::INVALID);
static_assert(qx_opcode_format(0x60) == qx_opcode_format_t::INVALID);
static_assert(qx_opcode_format(0x6A) == qx_opcode_format_t::INVALID);
static_assert(qx_opcode_format(0xD4) == qx_opcode_format_t::INVALID);
static_assert(qx_opcode_format(0xFA) == qx_opcode_format_t::INVALID);
static_assert(qx_opcode_format(0xF9) == qx_opcode_format_t::NONE);
static_assert(qx_opcode_format(QX_BC_FOR_ITER) == qx_opcode_format_t::JUMP_FORWARD);
