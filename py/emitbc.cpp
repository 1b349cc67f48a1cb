/*
 * The bytecode emitter: writes one scope's code record over several passes.
 *
 * Two streams are measured in every pass: the code information (signature,
 * size bytes, name, argument names, line table, cells) and the instructions.
 * Label offsets count from the first instruction, so they do not depend on
 * the information part. Until the emit pass every write goes to a scratch
 * buffer and only advances the offsets; so does every write after an
 * unconditional transfer, until the next label (that code is unreachable).
 * The record is allocated once, in the code-size pass, as the largest size
 * any later pass can reach: jumps only shrink.
 */
#include "py/emit.h"

#include <cstring>

#include "py/bc.h"
#include "py/lexer.h"
#include "py/misc.h"
#include "py/state.h"

namespace {

// Fills every label slot at the start of the stack-size pass, meaning no offset has been recorded
// yet.
constexpr size_t UNASSIGNED = ~size_t{0};

}  // namespace

// State of one emitter across passes. Offsets, depth and the reachability flags restart with every
// pass, while label offsets, sizes, the record and the overflow flag carry over, because each pass
// relies on what the one before it measured.
struct emit_t {
    // Takes every write that must not reach the record. Callers copy into it unchecked, so no
    // single write may exceed 32 bytes; the signature buffer in start_pass has the same size.
    uint8_t dummy_data[32];
    qx_pass_t pass;
    // Set after an unconditional transfer and cleared by the next label. It stops bytecode bytes
    // only: stack effects are still counted and code information is still written.
    bool suppress;
    bool last_emit_was_return_value;
    qx_emit_overflow_t overflow;
    int stack_size;
    qx_emit_common_t* emit_common;
    scope_t* scope;
    // With last_source_line, the point up to which the line table is written; the next entry
    // stores only the differences from this pair.
    size_t last_source_line_offset;
    size_t last_source_line;
    size_t max_num_labels;
    // During a pass, labels already placed hold this pass's offsets and those still ahead hold the
    // previous pass's.
    size_t* label_offsets;
    size_t code_info_offset;
    // Length found by the previous pass. It bounds writes in the emit pass and is also where the
    // instructions start inside the record.
    size_t code_info_size;
    size_t bytecode_offset;
    size_t bytecode_size;
    uint8_t* code_base;
    size_t code_alloc;
    // Has two meanings: between start_pass and end_pass it is the offset where the information
    // section begins, afterwards the section's length without the cell bytes.
    size_t n_info;
    size_t n_cell;
};

emit_t* emit_bc_new(qx_emit_common_t* common) {
    emit_t* emit = m_new<emit_t>(1);
    emit->emit_common = common;
    return emit;
}

// Must run before the stack-size pass, which is the first to touch the label table.
void emit_bc_set_max_num_labels(emit_t* emit, size_t max_num_labels) {
    emit->max_num_labels = max_num_labels;
    emit->label_offsets = static_cast<size_t*>(
        m_malloc_helper(m_array_bytes(sizeof(size_t), max_num_labels), M_MALLOC_RAISE_ERROR));
}

// Releases the label table and the emitter only. A finished record has been given to the scope's
// raw code by end_pass, so code_base is left alone.
void emit_bc_free(emit_t* emit) {
    m_free(emit->label_offsets);
    m_free(emit);
}

// Has to be asked after the last pass: end_pass returns true for refused code too, merely without
// assigning it to the scope.
qx_emit_overflow_t qx_emit_bc_overflow(const emit_t* emit) {
    return emit->overflow;
}

// True only while a return is the latest thing emitted; a further instruction or a label clears
// it.
bool qx_emit_bc_last_emit_was_return_value(const emit_t* emit) {
    return emit->last_emit_was_return_value;
}

// Keeps the first reason, so a later overflow of another kind does not replace it.
static void set_overflow(emit_t* emit, qx_emit_overflow_t kind) {
    if (emit->overflow == qx_emit_overflow_t::NONE) {
        emit->overflow = kind;
    }
}

// --- raw writers ----------------------------------------------------------

static uint8_t* write_code_info(emit_t* emit, size_t n) {
    // The offset advances even when the bytes are thrown away, which lets end_pass compare the
    // true length with the assumed one.
    size_t at = emit->code_info_offset;
    emit->code_info_offset += n;
    // A pass that outgrows the previous measurement spills into scratch instead of past the
    // record; end_pass then sees the difference and asks for another pass.
    if (emit->pass < QX_PASS_EMIT || at + n > emit->code_info_size) {
        return emit->dummy_data;  // measuring, or a pass that will be redone
    }
    return emit->code_base + at;
}

static void write_code_info_bytes(emit_t* emit, const uint8_t* b, size_t n) {
    memcpy(write_code_info(emit, n), b, n);
}

static void write_code_info_uint(emit_t* emit, size_t v) {
    uint8_t buf[8];
    write_code_info_bytes(emit, buf, qx_encode_uint(buf, v));
}

static void write_code_info_qstr(emit_t* emit, qstr qst) {
    write_code_info_uint(emit, qx_emit_common_use_qstr(emit->emit_common, qst));
}

