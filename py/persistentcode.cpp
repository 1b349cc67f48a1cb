/*
 * The .qxy loader. A file is a header, the interned-string table, the
 * constant objects and the code-record tree, read strictly in that order
 * through a byte reader.
 *
 * Invariants: the reader's end marker is never taken as data (a truncated
 * file is refused); no count the file states is allocated ahead of the
 * entries it counts (tables grow as they are read, so a huge count is a
 * truncated file, not a MemoryError); a record is checked byte for byte before it becomes a
 * raw code, so that every instruction decodes inside the record and every
 * string, constant, child and local index it names exists, every jump lands
 * on an instruction, and the last instruction cannot fall off the end.
 * Nesting (tuples in constants, child records) is bounded, so a crafted file
 * cannot exhaust the machine stack. The verifier (py/bc_verify.*) then
 * proves the stack and block discipline of each record.
 */
#include "py/persistentcode.h"

#include <cstring>

#include "py/bc.h"
#include "py/bc0.h"
#include "py/bc_verify.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/parsenum_obj.h"
#include "py/runtime.h"
#include "py/unicode.h"
#include "supervisor/shared/translate/translate.h"

namespace {

constexpr uint8_t QXY_MAGIC = 'T';
constexpr uint8_t QXY_FOREIGN_MAGIC = 'Q';
constexpr uint8_t QXY_VERSION = 6;
constexpr uint8_t QXY_SUB_VERSION = 3;
constexpr uint8_t QXY_MAX_SMALL_INT_BITS = 31;
constexpr size_t QXY_MAX_NESTING = 32;

enum : uint8_t {
    CONST_NONE = 1,
    CONST_FALSE,
    CONST_TRUE,
    CONST_ELLIPSIS,
    CONST_STR,
    CONST_BYTES,
    CONST_INT,
    CONST_FLOAT,
    CONST_COMPLEX,
    CONST_TUPLE,
};

struct loader_t {
    qx_reader_t* reader;
    qx_module_context_t* context;
    size_t n_qstr;
    size_t n_obj;
};

struct close_node_t {
    nlr_jump_callback_node_t callback;
    qx_reader_t* reader;
};

}  // namespace

[[noreturn]] static void incompatible() {
    qx_raise_ValueError(QX_ERROR_TEXT("incompatible .qxy file"));
}

static void close_reader(void* ctx) {
    qx_reader_t* reader = static_cast<close_node_t*>(ctx)->reader;
    reader->close(reader->data);
}

static uint8_t read_byte(loader_t* ld) {
    uintptr_t b = ld->reader->readbyte(ld->reader->data);
    if (b == QX_READER_EOF) {
        incompatible();
    }
    return static_cast<uint8_t>(b);
}

static void read_bytes(loader_t* ld, uint8_t* buf, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        buf[i] = read_byte(ld);
    }
}

// One 7-bit group shifted into a uint that must fit a machine word.
static size_t uint_step(size_t value, uint8_t b) {
    if (value >> (8 * sizeof(size_t) - 7)) {
        incompatible();
    }
    return (value << 7) | (b & 0x7f);
}

static size_t read_uint(loader_t* ld) {
    size_t value = 0;
    uint8_t b;
    do {
        b = read_byte(ld);
        value = uint_step(value, b);
    } while (b & 0x80);
    return value;
}

// Arrays whose length the file states grow in steps of about 256 bytes as
// their entries really arrive, so a lying count meets the end of the file
// before memory runs out. The room wanted before entry i of n, or 0 when
// the array already has it.
template <class T>
size_t room_before(size_t i, size_t n) {
    constexpr size_t STEP = QX_MAX(size_t{1}, 256 / sizeof(T));
    return i % STEP == 0 ? QX_MIN(n, i + STEP) : 0;
}

template <class T>
T* grown(T* array, size_t i, size_t n) {
    size_t room = room_before<T>(i, n);
    return room == 0 ? array : m_renew<T>(array, room);
}

