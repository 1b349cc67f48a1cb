/*
 * The object word and the type record.
 *
 * Every Python value is one 32-bit word. The low bits say what it is:
 *   xxxx...xxx1  small int, value = word >> 1 (arithmetic)
 *   xxxx...xx00  pointer to an object whose first word is its type (0 = null)
 *   (w & 0xff80000f) == 0x6  interned string number w >> 4
 *   (w & 0xff80000f) == 0xe  immediate: None 0x0e, False 0x1e, True 0x3e
 *   other ...10  single-precision float, stored as ((bits & ~3) | 2) - 0x7f800000
 * Tests are made in that order. Every NaN is stored as the one word 0x00400002,
 * because other NaN patterns would land on interned-string or immediate words.
 * Word 4 (the sentinel) is never a valid object either.
 *
 * A type record is a fixed 20-byte head followed by only the slots the type
 * uses; a one-byte index per slot kind says where each one sits (0 = absent).
 * Constant types are built at compile time by QX_DEFINE_CONST_OBJ_TYPE, so they
 * stay constant data; a class made at run time allocates the head plus twelve
 * slots. qx_rom_obj_t is the word in constant tables: a union, so that both
 * integers and addresses can be written there in constant expressions.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "py/qstr.h"

typedef void* qx_obj_t;
typedef const void* qx_const_obj_t;
typedef intptr_t qx_int_t;
typedef uintptr_t qx_uint_t;
typedef float qx_float_t;

static_assert(sizeof(qx_obj_t) == 4, "the object word is 32 bits");

#define QX_OBJ_NULL (static_cast<qx_obj_t>(nullptr))
#define QX_OBJ_SENTINEL (reinterpret_cast<qx_obj_t>(uintptr_t{4}))

inline uintptr_t qx_obj_word(qx_const_obj_t o) { return reinterpret_cast<uintptr_t>(o); }
inline qx_obj_t qx_obj_from_word(uintptr_t w) { return reinterpret_cast<qx_obj_t>(w); }

#define QX_OBJ_TO_PTR(o) (reinterpret_cast<void*>(o))
// No reinterpret_cast: a constant table may take an object's address this way.
#define QX_OBJ_FROM_PTR(p) (static_cast<qx_obj_t>(const_cast<void*>(static_cast<const void*>(p))))

// Small ints: 31 bits.
#define QX_SMALL_INT_MIN (-(qx_int_t{1} << 30))
#define QX_SMALL_INT_MAX ((qx_int_t{1} << 30) - 1)
inline bool qx_small_int_fits(long long v) { return v >= QX_SMALL_INT_MIN && v <= QX_SMALL_INT_MAX; }
#define QX_SMALL_INT_FITS(v) qx_small_int_fits(v)

constexpr uintptr_t qx_word_small_int(qx_int_t v) { return (static_cast<uintptr_t>(v) << 1) | 1u; }
constexpr uintptr_t qx_word_qstr(qstr q) { return (static_cast<uintptr_t>(q) << 4) | 6u; }
constexpr uintptr_t qx_word_immediate(uintptr_t k) { return (k << 4) | 0xeu; }

inline bool qx_obj_is_small_int(qx_const_obj_t o) { return (qx_obj_word(o) & 1) != 0; }
inline qx_int_t QX_OBJ_SMALL_INT_VALUE(qx_const_obj_t o) { return static_cast<qx_int_t>(qx_obj_word(o)) >> 1; }
inline qx_obj_t QX_OBJ_NEW_SMALL_INT(qx_int_t v) { return qx_obj_from_word(qx_word_small_int(v)); }

inline bool qx_obj_is_qstr(qx_const_obj_t o) { return (qx_obj_word(o) & 0xff80000fu) == 0x6; }
inline qstr QX_OBJ_QSTR_VALUE(qx_const_obj_t o) { return qx_obj_word(o) >> 4; }
inline qx_obj_t QX_OBJ_NEW_QSTR(qstr q) { return qx_obj_from_word(qx_word_qstr(q)); }

inline bool qx_obj_is_immediate_obj(qx_const_obj_t o) { return (qx_obj_word(o) & 0xff80000fu) == 0xe; }
inline uintptr_t QX_OBJ_IMMEDIATE_OBJ_VALUE(qx_const_obj_t o) { return qx_obj_word(o) >> 4; }
inline qx_obj_t QX_OBJ_NEW_IMMEDIATE_OBJ(uintptr_t k) { return qx_obj_from_word(qx_word_immediate(k)); }

inline bool qx_obj_is_obj(qx_const_obj_t o) { return (qx_obj_word(o) & 3) == 0; }

#define qx_const_none (qx_obj_from_word(0x0e))
#define qx_const_false (qx_obj_from_word(0x1e))
#define qx_const_true (qx_obj_from_word(0x3e))
inline qx_obj_t qx_obj_new_bool(bool x) { return x ? qx_const_true : qx_const_false; }

// Floats inside the word (30 significant bits).
constexpr uint32_t QX_FLOAT_NAN_WORD = 0x00400002u;
constexpr uint32_t qx_float_bits_to_word(uint32_t bits) {
    if ((bits & 0x7f800000u) == 0x7f800000u && (bits & 0x007fffffu) != 0) {
        return QX_FLOAT_NAN_WORD;
    }
    return ((bits & ~3u) | 2u) - 0x7f800000u;
}
constexpr uint32_t qx_float_word_to_bits(uint32_t w) {
    uint32_t b = (w + 0x7f800000u) & ~3u;
    return b | ((b >> 2) & 3u);
}
inline bool qx_obj_is_float(qx_const_obj_t o) {
    return (qx_obj_word(o) & 3) == 2 && (qx_obj_word(o) & 0xff800007u) != 0x6;
}
inline qx_obj_t qx_obj_new_float(qx_float_t f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return qx_obj_from_word(qx_float_bits_to_word(bits));
}
inline qx_float_t qx_obj_float_get(qx_const_obj_t o) {
    uint32_t bits = qx_float_word_to_bits(qx_obj_word(o));
    qx_float_t f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

// A word in a constant table: an integer encoding or an address.
union qx_rom_obj_t {
    uintptr_t word;
    const void* ptr;
    constexpr qx_rom_obj_t() : word(0) {}
    constexpr qx_rom_obj_t(uintptr_t w) : word(w) {}
    constexpr qx_rom_obj_t(const void* p) : ptr(p) {}
};
static_assert(sizeof(qx_rom_obj_t) == sizeof(qx_obj_t));
#define QX_ROM_INT(i) (qx_rom_obj_t{qx_word_small_int(i)})
#define QX_ROM_QSTR(q) (qx_rom_obj_t{qx_word_qstr(q)})
#define QX_ROM_PTR(p) (qx_rom_obj_t{static_cast<const void*>(p)})
#define QX_ROM_NONE (qx_rom_obj_t{qx_word_immediate(0)})
#define QX_ROM_FALSE (qx_rom_obj_t{qx_word_immediate(1)})
#define QX_ROM_TRUE (qx_rom_obj_t{qx_word_immediate(3)})
#define QX_ROM_NULL (qx_rom_obj_t{uintptr_t{0}})
#define QX_ROM_SENTINEL (qx_rom_obj_t{uintptr_t{4}})

struct qx_obj_type_t;
struct qx_print_t;      // completed by the printing layer
struct qx_obj_dict_t;   // completed by the dict type

struct qx_obj_base_t {
    const qx_obj_type_t* type;
};

enum qx_print_kind_t : int {
    PRINT_STR = 0,
    PRINT_REPR = 1,
    PRINT_EXC = 2,
    PRINT_JSON = 3,
    PRINT_RAW = 4,
    PRINT_EXC_SUBCLASS = 0x80,
};

enum qx_unary_op_t : int {
    QX_UNARY_OP_POSITIVE,
    QX_UNARY_OP_NEGATIVE,
    QX_UNARY_OP_INVERT,
    QX_UNARY_OP_NOT,
    QX_UNARY_OP_BOOL,
    QX_UNARY_OP_LEN,
    QX_UNARY_OP_HASH,
    QX_UNARY_OP_ABS,
    QX_UNARY_OP_INT_MAYBE,
    QX_UNARY_OP_FLOAT_MAYBE,
    QX_UNARY_OP_COMPLEX_MAYBE,
    QX_UNARY_OP_SIZEOF,
    QX_UNARY_OP_NUM_RUNTIME,
};

enum qx_binary_op_t : int {
    QX_BINARY_OP_LESS,
    QX_BINARY_OP_MORE,
    QX_BINARY_OP_EQUAL,
    QX_BINARY_OP_LESS_EQUAL,
    QX_BINARY_OP_MORE_EQUAL,
    QX_BINARY_OP_NOT_EQUAL,
    QX_BINARY_OP_IN,
    QX_BINARY_OP_IS,
    QX_BINARY_OP_EXCEPTION_MATCH,

    QX_BINARY_OP_INPLACE_OR,
    QX_BINARY_OP_INPLACE_XOR,
    QX_BINARY_OP_INPLACE_AND,
    QX_BINARY_OP_INPLACE_LSHIFT,
    QX_BINARY_OP_INPLACE_RSHIFT,
    QX_BINARY_OP_INPLACE_ADD,
    QX_BINARY_OP_INPLACE_SUBTRACT,
    QX_BINARY_OP_INPLACE_MULTIPLY,
    QX_BINARY_OP_INPLACE_MAT_MULTIPLY,
    QX_BINARY_OP_INPLACE_FLOOR_DIVIDE,
    QX_BINARY_OP_INPLACE_TRUE_DIVIDE,
    QX_BINARY_OP_INPLACE_MODULO,
    QX_BINARY_OP_INPLACE_POWER,

    QX_BINARY_OP_OR,
    QX_BINARY_OP_XOR,
    QX_BINARY_OP_AND,
    QX_BINARY_OP_LSHIFT,
    QX_BINARY_OP_RSHIFT,
    QX_BINARY_OP_ADD,
    QX_BINARY_OP_SUBTRACT,
    QX_BINARY_OP_MULTIPLY,
    QX_BINARY_OP_MAT_MULTIPLY,
    QX_BINARY_OP_FLOOR_DIVIDE,
    QX_BINARY_OP_TRUE_DIVIDE,
    QX_BINARY_OP_MODULO,
    QX_BINARY_OP_POWER,

    QX_BINARY_OP_DIVMOD,
    QX_BINARY_OP_CONTAINS,

    QX_BINARY_OP_REVERSE_OR,
    QX_BINARY_OP_REVERSE_XOR,
    QX_BINARY_OP_REVERSE_AND,
    QX_BINARY_OP_REVERSE_LSHIFT,
    QX_BINARY_OP_REVERSE_RSHIFT,
    QX_BINARY_OP_REVERSE_ADD,
    QX_BINARY_OP_REVERSE_SUBTRACT,
    QX_BINARY_OP_REVERSE_MULTIPLY,
    QX_BINARY_OP_REVERSE_MAT_MULTIPLY,
    QX_BINARY_OP_REVERSE_FLOOR_DIVIDE,
    QX_BINARY_OP_REVERSE_TRUE_DIVIDE,
    QX_BINARY_OP_REVERSE_MODULO,
    QX_BINARY_OP_REVERSE_POWER,

    QX_BINARY_OP_NOT_IN,
    QX_BINARY_OP_IS_NOT,
};

// The order comparisons and == of two machine values of one kind; null for
// any other operator.
template <class T>
inline qx_obj_t qx_compare_values(qx_binary_op_t op, T a, T b) {
    switch (op) {
        case QX_BINARY_OP_LESS:
            return qx_obj_new_bool(a < b);
        case QX_BINARY_OP_MORE:
            return qx_obj_new_bool(a > b);
        case QX_BINARY_OP_EQUAL:
            return qx_obj_new_bool(a == b);
        case QX_BINARY_OP_LESS_EQUAL:
            return qx_obj_new_bool(a <= b);
        case QX_BINARY_OP_MORE_EQUAL:
            return qx_obj_new_bool(a >= b);
        default:
            return QX_OBJ_NULL;
    }
}

// The runtime's fallbacks step between the three operator forms by these offsets.
constexpr int QX_BINARY_OP_INPLACE_TO_PLAIN = 13;
constexpr int QX_BINARY_OP_PLAIN_TO_REVERSE = 15;
static_assert(QX_BINARY_OP_INPLACE_OR == 9 && QX_BINARY_OP_INPLACE_POWER == 21);
static_assert(QX_BINARY_OP_OR == 22 && QX_BINARY_OP_POWER == 34);
static_assert(QX_BINARY_OP_DIVMOD == 35 && QX_BINARY_OP_CONTAINS == 36);
static_assert(QX_BINARY_OP_REVERSE_OR == 37 && QX_BINARY_OP_REVERSE_POWER == 49);
static_assert(QX_BINARY_OP_NOT_IN == 50 && QX_BINARY_OP_IS_NOT == 51);
static_assert(QX_BINARY_OP_INPLACE_ADD + QX_BINARY_OP_INPLACE_TO_PLAIN == QX_BINARY_OP_ADD);
static_assert(QX_BINARY_OP_ADD + QX_BINARY_OP_PLAIN_TO_REVERSE == QX_BINARY_OP_REVERSE_ADD);
static_assert(QX_BINARY_OP_INPLACE_POWER + QX_BINARY_OP_INPLACE_TO_PLAIN == QX_BINARY_OP_POWER);
static_assert(QX_BINARY_OP_POWER + QX_BINARY_OP_PLAIN_TO_REVERSE == QX_BINARY_OP_REVERSE_POWER);
static_assert(QX_UNARY_OP_SIZEOF == 11);

// Type flags: protocol choices that generic code tests instead of slots.
enum : uint16_t {
    QX_TYPE_FLAG_IS_SUBCLASSED = 0x0001,
    QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS = 0x0002,
    QX_TYPE_FLAG_EQ_NOT_REFLEXIVE = 0x0004,
    QX_TYPE_FLAG_EQ_CHECKS_OTHER_TYPE = 0x0008,
    QX_TYPE_FLAG_EQ_HAS_NEQ_TEST = 0x0010,
    QX_TYPE_FLAG_BINDS_SELF = 0x0020,
    QX_TYPE_FLAG_BUILTIN_FUN = 0x0040,
    QX_TYPE_FLAG_ITER_IS_ITERNEXT = 0x0080,
    QX_TYPE_FLAG_ITER_IS_CUSTOM = 0x0100,
    QX_TYPE_FLAG_ITER_IS_STREAM = 0x0180,
    QX_TYPE_FLAG_INSTANCE_TYPE = 0x0200,
    QX_TYPE_FLAG_SUBSCR_ALLOWS_STACK_SLICE = 0x0400,
    QX_TYPE_FLAG_PRINT_JSON = 0x0800,
};

// Four words a caller lends on its stack so that simple iterators need no heap object.
struct qx_obj_iter_buf_t {
    qx_obj_base_t base;
    qx_obj_t buf[3];
};

struct qx_buffer_info_t {
    void* buf;
    size_t len;
    int typecode;
};
enum : unsigned {
    QX_BUFFER_READ = 1,
    QX_BUFFER_WRITE = 2,
    QX_BUFFER_RW = 3,
    QX_BUFFER_RAISE_IF_UNSUPPORTED = 4,
};

typedef qx_obj_t (*qx_make_new_fun_t)(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args);
typedef void (*qx_print_fun_t)(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind);
typedef qx_obj_t (*qx_call_fun_t)(qx_obj_t fun, size_t n_args, size_t n_kw, const qx_obj_t* args);
typedef qx_obj_t (*qx_unary_op_fun_t)(qx_unary_op_t op, qx_obj_t o);
typedef qx_obj_t (*qx_binary_op_fun_t)(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs);
typedef void (*qx_attr_fun_t)(qx_obj_t self, qstr attr, qx_obj_t* dest);
typedef qx_obj_t (*qx_subscr_fun_t)(qx_obj_t self, qx_obj_t index, qx_obj_t value);
typedef qx_obj_t (*qx_getiter_fun_t)(qx_obj_t self, qx_obj_iter_buf_t* iter_buf);
typedef qx_obj_t (*qx_fun_1_t)(qx_obj_t);
typedef int (*qx_buffer_fun_t)(qx_obj_t obj, qx_buffer_info_t* bufinfo, qx_uint_t flags);

// The iter slot's record form (flag QX_TYPE_FLAG_ITER_IS_CUSTOM).
struct qx_getiter_iternext_custom_t {
    qx_getiter_fun_t getiter;
    qx_fun_1_t iternext;
};

union qx_type_slot_t {
    qx_make_new_fun_t make_new;
    qx_print_fun_t print;
    qx_call_fun_t call;
    qx_unary_op_fun_t unary_op;
    qx_binary_op_fun_t binary_op;
    qx_attr_fun_t attr;
    qx_subscr_fun_t subscr;
    qx_getiter_fun_t getiter;
    qx_fun_1_t iternext;
    const qx_getiter_iternext_custom_t* iter_custom;
    qx_buffer_fun_t buffer;
    const void* protocol;
    const void* parent;  // a type, or a tuple of types
    const qx_obj_dict_t* locals_dict;
};
static_assert(sizeof(qx_type_slot_t) == sizeof(void*));

// Slot kinds, in the order of the index bytes.
enum qx_type_slot_kind_t : uint8_t {
    QX_SLOT_make_new,
    QX_SLOT_print,
    QX_SLOT_call,
    QX_SLOT_unary_op,
    QX_SLOT_binary_op,
    QX_SLOT_attr,
    QX_SLOT_subscr,
    QX_SLOT_iter,
    QX_SLOT_buffer,
    QX_SLOT_protocol,
    QX_SLOT_parent,
    QX_SLOT_locals_dict,
    QX_SLOT_NUM,
};

struct qx_obj_type_t {
    qx_obj_base_t base;
    uint16_t flags;
    uint16_t name;
    uint8_t slot_index[QX_SLOT_NUM];
    // the slot array follows: slot k - 1 for index k
};
static_assert(offsetof(qx_obj_type_t, flags) == 4);
static_assert(offsetof(qx_obj_type_t, name) == 6);
static_assert(offsetof(qx_obj_type_t, slot_index) == 8);
static_assert(sizeof(qx_obj_type_t) == 20, "the slot array starts right behind the twelve index bytes");

// Bytes of a type record that carries all twelve slots (classes made at run time).
constexpr size_t QX_OBJ_TYPE_FULL_SIZE = sizeof(qx_obj_type_t) + QX_SLOT_NUM * sizeof(qx_type_slot_t);

inline const qx_type_slot_t* qx_obj_type_slots(const qx_obj_type_t* t) {
    return reinterpret_cast<const qx_type_slot_t*>(t + 1);
}
inline qx_type_slot_t* qx_obj_type_slots_mutable(qx_obj_type_t* t) {
    return reinterpret_cast<qx_type_slot_t*>(t + 1);
}

#define QX_OBJ_TYPE_HAS_SLOT(t, f) ((t)->slot_index[QX_SLOT_##f] != 0)
#define QX_OBJ_TYPE_GET_SLOT(t, f) (qx_obj_type_slots(t)[(t)->slot_index[QX_SLOT_##f] - 1].f)
#define QX_OBJ_TYPE_GET_SLOT_OR_NULL(t, f) (QX_OBJ_TYPE_HAS_SLOT(t, f) ? QX_OBJ_TYPE_GET_SLOT(t, f) : nullptr)
// For a type being built at run time: put slot f at position n (1-based).
#define QX_OBJ_TYPE_SET_SLOT(t, f, v, n) \
    ((t)->slot_index[QX_SLOT_##f] = (n), qx_obj_type_slots_mutable(t)[(n) - 1].f = (v))

// Compile-time construction of constant type records.
struct qx_type_slot_def_t {
    qx_type_slot_kind_t kind;
    qx_type_slot_t value;
};

template <size_t N>
struct qx_obj_type_rom_t {
    qx_obj_type_t head;
    qx_type_slot_t slots[N == 0 ? 1 : N];
};
static_assert(offsetof(qx_obj_type_rom_t<3>, slots) == sizeof(qx_obj_type_t));

extern const qx_obj_type_t qx_type_type;

void qx_type_slot_given_twice();

template <class... S>
consteval qx_obj_type_rom_t<sizeof...(S)> qx_make_const_type(uint16_t name, uint16_t flags, S... defs) {
    qx_obj_type_rom_t<sizeof...(S)> r{};
    r.head.base.type = &qx_type_type;
    r.head.flags = flags;
    r.head.name = name;
    const qx_type_slot_def_t list[] = {defs..., {QX_SLOT_NUM, {}}};
    for (size_t i = 0; i < sizeof...(S); ++i) {
        if (list[i].kind >= QX_SLOT_NUM || r.head.slot_index[list[i].kind] != 0) {
            qx_type_slot_given_twice();  // not constexpr: a build error
        }
        r.head.slot_index[list[i].kind] = static_cast<uint8_t>(i + 1);
        r.slots[i] = list[i].value;
    }
    return r;
}

// QX_SLOT(print, bool_print) names one slot; the member of the union checks the function type.
#define QX_SLOT(f, v) (qx_type_slot_def_t{QX_SLOT_##f, {.f = (v)}})
#define QX_SLOT_ITER_GETITER(v) (qx_type_slot_def_t{QX_SLOT_iter, {.getiter = (v)}})
#define QX_SLOT_ITER_ITERNEXT(v) (qx_type_slot_def_t{QX_SLOT_iter, {.iternext = (v)}})
#define QX_SLOT_ITER_CUSTOM(v) (qx_type_slot_def_t{QX_SLOT_iter, {.iter_custom = (v)}})

// QX_DEFINE_CONST_OBJ_TYPE(qx_type_bool, QX_QSTR_bool, flags, QX_SLOT(print, bool_print), ...):
// defines the constant record and the qx_obj_type_t symbol others declare.
// The symbol is made equal to the record by the assembler rather than by an
// alias attribute: an alias carries the 20-byte head's size, and the address
// sanitizer would then poison the slots that follow it.
#define QX_DEFINE_CONST_OBJ_TYPE(sym, name, flags, ...)                                                      \
    extern "C" constinit const auto sym##_rom = qx_make_const_type((name), (flags)__VA_OPT__(, ) __VA_ARGS__); \
    __asm__(".globl " #sym "\n.set " #sym ", " #sym "_rom");                                                   \
    extern const qx_obj_type_t sym

// Built-in types (defined by their own files).
extern const qx_obj_type_t qx_type_object;
extern const qx_obj_type_t qx_type_NoneType;
extern const qx_obj_type_t qx_type_bool;
extern const qx_obj_type_t qx_type_int;
extern const qx_obj_type_t qx_type_str;
extern const qx_obj_type_t qx_type_bytes;
extern const qx_obj_type_t qx_type_float;
extern const qx_obj_type_t qx_type_complex;
extern const qx_obj_type_t qx_type_tuple;
extern const qx_obj_type_t qx_type_list;
extern const qx_obj_type_t qx_type_dict;
extern const qx_obj_type_t qx_type_singleton;
extern const qx_obj_type_t qx_type_polymorph_iter;

// Ellipsis and NotImplemented.
struct qx_obj_singleton_t {
    qx_obj_base_t base;
    qstr name;
};
extern const qx_obj_singleton_t qx_const_ellipsis_obj;
extern const qx_obj_singleton_t qx_const_notimplemented_obj;
#define qx_const_ellipsis (QX_OBJ_FROM_PTR(&qx_const_ellipsis_obj))
#define qx_const_notimplemented (QX_OBJ_FROM_PTR(&qx_const_notimplemented_obj))

// Generic operations.
// The type of a word that is not a pointer to an object.
const qx_obj_type_t* qx_obj_get_type_of_value(qx_const_obj_t o);
// Inline for the pointer case: every operator and attribute look-up asks.
inline const qx_obj_type_t* qx_obj_get_type(qx_const_obj_t o) {
    if (qx_obj_is_obj(o)) {
        return static_cast<const qx_obj_base_t*>(o)->type;
    }
    return qx_obj_get_type_of_value(o);
}
const char* qx_obj_get_type_str(qx_const_obj_t o);
inline bool qx_obj_is_type(qx_const_obj_t o, const qx_obj_type_t* t) {
    return qx_obj_is_obj(o) && o != nullptr && static_cast<const qx_obj_base_t*>(o)->type == t;
}

qx_obj_t qx_obj_malloc_helper(size_t num_bytes, const qx_obj_type_t* type);
qx_obj_t qx_obj_malloc_with_finaliser_helper(size_t num_bytes, const qx_obj_type_t* type);
// qx_obj_malloc<T>(type): a collected-heap object of struct T with its type set.
template <class T>
T* qx_obj_malloc(const qx_obj_type_t* type) {
    return static_cast<T*>(qx_obj_malloc_helper(sizeof(T), type));
}
template <class T>
T* qx_obj_malloc_with_finaliser(const qx_obj_type_t* type) {
    return static_cast<T*>(qx_obj_malloc_with_finaliser_helper(sizeof(T), type));
}

void qx_obj_print_helper(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind);
void qx_obj_print(qx_obj_t o, qx_print_kind_t kind);

// Truth and index normalisation answer the common words inline: every
// conditional jump asks for truth, every sequence subscript for an index.
bool qx_obj_is_true_by_type(qx_obj_t arg);
inline bool qx_obj_is_true(qx_obj_t arg) {
    if (arg == qx_const_true) {
        return true;
    }
    if (arg == qx_const_false || arg == qx_const_none) {
        return false;
    }
    if (qx_obj_is_small_int(arg)) {
        return arg != QX_OBJ_NEW_SMALL_INT(0);
    }
    return qx_obj_is_true_by_type(arg);
}
bool qx_obj_is_callable(qx_obj_t o_in);
qx_obj_t qx_obj_equal_not_equal(qx_binary_op_t op, qx_obj_t o1, qx_obj_t o2);
bool qx_obj_equal(qx_obj_t o1, qx_obj_t o2);
qx_obj_t qx_obj_id(qx_obj_t o_in);
qx_obj_t qx_obj_len(qx_obj_t o_in);
qx_obj_t qx_obj_len_maybe(qx_obj_t o_in);

qx_int_t qx_obj_get_int(qx_const_obj_t arg);
qx_int_t qx_obj_get_int_truncated(qx_const_obj_t arg);
bool qx_obj_get_int_maybe(qx_const_obj_t arg, qx_int_t* value);
qx_float_t qx_obj_get_float(qx_obj_t self_in);
bool qx_obj_get_float_maybe(qx_obj_t arg, qx_float_t* value);
void qx_obj_get_complex(qx_obj_t self_in, qx_float_t* real, qx_float_t* imag);
bool qx_obj_get_complex_maybe(qx_obj_t self_in, qx_float_t* real, qx_float_t* imag);
void qx_obj_get_array(qx_obj_t o, size_t* len, qx_obj_t** items);
void qx_obj_get_array_fixed_n(qx_obj_t o, size_t len, qx_obj_t** items);

// A small-int index that lies inside a sequence of len items (negative ones
// counting from the end) sets *at; anything else answers false.
inline bool qx_small_index_in_range(qx_obj_t index, size_t len, size_t* at) {
    if (!qx_obj_is_small_int(index)) {
        return false;
    }
    qx_int_t i = QX_OBJ_SMALL_INT_VALUE(index);
    *at = i < 0 ? static_cast<size_t>(i) + len : static_cast<size_t>(i);
    return *at < len;
}
size_t qx_get_index_checked(const qx_obj_type_t* type, size_t len, qx_obj_t index, bool is_slice);
inline size_t qx_get_index(const qx_obj_type_t* type, size_t len, qx_obj_t index, bool is_slice) {
    size_t at;
    if (!is_slice && qx_small_index_in_range(index, len, &at)) {
        return at;
    }
    return qx_get_index_checked(type, len, index, is_slice);
}
qx_obj_t qx_obj_subscr(qx_obj_t base, qx_obj_t index, qx_obj_t value);
qx_obj_t qx_obj_generic_subscript_getiter(qx_obj_t obj, qx_obj_iter_buf_t* iter_buf);

bool qx_get_buffer(qx_obj_t obj, qx_buffer_info_t* bufinfo, qx_uint_t flags);
void qx_get_buffer_raise(qx_obj_t obj, qx_buffer_info_t* bufinfo, qx_uint_t flags);

const void* qx_proto_get(uint16_t name, qx_const_obj_t obj);
const void* qx_proto_get_or_throw(uint16_t name, qx_const_obj_t obj);

// The truth and len() of a container of len items; other operations unsupported.
qx_obj_t qx_len_unary_op(qx_unary_op_t op, size_t len);
qx_obj_t qx_identity(qx_obj_t self);