// Returns where n bytes may be stored. Suppressed code does not move the offset, so it takes no
// room in the measurements either.
static uint8_t* write_bytecode_raw(emit_t* emit, size_t n) {
    if (emit->suppress) {
        return emit->dummy_data;
    }
    size_t at = emit->bytecode_offset;
    emit->bytecode_offset += n;
    if (emit->pass < QX_PASS_EMIT || at + n > emit->bytecode_size) {
        return emit->dummy_data;
    }
    // Instructions follow the information part directly, so if that part changes length everything
    // written here is misplaced and the pass must be repeated.
    return emit->code_base + emit->code_info_size + at;
}

static void write_bytecode_bytes(emit_t* emit, const uint8_t* b, size_t n) {
    memcpy(write_bytecode_raw(emit, n), b, n);
}

// Every instruction starts here: the stack effect, then its opcode.
static void emit_pre(emit_t* emit, int stack_delta) {
    // Cleared before the scope-pass check, so the return flag is correct in that pass as well.
    emit->last_emit_was_return_value = false;
    if (emit->pass == QX_PASS_SCOPE) {
        return;
    }
    // Counted for suppressed code too, so the depth stays balanced when a label makes code
    // reachable again.
    emit->stack_size += stack_delta;
    // The deepest value is kept in the scope, not the emitter: start_pass of the next pass needs
    // it for the signature.
    if (emit->stack_size > emit->scope->stack_size) {
        emit->scope->stack_size = static_cast<uint16_t>(emit->stack_size);
    }
}

static void emit_op(emit_t* emit, int stack_delta, uint8_t op) {
    emit_pre(emit, stack_delta);
    *write_bytecode_raw(emit, 1) = op;
}

static void emit_op_uint(emit_t* emit, int stack_delta, uint8_t op, size_t arg) {
    emit_pre(emit, stack_delta);
    uint8_t buf[8];
    buf[0] = op;
    write_bytecode_bytes(emit, buf, 1 + qx_encode_uint(buf + 1, arg));
}

// The string is looked up in the module table in every pass, even when the instruction itself is
// suppressed.
static void emit_op_qstr(emit_t* emit, int stack_delta, uint8_t op, qstr qst) {
    emit_op_uint(emit, stack_delta, op, qx_emit_common_use_qstr(emit->emit_common, qst));
}

// The range check comes before suppression, so an oversized value in unreachable code is refused
// as well.
static void emit_byte(emit_t* emit, size_t b) {
    if (b > 0xff) {
        set_overflow(emit, qx_emit_overflow_t::OPERAND);
    }
    *write_bytecode_raw(emit, 1) = static_cast<uint8_t>(b);
}

// A jump's operand: one byte when the distance allows, else two. Until the
// code-size pass every jump is counted long; afterwards the label offset
// known from the previous pass (or this one, for a backward jump) decides.
static void emit_op_label(emit_t* emit, int stack_delta, uint8_t op, unsigned label) {
    emit_pre(emit, stack_delta);
    // Leaves before the label is read, so an unreachable jump can neither take up space nor report
    // an overflow.
    if (emit->suppress) {
        return;
    }
    bool is_signed = qx_opcode_jump_is_signed(op);
    uint8_t* p;
    // Forward labels have no usable offset yet, so the long form is assumed and its operand left
    // unset.
    if (emit->pass == QX_PASS_STACK_SIZE || emit->pass == QX_PASS_SCOPE) {
        p = write_bytecode_raw(emit, 3);
        p[0] = op;
        return;
    }
    size_t target = emit->label_offsets[label];
    // Distance from the end of a two-byte jump. A jump at offset 10 to target 20 gives 20 - 10 - 2
    // = 8. For a forward label the target is still the previous pass's, so the distance may be off
    // until the sizes settle.
    intptr_t d = static_cast<intptr_t>(target) - static_cast<intptr_t>(emit->bytecode_offset) - 2;
    bool one_byte = is_signed ? (d >= -64 && d <= 63) : (d >= 0 && d <= 127);
    if (one_byte) {
        p = write_bytecode_raw(emit, 2);
        p[0] = op;
        // The top bit stays clear, which tells this form from the long one. Signed distances are
        // biased by 0x40: -64 becomes 0, 8 becomes 0x48 and 63 becomes 0x7f.
        p[1] = static_cast<uint8_t>(is_signed ? d + 0x40 : d);
        return;
    }
    // The long form ends one byte later, so its distance is one less. A signed jump at 300 to
    // target 100 has d = -202 and offset -203, biased to 0x3f35 and stored as 0xb5, 0x7e.
    intptr_t offset = d - 1;
    intptr_t value = is_signed ? offset + 0x4000 : offset;
    // Signed jumps reach -16384 to 16383, unsigned ones 0 to 32767. Zero stands in so that the
    // pass can finish; the flag stays set until the next stack-size pass.
    if (value < 0 || value > 0x7fff) {
        set_overflow(emit, qx_emit_overflow_t::JUMP);
        value = 0;
    }
    p = write_bytecode_raw(emit, 3);
    p[0] = op;
    p[1] = static_cast<uint8_t>(0x80 | (value & 0x7f));
    p[2] = static_cast<uint8_t>(value >> 7);
}