static uint8_t* read_chunked(loader_t* ld, size_t len) {
    uint8_t* buf = nullptr;
    for (size_t i = 0; i < len; ++i) {
        buf = grown(buf, i, len);
        buf[i] = read_byte(ld);
    }
    return buf;
}

// Text and its terminating byte.
static uint8_t* read_text(loader_t* ld, size_t len) {
    uint8_t* buf = read_chunked(ld, len);
    read_byte(ld);
    return buf;
}

static qstr load_qstr(loader_t* ld) {
    size_t v = read_uint(ld);
    if (v & 1) {
        size_t q = v >> 1;
        const qstr_pool_t& pool = qx_qstr_const_pool_static;
        if (q == QX_QSTRnull || q >= pool.total_prev_len + pool.len) {
            incompatible();
        }
        return q;
    }
    size_t len = v >> 1;
    if (len > QSTR_MAX_LEN) {
        incompatible();
    }
    char text[QSTR_MAX_LEN + 1];
    read_bytes(ld, reinterpret_cast<uint8_t*>(text), len + 1);
    if (!unicode_encoding_check(0, reinterpret_cast<uint8_t*>(text), len)) {
        incompatible();
    }
    qstr q = qstr_from_strn(text, len);
    if (q > UINT16_MAX) {
        incompatible();
    }
    return q;
}

static qx_obj_t load_text_obj(loader_t* ld, uint8_t type) {
    size_t len = read_uint(ld);
    uint8_t* buf = read_text(ld, len);
    const char* text = reinterpret_cast<const char*>(buf);
    qx_obj_t o;
    switch (type) {
        case CONST_STR:
            if (!unicode_encoding_check(0, buf, len)) {
                incompatible();
            }
            o = qx_obj_new_str(text, len);
            break;
        case CONST_BYTES:
            o = qx_obj_new_bytes(buf, len);
            break;
        case CONST_INT:
            o = qx_parse_num_integer(text, len, 10, nullptr);
            break;
        default:
            o = qx_parse_num_decimal(text, len, type == CONST_COMPLEX, false, nullptr);
            break;
    }
    m_free(buf);
    return o;
}

static qx_obj_t load_obj(loader_t* ld, size_t depth) {
    uint8_t type = read_byte(ld);
    switch (type) {
        case CONST_NONE:
            return qx_const_none;
        case CONST_FALSE:
            return qx_const_false;
        case CONST_TRUE:
            return qx_const_true;
        case CONST_ELLIPSIS:
            return qx_const_ellipsis;
        case CONST_TUPLE: {
            size_t n = read_uint(ld);
            if (depth >= QXY_MAX_NESTING) {
                incompatible();
            }
            qx_obj_t* items = nullptr;
            for (size_t i = 0; i < n; ++i) {
                items = grown(items, i, n);
                items[i] = load_obj(ld, depth + 1);
            }
            qx_obj_t tuple = qx_obj_new_tuple(n, items);
            m_free(items);
            return tuple;
        }
        default:
            if (type < CONST_STR || type > CONST_COMPLEX) {
                incompatible();
            }
            return load_text_obj(ld, type);
    }
}

// ---- code record checks ----------------------------------------------------

namespace {

enum class operand_t : uint8_t {
    invalid,
    none,
    qstr,
    obj,
    local,
    uint,
    child,
    closure,     // child, then a cell-count byte
    small_int,   // signed uint
    sjump,
    ujump,
    unwind,      // signed jump, then a block-count byte
    local_multi, // slot in the opcode
};

struct record_limits_t {
    const uint16_t* qstrs;
    size_t n_qstr;
    size_t n_obj;
    size_t n_children;
};

// A bounded reading position over one record.
struct cursor_t {
    const uint8_t* p;
    const uint8_t* end;
};

}  // namespace

