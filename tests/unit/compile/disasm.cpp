// The test disassembler (see disasm.h). Jump targets print as the offset of
// the target from the first instruction, so listings do not depend on the
// size of the information section.
#include "tests/unit/compile/disasm.h"

#include <cstdio>

#include "py/bc.h"
#include "py/qstr.h"

namespace {

// The opcodes that carry their operand inside the opcode byte have no case here, because body
// recognises them by range before it asks for a name. An opcode without a case gives null, so a
// caller has to test the result before using it as text.
const char* opcode_name(uint8_t op) {
    switch (op) {
// The macro builds both the case label and the text from one word, so the two cannot drift apart:
// N(LOAD_NAME) becomes the case QX_BC_LOAD_NAME returning "LOAD_NAME".
#define N(x) \
    case QX_BC_##x: \
        return #x;
        N(LOAD_CONST_STRING) N(LOAD_NAME) N(LOAD_GLOBAL) N(LOAD_ATTR) N(LOAD_METHOD) N(LOAD_SUPER_METHOD)
        N(STORE_NAME) N(STORE_GLOBAL) N(STORE_ATTR) N(DELETE_NAME) N(DELETE_GLOBAL) N(IMPORT_NAME)
        N(IMPORT_FROM) N(MAKE_CLOSURE) N(MAKE_CLOSURE_DEFARGS) N(LOAD_CONST_SMALL_INT) N(LOAD_CONST_OBJ)
        N(LOAD_FAST_N) N(LOAD_DEREF) N(STORE_FAST_N) N(STORE_DEREF) N(DELETE_FAST) N(DELETE_DEREF)
        N(BUILD_TUPLE) N(BUILD_LIST) N(BUILD_MAP) N(BUILD_SET) N(BUILD_SLICE) N(STORE_COMP)
        N(UNPACK_SEQUENCE) N(UNPACK_EX) N(MAKE_FUNCTION) N(MAKE_FUNCTION_DEFARGS) N(CALL_FUNCTION)
        N(CALL_FUNCTION_VAR_KW) N(CALL_METHOD) N(CALL_METHOD_VAR_KW) N(UNWIND_JUMP) N(JUMP)
        N(POP_JUMP_IF_TRUE) N(POP_JUMP_IF_FALSE) N(JUMP_IF_TRUE_OR_POP) N(JUMP_IF_FALSE_OR_POP)
        N(SETUP_WITH) N(SETUP_EXCEPT) N(SETUP_FINALLY) N(POP_EXCEPT_JUMP) N(FOR_ITER) N(LOAD_CONST_FALSE)
        N(LOAD_CONST_NONE) N(LOAD_CONST_TRUE) N(LOAD_NULL) N(LOAD_BUILD_CLASS) N(LOAD_SUBSCR)
        N(STORE_SUBSCR) N(DUP_TOP) N(DUP_TOP_TWO) N(POP_TOP) N(ROT_TWO) N(ROT_THREE) N(WITH_CLEANUP)
        N(END_FINALLY) N(GET_ITER) N(GET_ITER_STACK) N(STORE_MAP) N(RETURN_VALUE) N(RAISE_LAST)
        N(RAISE_OBJ) N(RAISE_FROM) N(YIELD_VALUE) N(YIELD_FROM) N(IMPORT_STAR)
#undef N
        default:
            return nullptr;
    }
}

// The line table follows the name and the argument names in the information section.
const uint8_t* line_table(const uint8_t* info, const qx_bc_prelude_t& p) {
    // The first number is the function's name and is stepped over unread. One number per
    // positional and keyword-only argument follows, so with two positional and one keyword-only
    // argument the table starts after four numbers.
    const uint8_t* t = qx_decode_uint_skip(info);
    for (size_t i = 0; i < p.n_pos_args + p.n_kwonly_args; ++i) {
        t = qx_decode_uint_skip(t);
    }
    return t;
}

// Decodes the prelude, which leaves ip at the information section, then walks the instructions up
// to the end of the record. Nested functions are not entered; disassemble does that.
std::string body(const qx_raw_code_t* rc, const qx_module_context_t* ctx, bool with_lines = false) {
    const uint8_t* ip = rc->fun_data;
    qx_bc_prelude_t p;
    qx_bc_decode_prelude(&ip, &p);
    // The end of the information section also bounds the line table, which has no end mark that
    // this code looks for.
    const uint8_t* info_top = ip + p.n_info;
    const uint8_t* lines = line_table(ip, p);
    // The cell bytes lie between the information section and the first instruction. With n_info 5
    // and n_cell 1 the code starts six bytes after the prelude.
    const uint8_t* code = ip + p.n_info + p.n_cell;
    const uint8_t* end = rc->fun_data + rc->fun_data_len;
    std::string out;
    char buf[64];
    // The loop has no step of its own: each branch must move ip past its whole operand, or the
    // next operand byte would be read as an opcode.
    for (ip = code; ip < end;) {
        if (!out.empty()) {
            out += "; ";
        }
        if (with_lines) {
            // The lookup needs the offset of the opcode byte itself, so it comes before ip moves.
            out += std::to_string(qx_bc_get_line(lines, info_top, static_cast<size_t>(ip - code))) + ":";
        }
        uint8_t op = *ip++;
        // The integer, load and store ranges touch, each ending where the next begins. The operand
        // is the distance from a base: an opcode two above QX_BC_SMALL_INT_MULTI_EXCESS prints as
        // INT 2.
        if (op >= QX_BC_LOAD_CONST_SMALL_INT_MULTI && op < QX_BC_LOAD_FAST_MULTI) {
            snprintf(buf, sizeof buf, "INT %d", op - QX_BC_SMALL_INT_MULTI_EXCESS);
        } else if (op >= QX_BC_LOAD_FAST_MULTI && op < QX_BC_STORE_FAST_MULTI) {
            snprintf(buf, sizeof buf, "LOAD_FAST %d", op - QX_BC_LOAD_FAST_MULTI);
        } else if (op >= QX_BC_STORE_FAST_MULTI && op < QX_BC_UNARY_OP_MULTI) {
            snprintf(buf, sizeof buf, "STORE_FAST %d", op - QX_BC_STORE_FAST_MULTI);
        } else if (op >= QX_BC_UNARY_OP_MULTI && op < QX_BC_UNARY_OP_MULTI + QX_BC_UNARY_OP_MULTI_COUNT) {
            snprintf(buf, sizeof buf, "UNARY %d", op - QX_BC_UNARY_OP_MULTI);
        } else if (op >= QX_BC_BINARY_OP_MULTI && op < QX_BC_BINARY_OP_MULTI + QX_BC_BINARY_OP_MULTI_COUNT) {
            snprintf(buf, sizeof buf, "BINARY %d", op - QX_BC_BINARY_OP_MULTI);
        } else {
            const char* name = opcode_name(op);
            snprintf(buf, sizeof buf, "%s", name ? name : "?");
            switch (qx_opcode_format(op)) {
                case qx_opcode_format_t::QSTR: {
                    // The operand is an index into the module's own string table and not a qstr,
                    // which is why the context has to be passed along.
                    size_t i = qx_decode_uint(&ip);
                    snprintf(buf, sizeof buf, "%s %s", name, qstr_str(ctx->constants.qstr_table[i]));
                    break;
                }
                case qx_opcode_format_t::UINT:
                case qx_opcode_format_t::CONST_OBJ:
                case qx_opcode_format_t::CHILD:
                    snprintf(buf, sizeof buf, "%s %zu", name, qx_decode_uint(&ip));
                    break;
                case qx_opcode_format_t::CHILD_BYTE: {
                    // The index is decoded in its own statement because call arguments have no
                    // fixed evaluation order, and ip reaches the extra byte only after the index
                    // is read.
                    size_t c = qx_decode_uint(&ip);
                    snprintf(buf, sizeof buf, "%s %zu %d", name, c, *ip++);
                    break;
                }
                case qx_opcode_format_t::SMALL_INT:
                    snprintf(buf, sizeof buf, "%s %ld", name, static_cast<long>(qx_decode_sint(&ip)));
                    break;
                case qx_opcode_format_t::JUMP_SIGNED:
                case qx_opcode_format_t::JUMP_FORWARD:
                case qx_opcode_format_t::JUMP_SIGNED_BYTE: {
                    intptr_t off = qx_bc_decode_jump(&ip, qx_opcode_jump_is_signed(op));
                    // The offset counts from the byte after the jump operand, where ip now stands,
                    // and before any extra byte is taken. With ip five bytes into the code and an
                    // offset of -3 the target is 2.
                    long target = static_cast<long>(ip - code + off);
                    if (qx_opcode_format(op) == qx_opcode_format_t::JUMP_SIGNED_BYTE) {
                        snprintf(buf, sizeof buf, "%s ->%ld 0x%02x", name, target, *ip++);
                    } else {
                        snprintf(buf, sizeof buf, "%s ->%ld", name, target);
                    }
                    break;
                }
                default:
                    break;
            }
        }
        out += buf;
    }
    return out;
}

}  // namespace