// --- passes ---------------------------------------------------------------

static bool param_name_for_slot(const scope_t* scope, size_t slot, qstr* out) {
    // Searches the identifiers for the parameter in this slot. On failure the output is untouched,
    // so the caller's default name survives.
    for (size_t i = 0; i < scope->id_info_len; ++i) {
        const id_info_t* id = &scope->id_info[i];
        if ((id->flags & ID_FLAG_IS_PARAM) && id->local_num == slot && id->kind != ID_INFO_KIND_FREE) {
            *out = id->qst;
            return true;
        }
    }
    return false;
}

// Begins a pass: resets the counters and, except in the scope pass, writes the head of the code
// information. It must precede every instruction of the pass, and end_pass must close it.
void qx_emit_bc_start_pass(emit_t* emit, qx_pass_t pass, scope_t* scope) {
    emit->pass = pass;
    emit->stack_size = 0;
    emit->suppress = false;
    emit->last_emit_was_return_value = false;
    emit->scope = scope;
    emit->last_source_line_offset = 0;
    emit->last_source_line = 1;
    emit->bytecode_offset = 0;
    emit->code_info_offset = 0;
    if (pass == QX_PASS_SCOPE) {
        return;
    }
    // Only this pass clears the labels and the overflow flag; later passes depend on the offsets
    // left by the one before.
    if (pass == QX_PASS_STACK_SIZE) {
        emit->overflow = qx_emit_overflow_t::NONE;
        for (size_t i = 0; i < emit->max_num_labels; ++i) {
            emit->label_offsets[i] = UNASSIGNED;
        }
    }

    // Locals plus deepest stack: 3 locals and a depth of 5 give 8. The depth is only complete
    // after the stack-size pass, so the signature may have another length in the next pass.
    size_t n_state = scope->num_locals + scope->stack_size;
    if (n_state == 0) {
        n_state = 1;
    }
    uint8_t buf[32];
    size_t n = qx_bc_encode_signature(buf, n_state, scope->exc_stack_size, scope->scope_flags,
                                      scope->num_pos_args, scope->num_kwonly_args, scope->num_def_pos_args);
    // Size bytes: from the previous pass's measurements (zero before that).
    size_t n_info = pass >= QX_PASS_CODE_SIZE ? emit->n_info : 0;
    size_t n_cell = pass >= QX_PASS_CODE_SIZE ? emit->n_cell : 0;
    n += qx_bc_encode_size(buf + n, n_info, n_cell);
    write_code_info_bytes(emit, buf, n);
    // Must come after the old length was read for the size bytes above, because the field is
    // reused here as a start offset.
    emit->n_info = emit->code_info_offset;  // start of the information section

    write_code_info_qstr(emit, scope->simple_name);
    // Names are written in slot order, positional parameters first and keyword-only ones after
    // them. A slot without a named parameter gets the star string.
    for (size_t i = 0; i < size_t{scope->num_pos_args} + scope->num_kwonly_args; ++i) {
        qstr qst = QX_QSTR__star_;
        param_name_for_slot(scope, i, &qst);
        write_code_info_qstr(emit, qst);
    }
}

// Closes a pass and records its sizes. Returns false only when an emit pass came out with sizes
// other than those it was laid out for, and the caller must then run the emit pass again.
bool qx_emit_bc_end_pass(emit_t* emit) {
    if (emit->pass == QX_PASS_SCOPE) {
        return true;
    }
    // Correct compiler input always balances the stack.
    emit->n_info = emit->code_info_offset - emit->n_info;

    // One byte per cell variable, giving its local slot, goes after the line table. These bytes
    // are counted in n_cell and not in n_info.
    size_t n_cell = 0;
    const scope_t* scope = emit->scope;
    for (size_t i = 0; i < scope->id_info_len; ++i) {
        const id_info_t* id = &scope->id_info[i];
        if (id->kind == ID_INFO_KIND_CELL) {
            if (id->local_num > 0xff) {
                set_overflow(emit, qx_emit_overflow_t::OPERAND);
            }
            *write_code_info(emit, 1) = static_cast<uint8_t>(id->local_num);
            ++n_cell;
        }
    }
    emit->n_cell = n_cell;

    if (emit->pass == QX_PASS_STACK_SIZE) {
        emit->code_info_size = emit->code_info_offset;
        emit->bytecode_size = emit->bytecode_offset;
        return true;
    }
    if (emit->pass == QX_PASS_CODE_SIZE) {
        emit->code_info_size = emit->code_info_offset;
        emit->bytecode_size = emit->bytecode_offset;
        emit->code_alloc = emit->code_info_size + emit->bytecode_size;
        emit->code_base = static_cast<uint8_t*>(m_malloc_helper(emit->code_alloc, M_MALLOC_RAISE_ERROR));
        return true;
    }
    // Both parts must match. If 100 bytes of instructions were expected and a jump shrank to leave
    // 99, the sizes are updated and the pass is run once more.
    bool stable = emit->code_info_size == emit->code_info_offset && emit->bytecode_size == emit->bytecode_offset;
    emit->code_info_size = emit->code_info_offset;
    emit->bytecode_size = emit->bytecode_offset;
    if (!stable) {
        size_t need = emit->code_info_size + emit->bytecode_size;
        // Covers a pass that came out larger than the allocation; the contents are rewritten by
        // the repeated pass anyway.
        if (need > emit->code_alloc) {
            emit->code_base = static_cast<uint8_t*>(m_realloc(emit->code_base, need));
            emit->code_alloc = need;
        }
        return false;
    }
    // Refused code never reaches the scope's raw code, although the pass still counts as finished.
    if (emit->overflow == qx_emit_overflow_t::NONE) {
        qx_emit_common_t* common = emit->emit_common;
        qx_emit_glue_assign_bytecode(scope->raw_code, emit->code_base, emit->code_info_size + emit->bytecode_size,
                                     common->children, common->ct_cur_child, scope->scope_flags);
    }
    // The emitter lets go of the record here, so the next scope's code-size pass can allocate its
    // own.
    emit->code_base = nullptr;
    return true;
}