static constexpr operand_t operand_of(uint8_t op) {
    if (op >= QX_BC_LOAD_CONST_STRING && op <= QX_BC_IMPORT_FROM) {
        return operand_t::qstr;
    }
    if (op >= 0x70 && op <= 0xaf) {
        return operand_t::none;
    }
    if (op >= 0xb0 && op <= 0xcf) {
        return operand_t::local_multi;
    }
    if ((op >= 0xd0 && op <= 0xd3) || (op >= 0xd7 && op <= 0xf9)) {
        return operand_t::none;
    }
    if ((op >= 0x50 && op <= 0x5f) || (op >= 0x62 && op <= 0x69)) {
        return operand_t::none;
    }
    switch (op) {
        case 0x20:
        case 0x21:
            return operand_t::closure;
        case 0x22:
            return operand_t::small_int;
        case 0x23:
            return operand_t::obj;
        case 0x32:
        case 0x33:
            return operand_t::child;
        case 0x40:
            return operand_t::unwind;
        case 0x42:
        case 0x43:
        case 0x44:
            return operand_t::sjump;
        default:
            break;
    }
    if (op >= 0x24 && op <= 0x29) {
        return operand_t::local;
    }
    if (op >= 0x2a && op <= 0x37) {
        return operand_t::uint;
    }
    if (op >= 0x45 && op <= 0x4b) {
        return operand_t::ujump;
    }
    return operand_t::invalid;
}

static constexpr bool ends_flow(uint8_t op) {
    return op == QX_BC_RETURN_VALUE || op == QX_BC_RAISE_LAST || op == QX_BC_RAISE_OBJ || op == QX_BC_RAISE_FROM ||
           op == QX_BC_JUMP || op == QX_BC_UNWIND_JUMP || op == QX_BC_POP_EXCEPT_JUMP;
}

static uint8_t cursor_byte(cursor_t* c) {
    if (c->p >= c->end) {
        incompatible();
    }
    return *c->p++;
}

static size_t cursor_uint(cursor_t* c) {
    size_t value = 0;
    uint8_t b;
    do {
        b = cursor_byte(c);
        value = uint_step(value, b);
    } while (b & 0x80);
    return value;
}

static size_t cursor_index(cursor_t* c, size_t limit) {
    size_t v = cursor_uint(c);
    if (v >= limit) {
        incompatible();
    }
    return v;
}

// A run of bytes chained by bit 7, at most max bytes long.
static void cursor_skip_chain(cursor_t* c, size_t max) {
    for (size_t i = 0; i < max; ++i) {
        if ((cursor_byte(c) & 0x80) == 0) {
            return;
        }
    }
    incompatible();
}

static size_t argument_slots(const qx_bc_prelude_t& pre) {
    size_t slots = pre.n_pos_args + pre.n_kwonly_args;
    slots += (pre.scope_flags & QX_SCOPE_FLAG_STAR_PARAM) ? 1 : 0;
    slots += (pre.scope_flags & QX_SCOPE_FLAG_DBL_STAR_PARAM) ? 1 : 0;
    return slots;
}

static void check_prelude(const qx_bc_prelude_t& pre) {
    size_t slots = argument_slots(pre);
    bool ok = pre.n_state <= UINT16_MAX && pre.n_exc_stack <= UINT16_MAX && slots <= pre.n_state &&
              pre.n_def_pos_args <= pre.n_pos_args && (pre.scope_flags & ~size_t{0x1f}) == 0;
    if (!ok) {
        incompatible();
    }
}

static void check_info(cursor_t info, const qx_bc_prelude_t& pre, size_t n_qstr) {
    cursor_index(&info, n_qstr);
    for (size_t i = 0; i < pre.n_pos_args + pre.n_kwonly_args; ++i) {
        cursor_index(&info, n_qstr);
    }
    while (info.p < info.end) {
        if (cursor_byte(&info) & 0x80) {
            cursor_byte(&info);
        }
    }
}

static void check_jump(const uint8_t* from, intptr_t offset, const uint8_t* start, const uint8_t* end) {
    intptr_t target = (from - start) + offset;
    if (target < 0 || target >= end - start) {
        incompatible();
    }
}

