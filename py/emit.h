/*
 * The bytecode emitter, driven by the compiler once per pass over a scope.
 *
 * Passes: SCOPE only collects names (the emitter does nothing); STACK_SIZE
 * records label offsets with every jump counted as three bytes and tracks the
 * deepest stack; CODE_SIZE sizes each jump from the previous pass's labels and
 * allocates the code record; EMIT writes it, and is repeated until its sizes
 * stop changing. Label offsets can only decrease from pass to pass, so a jump
 * sized short never needs to grow. An operand that does not fit its encoding
 * (a jump beyond 15 bits, a one-byte count above its range) sets a flag that
 * the compiler turns into an error: such code is never handed out.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/map.h"
#include "py/obj.h"
#include "py/scope.h"

enum qx_pass_t : uint8_t {
    QX_PASS_SCOPE = 1,
    QX_PASS_STACK_SIZE = 2,
    QX_PASS_CODE_SIZE = 3,
    QX_PASS_EMIT = 4,
};

// Tables shared by every scope of one module.
struct qx_emit_common_t {
    qx_pass_t pass;
    uint16_t ct_cur_child;
    qx_raw_code_t** children;
    qx_map_t qstr_map;  // interned string -> its small-int index
    qx_obj_t* const_obj_list;
    size_t const_obj_len;
    size_t const_obj_alloc;
};

void qx_emit_common_init(qx_emit_common_t* common, qstr source_file);
size_t qx_emit_common_use_qstr(qx_emit_common_t* common, qstr qst);
size_t qx_emit_common_use_const_obj(qx_emit_common_t* common, qx_obj_t obj);
// The module's constant tables: one allocation, strings (16-bit) first.
qx_module_constants_t qx_emit_common_make_constants(qx_emit_common_t* common);

// Why an emitted operand was refused.
enum class qx_emit_overflow_t : uint8_t {
    NONE,
    JUMP,      // a jump offset does not fit 15 bits
    OPERAND,   // a one-byte count or slot is out of range
};

struct emit_t;

emit_t* emit_bc_new(qx_emit_common_t* common);
void emit_bc_set_max_num_labels(emit_t* emit, size_t max_num_labels);
void emit_bc_free(emit_t* emit);

enum { QX_EMIT_IDOP_LOCAL_FAST = 0, QX_EMIT_IDOP_LOCAL_DEREF = 1 };
enum { QX_EMIT_IDOP_GLOBAL_NAME = 0, QX_EMIT_IDOP_GLOBAL_GLOBAL = 1 };
enum { QX_EMIT_ATTR_LOAD = 0, QX_EMIT_ATTR_STORE = 1, QX_EMIT_ATTR_DELETE = 2 };
enum { QX_EMIT_SUBSCR_LOAD = 0, QX_EMIT_SUBSCR_STORE = 1, QX_EMIT_SUBSCR_DELETE = 2 };
enum { QX_EMIT_IMPORT_NAME = 0, QX_EMIT_IMPORT_FROM = 1, QX_EMIT_IMPORT_STAR = 2 };
enum { QX_EMIT_SETUP_BLOCK_WITH = 0, QX_EMIT_SETUP_BLOCK_EXCEPT = 1, QX_EMIT_SETUP_BLOCK_FINALLY = 2 };
enum { QX_EMIT_BUILD_TUPLE = 0, QX_EMIT_BUILD_LIST = 1, QX_EMIT_BUILD_MAP = 2, QX_EMIT_BUILD_SET = 3,
       QX_EMIT_BUILD_SLICE = 4 };
enum { QX_EMIT_YIELD_VALUE = 0, QX_EMIT_YIELD_FROM = 1 };
enum { QX_EMIT_STAR_FLAG_SINGLE = 1, QX_EMIT_STAR_FLAG_DOUBLE = 2 };

// Bit 15 of a break label: the loop is a for loop whose iterator must go.
constexpr unsigned QX_EMIT_BREAK_FROM_FOR = 0x8000;

void qx_emit_bc_start_pass(emit_t* emit, qx_pass_t pass, scope_t* scope);
bool qx_emit_bc_end_pass(emit_t* emit);
qx_emit_overflow_t qx_emit_bc_overflow(const emit_t* emit);
bool qx_emit_bc_last_emit_was_return_value(const emit_t* emit);
void qx_emit_bc_adjust_stack_size(emit_t* emit, int delta);
void qx_emit_bc_set_source_line(emit_t* emit, size_t line);

void qx_emit_bc_label_assign(emit_t* emit, unsigned label);
void qx_emit_bc_load_const_tok(emit_t* emit, unsigned token);
void qx_emit_bc_load_const_small_int(emit_t* emit, qx_int_t arg);
void qx_emit_bc_load_const_str(emit_t* emit, qstr qst);
void qx_emit_bc_load_const_obj(emit_t* emit, qx_obj_t obj);
void qx_emit_bc_load_null(emit_t* emit);
void qx_emit_bc_load_local(emit_t* emit, qstr qst, size_t local_num, int kind);
void qx_emit_bc_load_global(emit_t* emit, qstr qst, int kind);
void qx_emit_bc_store_local(emit_t* emit, qstr qst, size_t local_num, int kind);
void qx_emit_bc_store_global(emit_t* emit, qstr qst, int kind);
void qx_emit_bc_delete_local(emit_t* emit, qstr qst, size_t local_num, int kind);
void qx_emit_bc_delete_global(emit_t* emit, qstr qst, int kind);
void qx_emit_bc_load_method(emit_t* emit, qstr qst, bool is_super);
void qx_emit_bc_load_build_class(emit_t* emit);
void qx_emit_bc_attr(emit_t* emit, qstr qst, int kind);
void qx_emit_bc_subscr(emit_t* emit, int kind);
void qx_emit_bc_import(emit_t* emit, qstr qst, int kind);
void qx_emit_bc_dup_top(emit_t* emit);
void qx_emit_bc_dup_top_two(emit_t* emit);
void qx_emit_bc_pop_top(emit_t* emit);
void qx_emit_bc_rot_two(emit_t* emit);
void qx_emit_bc_rot_three(emit_t* emit);
void qx_emit_bc_jump(emit_t* emit, unsigned label);
void qx_emit_bc_pop_jump_if(emit_t* emit, bool cond, unsigned label);
void qx_emit_bc_jump_if_or_pop(emit_t* emit, bool cond, unsigned label);
void qx_emit_bc_unwind_jump(emit_t* emit, unsigned label, size_t except_depth);
void qx_emit_bc_setup_block(emit_t* emit, unsigned label, int kind);
void qx_emit_bc_with_cleanup(emit_t* emit, unsigned label);
// The entry of an async with's finally handler: jumps to label_none on a
// normal exit, to label_exc on an exception, and falls through on an unwinding.
void qx_emit_bc_async_with_setup_finally(emit_t* emit, unsigned label_finally, unsigned label_none,
                                         unsigned label_exc);
void qx_emit_bc_end_finally(emit_t* emit);
void qx_emit_bc_get_iter(emit_t* emit, bool use_stack);
void qx_emit_bc_for_iter(emit_t* emit, unsigned label);
void qx_emit_bc_for_iter_end(emit_t* emit);
void qx_emit_bc_pop_except_jump(emit_t* emit, unsigned label);
void qx_emit_bc_unary_op(emit_t* emit, qx_unary_op_t op);
void qx_emit_bc_binary_op(emit_t* emit, qx_binary_op_t op);
void qx_emit_bc_build(emit_t* emit, size_t n_args, int kind);
void qx_emit_bc_store_map(emit_t* emit);
void qx_emit_bc_store_comp(emit_t* emit, scope_kind_t kind, size_t collection_stack_index);
void qx_emit_bc_unpack_sequence(emit_t* emit, size_t n_args);
void qx_emit_bc_unpack_ex(emit_t* emit, size_t n_left, size_t n_right);
void qx_emit_bc_make_function(emit_t* emit, scope_t* scope, size_t n_pos_defaults, size_t n_kw_defaults);
void qx_emit_bc_make_closure(emit_t* emit, scope_t* scope, size_t n_closed_over, size_t n_pos_defaults,
                             size_t n_kw_defaults);
void qx_emit_bc_call_function(emit_t* emit, size_t n_positional, size_t n_keyword, unsigned star_flags);
void qx_emit_bc_call_method(emit_t* emit, size_t n_positional, size_t n_keyword, unsigned star_flags);
void qx_emit_bc_return_value(emit_t* emit);
void qx_emit_bc_raise_varargs(emit_t* emit, size_t n_args);
void qx_emit_bc_yield(emit_t* emit, int kind);
void qx_emit_bc_start_except_handler(emit_t* emit);
void qx_emit_bc_end_except_handler(emit_t* emit);

// Name operations through the scope's identifier table.
enum { QX_EMIT_ID_LOAD = 0, QX_EMIT_ID_STORE = 1, QX_EMIT_ID_DELETE = 2 };
id_info_t* qx_emit_common_get_id_for_load(scope_t* scope, qstr qst);
id_info_t* qx_emit_common_get_id_for_modification(scope_t* scope, qstr qst);
void qx_emit_common_id_op(emit_t* emit, scope_t* scope, qstr qst, int op);