// Changes the counted depth without emitting anything, for effects that no single instruction
// accounts for. A positive change also raises the recorded maximum.
void qx_emit_bc_adjust_stack_size(emit_t* emit, int delta) {
    if (emit->pass == QX_PASS_SCOPE) {
        return;
    }
    emit->last_emit_was_return_value = false;
    emit->stack_size += delta;
    if (emit->stack_size > emit->scope->stack_size) {
        emit->scope->stack_size = static_cast<uint16_t>(emit->stack_size);
    }
}

void qx_emit_bc_set_source_line(emit_t* emit, size_t line) {
    // The table only moves forward: a line equal to or before the last one gets no entry, so its
    // code is attributed to the later line. At optimisation level 3 and above no table is written.
    if (emit->pass == QX_PASS_SCOPE || QX_STATE_VM(qx_optimise_value) >= 3 || line <= emit->last_source_line) {
        return;
    }
    size_t b = emit->bytecode_offset - emit->last_source_line_offset;
    size_t l = line - emit->last_source_line;
    while (b > 0 || l > 0) {
        // The one-byte form serves small line steps and also runs down large bytecode steps. With
        // b = 40 and l = 2 it writes 0x1f (31 bytes, no lines), then 0x49 (9 bytes, 2 lines).
        if (l < 7 || b > 15) {
            size_t bb = b < 31 ? b : 31;
            // Lines are added only once the remaining bytes fit this entry, so the line does not
            // advance before its code is reached.
            size_t ll = b < 32 ? (l < 3 ? l : 3) : 0;
            *write_code_info(emit, 1) = static_cast<uint8_t>(bb | (ll << 5));
            b -= bb;
            l -= ll;
        } else {
            // The two-byte form holds 11 bits of line step and 4 bits of bytecode step: b = 5 and
            // l = 300 give 0x95, 0x2c. A larger step continues in further entries with b = 0.
            size_t ll = l < 2047 ? l : 2047;
            uint8_t* p = write_code_info(emit, 2);
            p[0] = static_cast<uint8_t>(0x80 | ((ll >> 8) << 4) | b);
            p[1] = static_cast<uint8_t>(ll & 0xff);
            b = 0;
            l -= ll;
        }
    }
    emit->last_source_line_offset = emit->bytecode_offset;
    emit->last_source_line = line;
}

void qx_emit_bc_label_assign(emit_t* emit, unsigned label) {
    // Code after a label counts as reachable whether or not a jump to it was emitted.
    emit->suppress = false;
    emit->last_emit_was_return_value = false;
    if (emit->pass == QX_PASS_SCOPE) {
        return;
    }
    // Offsets only move down from pass to pass; correct input keeps that.
    emit->label_offsets[label] = emit->bytecode_offset;
}

// --- instructions ---------------------------------------------------------

void qx_emit_bc_load_const_tok(emit_t* emit, unsigned token) {
    switch (token) {
        case QX_TOKEN_KW_FALSE:
            emit_op(emit, 1, QX_BC_LOAD_CONST_FALSE);
            break;
        case QX_TOKEN_KW_NONE:
            emit_op(emit, 1, QX_BC_LOAD_CONST_NONE);
            break;
        case QX_TOKEN_KW_TRUE:
            emit_op(emit, 1, QX_BC_LOAD_CONST_TRUE);
            break;
        default:  // QX_TOKEN_ELLIPSIS
            // Ellipsis has no load instruction of its own and goes through the constant table.
            qx_emit_bc_load_const_obj(emit, qx_const_ellipsis);
            break;
    }
}

void qx_emit_bc_load_const_small_int(emit_t* emit, qx_int_t arg) {
    // Small values are folded into the opcode itself and take one byte; others carry a signed
    // variable-length operand.
    if (arg >= QX_BC_SMALL_INT_MULTI_MIN && arg <= QX_BC_SMALL_INT_MULTI_MAX) {
        emit_op(emit, 1, static_cast<uint8_t>(QX_BC_SMALL_INT_MULTI_EXCESS + arg));
        return;
    }
    emit_pre(emit, 1);
    uint8_t buf[8];
    buf[0] = QX_BC_LOAD_CONST_SMALL_INT;
    write_bytecode_bytes(emit, buf, 1 + qx_encode_sint(buf + 1, arg));
}