std::string disassemble_body(const qx_raw_code_t* rc, const qx_module_context_t* context) {
    return body(rc, context);
}

std::string disassemble_lines(const qx_raw_code_t* rc, const qx_module_context_t* context) {
    return body(rc, context, true);
}

// Needs no module context because only prelude numbers are printed. Flags come out in decimal, so
// scope flags 0x0d show as F=13.
std::string signatures(const qx_raw_code_t* rc) {
    const uint8_t* ip = rc->fun_data;
    qx_bc_prelude_t p;
    qx_bc_decode_prelude(&ip, &p);
    std::string out = "A=" + std::to_string(p.n_pos_args) + " K=" + std::to_string(p.n_kwonly_args) +
                      " D=" + std::to_string(p.n_def_pos_args) + " F=" + std::to_string(p.scope_flags) + "\n";
    for (size_t i = 0; i < rc->n_children; ++i) {
        out += signatures(rc->children[i]);
    }
    return out;
}

std::string disassemble(const qx_raw_code_t* rc, const qx_module_context_t* context) {
    std::string out = body(rc, context) + "\n";
    // Children are resolved against the same context as their parent, since the string table
    // belongs to the module.
    for (size_t i = 0; i < rc->n_children; ++i) {
        out += disassemble(rc->children[i], context);
    }
    return out;
}