// Walks the instructions once: decodes every operand inside the record,
// checks its index, and marks where instructions start (in `starts`) and
// where jumps land (in `targets`), one bit per byte.
static void check_instructions(cursor_t c, size_t n_state, const record_limits_t& lim, uint8_t* starts,
                               uint8_t* targets) {
    const uint8_t* start = c.p;
    uint8_t last = 0;
    if (c.p >= c.end) {
        incompatible();
    }
    while (c.p < c.end) {
        size_t at = c.p - start;
        starts[at / 8] |= 1u << (at % 8);
        last = cursor_byte(&c);
        switch (operand_of(last)) {
            case operand_t::invalid:
                incompatible();
            case operand_t::none:
                break;
            case operand_t::qstr:
                cursor_index(&c, lim.n_qstr);
                break;
            case operand_t::obj:
                cursor_index(&c, lim.n_obj);
                break;
            case operand_t::local:
                cursor_index(&c, n_state);
                break;
            case operand_t::local_multi:
                if (static_cast<size_t>(last & 0x0f) >= n_state) {
                    incompatible();
                }
                break;
            case operand_t::uint:
                cursor_uint(&c);
                break;
            case operand_t::child:
                cursor_index(&c, lim.n_children);
                break;
            case operand_t::closure:
                cursor_index(&c, lim.n_children);
                cursor_byte(&c);
                break;
            case operand_t::small_int:
                cursor_skip_chain(&c, 5);
                break;
            case operand_t::sjump:
            case operand_t::ujump:
            case operand_t::unwind: {
                bool is_signed = operand_of(last) != operand_t::ujump;
                uint8_t first = cursor_byte(&c);
                intptr_t value = first;
                if (first & 0x80) {
                    value = (first & 0x7f) | (intptr_t{cursor_byte(&c)} << 7);
                }
                intptr_t offset = is_signed ? value - ((first & 0x80) ? 0x4000 : 0x40) : value;
                check_jump(c.p, offset, start, c.end);
                size_t t = (c.p - start) + offset;
                targets[t / 8] |= 1u << (t % 8);
                if (operand_of(last) == operand_t::unwind) {
                    cursor_byte(&c);
                }
                break;
            }
        }
    }
    if (!ends_flow(last)) {
        incompatible();
    }
}

// The whole record: prelude, information section, cells, instructions.
// Returns the scope flags.
static size_t check_record(const uint8_t* code, size_t len, const record_limits_t& lim) {
    cursor_t c = {code, code + len};
    cursor_skip_chain(&c, 8);
    cursor_skip_chain(&c, 8);
    const uint8_t* ip = code;
    qx_bc_prelude_t pre;
    qx_bc_decode_prelude(&ip, &pre);
    check_prelude(pre);
    size_t rest = static_cast<size_t>(c.end - ip);
    if (pre.n_info > rest || pre.n_cell > rest - pre.n_info) {
        incompatible();
    }
    check_info(cursor_t{ip, ip + pre.n_info}, pre, lim.n_qstr);
    const uint8_t* cells = ip + pre.n_info;
    size_t fixed_locals = argument_slots(pre);
    for (size_t i = 0; i < pre.n_cell; ++i) {
        if (cells[i] >= pre.n_state) {
            incompatible();
        }
        fixed_locals = QX_MAX(fixed_locals, size_t{cells[i]} + 1);
    }
    const uint8_t* bc = cells + pre.n_cell;
    size_t bc_len = static_cast<size_t>(c.end - bc);
    size_t map_len = (bc_len + 7) / 8;
    uint8_t* maps = m_new<uint8_t>(2 * map_len + 1);
    memset(maps, 0, 2 * map_len + 1);
    check_instructions(cursor_t{bc, c.end}, pre.n_state, lim, maps, maps + map_len);
    for (size_t i = 0; i < map_len; ++i) {
        if (maps[map_len + i] & ~maps[i]) {
            incompatible();
        }
    }
    m_free(maps);
    qx_bc_verify(qx_bc_verify_code_t{bc, bc_len, pre.n_state, pre.n_exc_stack, fixed_locals, lim.qstrs});
    return pre.scope_flags;
}