void qx_emit_bc_load_const_str(emit_t* emit, qstr qst) {
    emit_op_qstr(emit, 1, QX_BC_LOAD_CONST_STRING, qst);
}

void qx_emit_bc_load_const_obj(emit_t* emit, qx_obj_t obj) {
    // The scope pass must not fill the constant table, so a dummy index is used there.
    size_t index = emit->pass == QX_PASS_SCOPE ? 0 : qx_emit_common_use_const_obj(emit->emit_common, obj);
    emit_op_uint(emit, 1, QX_BC_LOAD_CONST_OBJ, index);
}

void qx_emit_bc_load_null(emit_t* emit) {
    emit_op(emit, 1, QX_BC_LOAD_NULL);
}

// Fast slots 0..15 have one-byte forms.
static void emit_local(emit_t* emit, int delta, size_t local_num, int kind, uint8_t multi, uint8_t fast_n,
                       uint8_t deref) {
    // Cell access always takes the operand form. A multi of 0 means there are no one-byte opcodes,
    // as for deletion.
    if (kind == QX_EMIT_IDOP_LOCAL_DEREF) {
        emit_op_uint(emit, delta, deref, local_num);
    } else if (multi != 0 && local_num < QX_BC_FAST_MULTI_COUNT) {
        emit_op(emit, delta, static_cast<uint8_t>(multi + local_num));
    } else {
        emit_op_uint(emit, delta, fast_n, local_num);
    }
}

void qx_emit_bc_load_local(emit_t* emit, qstr, size_t local_num, int kind) {
    emit_local(emit, 1, local_num, kind, QX_BC_LOAD_FAST_MULTI, QX_BC_LOAD_FAST_N, QX_BC_LOAD_DEREF);
}

void qx_emit_bc_store_local(emit_t* emit, qstr, size_t local_num, int kind) {
    emit_local(emit, -1, local_num, kind, QX_BC_STORE_FAST_MULTI, QX_BC_STORE_FAST_N, QX_BC_STORE_DEREF);
}

void qx_emit_bc_delete_local(emit_t* emit, qstr, size_t local_num, int kind) {
    emit_local(emit, 0, local_num, kind, 0, QX_BC_DELETE_FAST, QX_BC_DELETE_DEREF);
}

void qx_emit_bc_load_global(emit_t* emit, qstr qst, int kind) {
    emit_op_qstr(emit, 1, kind == QX_EMIT_IDOP_GLOBAL_NAME ? QX_BC_LOAD_NAME : QX_BC_LOAD_GLOBAL, qst);
}

void qx_emit_bc_store_global(emit_t* emit, qstr qst, int kind) {
    emit_op_qstr(emit, -1, kind == QX_EMIT_IDOP_GLOBAL_NAME ? QX_BC_STORE_NAME : QX_BC_STORE_GLOBAL, qst);
}

void qx_emit_bc_delete_global(emit_t* emit, qstr qst, int kind) {
    emit_op_qstr(emit, 0, kind == QX_EMIT_IDOP_GLOBAL_NAME ? QX_BC_DELETE_NAME : QX_BC_DELETE_GLOBAL, qst);
}

void qx_emit_bc_load_method(emit_t* emit, qstr qst, bool is_super) {
    // The plain form leaves one slot more than it found, the super form one fewer. The later
    // method call accounts for the extra slot.
    if (is_super) {
        emit_op_qstr(emit, -1, QX_BC_LOAD_SUPER_METHOD, qst);
    } else {
        emit_op_qstr(emit, 1, QX_BC_LOAD_METHOD, qst);
    }
}

void qx_emit_bc_load_build_class(emit_t* emit) {
    emit_op(emit, 1, QX_BC_LOAD_BUILD_CLASS);
}

void qx_emit_bc_attr(emit_t* emit, qstr qst, int kind) {
    if (kind == QX_EMIT_ATTR_LOAD) {
        emit_op_qstr(emit, 0, QX_BC_LOAD_ATTR, qst);
        return;
    }
    // Deleting is storing null: the null is pushed above the object and swapped beneath it, where
    // the stored value belongs. The net effect is -1.
    if (kind == QX_EMIT_ATTR_DELETE) {
        qx_emit_bc_load_null(emit);
        qx_emit_bc_rot_two(emit);
    }
    emit_op_qstr(emit, -2, QX_BC_STORE_ATTR, qst);
}

void qx_emit_bc_subscr(emit_t* emit, int kind) {
    if (kind == QX_EMIT_SUBSCR_LOAD) {
        emit_op(emit, -1, QX_BC_LOAD_SUBSCR);
        return;
    }
    // The null goes on top of the object and index, then rotates below both into the value's
    // place, for a net effect of -2.
    if (kind == QX_EMIT_SUBSCR_DELETE) {
        qx_emit_bc_load_null(emit);
        qx_emit_bc_rot_three(emit);
    }
    emit_op(emit, -3, QX_BC_STORE_SUBSCR);
}

void qx_emit_bc_import(emit_t* emit, qstr qst, int kind) {
    if (kind == QX_EMIT_IMPORT_NAME) {
        emit_op_qstr(emit, -1, QX_BC_IMPORT_NAME, qst);
    } else if (kind == QX_EMIT_IMPORT_FROM) {
        emit_op_qstr(emit, 1, QX_BC_IMPORT_FROM, qst);
    } else {
        emit_op(emit, -1, QX_BC_IMPORT_STAR);
    }
}

void qx_emit_bc_dup_top(emit_t* emit) {
    emit_op(emit, 1, QX_BC_DUP_TOP);
}

void qx_emit_bc_dup_top_two(emit_t* emit) {
    emit_op(emit, 2, QX_BC_DUP_TOP_TWO);
}

void qx_emit_bc_pop_top(emit_t* emit) {
    emit_op(emit, -1, QX_BC_POP_TOP);
}

void qx_emit_bc_rot_two(emit_t* emit) {
    emit_op(emit, 0, QX_BC_ROT_TWO);
}

void qx_emit_bc_rot_three(emit_t* emit) {
    emit_op(emit, 0, QX_BC_ROT_THREE);
}

static void mark_unreachable(emit_t* emit) {
    if (emit->pass != QX_PASS_SCOPE) {
        emit->suppress = true;
    }
}

void qx_emit_bc_jump(emit_t* emit, unsigned label) {
    emit_op_label(emit, 0, QX_BC_JUMP, label);
    mark_unreachable(emit);
}

void qx_emit_bc_pop_jump_if(emit_t* emit, bool cond, unsigned label) {
    emit_op_label(emit, -1, cond ? QX_BC_POP_JUMP_IF_TRUE : QX_BC_POP_JUMP_IF_FALSE, label);
}

void qx_emit_bc_jump_if_or_pop(emit_t* emit, bool cond, unsigned label) {
    // The -1 describes falling through, where the value is popped; when the jump is taken the
    // value stays on the stack.
    emit_op_label(emit, -1, cond ? QX_BC_JUMP_IF_TRUE_OR_POP : QX_BC_JUMP_IF_FALSE_OR_POP, label);
}

// Leaves a loop for break or continue. With no enclosing handlers a plain jump is enough;
// otherwise the instruction carries the number of handlers to unwind.
void qx_emit_bc_unwind_jump(emit_t* emit, unsigned label, size_t except_depth) {
    bool from_for = (label & QX_EMIT_BREAK_FROM_FOR) != 0;
    label &= ~QX_EMIT_BREAK_FROM_FOR;
    if (except_depth == 0) {
        if (from_for) {
            // The iterator's four slots, dropped without stack accounting:
            // the jump's target already counts them as gone.
            static constexpr uint8_t pops[4] = {QX_BC_POP_TOP, QX_BC_POP_TOP, QX_BC_POP_TOP, QX_BC_POP_TOP};
            write_bytecode_bytes(emit, pops, sizeof pops);
        }
        qx_emit_bc_jump(emit, label);
        return;
    }
    // Only seven bits of the extra byte hold the depth, as the for-loop flag shares that byte.
    if (except_depth > 0x7f) {
        set_overflow(emit, qx_emit_overflow_t::OPERAND);
    }
    emit_op_label(emit, 0, QX_BC_UNWIND_JUMP, label);
    // This byte follows the jump operand and is not part of the distance, which is measured from
    // the end of the operand.
    emit_byte(emit, (except_depth & 0x7f) | (from_for ? QX_BC_UNWIND_FOR_ITER : 0));
    mark_unreachable(emit);
}

void qx_emit_bc_setup_block(emit_t* emit, unsigned label, int kind) {
    // A with-block replaces the manager by the two __exit__ slots and the
    // value __enter__ returned.
    static constexpr uint8_t ops[] = {QX_BC_SETUP_WITH, QX_BC_SETUP_EXCEPT, QX_BC_SETUP_FINALLY};
    // The kind indexes the table, so its order must match the QX_EMIT_SETUP_BLOCK constants.
    emit_op_label(emit, kind == QX_EMIT_SETUP_BLOCK_WITH ? 2 : 0, ops[kind], label);
}

void qx_emit_bc_with_cleanup(emit_t* emit, unsigned label) {
    // Normal exit arrives with None on top, an exception at the handler label
    // with the exception there: both reach WITH_CLEANUP at the same depth.
    qx_emit_bc_load_const_tok(emit, QX_TOKEN_KW_NONE);
    qx_emit_bc_label_assign(emit, label);
    // Two slots of headroom for the __exit__ call's extra arguments.
    emit_op(emit, 2, QX_BC_WITH_CLEANUP);
    // Takes back the two slots of headroom and two more. From a depth of 2 the None makes 3, the
    // headroom 5, and this leaves 1 for END_FINALLY to drop.
    qx_emit_bc_adjust_stack_size(emit, -4);
}