static qx_raw_code_t* load_raw_code(loader_t* ld, size_t depth) {
    size_t h = read_uint(ld);
    if ((h & 3) != 0 || depth >= QXY_MAX_NESTING) {
        incompatible();
    }
    size_t len = h >> 3;
    uint8_t* code = read_chunked(ld, len);
    qx_raw_code_t** children = nullptr;
    size_t n_children = 0;
    if (h & 4) {
        n_children = read_uint(ld);
        for (size_t i = 0; i < n_children; ++i) {
            children = grown(children, i, n_children);
            children[i] = load_raw_code(ld, depth + 1);
        }
    }
    size_t flags = check_record(code, len, record_limits_t{ld->context->constants.qstr_table, ld->n_qstr, ld->n_obj, n_children});
    qx_raw_code_t* rc = qx_emit_glue_new_raw_code();
    qx_emit_glue_assign_bytecode(rc, code, len, children, n_children, static_cast<unsigned>(flags));
    return rc;
}

// ---- the file ----------------------------------------------------------------

// The rest of the header, once the magic is known not to be the foreign one.
static void check_header(const uint8_t header[4]) {
    if (header[0] != QXY_MAGIC || header[1] != QXY_VERSION) {
        incompatible();
    }
    uint8_t sub_version = header[2] & 3;
    uint8_t arch = header[2] >> 2;
    uint8_t arch_low = arch & ~0x10;
    if ((arch_low != 0 && sub_version != QXY_SUB_VERSION) || header[3] > QXY_MAX_SMALL_INT_BITS) {
        incompatible();
    }
    if (arch_low != 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("native code in .qxy unsupported"));
    }
    if (arch & 0x10) {
        incompatible();
    }
}

// The string table, rounded up to whole words, then the object table: one
// block, grown while the strings and then the objects are read.
static void size_tables(loader_t* ld, size_t n_qstr, size_t n_obj) {
    qx_module_constants_t* t = &ld->context->constants;
    size_t qstr_words = (n_qstr * sizeof(uint16_t) + sizeof(qx_obj_t) - 1) / sizeof(qx_obj_t);
    qx_obj_t* block = m_renew<qx_obj_t>(reinterpret_cast<qx_obj_t*>(t->qstr_table), qstr_words + n_obj);
    t->qstr_table = reinterpret_cast<uint16_t*>(block);
    t->obj_table = block + qstr_words;
}

static void load_tables(loader_t* ld) {
    qx_module_constants_t* t = &ld->context->constants;
    for (size_t i = 0; i < ld->n_qstr; ++i) {
        if (size_t room = room_before<uint16_t>(i, ld->n_qstr)) {
            size_tables(ld, room, 0);
        }
        t->qstr_table[i] = static_cast<uint16_t>(load_qstr(ld));
    }
    for (size_t i = 0; i < ld->n_obj; ++i) {
        if (size_t room = room_before<qx_obj_t>(i, ld->n_obj)) {
            size_tables(ld, ld->n_qstr, room);
        }
        t->obj_table[i] = load_obj(ld, 0);
    }
}

void qx_raw_code_load(qx_reader_t* reader, qx_compiled_module_t* cm) {
    close_node_t node;
    node.reader = reader;
    nlr_push_jump_callback(&node.callback, close_reader);
    loader_t ld = {reader, cm->context, 0, 0};
    uint8_t header[4];
    header[0] = read_byte(&ld);
    if (header[0] == QXY_FOREIGN_MAGIC) {
        qx_raise_ValueError(QX_ERROR_TEXT("Ombrelang .qxy file; use Tindral qxy-cross"));
    }
    read_bytes(&ld, header + 1, sizeof header - 1);
    check_header(header);
    ld.n_qstr = read_uint(&ld);
    ld.n_obj = read_uint(&ld);
    load_tables(&ld);
    cm->rc = load_raw_code(&ld, 0);
    nlr_pop_jump_callback(true);
}

void qx_raw_code_load_file(qstr filename, qx_compiled_module_t* cm) {
    qx_reader_t reader;
    qx_reader_new_file(&reader, filename);
    qx_raw_code_load(&reader, cm);
}