void qx_emit_bc_async_with_setup_finally(emit_t* emit, unsigned label_finally, unsigned label_none,
                                         unsigned label_exc) {
    // Normal exit arrives with None on top, an exception with itself, an
    // unwinding with a small-int marker over its target or return value.
    // Only the marker's class is int: compare it with the class of 0.
    qx_emit_bc_load_const_tok(emit, QX_TOKEN_KW_NONE);
    qx_emit_bc_label_assign(emit, label_finally);
    // Each test uses up a copy, so the original value is still on the stack at label_none and
    // label_exc.
    qx_emit_bc_dup_top(emit);
    qx_emit_bc_load_const_tok(emit, QX_TOKEN_KW_NONE);
    qx_emit_bc_binary_op(emit, QX_BINARY_OP_IS);
    qx_emit_bc_pop_jump_if(emit, true, label_none);
    qx_emit_bc_dup_top(emit);
    qx_emit_bc_attr(emit, QX_QSTR___class__, QX_EMIT_ATTR_LOAD);
    qx_emit_bc_load_const_small_int(emit, 0);
    qx_emit_bc_attr(emit, QX_QSTR___class__, QX_EMIT_ATTR_LOAD);
    qx_emit_bc_binary_op(emit, QX_BINARY_OP_IS);
    qx_emit_bc_pop_jump_if(emit, false, label_exc);
    // The unwinding path has the marker's companion word below it.
    qx_emit_bc_adjust_stack_size(emit, 1);
}

void qx_emit_bc_end_finally(emit_t* emit) {
    emit_op(emit, -1, QX_BC_END_FINALLY);
}

void qx_emit_bc_get_iter(emit_t* emit, bool use_stack) {
    // An iterator kept on the stack fills four slots in place of the iterable, hence +3; otherwise
    // one object replaces another.
    if (use_stack) {
        emit_op(emit, 3, QX_BC_GET_ITER_STACK);
    } else {
        emit_op(emit, 0, QX_BC_GET_ITER);
    }
}

void qx_emit_bc_for_iter(emit_t* emit, unsigned label) {
    emit_op_label(emit, 1, QX_BC_FOR_ITER, label);
}

// Removes the four iterator slots from the count once the loop is exhausted; no instruction is
// emitted.
void qx_emit_bc_for_iter_end(emit_t* emit) {
    qx_emit_bc_adjust_stack_size(emit, -4);
}

void qx_emit_bc_pop_except_jump(emit_t* emit, unsigned label) {
    emit_op_label(emit, 0, QX_BC_POP_EXCEPT_JUMP, label);
    mark_unreachable(emit);
}

void qx_emit_bc_unary_op(emit_t* emit, qx_unary_op_t op) {
    // The opcode is a base plus the enumerator, so the order of the operator enum is part of the
    // bytecode format.
    emit_op(emit, 0, static_cast<uint8_t>(QX_BC_UNARY_OP_MULTI + static_cast<int>(op)));
}

void qx_emit_bc_binary_op(emit_t* emit, qx_binary_op_t op) {
    // The negated operators are emitted as the positive test followed by a logical not, two
    // instructions in all.
    bool invert = false;
    if (op == QX_BINARY_OP_NOT_IN) {
        invert = true;
        op = QX_BINARY_OP_IN;
    } else if (op == QX_BINARY_OP_IS_NOT) {
        invert = true;
        op = QX_BINARY_OP_IS;
    }
    emit_op(emit, -1, static_cast<uint8_t>(QX_BC_BINARY_OP_MULTI + static_cast<int>(op)));
    if (invert) {
        qx_emit_bc_unary_op(emit, QX_UNARY_OP_NOT);
    }
}

void qx_emit_bc_build(emit_t* emit, size_t n_args, int kind) {
    static constexpr uint8_t ops[] = {QX_BC_BUILD_TUPLE, QX_BC_BUILD_LIST, QX_BC_BUILD_MAP, QX_BC_BUILD_SET,
                                      QX_BC_BUILD_SLICE};
    // A map is created without taking its entries from the stack; store_map adds them later, two
    // slots each. Other kinds replace their arguments by one object: 3 give -2, 0 gives +1.
    int delta = kind == QX_EMIT_BUILD_MAP ? 1 : 1 - static_cast<int>(n_args);
    emit_op_uint(emit, delta, ops[kind], n_args);
}

void qx_emit_bc_store_map(emit_t* emit) {
    emit_op(emit, -2, QX_BC_STORE_MAP);
}

void qx_emit_bc_store_comp(emit_t* emit, scope_kind_t kind, size_t collection_stack_index) {
    unsigned k = kind == SCOPE_LIST_COMP ? 0 : kind == SCOPE_DICT_COMP ? 1 : 2;
    // The low two bits select list, dict or set and the rest is the collection's stack index: a
    // dict at index 3 gives 13. A dict entry uses up a key and a value, the others one value.
    emit_op_uint(emit, k == 1 ? -2 : -1, QX_BC_STORE_COMP, (collection_stack_index << 2) | k);
}

void qx_emit_bc_unpack_sequence(emit_t* emit, size_t n_args) {
    emit_op_uint(emit, static_cast<int>(n_args) - 1, QX_BC_UNPACK_SEQUENCE, n_args);
}

void qx_emit_bc_unpack_ex(emit_t* emit, size_t n_left, size_t n_right) {
    if (n_left > 0xff) {
        set_overflow(emit, qx_emit_overflow_t::OPERAND);
    }
    // One sequence becomes the left items, a list and the right items. For a, *b, c the depth
    // grows by 2 and the operand is 0x101, with the left count in the low byte.
    emit_op_uint(emit, static_cast<int>(n_left + n_right), QX_BC_UNPACK_EX, (n_left & 0xff) | (n_right << 8));
}

// The next child slot of the current scope takes this scope's raw code.
static size_t use_child(emit_t* emit, scope_t* scope) {
    qx_emit_common_t* common = emit->emit_common;
    // Children are numbered in the order they are emitted, also in suppressed code, which keeps
    // the indexes equal between passes. start_pass does not reset this shared counter.
    size_t index = common->ct_cur_child++;
    // The children array is not touched before the code-size pass, so it need not exist until
    // then.
    if (emit->pass >= QX_PASS_CODE_SIZE) {
        common->children[index] = scope->raw_code;
    }
    return index;
}

void qx_emit_bc_make_function(emit_t* emit, scope_t* scope, size_t n_pos_defaults, size_t n_kw_defaults) {
    size_t child = use_child(emit, scope);
    // With defaults of either kind, two slots are replaced by the function, so both must have been
    // pushed even if only one kind is present.
    if (n_pos_defaults == 0 && n_kw_defaults == 0) {
        emit_op_uint(emit, 1, QX_BC_MAKE_FUNCTION, child);
    } else {
        emit_op_uint(emit, -1, QX_BC_MAKE_FUNCTION_DEFARGS, child);
    }
}

void qx_emit_bc_make_closure(emit_t* emit, scope_t* scope, size_t n_closed_over, size_t n_pos_defaults,
                             size_t n_kw_defaults) {
    size_t child = use_child(emit, scope);
    // The closed-over cells are used up as well: 2 cells with defaults turn four slots into one, a
    // change of -3.
    int n = static_cast<int>(n_closed_over);
    if (n_pos_defaults == 0 && n_kw_defaults == 0) {
        emit_op_uint(emit, 1 - n, QX_BC_MAKE_CLOSURE, child);
    } else {
        emit_op_uint(emit, -1 - n, QX_BC_MAKE_CLOSURE_DEFARGS, child);
    }
    emit_byte(emit, n_closed_over);
}

static void emit_call(emit_t* emit, uint8_t op, int extra, size_t n_positional, size_t n_keyword,
                      unsigned star_flags) {
    if (n_positional > 0xff || n_keyword > 0xff) {
        set_overflow(emit, qx_emit_overflow_t::OPERAND);
    }
    // A keyword takes two slots, its name and value, and the result replaces the callable. Two
    // positional and one keyword argument give -4 for a function and -5 for a method, with operand
    // 0x102.
    int delta = -static_cast<int>(n_positional + 2 * n_keyword) - extra;
    // The star variant must be the opcode right after the plain one. Which star was used is not
    // encoded, and either way one more slot is taken.
    if (star_flags != 0) {
        op += 1;
        delta -= 1;
    }
    emit_op_uint(emit, delta, op, (n_positional & 0xff) | ((n_keyword & 0xff) << 8));
}

void qx_emit_bc_call_function(emit_t* emit, size_t n_positional, size_t n_keyword, unsigned star_flags) {
    emit_call(emit, QX_BC_CALL_FUNCTION, 0, n_positional, n_keyword, star_flags);
}

void qx_emit_bc_call_method(emit_t* emit, size_t n_positional, size_t n_keyword, unsigned star_flags) {
    emit_call(emit, QX_BC_CALL_METHOD, 1, n_positional, n_keyword, star_flags);
}

void qx_emit_bc_return_value(emit_t* emit) {
    emit_op(emit, -1, QX_BC_RETURN_VALUE);
    mark_unreachable(emit);
    // Set last, because emitting the instruction clears it.
    emit->last_emit_was_return_value = true;
}

void qx_emit_bc_raise_varargs(emit_t* emit, size_t n_args) {
    static constexpr uint8_t ops[] = {QX_BC_RAISE_LAST, QX_BC_RAISE_OBJ, QX_BC_RAISE_FROM};
    // The argument count selects the opcode, so it must be 0, 1 or 2.
    emit_op(emit, -static_cast<int>(n_args), ops[n_args]);
    mark_unreachable(emit);
}

void qx_emit_bc_yield(emit_t* emit, int kind) {
    if (kind == QX_EMIT_YIELD_VALUE) {
        emit_op(emit, 0, QX_BC_YIELD_VALUE);
    } else {
        emit_op(emit, -1, QX_BC_YIELD_FROM);
    }
    // Set in every pass, the scope pass included, so the signature written by later passes already
    // has it. An unreachable yield still marks the scope.
    emit->scope->scope_flags |= QX_SCOPE_FLAG_GEN_BODY;
}

// Counts four slots as occupied on entry to a handler; end_except_handler takes off three of them,
// leaving one counted.
void qx_emit_bc_start_except_handler(emit_t* emit) {
    qx_emit_bc_adjust_stack_size(emit, 4);
}

void qx_emit_bc_end_except_handler(emit_t* emit) {
    qx_emit_bc_adjust_stack_size(emit, -3);
}
