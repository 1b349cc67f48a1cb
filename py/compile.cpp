/*
 * The compiler: scope analysis and code generation over the parse tree.
 *
 * Every scope is compiled several times by the same code: a scope pass that
 * only discovers scopes and classifies names, then the emitter's stack-size,
 * code-size and emit passes. So every compile function must produce the same
 * sequence of emitter calls and labels in every pass; decisions that depend
 * on analysis (slots, cells) only change operands. New scopes are made in the
 * scope pass and remembered in the blank child the grammar reserves in each
 * defining node, so later passes find the same record.
 *
 * Errors: the first one is kept as an exception object; compiling a node
 * stops once an error exists, and the driver stops after the pass. The
 * machine stack is checked at every node, so deep nesting raises
 * RuntimeError instead of overflowing.
 */
#include "py/compile.h"

#include <cstring>

#include "py/bc.h"
#include "py/emit.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/pystack.h"
#include "py/scope.h"
#include "py/state.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Turns a parse tree into a callable module function. qx_compile makes the module scope and runs
// compile_all, which drives compile_scope over the linked list of scopes; compile_scope_body and
// compile_node then walk the tree, with a table indexed by grammar rule picking the handler.
// compiler_t holds what the handlers share: pass, scope, label counter, loop labels, exception
// depth and first error. Names are classified first, then closures are resolved and slots
// numbered, and code is emitted last. Handlers arrange the value stack by hand, so pushes and pops
// must balance on the paths that meet at a label.
constexpr unsigned INVALID_LABEL = 0xffff;
// Highest label number that is handed out. It lies below INVALID_LABEL, which stands for having no
// loop around.
constexpr unsigned MAX_LABEL = 0x7ffe;
// A star argument's position is a bit of a small int.
constexpr size_t STAR_ARG_POSITION_LIMIT = 30;

// How a target is compiled. An augmented assignment such as a[i] += v visits its target twice:
// ASSIGN_AUG_LOAD leaves the container and index on the stack under the loaded value, and
// ASSIGN_AUG_STORE reuses them, so a and i are evaluated once.
enum assign_kind_t { ASSIGN_STORE = 0, ASSIGN_AUG_LOAD = 1, ASSIGN_AUG_STORE = 2 };

// State of one compilation. Fields that describe the position inside a scope are reset by
// compile_scope at the start of a pass; the loop and parameter fields are saved and restored by
// the code that changes them, because loops and default values nest.
struct compiler_t {
    bool is_repl;
    qx_pass_t pass;
    // Set once a * or *args has been met in the parameter list at hand; names after it are
    // keyword-only.
    bool have_star;
    // First error found, or QX_OBJ_NULL. Handlers test it to stop early, and qx_compile raises it
    // after releasing its working data.
    qx_obj_t compile_error;
    // Zero means not known yet; compile_node or qx_compile then fills it in from an enclosing
    // node.
    size_t compile_error_line;
    // Numbering restarts at 0 for a pass over a scope, so a label keeps its number from pass to
    // pass as long as the handlers ask for labels in the same order.
    unsigned next_label;
    // Defaults compiled so far for the parameter list at hand: keyword-only here, positional in
    // the next field. They decide when the default tuple and dict are built.
    uint16_t num_dict_params;
    uint16_t num_default_params;
    unsigned break_label;
    unsigned continue_label;
    // Number of exception blocks open at this point; the maximum is kept in the scope's
    // exc_stack_size.
    uint16_t cur_except_level;
    // Value of cur_except_level when the current loop began. The difference from the present level
    // tells break and continue how many blocks to unwind.
    uint16_t break_continue_except_level;
    // Scopes in order of discovery, a parent ahead of its children. compile_all and
    // scope_assign_slots rely on that order.
    scope_t* scope_head;
    scope_t* scope_cur;
    emit_t* emit;
    qx_emit_common_t emit_common;
    qstr source_file;
};

using pn_t = qx_parse_node_t;
using pns_t = qx_parse_node_struct_t;

// The const is cast away because scope_for_node writes a scope pointer into a node of the tree.
pns_t* as_struct(pn_t pn) {
    return const_cast<pns_t*>(qx_parse_node_struct(pn));
}
size_t num_nodes(const pns_t* pns) {
    return qx_parse_node_struct_num_nodes(pns);
}
uintptr_t rule_of(const pns_t* pns) {
    return qx_parse_node_struct_kind(pns);
}
bool is_rule(pn_t pn, uintptr_t rule) {
    return qx_parse_node_is_struct_kind(pn, rule);
}
qstr id_of(pn_t pn) {
    return static_cast<qstr>(qx_parse_node_leaf_arg(pn));
}
bool is_id(pn_t pn, qstr q) {
    return qx_parse_node_is_id(pn) && id_of(pn) == q;
}
// A lone node is handed back as a one-item list pointing at pn itself, so pn must be the
// tree's own slot, never a copy that dies with the call.
size_t extract(pn_t& pn, uintptr_t rule, pn_t** nodes) {
    return qx_parse_node_extract_list(&pn, rule, nodes);
}

}  // namespace

// Expects a variable named comp in the calling function. __VA_OPT__ drops the comma for operations
// without arguments.
#define EMIT(op, ...) qx_emit_bc_##op(comp->emit __VA_OPT__(, ) __VA_ARGS__)

static void compile_node(compiler_t* comp, pn_t pn);

// --- errors and bookkeeping ------------------------------------------------

static void compile_error(compiler_t* comp, pn_t pn, const qx_obj_type_t* type, qx_rom_error_text_t msg) {
    // Later errors are dropped, so a follow-up failure cannot hide the original one. A null or
    // leaf pn carries no line number and leaves the line for an enclosing node to supply.
    if (comp->compile_error != QX_OBJ_NULL) {
        return;
    }
    comp->compile_error = qx_obj_new_exception_msg(type, msg);
    if (qx_parse_node_is_struct(pn)) {
        comp->compile_error_line = as_struct(pn)->source_line;
    }
}

static void syntax_error(compiler_t* comp, pn_t pn, qx_rom_error_text_t msg) {
    compile_error(comp, pn, &qx_type_SyntaxError, msg);
}

static unsigned new_label(compiler_t* comp) {
    // Labels run from 0 to 0x7ffe. On overflow 0 is returned as a filler, and the recorded error
    // ends the compilation.
    if (comp->next_label > MAX_LABEL) {
        compile_error(comp, QX_PARSE_NODE_NULL, &qx_type_RuntimeError, QX_ERROR_TEXT("bytecode overflow"));
        return 0;
    }
    return comp->next_label++;
}

// Paired with decrease_except_level around the code that a setup_block covers. A missing decrease
// would inflate the recorded maximum and make later break statements unwind too many blocks.
static void increase_except_level(compiler_t* comp) {
    comp->cur_except_level++;
    if (comp->cur_except_level > comp->scope_cur->exc_stack_size) {
        comp->scope_cur->exc_stack_size = comp->cur_except_level;
    }
}

static void decrease_except_level(compiler_t* comp) {
    comp->cur_except_level--;
}

// Appends at the tail because the scope pass in compile_all is walking this same list and must
// still reach scopes added while it runs. The current scope becomes the parent; for the module
// scope that is null.
static scope_t* scope_new_and_link(compiler_t* comp, scope_kind_t kind, pn_t pn, qstr name, unsigned options) {
    scope_t* scope = scope_new(kind, pn, name, options);
    scope->parent = comp->scope_cur;
    scope_t** tail = &comp->scope_head;
    while (*tail != nullptr) {
        tail = &(*tail)->next;
    }
    *tail = scope;
    return scope;
}

static void compile_generic_all_nodes(compiler_t* comp, pns_t* pns) {
    for (size_t i = 0; i < num_nodes(pns); ++i) {
        compile_node(comp, pns->nodes[i]);
    }
}

// Pushes the items left to right and then collapses them, so a, b, c is three loads and a tuple
// build of 3.
static void compile_generic_tuple(compiler_t* comp, pns_t* pns) {
    compile_generic_all_nodes(comp, pns);
    EMIT(build, num_nodes(pns), QX_EMIT_BUILD_TUPLE);
}

// --- names -----------------------------------------------------------------

static void compile_load_id(compiler_t* comp, qstr qst) {
    // The scope pass records the use in the scope's name table; later passes look the entry up and
    // let its final kind choose the instruction. Storing and deleting work the same way, but
    // record the name as modified.
    if (comp->pass == QX_PASS_SCOPE) {
        qx_emit_common_get_id_for_load(comp->scope_cur, qst);
    } else {
        qx_emit_common_id_op(comp->emit, comp->scope_cur, qst, QX_EMIT_ID_LOAD);
    }
}

static void compile_store_id(compiler_t* comp, qstr qst) {
    if (comp->pass == QX_PASS_SCOPE) {
        qx_emit_common_get_id_for_modification(comp->scope_cur, qst);
    } else {
        qx_emit_common_id_op(comp->emit, comp->scope_cur, qst, QX_EMIT_ID_STORE);
    }
}

// Deletion counts as a modification, so del x in a function affects how x is classified there,
// just as an assignment does.
static void compile_delete_id(compiler_t* comp, qstr qst) {
    if (comp->pass == QX_PASS_SCOPE) {
        qx_emit_common_get_id_for_modification(comp->scope_cur, qst);
    } else {
        qx_emit_common_id_op(comp->emit, comp->scope_cur, qst, QX_EMIT_ID_DELETE);
    }
}

// A name already classified otherwise in this scope is refused, because code before the
// declaration has used it in another sense; repeating the declaration is accepted. The name is
// also marked global in the module scope, found by following the parents up.
static void declare_global(compiler_t* comp, pn_t pn, qstr qst) {
    id_info_t* id = scope_find_or_add_id(comp->scope_cur, qst, ID_INFO_KIND_UNDECIDED);
    if (id->kind != ID_INFO_KIND_UNDECIDED && id->kind != ID_INFO_KIND_GLOBAL_EXPLICIT) {
        syntax_error(comp, pn, QX_ERROR_TEXT("identifier redefined as global"));
        return;
    }
    id->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
    scope_t* module = comp->scope_cur;
    while (module->parent != nullptr) {
        module = module->parent;
    }
    scope_find_or_add_id(module, qst, ID_INFO_KIND_GLOBAL_EXPLICIT)->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
}

static void declare_nonlocal(compiler_t* comp, pn_t pn, qstr qst) {
    id_info_t* id = scope_find_or_add_id(comp->scope_cur, qst, ID_INFO_KIND_UNDECIDED);
    // Already resolved, for instance by an earlier nonlocal for the same name.
    if (id->kind == ID_INFO_KIND_FREE) {
        return;
    }
    if (id->kind != ID_INFO_KIND_UNDECIDED) {
        syntax_error(comp, pn, QX_ERROR_TEXT("identifier redefined as nonlocal"));
        return;
    }
    // The closure check is given an implicit global; if no enclosing function binds the name, the
    // kind stays as it was, and that is how a missing binding is noticed. Enclosing scopes have
    // finished their scope pass by now, so bindings further down in them count too.
    id->kind = ID_INFO_KIND_GLOBAL_IMPLICIT;
    scope_check_to_close_over(comp->scope_cur, id);
    if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
        syntax_error(comp, pn, QX_ERROR_TEXT("no binding for nonlocal found"));
    }
}

static void compile_global_nonlocal_stmt(compiler_t* comp, pns_t* pns) {
    // Declarations change the name tables and emit nothing, so the work is done once, in the scope
    // pass.
    if (comp->pass != QX_PASS_SCOPE) {
        return;
    }
    bool is_global = rule_of(pns) == RULE_global_stmt;
    pn_t pn = reinterpret_cast<pn_t>(pns);
    if (!is_global && comp->scope_cur->kind == SCOPE_MODULE) {
        syntax_error(comp, pn, QX_ERROR_TEXT("can't declare nonlocal in outer code"));
        return;
    }
    pn_t* names;
    size_t n = extract(pns->nodes[0], RULE_name_list, &names);
    for (size_t i = 0; i < n; ++i) {
        if (is_global) {
            declare_global(comp, pn, id_of(names[i]));
        } else {
            declare_nonlocal(comp, pn, id_of(names[i]));
        }
    }
}

// --- conditions --------------------------------------------------------------

static void c_if_cond(compiler_t* comp, pn_t pn, bool jump_if, unsigned label) {
    // Compiles pn as a jump to label that is taken when its truth equals jump_if and falls through
    // otherwise, leaving nothing on the stack. A constant condition becomes a plain jump or no
    // code.
    if (qx_parse_node_is_const_false(pn)) {
        if (!jump_if) {
            EMIT(jump, label);
        }
        return;
    }
    if (qx_parse_node_is_const_true(pn)) {
        if (jump_if) {
            EMIT(jump, label);
        }
        return;
    }
    if (qx_parse_node_is_struct(pn)) {
        pns_t* pns = as_struct(pn);
        uintptr_t rule = rule_of(pns);
        if (rule == RULE_or_test || rule == RULE_and_test) {
            bool is_or = rule == RULE_or_test;
            size_t n = num_nodes(pns);
            // Here one operand can settle the matter: for a or b with jump_if true, a true a jumps
            // straight to label, and so does a true b.
            if (jump_if == is_or) {
                for (size_t i = 0; i < n; ++i) {
                    c_if_cond(comp, pns->nodes[i], jump_if, label);
                }
            } else {
                // The opposite case needs a way out: for a or b with jump_if false, a true a skips
                // to label2 past the test of b, and the last operand decides the jump to label.
                unsigned label2 = new_label(comp);
                for (size_t i = 0; i + 1 < n; ++i) {
                    c_if_cond(comp, pns->nodes[i], !jump_if, label2);
                }
                c_if_cond(comp, pns->nodes[n - 1], jump_if, label);
                EMIT(label_assign, label2);
            }
            return;
        }
        // not costs no instruction here; the sense of the jump is flipped instead.
        if (rule == RULE_not_test_2) {
            c_if_cond(comp, pns->nodes[0], !jump_if, label);
            return;
        }
    }
    compile_node(comp, pn);
    EMIT(pop_jump_if, jump_if, label);
}

// --- assignment targets ------------------------------------------------------

static void c_assign(compiler_t* comp, pn_t pn, assign_kind_t kind);

// The value is unpacked in one step and the items are then stored left to right. With a star the
// operands are the counts before and after it: a, *b, c gives star = 1 and 3 - 1 - 1 = 1. A second
// star is refused because the split would be ambiguous.
static void c_assign_tuple(compiler_t* comp, pn_t pn, size_t n, const pn_t* items) {
    size_t star = n;
    for (size_t i = 0; i < n; ++i) {
        if (is_rule(items[i], RULE_star_expr)) {
            if (star != n) {
                syntax_error(comp, pn, QX_ERROR_TEXT("multiple *x in assignment"));
                return;
            }
            star = i;
        }
    }
    if (star != n) {
        EMIT(unpack_ex, star, n - star - 1);
    } else {
        EMIT(unpack_sequence, n);
    }
    for (size_t i = 0; i < n; ++i) {
        // A starred target is unwrapped to the expression inside, which receives the collected
        // middle part.
        pn_t item = i == star ? as_struct(items[i])->nodes[0] : items[i];
        c_assign(comp, item, ASSIGN_STORE);
    }
}

// Compiles the atom and all trailers but the last; returns the last.
static pn_t compile_atom_and_leading_trailers(compiler_t* comp, pns_t* pns) {
    // The final access is held back because the caller may turn it into a load, a store or a
    // delete. For a.b[c].d, code for a.b[c] is emitted and the .d node returned.
    pn_t* trailers;
    size_t n = extract(pns->nodes[1], RULE_atom_expr_trailers, &trailers);
    compile_node(comp, pns->nodes[0]);
    for (size_t i = 0; i + 1 < n; ++i) {
        compile_node(comp, trailers[i]);
    }
    return trailers[n - 1];
}

static pn_t last_trailer(pns_t* pns) {
    pn_t* trailers;
    size_t n = extract(pns->nodes[1], RULE_atom_expr_trailers, &trailers);
    return trailers[n - 1];
}

static void c_assign_atom_expr(compiler_t* comp, pns_t* pns, assign_kind_t kind) {
    // In the store half of an augmented assignment the object is already on the stack; compiling
    // the atom again would evaluate it twice.
    pn_t last = kind == ASSIGN_AUG_STORE ? last_trailer(pns) : compile_atom_and_leading_trailers(comp, pns);
    if (is_rule(last, RULE_trailer_bracket)) {
        if (kind == ASSIGN_AUG_STORE) {
            // The stack holds container, index, result; the rotation makes it result, container,
            // index, the order in which a plain assignment leaves them.
            EMIT(rot_three);
            EMIT(subscr, QX_EMIT_SUBSCR_STORE);
            return;
        }
        compile_node(comp, as_struct(last)->nodes[0]);
        if (kind == ASSIGN_AUG_LOAD) {
            // One pair feeds the load and the other waits for the store half.
            EMIT(dup_top_two);
            EMIT(subscr, QX_EMIT_SUBSCR_LOAD);
        } else {
            EMIT(subscr, QX_EMIT_SUBSCR_STORE);
        }
        return;
    }
    if (is_rule(last, RULE_trailer_period)) {
        qstr attr = id_of(as_struct(last)->nodes[0]);
        if (kind == ASSIGN_AUG_LOAD) {
            EMIT(dup_top);
            EMIT(attr, attr, QX_EMIT_ATTR_LOAD);
        } else {
            if (kind == ASSIGN_AUG_STORE) {
                // Turns object, result into result, object, since the attribute store expects the
                // object on top.
                EMIT(rot_two);
            }
            EMIT(attr, attr, QX_EMIT_ATTR_STORE);
        }
        return;
    }
    // Reached when the last trailer is a call, as in f() = 1.
    syntax_error(comp, reinterpret_cast<pn_t>(pns), QX_ERROR_TEXT("can't assign to expression"));
}

// The items of a bracketed or parenthesised group, or false for a
// comprehension (which is no target).
static bool group_items(pn_t inner, size_t* n, pn_t** items, pn_t* one) {
    // For empty brackets items is left unset, so callers must not read it when n is 0. A lone item
    // is copied into one, storage owned by the caller, because items has to stay valid after the
    // return.
    if (qx_parse_node_is_null(inner)) {
        *n = 0;
        return true;
    }
    if (is_rule(inner, RULE_testlist_comp)) {
        pns_t* p = as_struct(inner);
        if (num_nodes(p) == 2 && is_rule(p->nodes[1], RULE_comp_for)) {
            return false;
        }
        *n = num_nodes(p);
        *items = p->nodes;
        return true;
    }
    *one = inner;
    *n = 1;
    *items = one;
    return true;
}

static void c_assign(compiler_t* comp, pn_t pn, assign_kind_t kind) {
    if (comp->compile_error != QX_OBJ_NULL) {
        return;
    }
    if (qx_parse_node_is_id(pn)) {
        if (kind == ASSIGN_AUG_LOAD) {
            compile_load_id(comp, id_of(pn));
        } else {
            compile_store_id(comp, id_of(pn));
        }
        return;
    }
    if (qx_parse_node_is_struct(pn)) {
        pns_t* pns = as_struct(pn);
        uintptr_t rule = rule_of(pns);
        if (rule == RULE_atom_expr_normal) {
            c_assign_atom_expr(comp, pns, kind);
            return;
        }
        bool is_group = rule == RULE_atom_paren || rule == RULE_atom_bracket;
        // Target lists are accepted for a plain store; under the augmented kinds they fall through
        // to the error, so a, b += c is refused.
        if (kind == ASSIGN_STORE && (rule == RULE_testlist_star_expr || rule == RULE_exprlist)) {
            c_assign_tuple(comp, pn, num_nodes(pns), pns->nodes);
            return;
        }
        if (kind == ASSIGN_STORE && is_group) {
            size_t n;
            pn_t* items;
            pn_t one;
            bool ok = group_items(pns->nodes[0], &n, &items, &one);
            // () is no target; [] unpacks nothing.
            if (ok && (n > 0 || rule == RULE_atom_bracket)) {
                c_assign_tuple(comp, pn, n, items);
                return;
            }
        }
    }
    syntax_error(comp, pn, QX_ERROR_TEXT("can't assign to expression"));
}

// --- functions, lambdas, classes -------------------------------------------

static void close_over_variables_etc(compiler_t* comp, scope_t* this_scope, size_t n_pos_defaults,
                                     size_t n_kw_defaults) {
    // Expects the defaults to be on the stack already. Their counts are noted in this_scope here,
    // ahead of that scope's own code passes, which come later in the list.
    if (n_kw_defaults > 0) {
        this_scope->scope_flags |= QX_SCOPE_FLAG_KWONLY_DEFAULTS;
    }
    this_scope->num_def_pos_args = static_cast<uint16_t>(n_pos_defaults);
    size_t n_closed = 0;
    scope_t* cur = comp->scope_cur;
    // Module names are reached as globals and need no closure.
    if (cur->kind != SCOPE_MODULE) {
        // The outer loop follows the enclosing scope's table, so variables are pushed in the order
        // in which scope_assign_slots numbers the free slots of this_scope. Changing one order
        // without the other would hand the function the wrong variables.
        for (size_t i = 0; i < cur->id_info_len; ++i) {
            const id_info_t* id = &cur->id_info[i];
            if (id->kind != ID_INFO_KIND_CELL && id->kind != ID_INFO_KIND_FREE) {
                continue;
            }
            for (size_t j = 0; j < this_scope->id_info_len; ++j) {
                const id_info_t* id2 = &this_scope->id_info[j];
                if (id2->kind == ID_INFO_KIND_FREE && id2->qst == id->qst) {
                    // The fast local load pushes the slot's own content, so the shared cell is
                    // passed on and not the value inside it.
                    EMIT(load_local, id->qst, id->local_num, QX_EMIT_IDOP_LOCAL_FAST);
                    n_closed++;
                    break;
                }
            }
        }
    }
    if (n_closed > 0xff) {
        compile_error(comp, QX_PARSE_NODE_NULL, &qx_type_RuntimeError, QX_ERROR_TEXT("bytecode overflow"));
        return;
    }
    if (n_closed > 0) {
        EMIT(make_closure, this_scope, n_closed, n_pos_defaults, n_kw_defaults);
    } else {
        EMIT(make_function, this_scope, n_pos_defaults, n_kw_defaults);
    }
}

// One parameter in the scope pass of the function's own scope.
static void compile_scope_param(compiler_t* comp, pn_t pn, uintptr_t name_rule, uintptr_t star_rule,
                                uintptr_t dbl_star_rule) {
    scope_t* scope = comp->scope_cur;
    // Nothing may follow the ** parameter.
    if (scope->scope_flags & QX_SCOPE_FLAG_DBL_STAR_PARAM) {
        syntax_error(comp, pn, QX_ERROR_TEXT("invalid syntax"));
        return;
    }
    qstr name;
    uint8_t flags = ID_FLAG_IS_PARAM;
    // Cleared for the * and ** parameters, which are flagged on the scope instead of counted.
    bool counted = true;
    if (qx_parse_node_is_id(pn)) {
        name = id_of(pn);
    } else {
        pns_t* pns = as_struct(pn);
        uintptr_t rule = rule_of(pns);
        if (rule == name_rule) {
            name = id_of(pns->nodes[0]);
        } else if (rule == star_rule) {
            if (comp->have_star) {
                syntax_error(comp, pn, QX_ERROR_TEXT("invalid syntax"));
                return;
            }
            // Names from here on are counted as keyword-only: def f(a, *args, b) ends with one
            // positional and one keyword-only parameter.
            comp->have_star = true;
            pn_t p = pns->nodes[0];
            if (qx_parse_node_is_null(p)) {
                return;  // bare *: later names are keyword-only
            }
            // The name after the star is either a bare identifier or the first child of a wrapping
            // node.
            name = qx_parse_node_is_id(p) ? id_of(p) : id_of(as_struct(p)->nodes[0]);
            scope->scope_flags |= QX_SCOPE_FLAG_STAR_PARAM;
            flags |= ID_FLAG_IS_STAR_PARAM;
            counted = false;
        } else {
            (void)dbl_star_rule;
            name = id_of(pns->nodes[0]);
            scope->scope_flags |= QX_SCOPE_FLAG_DBL_STAR_PARAM;
            flags |= ID_FLAG_IS_DBL_STAR_PARAM;
            counted = false;
        }
    }
    if (counted) {
        if (comp->have_star) {
            scope->num_kwonly_args++;
        } else {
            scope->num_pos_args++;
        }
    }
    // Parameters are entered before the body is scanned, so an entry that already exists means the
    // same name occurs twice in the list.
    bool added;
    id_info_t* id = scope_find_or_add_id(scope, name, ID_INFO_KIND_LOCAL, &added);
    if (!added) {
        syntax_error(comp, pn, QX_ERROR_TEXT("argument name reused"));
        return;
    }
    id->kind = ID_INFO_KIND_LOCAL;
    id->flags = flags;
}

// The star state is the function's own: it must not leak into the next
// function's scope pass, where it would make every parameter keyword-only.
static void compile_scope_params(compiler_t* comp, pn_t pn_params, bool typed) {
    bool orig_have_star = comp->have_star;
    comp->have_star = false;
    pn_t* params;
    size_t n = extract(pn_params, typed ? RULE_typedargslist : RULE_varargslist, &params);
    for (size_t i = 0; i < n && comp->compile_error == QX_OBJ_NULL; ++i) {
        if (typed) {
            compile_scope_param(comp, params[i], RULE_typedargslist_name, RULE_typedargslist_star,
                                RULE_typedargslist_dbl_star);
        } else {
            compile_scope_param(comp, params[i], RULE_varargslist_name, RULE_varargslist_star,
                                RULE_varargslist_dbl_star);
        }
    }
    comp->have_star = orig_have_star;
}

// One parameter's default, compiled in the enclosing scope.
static void compile_param_default(compiler_t* comp, pn_t pn, bool typed) {
    // Builds the defaults in the order make_function expects: positional tuple, then keyword-only
    // dict. For def f(a, b=1, *, c=2) the value 1 is pushed, at c it is folded into the tuple
    // (1,), an empty dict is made and 2 is stored under c, which leaves one default of each sort.
    uintptr_t name_rule = typed ? RULE_typedargslist_name : RULE_varargslist_name;
    uintptr_t star_rule = typed ? RULE_typedargslist_star : RULE_varargslist_star;
    if (is_rule(pn, star_rule)) {
        comp->have_star = true;
        return;
    }
    if (!qx_parse_node_is_id(pn) && !is_rule(pn, name_rule)) {
        return;  // ** parameter
    }
    pn_t pn_default = QX_PARSE_NODE_NULL;
    qstr name;
    if (qx_parse_node_is_id(pn)) {
        name = id_of(pn);
    } else {
        pns_t* pns = as_struct(pn);
        name = id_of(pns->nodes[0]);
        // In a def the annotation sits between name and default, so the default is child 2 there
        // and child 1 in a lambda.
        pn_default = pns->nodes[typed ? 2 : 1];
    }
    if (qx_parse_node_is_null(pn_default)) {
        // The rule holds for positional parameters; after a star, a name without a default may
        // follow one that has it.
        if (!comp->have_star && comp->num_default_params > 0) {
            syntax_error(comp, pn, QX_ERROR_TEXT("non-default argument follows default argument"));
        }
        return;
    }
    if (!comp->have_star) {
        comp->num_default_params++;
        compile_node(comp, pn_default);
        return;
    }
    // The first keyword-only default closes the positional ones. If there are none of those, a
    // null takes the tuple's place, so the dict is still second.
    if (comp->num_dict_params == 0) {
        if (comp->num_default_params > 0) {
            EMIT(build, comp->num_default_params, QX_EMIT_BUILD_TUPLE);
        } else {
            EMIT(load_null);
        }
        EMIT(build, 0, QX_EMIT_BUILD_MAP);
    }
    compile_node(comp, pn_default);
    EMIT(load_const_str, name);
    EMIT(store_map);
    comp->num_dict_params++;
}

static void compile_funcdef_lambdef(compiler_t* comp, scope_t* scope, pn_t pn_params, bool typed) {
    // A default value can contain a lambda with its own parameter list, so the counters are saved,
    // started at zero for this list and put back before the function is made.
    bool orig_have_star = comp->have_star;
    uint16_t orig_dict = comp->num_dict_params;
    uint16_t orig_default = comp->num_default_params;
    comp->have_star = false;
    comp->num_dict_params = 0;
    comp->num_default_params = 0;
    pn_t* params;
    size_t n = extract(pn_params, typed ? RULE_typedargslist : RULE_varargslist, &params);
    for (size_t i = 0; i < n; ++i) {
        compile_param_default(comp, params[i], typed);
    }
    // With positional defaults alone, a null stands in for the dict. With no defaults at all,
    // nothing is pushed.
    if (comp->num_default_params > 0 && comp->num_dict_params == 0) {
        EMIT(build, comp->num_default_params, QX_EMIT_BUILD_TUPLE);
        EMIT(load_null);
    }
    size_t n_pos = comp->num_default_params, n_kw = comp->num_dict_params;
    comp->have_star = orig_have_star;
    comp->num_dict_params = orig_dict;
    comp->num_default_params = orig_default;
    if (comp->compile_error == QX_OBJ_NULL) {
        close_over_variables_etc(comp, scope, n_pos, n_kw);
    }
}

// The scope remembered in a defining node's blank child, made in the scope pass.
static scope_t* scope_for_node(compiler_t* comp, pns_t* pns, size_t blank, scope_kind_t kind, qstr name,
                               unsigned options) {
    // Later passes read the pointer back from the blank child. Making the scope anew would lose
    // the name table and slots gathered for it.
    if (comp->pass == QX_PASS_SCOPE) {
        scope_t* s = scope_new_and_link(comp, kind, reinterpret_cast<pn_t>(pns), name, options);
        pns->nodes[blank] = reinterpret_cast<pn_t>(s);
        return s;
    }
    return reinterpret_cast<scope_t*>(pns->nodes[blank]);
}

// funcdef: NAME, parameters, return annotation, body, blank.
static qstr compile_funcdef_helper(compiler_t* comp, pns_t* pns, unsigned emit_options, scope_t** out) {
    qstr name = id_of(pns->nodes[0]);
    scope_t* scope = scope_for_node(comp, pns, 4, SCOPE_FUNCTION, name, emit_options);
    compile_funcdef_lambdef(comp, scope, pns->nodes[1], true);
    if (out != nullptr) {
        *out = scope;
    }
    return name;
}

static void compile_trailer_paren_helper(compiler_t* comp, pn_t pn_arglist, bool is_method_call,
                                         size_t n_positional_extra);

// classdef: NAME, bases, body, blank.
static qstr compile_classdef_helper(compiler_t* comp, pns_t* pns, unsigned emit_options) {
    // Emits the call __build_class__(body function, name, bases...). Function and name are pushed
    // here, which is why the argument helper is told that 2 positional arguments are present.
    qstr name = id_of(pns->nodes[0]);
    scope_t* scope = scope_for_node(comp, pns, 3, SCOPE_CLASS, name, emit_options);
    EMIT(load_build_class);
    close_over_variables_etc(comp, scope, 0, 0);
    EMIT(load_const_str, name);
    pn_t args = pns->nodes[1];
    if (is_rule(args, RULE_classdef_2)) {
        args = as_struct(args)->nodes[0];
    }
    compile_trailer_paren_helper(comp, args, false, 2);
    return name;
}

static void compile_funcdef(compiler_t* comp, pns_t* pns) {
    qstr name = compile_funcdef_helper(comp, pns, comp->scope_cur->emit_options, nullptr);
    compile_store_id(comp, name);
}

static void compile_classdef(compiler_t* comp, pns_t* pns) {
    qstr name = compile_classdef_helper(comp, pns, comp->scope_cur->emit_options);
    compile_store_id(comp, name);
}

static void compile_lambdef(compiler_t* comp, pns_t* pns) {
    scope_t* scope = scope_for_node(comp, pns, 2, SCOPE_LAMBDA, QX_QSTR__lt_lambda_gt_, comp->scope_cur->emit_options);
    compile_funcdef_lambdef(comp, scope, pns->nodes[0], false);
}

// `optional=True` as the only argument of a decorator call.
static bool is_optional_true(pn_t trailer) {
    if (!is_rule(trailer, RULE_trailer_paren)) {
        return false;
    }
    pn_t arg = as_struct(trailer)->nodes[0];
    if (!is_rule(arg, RULE_argument)) {
        return false;
    }
    pns_t* a = as_struct(arg);
    return is_id(a->nodes[0], QX_QSTR_optional) && qx_parse_node_is_token_kind(a->nodes[1], QX_TOKEN_KW_TRUE);
}

// A built-in decorator: adjusts the options; false when it is not one.
static bool compile_built_in_decorator(compiler_t* comp, pn_t pn, size_t n_name, pn_t* name_nodes, pn_t trailer,
                                       unsigned* emit_options) {
    // Names outside ombrelang are ordinary decorators, called at run time.
    if (!is_id(name_nodes[0], QX_QSTR_ombrelang)) {
        return false;
    }
    if (n_name == 2 && qx_parse_node_is_null(trailer) && is_id(name_nodes[1], QX_QSTR_bytecode)) {
        *emit_options = 1;
        return true;
    }
    // The optional form is accepted without touching the options, so the function keeps those it
    // inherited from its scope.
    if (n_name == 2 && (is_id(name_nodes[1], QX_QSTR_native) || is_id(name_nodes[1], QX_QSTR_viper)) &&
        is_optional_true(trailer)) {
        return true;
    }
    syntax_error(comp, pn, QX_ERROR_TEXT("invalid ombrelang decorator"));
    // True also after an error, so that the caller does not go on to compile the decorator as a
    // call.
    return true;
}

// Decorator expressions are evaluated top to bottom and stay on the stack under the function. The
// calls at the end consume them from the top, so the one nearest the def is applied first: @a
// above @b gives a(b(f)).
static void compile_decorated(compiler_t* comp, pns_t* pns) {
    pn_t* decorators;
    size_t n = extract(pns->nodes[0], RULE_decorators, &decorators);
    unsigned emit_options = comp->scope_cur->emit_options;
    size_t n_calls = 0;
    for (size_t i = 0; i < n; ++i) {
        pns_t* d = as_struct(decorators[i]);
        pn_t* name_nodes;
        size_t n_name = extract(d->nodes[0], RULE_dotted_name, &name_nodes);
        if (compile_built_in_decorator(comp, decorators[i], n_name, name_nodes, d->nodes[1], &emit_options)) {
            continue;
        }
        n_calls++;
        compile_load_id(comp, id_of(name_nodes[0]));
        for (size_t j = 1; j < n_name; ++j) {
            EMIT(attr, id_of(name_nodes[j]), QX_EMIT_ATTR_LOAD);
        }
        if (!qx_parse_node_is_null(d->nodes[1])) {
            compile_trailer_paren_helper(comp, as_struct(d->nodes[1])->nodes[0], false, 0);
        }
    }
    if (comp->compile_error != QX_OBJ_NULL) {
        return;
    }
    pns_t* body = as_struct(pns->nodes[1]);
    qstr name;
    if (rule_of(body) == RULE_classdef) {
        name = compile_classdef_helper(comp, body, emit_options);
    } else if (rule_of(body) == RULE_funcdef) {
        name = compile_funcdef_helper(comp, body, emit_options, nullptr);
    } else {
        // An async def: its scope is flagged here, ahead of its own scope pass, where the flag
        // lets async for and async with into the body.
        scope_t* scope;
        name = compile_funcdef_helper(comp, as_struct(body->nodes[0]), emit_options, &scope);
        scope->scope_flags |= QX_SCOPE_FLAG_GEN_BODY | QX_SCOPE_FLAG_ASYNC_BODY;
    }
    for (size_t i = 0; i < n_calls; ++i) {
        EMIT(call_function, 1, 0, 0);
    }
    compile_store_id(comp, name);
}

// --- calls -------------------------------------------------------------------

static void compile_comprehension(compiler_t* comp, pns_t* pns, scope_kind_t kind);
static void compile_namedexpr_helper(compiler_t* comp, pn_t target, pn_t value);

static void compile_trailer_paren_helper(compiler_t* comp, pn_t pn_arglist, bool is_method_call,
                                         size_t n_positional_extra) {
    pn_t* args;
    size_t n_args = extract(pn_arglist, RULE_arglist, &args);
    // Counting starts with the arguments the caller has pushed itself, so star positions are right
    // for the whole call.
    size_t n_positional = n_positional_extra;
    size_t n_keyword = 0;
    unsigned star_flags = 0;
    qx_uint_t star_bitmap = 0;
    for (size_t i = 0; i < n_args && comp->compile_error == QX_OBJ_NULL; ++i) {
        pn_t arg = args[i];
        if (is_rule(arg, RULE_arglist_star)) {
            if (star_flags & QX_EMIT_STAR_FLAG_DOUBLE) {
                syntax_error(comp, arg, QX_ERROR_TEXT("* arg after **"));
                return;
            }
            if (n_keyword > 0) {
                syntax_error(comp, arg, QX_ERROR_TEXT("* arg after kwarg"));
                return;
            }
            // Positions 0 to 29 are accepted for a star; plain arguments may go further, up to the
            // limit checked after the loop.
            if (n_positional >= STAR_ARG_POSITION_LIMIT) {
                syntax_error(comp, arg, QX_ERROR_TEXT("too many args"));
                return;
            }
            compile_node(comp, as_struct(arg)->nodes[0]);
            // Marks the positional slots that hold an iterable to be spread. In f(a, *b, c) the
            // star is at position 1, so the bitmap is 2; it is pushed as an extra small int after
            // the arguments.
            star_bitmap |= qx_uint_t{1} << n_positional;
            n_positional++;
            star_flags |= QX_EMIT_STAR_FLAG_SINGLE;
        } else if (is_rule(arg, RULE_arglist_dbl_star)) {
            // A ** argument takes the shape of a keyword pair with null where the name would be,
            // so it counts as one keyword.
            EMIT(load_null);
            compile_node(comp, as_struct(arg)->nodes[0]);
            n_keyword++;
            star_flags |= QX_EMIT_STAR_FLAG_DOUBLE;
        } else if (is_rule(arg, RULE_argument)) {
            pns_t* a = as_struct(arg);
            if (is_rule(a->nodes[1], RULE_comp_for)) {
                // Only a sole argument, without a trailing comma, may be a bare generator expression.
                if (is_rule(pn_arglist, RULE_arglist)) {
                    syntax_error(comp, arg, QX_ERROR_TEXT("Generator expression must be parenthesized"));
                    return;
                }
                compile_comprehension(comp, a, SCOPE_GEN_EXPR);
                n_positional++;
            } else if (is_rule(a->nodes[1], RULE_argument_3)) {
                // f(x := 1) passes the value positionally and binds x as well.
                compile_namedexpr_helper(comp, a->nodes[0], as_struct(a->nodes[1])->nodes[0]);
                n_positional++;
            } else {
                if (!qx_parse_node_is_id(a->nodes[0])) {
                    syntax_error(comp, arg, QX_ERROR_TEXT("LHS of keyword arg must be an id"));
                    return;
                }
                // Keyword arguments lie on the stack as name, value pairs.
                EMIT(load_const_str, id_of(a->nodes[0]));
                compile_node(comp, a->nodes[1]);
                n_keyword++;
            }
        } else {
            if (star_flags & QX_EMIT_STAR_FLAG_DOUBLE) {
                syntax_error(comp, arg, QX_ERROR_TEXT("positional arg after **"));
                return;
            }
            if (n_keyword > 0) {
                syntax_error(comp, arg, QX_ERROR_TEXT("positional arg after keyword arg"));
                return;
            }
            compile_node(comp, arg);
            n_positional++;
        }
    }
    // The call's operand holds each count in one byte.
    if (n_positional > 0xff || n_keyword > 0xff) {
        syntax_error(comp, pn_arglist, QX_ERROR_TEXT("too many args"));
        return;
    }
    if (star_flags != 0) {
        EMIT(load_const_small_int, static_cast<qx_int_t>(star_bitmap));
    }
    if (is_method_call) {
        EMIT(call_method, n_positional, n_keyword, star_flags);
    } else {
        EMIT(call_function, n_positional, n_keyword, star_flags);
    }
}

// --- statements --------------------------------------------------------------

static bool is_const_leaf_or_object(pn_t pn) {
    // Identifiers are left out because loading one can raise NameError, so a statement made of a
    // bare name must still run.
    return (qx_parse_node_is_leaf(pn) && !qx_parse_node_is_id(pn)) || is_rule(pn, RULE_const_object);
}

static void compile_expr_stmt(compiler_t* comp, pns_t* pns) {
    pn_t lhs = pns->nodes[0];
    pn_t rhs = pns->nodes[1];
    if (qx_parse_node_is_null(rhs)) {
        if (comp->is_repl && comp->scope_cur->kind == SCOPE_MODULE) {
            // The printer function is loaded ahead of its argument, as a call needs it. The scope
            // test limits the echo to top-level statements; expressions inside a function typed at
            // the REPL are not printed.
            compile_load_id(comp, QX_QSTR___repl_print__);
            compile_node(comp, lhs);
            EMIT(call_function, 1, 0, 0);
            EMIT(pop_top);
        } else if (!is_const_leaf_or_object(lhs)) {
            compile_node(comp, lhs);
            EMIT(pop_top);
        }
        return;
    }
    if (is_rule(rhs, RULE_annassign)) {
        pns_t* ann = as_struct(rhs);
        // x: int without a value binds nothing, but inside a function it makes x local. The
        // annotation is not compiled, so it is not evaluated at run time.
        if (qx_parse_node_is_null(ann->nodes[1])) {
            if (comp->pass == QX_PASS_SCOPE && qx_parse_node_is_id(lhs) &&
                scope_is_function_like(comp->scope_cur->kind)) {
                qx_emit_common_get_id_for_modification(comp->scope_cur, id_of(lhs));
            }
            return;
        }
        compile_node(comp, ann->nodes[1]);
        c_assign(comp, lhs, ASSIGN_STORE);
        return;
    }
    if (is_rule(rhs, RULE_expr_stmt_augassign)) {
        pns_t* aug = as_struct(rhs);
        // The operator is found by a fixed distance from the token, so the augmented-assignment
        // tokens must keep the order of the operators they map to.
        auto op = static_cast<qx_binary_op_t>(qx_parse_node_leaf_arg(aug->nodes[0]) - 62);
        c_assign(comp, lhs, ASSIGN_AUG_LOAD);
        compile_node(comp, aug->nodes[1]);
        EMIT(binary_op, op);
        c_assign(comp, lhs, ASSIGN_AUG_STORE);
        return;
    }
    if (is_rule(rhs, RULE_expr_stmt_assign_list)) {
        pns_t* list = as_struct(rhs);
        size_t n = num_nodes(list);
        // For a = b = v the list holds b and v, and lhs is a. v is pushed once, duplicated for a
        // and consumed by b, so targets are stored left to right.
        compile_node(comp, list->nodes[n - 1]);
        for (size_t i = 0; i < n; ++i) {
            if (i + 1 < n) {
                EMIT(dup_top);
            }
            c_assign(comp, i == 0 ? lhs : list->nodes[i - 1], ASSIGN_STORE);
        }
        return;
    }
    // a, b = c, d needs no tuple: both values are pushed, swapped so that c is on top, and stored
    // into a and then b. Both are read before either store, so a, b = b, a exchanges the values.
    if (is_rule(lhs, RULE_testlist_star_expr) && is_rule(rhs, RULE_testlist_star_expr) &&
        num_nodes(as_struct(lhs)) == 2 && num_nodes(as_struct(rhs)) == 2 &&
        !is_rule(as_struct(lhs)->nodes[0], RULE_star_expr) && !is_rule(as_struct(lhs)->nodes[1], RULE_star_expr)) {
        pns_t* l = as_struct(lhs);
        pns_t* r = as_struct(rhs);
        compile_node(comp, r->nodes[0]);
        compile_node(comp, r->nodes[1]);
        EMIT(rot_two);
        c_assign(comp, l->nodes[0], ASSIGN_STORE);
        c_assign(comp, l->nodes[1], ASSIGN_STORE);
        return;
    }
    compile_node(comp, rhs);
    c_assign(comp, lhs, ASSIGN_STORE);
}

static void c_del_stmt(compiler_t* comp, pn_t pn) {
    if (qx_parse_node_is_id(pn)) {
        compile_delete_id(comp, id_of(pn));
        return;
    }
    if (is_rule(pn, RULE_atom_expr_normal)) {
        // All but the last access is evaluated, and that one becomes the delete: del a.b[i] loads
        // a.b, pushes i and deletes the item.
        pn_t last = compile_atom_and_leading_trailers(comp, as_struct(pn));
        if (is_rule(last, RULE_trailer_bracket)) {
            compile_node(comp, as_struct(last)->nodes[0]);
            EMIT(subscr, QX_EMIT_SUBSCR_DELETE);
            return;
        }
        if (is_rule(last, RULE_trailer_period)) {
            EMIT(attr, id_of(as_struct(last)->nodes[0]), QX_EMIT_ATTR_DELETE);
            return;
        }
    } else if (is_rule(pn, RULE_atom_paren) || is_rule(pn, RULE_atom_bracket)) {
        size_t n;
        pn_t* items;
        pn_t one;
        // A group is deleted item by item, and an empty one emits nothing. A comprehension falls
        // through to the error.
        if (group_items(as_struct(pn)->nodes[0], &n, &items, &one)) {
            for (size_t i = 0; i < n; ++i) {
                c_del_stmt(comp, items[i]);
            }
            return;
        }
    } else if (is_rule(pn, RULE_exprlist)) {
        pns_t* pns = as_struct(pn);
        for (size_t i = 0; i < num_nodes(pns); ++i) {
            c_del_stmt(comp, pns->nodes[i]);
        }
        return;
    }
    syntax_error(comp, pn, QX_ERROR_TEXT("can't delete expression"));
}

static void compile_del_stmt(compiler_t* comp, pns_t* pns) {
    c_del_stmt(comp, pns->nodes[0]);
}

static void compile_break_cont_stmt(compiler_t* comp, pns_t* pns) {
    unsigned label = rule_of(pns) == RULE_break_stmt ? comp->break_label : comp->continue_label;
    // This value is installed by qx_compile and comes back through end_loop once the outermost
    // loop is finished.
    if (label == INVALID_LABEL) {
        syntax_error(comp, reinterpret_cast<pn_t>(pns), QX_ERROR_TEXT("'break'/'continue' outside loop"));
        return;
    }
    // For a loop entered at level 1 and a break inside two try blocks in its body, the present
    // level is 3 and 3 - 1 = 2 blocks are unwound.
    EMIT(unwind_jump, label, comp->cur_except_level - comp->break_continue_except_level);
}

static void compile_return_stmt(compiler_t* comp, pns_t* pns) {
    // Lambdas, class bodies and the module have scope kinds of their own, so return is accepted in
    // a def.
    if (comp->scope_cur->kind != SCOPE_FUNCTION) {
        syntax_error(comp, reinterpret_cast<pn_t>(pns), QX_ERROR_TEXT("'return' outside function"));
        return;
    }
    if (qx_parse_node_is_null(pns->nodes[0])) {
        EMIT(load_const_tok, QX_TOKEN_KW_NONE);
    } else {
        compile_node(comp, pns->nodes[0]);
    }
    EMIT(return_value);
}

static void compile_yield_stmt(compiler_t* comp, pns_t* pns) {
    compile_node(comp, pns->nodes[0]);
    // The yield expression leaves the value sent into the generator, which a statement has no use
    // for.
    EMIT(pop_top);
}

static void compile_raise_stmt(compiler_t* comp, pns_t* pns) {
    pn_t arg = pns->nodes[0];
    if (qx_parse_node_is_null(arg)) {
        // The operand is the number of values pushed: 0 re-raises the active exception, 1 raises a
        // given one, and 2 adds the cause from raise x from y.
        EMIT(raise_varargs, 0);
    } else if (is_rule(arg, RULE_raise_stmt_arg)) {
        compile_node(comp, as_struct(arg)->nodes[0]);
        compile_node(comp, as_struct(arg)->nodes[1]);
        EMIT(raise_varargs, 2);
    } else {
        compile_node(comp, arg);
        EMIT(raise_varargs, 1);
    }
}

// The dotted name's parts joined with '.', interned.
static qstr dotted_name_qstr(pn_t pn) {
    pn_t* parts;
    size_t n = extract(pn, RULE_dotted_name, &parts);
    if (n == 1) {
        return id_of(parts[0]);
    }
    // Starts with the n - 1 dots: a.bc gives 1 + 1 + 2 = 4 bytes. No terminating zero is written,
    // so the length is passed along with the buffer.
    size_t len = n - 1;
    for (size_t i = 0; i < n; ++i) {
        len += qstr_len(id_of(parts[i]));
    }
    char* buf = static_cast<char*>(qx_pystack_alloc(len));
    char* p = buf;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) {
            *p++ = '.';
        }
        size_t l;
        const uint8_t* d = qstr_data(id_of(parts[i]), &l);
        memcpy(p, d, l);
        p += l;
    }
    qstr q = qstr_from_strn(buf, len);
    qx_pystack_free(buf);
    return q;
}

static void compile_import_name(compiler_t* comp, pns_t* pns) {
    pn_t* names;
    size_t n = extract(pns->nodes[0], RULE_dotted_as_names, &names);
    for (size_t i = 0; i < n; ++i) {
        pn_t dn = names[i];
        pn_t as = QX_PARSE_NODE_NULL;
        if (is_rule(dn, RULE_dotted_as_name)) {
            as = as_struct(dn)->nodes[1];
            dn = as_struct(dn)->nodes[0];
        }
        // Level 0 asks for an absolute import, and a fromlist of None makes import a.b yield the
        // top package a, which is then bound as a. With as c, the loop below first loads attribute
        // b from it, so c is the submodule.
        EMIT(load_const_small_int, 0);
        EMIT(load_const_tok, QX_TOKEN_KW_NONE);
        EMIT(import, dotted_name_qstr(dn), QX_EMIT_IMPORT_NAME);
        pn_t* parts;
        size_t n_parts = extract(dn, RULE_dotted_name, &parts);
        if (qx_parse_node_is_null(as)) {
            compile_store_id(comp, id_of(parts[0]));
            continue;
        }
        for (size_t j = 1; j < n_parts; ++j) {
            EMIT(attr, id_of(parts[j]), QX_EMIT_ATTR_LOAD);
        }
        compile_store_id(comp, id_of(as));
    }
}

static size_t import_level(pn_t pn) {
    if (qx_parse_node_is_token(pn)) {
        // Three dots arrive as a single ellipsis token, so from .... import x has an ellipsis and
        // a period, giving 3 + 1 = 4.
        return qx_parse_node_is_token_kind(pn, QX_TOKEN_ELLIPSIS) ? 3 : 1;
    }
    pns_t* pns = as_struct(pn);
    size_t level = 0;
    for (size_t i = 0; i < num_nodes(pns); ++i) {
        level += import_level(pns->nodes[i]);
    }
    return level;
}

static void compile_import_from(compiler_t* comp, pns_t* pns) {
    pn_t from = pns->nodes[0];
    size_t level = 0;
    qstr module = QX_QSTR_;
    // This form has dots and a name, as in from ..pkg import x with level 2. Dots alone give a
    // level without a name, and a name alone stays at level 0.
    if (is_rule(from, RULE_import_from_2b)) {
        level = import_level(as_struct(from)->nodes[0]);
        module = dotted_name_qstr(as_struct(from)->nodes[1]);
    } else if (qx_parse_node_is_token(from) || is_rule(from, RULE_one_or_more_period_or_ellipsis)) {
        level = import_level(from);
    } else {
        module = dotted_name_qstr(from);
    }
    pn_t what = pns->nodes[1];
    if (qx_parse_node_is_token_kind(what, QX_TOKEN_OP_STAR)) {
        // The names a star brings in are not known while compiling, so they could not be given
        // slots in a function.
        if (comp->scope_cur->kind != SCOPE_MODULE) {
            syntax_error(comp, reinterpret_cast<pn_t>(pns), QX_ERROR_TEXT("import * not at module level"));
            return;
        }
        EMIT(load_const_small_int, static_cast<qx_int_t>(level));
        EMIT(load_const_str, QX_QSTR__star_);
        EMIT(build, 1, QX_EMIT_BUILD_TUPLE);
        EMIT(import, module, QX_EMIT_IMPORT_NAME);
        EMIT(import, QX_QSTRnull, QX_EMIT_IMPORT_STAR);
        return;
    }
    pn_t* names;
    size_t n = extract(what, RULE_import_as_names, &names);
    EMIT(load_const_small_int, static_cast<qx_int_t>(level));
    for (size_t i = 0; i < n; ++i) {
        EMIT(load_const_str, id_of(as_struct(names[i])->nodes[0]));
    }
    EMIT(build, n, QX_EMIT_BUILD_TUPLE);
    EMIT(import, module, QX_EMIT_IMPORT_NAME);
    // The module stays on the stack while the names are taken from it one by one, and the pop at
    // the end removes it.
    for (size_t i = 0; i < n; ++i) {
        pns_t* item = as_struct(names[i]);
        qstr name = id_of(item->nodes[0]);
        EMIT(import, name, QX_EMIT_IMPORT_FROM);
        compile_store_id(comp, qx_parse_node_is_null(item->nodes[1]) ? name : id_of(item->nodes[1]));
    }
    EMIT(pop_top);
}

static void compile_assert_stmt(compiler_t* comp, pns_t* pns) {
    // With optimisation on, the statement is left out of the scope pass as well, so its names and
    // labels go unrecorded. The setting therefore has to stay the same during a compilation.
    if (QX_STATE_VM(qx_optimise_value) != 0) {
        return;
    }
    unsigned l_end = new_label(comp);
    // A true condition jumps over the raise, so the message is evaluated just on failure.
    c_if_cond(comp, pns->nodes[0], true, l_end);
    EMIT(load_global, QX_QSTR_AssertionError, QX_EMIT_IDOP_GLOBAL_GLOBAL);
    if (!qx_parse_node_is_null(pns->nodes[1])) {
        compile_node(comp, pns->nodes[1]);
        EMIT(call_function, 1, 0, 0);
    }
    EMIT(raise_varargs, 1);
    EMIT(label_assign, l_end);
}

// One `if`/`elif` branch; false when a constant-true condition ended the statement.
static bool compile_if_branch(compiler_t* comp, pn_t cond, pn_t body, bool emit_jump, unsigned l_done) {
    // A dead branch is skipped in the scope pass too: names bound or functions defined in it leave
    // no trace in the scope.
    if (qx_parse_node_is_const_false(cond)) {
        return true;
    }
    if (qx_parse_node_is_const_true(cond)) {
        compile_node(comp, body);
        // Tells the caller that later branches cannot run and need no code.
        return false;
    }
    unsigned l_fail = new_label(comp);
    c_if_cond(comp, cond, false, l_fail);
    compile_node(comp, body);
    // The jump over the remaining branches is left out when the if has neither elif nor else.
    if (emit_jump) {
        EMIT(jump, l_done);
    }
    EMIT(label_assign, l_fail);
    return true;
}

static void compile_if_stmt(compiler_t* comp, pns_t* pns) {
    unsigned l_done = new_label(comp);
    pn_t* elifs;
    size_t n_elif = extract(pns->nodes[2], RULE_if_stmt_elif_list, &elifs);
    bool more = n_elif > 0 || !qx_parse_node_is_null(pns->nodes[3]);
    bool go_on = compile_if_branch(comp, pns->nodes[0], pns->nodes[1], more, l_done);
    for (size_t i = 0; go_on && i < n_elif; ++i) {
        pns_t* e = as_struct(elifs[i]);
        go_on = compile_if_branch(comp, e->nodes[0], e->nodes[1], true, l_done);
    }
    if (go_on) {
        compile_node(comp, pns->nodes[3]);
    }
    EMIT(label_assign, l_done);
}

// Loop context of the enclosing loop, kept in a local of the inner loop's handler until end_loop
// puts it back.
struct loop_labels_t {
    unsigned break_label, continue_label;
    uint16_t except_level;
};

static loop_labels_t start_loop(compiler_t* comp, unsigned break_label, unsigned continue_label) {
    loop_labels_t saved = {comp->break_label, comp->continue_label, comp->break_continue_except_level};
    comp->break_label = break_label;
    comp->continue_label = continue_label;
    comp->break_continue_except_level = comp->cur_except_level;
    return saved;
}

static void end_loop(compiler_t* comp, const loop_labels_t& saved) {
    comp->break_label = saved.break_label;
    comp->continue_label = saved.continue_label;
    comp->break_continue_except_level = saved.except_level;
}

static void compile_while_stmt(compiler_t* comp, pns_t* pns) {
    pn_t cond = pns->nodes[0];
    // The body cannot run, but the else part does, because the loop ends without a break.
    if (qx_parse_node_is_const_false(cond)) {
        compile_node(comp, pns->nodes[2]);
        return;
    }
    unsigned l_break = new_label(comp);
    unsigned l_continue = new_label(comp);
    loop_labels_t saved = start_loop(comp, l_break, l_continue);
    unsigned l_top = new_label(comp);
    if (!qx_parse_node_is_const_true(cond)) {
        // The test sits at the bottom, so a round costs one conditional jump, and entry goes there
        // first. For a constant true condition the first test is pointless, and the one at the
        // bottom becomes a plain jump to l_top.
        EMIT(jump, l_continue);
    }
    EMIT(label_assign, l_top);
    compile_node(comp, pns->nodes[1]);
    EMIT(label_assign, l_continue);
    c_if_cond(comp, cond, true, l_top);
    // The outer context returns before the else part is compiled, so a break in there belongs to
    // the enclosing loop.
    end_loop(comp, saved);
    compile_node(comp, pns->nodes[2]);
    EMIT(label_assign, l_break);
}

static void compile_for_range(compiler_t* comp, pn_t target, pn_t start, pn_t end, qx_int_t step, pn_t body,
                              pn_t else_body) {
    // Counts on the value stack instead of through an iterator. The counter is on top, with the
    // end value below it unless that is a small int, which is reloaded at the test. For range(3)
    // the counter starts at 0, the body runs for 0, 1 and 2, and the test 3 < 3 ends the loop.
    unsigned l_break = new_label(comp);
    unsigned l_continue = new_label(comp);
    loop_labels_t saved = start_loop(comp, l_break, l_continue);
    unsigned l_top = new_label(comp);
    unsigned l_entry = new_label(comp);
    bool end_on_stack = !qx_parse_node_is_small_int(end);
    if (end_on_stack) {
        compile_node(comp, end);
    }
    compile_node(comp, start);
    EMIT(jump, l_entry);
    EMIT(label_assign, l_top);
    // The target gets a copy of the counter, so assigning to the loop variable in the body does
    // not change the iteration.
    EMIT(dup_top);
    c_assign(comp, target, ASSIGN_STORE);
    compile_node(comp, body);
    EMIT(label_assign, l_continue);
    EMIT(load_const_small_int, step);
    EMIT(binary_op, QX_BINARY_OP_INPLACE_ADD);
    EMIT(label_assign, l_entry);
    if (end_on_stack) {
        // Turns end, i into end, i, i, end: the comparison reads i < end and consumes the upper
        // pair, and the lower pair stays for the next round.
        EMIT(dup_top_two);
        EMIT(rot_two);
    } else {
        EMIT(dup_top);
        compile_node(comp, end);
    }
    // With a negative step the counter falls, so the loop goes on while it is greater than the
    // end.
    EMIT(binary_op, step > 0 ? QX_BINARY_OP_LESS : QX_BINARY_OP_MORE);
    EMIT(pop_jump_if, true, l_top);
    end_loop(comp, saved);
    int n_pop = end_on_stack ? 2 : 1;
    if (!qx_parse_node_is_null(else_body)) {
        // On a normal end the loop values go before the else part runs, whereas break arrives at
        // l_break with them still on the stack. The two exits pop separately, and
        // adjust_stack_size gives the break path its own depth again.
        for (int i = 0; i < n_pop; ++i) {
            EMIT(pop_top);
        }
        compile_node(comp, else_body);
        unsigned l_end = new_label(comp);
        EMIT(jump, l_end);
        EMIT(label_assign, l_break);
        EMIT(adjust_stack_size, n_pop);
        for (int i = 0; i < n_pop; ++i) {
            EMIT(pop_top);
        }
        EMIT(label_assign, l_end);
        return;
    }
    EMIT(label_assign, l_break);
    for (int i = 0; i < n_pop; ++i) {
        EMIT(pop_top);
    }
}

// for n in range(...) with plain arguments and a literal non-zero step.
static bool compile_for_stmt_counting(compiler_t* comp, pns_t* pns) {
    pn_t target = pns->nodes[0];
    pn_t iter = pns->nodes[1];
    // A loop that does not fit is turned down before a label is taken or code is emitted, so the
    // general path starts from an untouched state.
    if (!qx_parse_node_is_id(target) || !is_rule(iter, RULE_atom_expr_normal)) {
        return false;
    }
    pns_t* call = as_struct(iter);
    if (!is_id(call->nodes[0], QX_QSTR_range) || !is_rule(call->nodes[1], RULE_trailer_paren)) {
        return false;
    }
    pn_t* args;
    size_t n = extract(as_struct(call->nodes[1])->nodes[0], RULE_arglist, &args);
    if (n < 1 || n > 3) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (is_rule(args[i], RULE_arglist_star) || is_rule(args[i], RULE_arglist_dbl_star) ||
            is_rule(args[i], RULE_argument)) {
            return false;
        }
    }
    qx_int_t step = 1;
    if (n == 3) {
        // The direction of the test is chosen while compiling, so the sign of the step has to be
        // known here.
        if (!qx_parse_node_is_small_int(args[2]) || qx_parse_node_leaf_small_int(args[2]) == 0) {
            return false;
        }
        step = qx_parse_node_leaf_small_int(args[2]);
    }
    // A lone argument is the end, and the start becomes a small-int node for 0.
    pn_t start = n == 1 ? static_cast<pn_t>(qx_word_small_int(0)) : args[0];
    pn_t end = n == 1 ? args[0] : args[1];
    compile_for_range(comp, target, start, end, step, pns->nodes[2], pns->nodes[3]);
    return true;
}

static void compile_for_stmt(compiler_t* comp, pns_t* pns) {
    if (compile_for_stmt_counting(comp, pns)) {
        return;
    }
    unsigned l_break = new_label(comp);
    unsigned l_continue = new_label(comp);
    // The flag marks a break that leaves an iterator behind on the stack: l_break lies after
    // for_iter_end and pops nothing itself. The counting and async loops pop their own values at
    // l_break and do not set the flag.
    loop_labels_t saved = start_loop(comp, l_break | QX_EMIT_BREAK_FROM_FOR, l_continue);
    unsigned l_exit = new_label(comp);
    compile_node(comp, pns->nodes[1]);
    // true asks for the iterator to live in stack slots, where for_iter finds it; false, used
    // elsewhere, is for an iterator that is passed on as a single value.
    EMIT(get_iter, true);
    EMIT(label_assign, l_continue);
    EMIT(for_iter, l_exit);
    c_assign(comp, pns->nodes[0], ASSIGN_STORE);
    compile_node(comp, pns->nodes[2]);
    EMIT(jump, l_continue);
    EMIT(label_assign, l_exit);
    EMIT(for_iter_end);
    end_loop(comp, saved);
    compile_node(comp, pns->nodes[3]);
    EMIT(label_assign, l_break);
}

// The layout is guarded body, handler with its chain of clauses, a re-raise for the case that none
// matched, else part, l_end. The else part comes after the block is closed, so an exception in it
// is not caught by these clauses.
static void compile_try_except(compiler_t* comp, pn_t body, size_t n_except, pn_t* excepts, pn_t else_body) {
    unsigned l_handler = new_label(comp);
    unsigned l_else = new_label(comp);
    unsigned l_end = new_label(comp);
    EMIT(setup_block, l_handler, QX_EMIT_SETUP_BLOCK_EXCEPT);
    increase_except_level(comp);
    compile_node(comp, body);
    EMIT(pop_except_jump, l_else);
    EMIT(label_assign, l_handler);
    EMIT(start_except_handler);
    for (size_t i = 0; i < n_except && comp->compile_error == QX_OBJ_NULL; ++i) {
        pns_t* clause = as_struct(excepts[i]);
        pn_t pn_exc = clause->nodes[0];
        pn_t pn_type = pn_exc;
        qstr name = QX_QSTRnull;
        if (qx_parse_node_is_null(pn_exc)) {
            // A bare except matches whatever was raised, so a clause after it could not run.
            if (i + 1 < n_except) {
                syntax_error(comp, excepts[i], QX_ERROR_TEXT("default 'except' must be last"));
                return;
            }
        } else if (is_rule(pn_exc, RULE_try_stmt_as_name)) {
            pn_type = as_struct(pn_exc)->nodes[0];
            name = id_of(as_struct(pn_exc)->nodes[1]);
        }
        unsigned l_next = new_label(comp);
        if (!qx_parse_node_is_null(pn_type)) {
            // The match consumes a copy, so after a failed test the exception is still there for
            // the next clause.
            EMIT(dup_top);
            compile_node(comp, pn_type);
            EMIT(binary_op, QX_BINARY_OP_EXCEPTION_MATCH);
            EMIT(pop_jump_if, false, l_next);
        }
        if (name == QX_QSTRnull) {
            EMIT(pop_top);
            compile_node(comp, clause->nodes[1]);
        } else {
            compile_store_id(comp, name);
            unsigned l_cleanup = new_label(comp);
            // The clause body gets a finally block of its own, so the name is unbound also when
            // the body raises, returns or breaks out of a loop.
            EMIT(setup_block, l_cleanup, QX_EMIT_SETUP_BLOCK_FINALLY);
            increase_except_level(comp);
            compile_node(comp, clause->nodes[1]);
            EMIT(load_const_tok, QX_TOKEN_KW_NONE);
            EMIT(label_assign, l_cleanup);
            EMIT(adjust_stack_size, 1);
            // None is stored first because the body may have deleted the name itself, and deleting
            // an unbound name would raise.
            EMIT(load_const_tok, QX_TOKEN_KW_NONE);
            compile_store_id(comp, name);
            compile_delete_id(comp, name);
            EMIT(adjust_stack_size, -1);
            EMIT(end_finally);
            decrease_except_level(comp);
        }
        EMIT(pop_except_jump, l_end);
        EMIT(label_assign, l_next);
        // l_next is reached with the exception still on the stack, while the code just above has
        // consumed it, so the tracked depth is corrected by hand.
        EMIT(adjust_stack_size, 1);
    }
    // Reached when no clause matched; the exception on the stack is raised again.
    EMIT(end_finally);
    decrease_except_level(comp);
    EMIT(end_except_handler);
    EMIT(label_assign, l_else);
    compile_node(comp, else_body);
    EMIT(label_assign, l_end);
}

static void compile_try_finally(compiler_t* comp, pn_t body, size_t n_except, pn_t* excepts, pn_t else_body,
                                pn_t finally_body) {
    unsigned l_finally = new_label(comp);
    EMIT(setup_block, l_finally, QX_EMIT_SETUP_BLOCK_FINALLY);
    increase_except_level(comp);
    if (n_except == 0) {
        // Room for what an unwinding break, continue or return leaves.
        EMIT(adjust_stack_size, 3);
        compile_node(comp, body);
        EMIT(adjust_stack_size, -3);
    } else {
        // The whole try/except/else construct is the guarded body, so the finally part also runs
        // for exceptions from the handlers and from else.
        compile_try_except(comp, body, n_except, excepts, else_body);
    }
    // Falling out of the body pushes None, which tells end_finally that nothing is pending and
    // execution simply goes on.
    EMIT(load_const_tok, QX_TOKEN_KW_NONE);
    EMIT(label_assign, l_finally);
    // An unwinding enters with its marker over a second word, one slot
    // more than the None counted here.
    EMIT(adjust_stack_size, 1);
    compile_node(comp, finally_body);
    EMIT(adjust_stack_size, -1);
    EMIT(end_finally);
    decrease_except_level(comp);
}

static void compile_try_stmt(compiler_t* comp, pns_t* pns) {
    pn_t body = pns->nodes[0];
    pn_t rest = pns->nodes[1];
    if (is_rule(rest, RULE_try_stmt_finally)) {
        compile_try_finally(comp, body, 0, nullptr, QX_PARSE_NODE_NULL, as_struct(rest)->nodes[0]);
        return;
    }
    // A bare finally was handled above. What remains is a list of except clauses, alone or in a
    // combined node whose else and finally parts may be null.
    pn_t list = rest, else_body = QX_PARSE_NODE_NULL, fin = QX_PARSE_NODE_NULL;
    if (is_rule(rest, RULE_try_stmt_except_and_more)) {
        pns_t* more = as_struct(rest);
        list = more->nodes[0];
        else_body = more->nodes[1];
        fin = more->nodes[2];
    }
    pn_t* excepts;
    size_t n = extract(list, RULE_try_stmt_except_list, &excepts);
    if (qx_parse_node_is_null(fin)) {
        compile_try_except(comp, body, n, excepts, else_body);
    } else {
        compile_try_finally(comp, body, n, excepts, else_body, as_struct(fin)->nodes[0]);
    }
}

static void compile_with_items(compiler_t* comp, size_t n, pn_t* items, pn_t body) {
    // with a, b: is compiled like with a: around with b:, one recursion per item, so b is left
    // before a.
    if (n == 0) {
        compile_node(comp, body);
        return;
    }
    unsigned l_end = new_label(comp);
    if (is_rule(items[0], RULE_with_item)) {
        pns_t* item = as_struct(items[0]);
        compile_node(comp, item->nodes[0]);
        EMIT(setup_block, l_end, QX_EMIT_SETUP_BLOCK_WITH);
        increase_except_level(comp);
        // The target is stored after the block is set up, so a failure in that assignment still
        // goes through the manager's exit.
        c_assign(comp, item->nodes[1], ASSIGN_STORE);
    } else {
        compile_node(comp, items[0]);
        EMIT(setup_block, l_end, QX_EMIT_SETUP_BLOCK_WITH);
        increase_except_level(comp);
        EMIT(pop_top);
    }
    // The recursion on items does not pass through compile_node, so it checks the machine stack
    // itself.
    qx_cstack_check();
    compile_with_items(comp, n - 1, items + 1, body);
    EMIT(with_cleanup, l_end);
    EMIT(end_finally);
    decrease_except_level(comp);
}

static void compile_with_stmt(compiler_t* comp, pns_t* pns) {
    pn_t* items;
    size_t n = extract(pns->nodes[0], RULE_with_stmt_list, &items);
    compile_with_items(comp, n, items, pns->nodes[1]);
}

// Calls the named method of the object on top with no arguments and awaits the result.
static void compile_await_method(compiler_t* comp, qstr method) {
    // yield from drives an iterator and takes a first value to send, hence get_iter and None ahead
    // of it. What the awaited object returns is left on the stack.
    EMIT(load_method, method, false);
    EMIT(call_method, 0, 0, 0);
    EMIT(get_iter, false);
    EMIT(load_const_tok, QX_TOKEN_KW_NONE);
    EMIT(yield, QX_EMIT_YIELD_FROM);
}

// The asynchronous iterator stays on the stack for the whole loop; each step
// awaits __anext__ inside an except block that turns StopAsyncIteration into
// the loop's end. The body runs outside that block, so break and continue
// leave no handler behind, and the break exit pops the iterator.
static void compile_async_for_stmt(compiler_t* comp, pns_t* pns) {
    unsigned l_break = new_label(comp);
    unsigned l_continue = new_label(comp);
    unsigned l_handler = new_label(comp);
    unsigned l_body = new_label(comp);
    unsigned l_reraise = new_label(comp);
    unsigned l_done = new_label(comp);
    compile_node(comp, pns->nodes[1]);
    EMIT(load_method, QX_QSTR___aiter__, false);
    EMIT(call_method, 0, 0, 0);
    // The iterator is on the stack before the loop starts, so continue can jump back to l_continue
    // at the same depth.
    loop_labels_t saved = start_loop(comp, l_break, l_continue);
    EMIT(label_assign, l_continue);
    EMIT(setup_block, l_handler, QX_EMIT_SETUP_BLOCK_EXCEPT);
    increase_except_level(comp);
    // The method call consumes its object, and the iterator is needed again for the next step, so
    // a copy is used.
    EMIT(dup_top);
    compile_await_method(comp, QX_QSTR___anext__);
    c_assign(comp, pns->nodes[0], ASSIGN_STORE);
    EMIT(pop_except_jump, l_body);
    EMIT(label_assign, l_handler);
    EMIT(start_except_handler);
    EMIT(dup_top);
    EMIT(load_global, QX_QSTR_StopAsyncIteration, QX_EMIT_IDOP_GLOBAL_GLOBAL);
    EMIT(binary_op, QX_BINARY_OP_EXCEPTION_MATCH);
    // An exception of another type stays on the stack and is raised again by the end_finally after
    // l_reraise.
    EMIT(pop_jump_if, false, l_reraise);
    EMIT(pop_top);
    EMIT(pop_except_jump, l_done);
    EMIT(label_assign, l_reraise);
    EMIT(adjust_stack_size, 1);
    EMIT(end_finally);
    decrease_except_level(comp);
    EMIT(end_except_handler);
    EMIT(label_assign, l_body);
    compile_node(comp, pns->nodes[2]);
    EMIT(jump, l_continue);
    end_loop(comp, saved);
    EMIT(label_assign, l_done);
    compile_node(comp, pns->nodes[3]);
    // The normal end and break meet here at the same depth, so one pop serves both.
    EMIT(label_assign, l_break);
    EMIT(pop_top);
}

// Calls __aexit__(None, None, None) on the manager on top and awaits it.
static void compile_aexit_none(compiler_t* comp) {
    EMIT(load_method, QX_QSTR___aexit__, false);
    for (int i = 0; i < 3; ++i) {
        EMIT(load_const_tok, QX_TOKEN_KW_NONE);
    }
    EMIT(call_method, 3, 0, 0);
    EMIT(get_iter, false);
    EMIT(load_const_tok, QX_TOKEN_KW_NONE);
    EMIT(yield, QX_EMIT_YIELD_FROM);
}

// The manager stays under the body; a finally block calls __aexit__ on every
// way out. Each way ends in its own end_finally: an unwinding resumes, an
// exception is re-raised unless __aexit__ answered true, a normal exit goes on.
// Stack depths at the labels are set by hand, relative to the manager's slot.
static void compile_async_with_items(compiler_t* comp, size_t n, pn_t* items, pn_t body) {
    if (n == 0) {
        compile_node(comp, body);
        return;
    }
    unsigned l_finally = new_label(comp);
    unsigned l_none = new_label(comp);
    unsigned l_exc = new_label(comp);
    unsigned l_swallow = new_label(comp);
    unsigned l_end = new_label(comp);
    pn_t target = QX_PARSE_NODE_NULL;
    if (is_rule(items[0], RULE_with_item)) {
        compile_node(comp, as_struct(items[0])->nodes[0]);
        target = as_struct(items[0])->nodes[1];
    } else {
        compile_node(comp, items[0]);
    }
    // One copy of the manager is used up by __aenter__, the other waits on the stack for
    // __aexit__.
    EMIT(dup_top);
    compile_await_method(comp, QX_QSTR___aenter__);
    if (qx_parse_node_is_null(target)) {
        EMIT(pop_top);
    } else {
        c_assign(comp, target, ASSIGN_STORE);
    }
    EMIT(setup_block, l_finally, QX_EMIT_SETUP_BLOCK_FINALLY);
    increase_except_level(comp);
    // Allows for the same three slots that compile_try_finally reserves around its body.
    EMIT(adjust_stack_size, 3);
    qx_cstack_check();
    compile_async_with_items(comp, n - 1, items + 1, body);
    EMIT(adjust_stack_size, -3);
    // [manager, companion, marker]: the manager comes up for the call.
    EMIT(async_with_setup_finally, l_finally, l_none, l_exc);
    // Two rotations turn manager, companion, marker into companion, marker, manager. The call then
    // consumes the manager, and the pair is back on top for end_finally.
    EMIT(rot_three);
    EMIT(rot_three);
    compile_aexit_none(comp);
    EMIT(pop_top);
    EMIT(end_finally);
    // Code after an end_finally is reached by a jump, so the tracked depth is set anew for l_none,
    // and likewise ahead of l_exc and l_swallow.
    EMIT(adjust_stack_size, 1);
    // [manager, None]
    EMIT(label_assign, l_none);
    EMIT(pop_top);
    compile_aexit_none(comp);
    EMIT(pop_top);
    EMIT(load_const_tok, QX_TOKEN_KW_NONE);
    EMIT(end_finally);
    EMIT(jump, l_end);
    EMIT(adjust_stack_size, 2);
    // [manager, exception]: __aexit__(exception.__class__, exception, None)
    EMIT(label_assign, l_exc);
    // With m for the manager and e for the exception, m, e becomes m, e, m, e and then m, e, e, m.
    // Loading __aexit__ and swapping puts the method under e; duplicating e supplies the class,
    // and the last swap gives the argument order class, exception, None.
    EMIT(dup_top_two);
    EMIT(rot_two);
    EMIT(attr, QX_QSTR___aexit__, QX_EMIT_ATTR_LOAD);
    EMIT(rot_two);
    EMIT(dup_top);
    EMIT(attr, QX_QSTR___class__, QX_EMIT_ATTR_LOAD);
    EMIT(rot_two);
    EMIT(load_const_tok, QX_TOKEN_KW_NONE);
    EMIT(call_function, 3, 0, 0);
    EMIT(get_iter, false);
    EMIT(load_const_tok, QX_TOKEN_KW_NONE);
    EMIT(yield, QX_EMIT_YIELD_FROM);
    // A true answer suppresses the exception. Otherwise the manager is removed from under it and
    // end_finally raises it again.
    EMIT(pop_jump_if, true, l_swallow);
    EMIT(rot_two);
    EMIT(pop_top);
    EMIT(end_finally);
    EMIT(adjust_stack_size, 2);
    EMIT(label_assign, l_swallow);
    EMIT(pop_top);
    EMIT(pop_top);
    // None in the exception's place makes end_finally carry on normally.
    EMIT(load_const_tok, QX_TOKEN_KW_NONE);
    EMIT(end_finally);
    EMIT(label_assign, l_end);
    decrease_except_level(comp);
}

static void compile_async_stmt(compiler_t* comp, pns_t* pns) {
    pn_t inner = pns->nodes[0];
    if (is_rule(inner, RULE_funcdef)) {
        scope_t* scope;
        qstr name = compile_funcdef_helper(comp, as_struct(inner), comp->scope_cur->emit_options, &scope);
        // Set while the enclosing scope is compiled, ahead of the function's own scope pass, which
        // reads the flag in the check below.
        scope->scope_flags |= QX_SCOPE_FLAG_GEN_BODY | QX_SCOPE_FLAG_ASYNC_BODY;
        compile_store_id(comp, name);
        return;
    }
    if ((comp->scope_cur->scope_flags & QX_SCOPE_FLAG_GEN_BODY) == 0) {
        syntax_error(comp, inner, QX_ERROR_TEXT("async for/with outside async function"));
        return;
    }
    if (is_rule(inner, RULE_for_stmt)) {
        compile_async_for_stmt(comp, as_struct(inner));
        return;
    }
    pns_t* with = as_struct(inner);
    pn_t* items;
    size_t n = extract(with->nodes[0], RULE_with_stmt_list, &items);
    compile_async_with_items(comp, n, items, with->nodes[1]);
}

// --- expressions -------------------------------------------------------------

static void compile_namedexpr_helper(compiler_t* comp, pn_t target, pn_t value) {
    if (!qx_parse_node_is_id(target)) {
        syntax_error(comp, target, QX_ERROR_TEXT("can't assign to expression"));
        return;
    }
    qstr qst = id_of(target);
    scope_t* cur = comp->scope_cur;
    // The range test relies on the comprehension kinds being adjacent in scope_kind_t, from
    // SCOPE_LIST_COMP to SCOPE_GEN_EXPR.
    if (comp->pass == QX_PASS_SCOPE && cur->kind >= SCOPE_LIST_COMP && cur->kind <= SCOPE_GEN_EXPR) {
        // The name binds in the enclosing scope.
        id_info_t* outer = qx_emit_common_get_id_for_modification(cur->parent, qst);
        if (outer->kind == ID_INFO_KIND_GLOBAL_EXPLICIT) {
            scope_find_or_add_id(cur, qst, ID_INFO_KIND_GLOBAL_EXPLICIT);
        } else {
            id_info_t* id = scope_find_or_add_id(cur, qst, ID_INFO_KIND_UNDECIDED);
            if (cur->parent->kind != SCOPE_MODULE) {
                if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
                    // declare_nonlocal refuses names that are already classified, so a name read
                    // earlier in the comprehension is set back to undecided first.
                    id->kind = ID_INFO_KIND_UNDECIDED;
                }
                declare_nonlocal(comp, target, qst);
            } else {
                declare_global(comp, target, qst);
            }
        }
    }
    compile_node(comp, value);
    // The store consumes one copy; the other is the value of the expression.
    EMIT(dup_top);
    compile_store_id(comp, qst);
}

static void compile_namedexpr(compiler_t* comp, pns_t* pns) {
    compile_namedexpr_helper(comp, pns->nodes[0], pns->nodes[1]);
}

static void compile_test_if_expr(compiler_t* comp, pns_t* pns) {
    pns_t* tail = as_struct(pns->nodes[1]);
    unsigned l_fail = new_label(comp);
    unsigned l_end = new_label(comp);
    // In a if c else b the condition c is tested first, although a comes before it in the source
    // and in the tree.
    c_if_cond(comp, tail->nodes[0], false, l_fail);
    compile_node(comp, pns->nodes[0]);
    EMIT(jump, l_end);
    EMIT(label_assign, l_fail);
    // The code just above has pushed one arm's value, but on the path that arrives at l_fail
    // nothing was pushed, so the tracked depth goes down by one.
    EMIT(adjust_stack_size, -1);
    compile_node(comp, tail->nodes[1]);
    EMIT(label_assign, l_end);
}

static void compile_or_and_test(compiler_t* comp, pns_t* pns) {
    bool cond = rule_of(pns) == RULE_or_test;
    unsigned l_end = new_label(comp);
    size_t n = num_nodes(pns);
    for (size_t i = 0; i + 1 < n; ++i) {
        compile_node(comp, pns->nodes[i]);
        // The deciding operand itself becomes the result: in a or b, a true a stays on the stack
        // and jumps to l_end, while a false a is popped and b evaluated.
        EMIT(jump_if_or_pop, cond, l_end);
    }
    compile_node(comp, pns->nodes[n - 1]);
    EMIT(label_assign, l_end);
}

static void compile_not_test_2(compiler_t* comp, pns_t* pns) {
    compile_node(comp, pns->nodes[0]);
    EMIT(unary_op, QX_UNARY_OP_NOT);
}

static qx_binary_op_t comparison_op(pn_t op) {
    if (qx_parse_node_is_token(op)) {
        uintptr_t tok = qx_parse_node_leaf_arg(op);
        if (tok == QX_TOKEN_KW_IN) {
            return QX_BINARY_OP_IN;
        }
        // Comparison tokens and operators run in parallel, so the distance from QX_TOKEN_OP_LESS
        // is the operator's value. Reordering either list would break this.
        return static_cast<qx_binary_op_t>(tok - QX_TOKEN_OP_LESS);
    }
    pns_t* pns = as_struct(op);
    if (rule_of(pns) == RULE_comp_op_not_in) {
        return QX_BINARY_OP_NOT_IN;
    }
    // A null child means plain is; otherwise the not was written too.
    return qx_parse_node_is_null(pns->nodes[0]) ? QX_BINARY_OP_IS : QX_BINARY_OP_IS_NOT;
}

// In a chain a < b < c, b is evaluated once. The stack a, b is rearranged to b, a, b, and the
// first test leaves b, result. A false result jumps to l_fail with b still below it; a true one is
// popped, and b is compared with c.
static void compile_comparison(compiler_t* comp, pns_t* pns) {
    size_t n = num_nodes(pns);
    bool chained = n > 3;
    unsigned l_fail = chained ? new_label(comp) : 0;
    compile_node(comp, pns->nodes[0]);
    for (size_t i = 1; i + 1 < n; i += 2) {
        bool last = i + 2 >= n;
        compile_node(comp, pns->nodes[i + 1]);
        if (!last) {
            EMIT(dup_top);
            EMIT(rot_three);
        }
        EMIT(binary_op, comparison_op(pns->nodes[i]));
        if (!last) {
            EMIT(jump_if_or_pop, false, l_fail);
        }
    }
    if (chained) {
        unsigned l_end = new_label(comp);
        EMIT(jump, l_end);
        EMIT(label_assign, l_fail);
        // A failed link arrives with the saved operand under its result, one value more than the
        // normal path has. Swapping and popping leaves just the result.
        EMIT(adjust_stack_size, 1);
        EMIT(rot_two);
        EMIT(pop_top);
        EMIT(label_assign, l_end);
    }
}

static void compile_star_expr(compiler_t* comp, pns_t* pns) {
    // Starred targets are unwrapped by c_assign_tuple and starred arguments have a rule of their
    // own, so a star that gets here stands in an ordinary expression.
    syntax_error(comp, reinterpret_cast<pn_t>(pns), QX_ERROR_TEXT("*x must be assignment target"));
}

static void compile_binary_op(compiler_t* comp, pns_t* pns) {
    uintptr_t rule = rule_of(pns);
    // Each of these rules has a single operator, so the tree holds operands alone and the rule
    // tells the operation.
    qx_binary_op_t op = rule == RULE_expr ? QX_BINARY_OP_OR : rule == RULE_xor_expr ? QX_BINARY_OP_XOR : QX_BINARY_OP_AND;
    compile_node(comp, pns->nodes[0]);
    for (size_t i = 1; i < num_nodes(pns); ++i) {
        compile_node(comp, pns->nodes[i]);
        EMIT(binary_op, op);
    }
}

static void compile_term(compiler_t* comp, pns_t* pns) {
    compile_node(comp, pns->nodes[0]);
    // Children alternate between operand and operator token and are folded to the left: 1 - 2 + 3
    // subtracts first and then adds 3 to the result.
    for (size_t i = 1; i + 1 < num_nodes(pns); i += 2) {
        compile_node(comp, pns->nodes[i + 1]);
        // As with augmented assignment, a fixed distance ties the order of the tokens to the order
        // of the operators.
        EMIT(binary_op, static_cast<qx_binary_op_t>(qx_parse_node_leaf_arg(pns->nodes[i]) - 36));
    }
}

static void compile_factor_2(compiler_t* comp, pns_t* pns) {
    compile_node(comp, pns->nodes[1]);
    uintptr_t tok = qx_parse_node_leaf_arg(pns->nodes[0]);
    qx_unary_op_t op = tok == QX_TOKEN_OP_PLUS    ? QX_UNARY_OP_POSITIVE
                       : tok == QX_TOKEN_OP_MINUS ? QX_UNARY_OP_NEGATIVE
                                                  : QX_UNARY_OP_INVERT;
    EMIT(unary_op, op);
}

static void compile_power(compiler_t* comp, pns_t* pns) {
    compile_generic_all_nodes(comp, pns);
    EMIT(binary_op, QX_BINARY_OP_POWER);
}

static void compile_dict_pair(compiler_t* comp, pns_t* item) {
    // store_map expects the key on top of the value, and leaves the dict in place for the next
    // pair.
    compile_node(comp, item->nodes[1]);
    compile_node(comp, item->nodes[0]);
    EMIT(store_map);
}

// The items after the first of a display that has several and no comprehension.
static size_t display_rest(pns_t* dsm, pn_t** rest) {
    return extract(as_struct(dsm->nodes[1])->nodes[0], RULE_dictorsetmaker_list2, rest);
}

// A brace display that is empty or holds only key: value pairs: its first item (null when empty)
// and the others.
static bool brace_pairs(pn_t brace, pn_t* first, size_t* n_rest, pn_t** rest) {
    // The outputs may be written even when the answer is false, so callers must use them after a
    // true answer alone.
    pn_t inner = as_struct(brace)->nodes[0];
    *first = inner;
    *n_rest = 0;
    if (qx_parse_node_is_null(inner) || is_rule(inner, RULE_dictorsetmaker_item)) {
        return true;
    }
    if (!is_rule(inner, RULE_dictorsetmaker)) {
        return false;
    }
    pns_t* dsm = as_struct(inner);
    if (!is_rule(dsm->nodes[0], RULE_dictorsetmaker_item) || is_rule(dsm->nodes[1], RULE_comp_for)) {
        return false;
    }
    *first = dsm->nodes[0];
    *n_rest = display_rest(dsm, rest);
    for (size_t i = 0; i < *n_rest; ++i) {
        if (!is_rule((*rest)[i], RULE_dictorsetmaker_item)) {
            return false;
        }
    }
    return true;
}

static void compile_trailers(compiler_t* comp, size_t n, pn_t* trailers, size_t i) {
    while (i < n) {
        // obj.name(...) takes two trailers at once as a method load and a method call, which
        // avoids creating a bound method just to call it.
        if (i + 1 < n && is_rule(trailers[i], RULE_trailer_period) && is_rule(trailers[i + 1], RULE_trailer_paren)) {
            EMIT(load_method, id_of(as_struct(trailers[i])->nodes[0]), false);
            compile_trailer_paren_helper(comp, as_struct(trailers[i + 1])->nodes[0], true, 0);
            i += 2;
        } else {
            compile_node(comp, trailers[i]);
            i += 1;
        }
    }
}

// super() in a method: class cell and first parameter, then the call or a super method load.
static size_t compile_super_call(compiler_t* comp, pn_t pn, size_t n, pn_t* trailers) {
    // super itself has been pushed by compile_atom_expr. Loading __class__ by name makes it a free
    // variable of the method, tied to the cell in the enclosing class scope.
    compile_load_id(comp, QX_QSTR___class__);
    scope_t* scope = comp->scope_cur;
    size_t i = 0;
    // The first entry flagged as a parameter serves as self, whatever its name.
    while (i < scope->id_info_len && !(scope->id_info[i].flags & ID_FLAG_IS_PARAM)) {
        ++i;
    }
    if (i == scope->id_info_len) {
        syntax_error(comp, pn, QX_ERROR_TEXT("super() can't find self"));
        // Returning n tells the caller that no trailers are left to compile.
        return n;
    }
    compile_load_id(comp, scope->id_info[i].qst);
    // For super().m(args) the super form of the method load works from the pushed class and self,
    // and the call of super is not made. The trailers (), .m and (args) are then done, hence 3.
    if (n >= 3 && is_rule(trailers[1], RULE_trailer_period) && is_rule(trailers[2], RULE_trailer_paren)) {
        EMIT(load_method, id_of(as_struct(trailers[1])->nodes[0]), true);
        compile_trailer_paren_helper(comp, as_struct(trailers[2])->nodes[0], true, 0);
        return 3;
    }
    EMIT(call_function, 2, 0, 0);
    return 1;
}

static void compile_atom_expr(compiler_t* comp, pns_t* pns) {
    pn_t atom = pns->nodes[0];
    pn_t* trailers;
    size_t n = extract(pns->nodes[1], RULE_atom_expr_trailers, &trailers);
    compile_node(comp, atom);
    size_t i = 0;
    // The short form applies to an empty call; super(A, self) is compiled as an ordinary call.
    bool empty_call = n >= 1 && is_rule(trailers[0], RULE_trailer_paren) &&
                      qx_parse_node_is_null(as_struct(trailers[0])->nodes[0]);
    pn_t first;
    size_t n_rest;
    pn_t* rest;
    if (comp->scope_cur->kind == SCOPE_FUNCTION && is_id(atom, QX_QSTR_super) && empty_call) {
        i = compile_super_call(comp, reinterpret_cast<pn_t>(pns), n, trailers);
    } else if (is_id(atom, QX_QSTR_OrderedDict) && n >= 1 && is_rule(trailers[0], RULE_trailer_paren) &&
               is_rule(as_struct(trailers[0])->nodes[0], RULE_atom_brace) &&
               brace_pairs(as_struct(trailers[0])->nodes[0], &first, &n_rest, &rest)) {
        // The pairs go straight into the new OrderedDict, in written order.
        EMIT(call_function, 0, 0, 0);
        if (!qx_parse_node_is_null(first)) {
            compile_dict_pair(comp, as_struct(first));
        }
        for (size_t k = 0; k < n_rest; ++k) {
            compile_dict_pair(comp, as_struct(rest[k]));
        }
        i = 1;
    }
    compile_trailers(comp, n, trailers, i);
}

static void compile_atom_expr_normal(compiler_t* comp, pns_t* pns) {
    compile_atom_expr(comp, pns);
}

static bool scope_may_yield(const scope_t* scope) {
    // Module, class and comprehension scopes are left out, so yield and await are refused there.
    return scope->kind == SCOPE_FUNCTION || scope->kind == SCOPE_LAMBDA;
}

static void compile_atom_expr_await(compiler_t* comp, pns_t* pns) {
    if (!scope_may_yield(comp->scope_cur)) {
        syntax_error(comp, reinterpret_cast<pn_t>(pns), QX_ERROR_TEXT("'await' outside function"));
        return;
    }
    compile_atom_expr(comp, pns);
    // await x is x.__await__() driven by yield from, and what that returns is the value of the
    // expression.
    EMIT(load_method, QX_QSTR___await__, false);
    EMIT(call_method, 0, 0, 0);
    EMIT(load_const_tok, QX_TOKEN_KW_NONE);
    EMIT(yield, QX_EMIT_YIELD_FROM);
}

static bool is_comprehension(pn_t pn) {
    return is_rule(pn, RULE_testlist_comp) && num_nodes(as_struct(pn)) == 2 &&
           is_rule(as_struct(pn)->nodes[1], RULE_comp_for);
}

static void compile_atom_paren(compiler_t* comp, pns_t* pns) {
    pn_t inner = pns->nodes[0];
    if (qx_parse_node_is_null(inner)) {
        EMIT(build, 0, QX_EMIT_BUILD_TUPLE);
    } else if (is_comprehension(inner)) {
        compile_comprehension(comp, as_struct(inner), SCOPE_GEN_EXPR);
    } else {
        compile_generic_tuple(comp, as_struct(inner));
    }
}

static void compile_atom_bracket(compiler_t* comp, pns_t* pns) {
    pn_t inner = pns->nodes[0];
    if (qx_parse_node_is_null(inner)) {
        EMIT(build, 0, QX_EMIT_BUILD_LIST);
    } else if (is_comprehension(inner)) {
        compile_comprehension(comp, as_struct(inner), SCOPE_LIST_COMP);
    } else if (is_rule(inner, RULE_testlist_comp)) {
        compile_generic_all_nodes(comp, as_struct(inner));
        EMIT(build, num_nodes(as_struct(inner)), QX_EMIT_BUILD_LIST);
    } else {
        // A single item as in [x] has no list node around it.
        compile_node(comp, inner);
        EMIT(build, 1, QX_EMIT_BUILD_LIST);
    }
}

static void compile_atom_brace(compiler_t* comp, pns_t* pns) {
    pn_t inner = pns->nodes[0];
    if (qx_parse_node_is_null(inner)) {
        EMIT(build, 0, QX_EMIT_BUILD_MAP);
        return;
    }
    if (is_rule(inner, RULE_dictorsetmaker_item)) {
        // A dict is created first, with its item count as operand, and filled pair by pair. A set
        // is built in one go from the values on the stack.
        EMIT(build, 1, QX_EMIT_BUILD_MAP);
        compile_dict_pair(comp, as_struct(inner));
        return;
    }
    if (!is_rule(inner, RULE_dictorsetmaker)) {
        compile_node(comp, inner);
        EMIT(build, 1, QX_EMIT_BUILD_SET);
        return;
    }
    pns_t* dsm = as_struct(inner);
    pn_t first = dsm->nodes[0];
    bool is_dict = is_rule(first, RULE_dictorsetmaker_item);
    if (is_rule(dsm->nodes[1], RULE_comp_for)) {
        compile_comprehension(comp, dsm, is_dict ? SCOPE_DICT_COMP : SCOPE_SET_COMP);
        return;
    }
    pn_t* rest;
    size_t n = display_rest(dsm, &rest);
    if (is_dict) {
        EMIT(build, n + 1, QX_EMIT_BUILD_MAP);
        compile_dict_pair(comp, as_struct(first));
    } else {
        compile_node(comp, first);
    }
    for (size_t i = 0; i < n; ++i) {
        bool item_is_pair = is_rule(rest[i], RULE_dictorsetmaker_item);
        // The first item settles the kind, so {1: 2, 3} and {1, 2: 3} are refused at the item that
        // differs.
        if (item_is_pair != is_dict) {
            syntax_error(comp, rest[i],
                         is_dict ? QX_ERROR_TEXT("expecting key:value for dict")
                                 : QX_ERROR_TEXT("expecting just a value for set"));
            return;
        }
        if (is_dict) {
            compile_dict_pair(comp, as_struct(rest[i]));
        } else {
            compile_node(comp, rest[i]);
        }
    }
    if (!is_dict) {
        EMIT(build, n + 1, QX_EMIT_BUILD_SET);
    }
}

static void compile_trailer_paren(compiler_t* comp, pns_t* pns) {
    compile_trailer_paren_helper(comp, pns->nodes[0], false, 0);
}

static void compile_trailer_bracket(compiler_t* comp, pns_t* pns) {
    compile_node(comp, pns->nodes[0]);
    EMIT(subscr, QX_EMIT_SUBSCR_LOAD);
}

static void compile_trailer_period(compiler_t* comp, pns_t* pns) {
    EMIT(attr, id_of(pns->nodes[0]), QX_EMIT_ATTR_LOAD);
}

static void compile_none_or_node(compiler_t* comp, pn_t pn) {
    if (qx_parse_node_is_null(pn)) {
        EMIT(load_const_tok, QX_TOKEN_KW_NONE);
    } else {
        compile_node(comp, pn);
    }
}

// The stop and optional step of a slice, given its subscript_3 node.
static void compile_slice_tail(compiler_t* comp, pns_t* s3) {
    // The start is on the stack already. 3c is ::step, where the stop is None; 3d is :stop:step;
    // otherwise the child is the stop itself or null. a[1::2] pushes 1, None, 2 and builds from 3
    // values, while a[1:] pushes 1, None and builds from 2.
    pn_t pn = s3->nodes[0];
    if (is_rule(pn, RULE_subscript_3c)) {
        EMIT(load_const_tok, QX_TOKEN_KW_NONE);
        pn_t step = as_struct(pn)->nodes[0];
        if (qx_parse_node_is_null(step)) {
            EMIT(build, 2, QX_EMIT_BUILD_SLICE);
        } else {
            compile_node(comp, step);
            EMIT(build, 3, QX_EMIT_BUILD_SLICE);
        }
        return;
    }
    if (is_rule(pn, RULE_subscript_3d)) {
        pns_t* d = as_struct(pn);
        compile_node(comp, d->nodes[0]);
        pn_t step = as_struct(d->nodes[1])->nodes[0];
        if (qx_parse_node_is_null(step)) {
            EMIT(build, 2, QX_EMIT_BUILD_SLICE);
        } else {
            compile_node(comp, step);
            EMIT(build, 3, QX_EMIT_BUILD_SLICE);
        }
        return;
    }
    compile_none_or_node(comp, pn);
    EMIT(build, 2, QX_EMIT_BUILD_SLICE);
}

static void compile_subscript(compiler_t* comp, pns_t* pns) {
    // This rule carries a start expression; without one, None is pushed for it.
    if (rule_of(pns) == RULE_subscript_2) {
        compile_node(comp, pns->nodes[0]);
        compile_slice_tail(comp, as_struct(pns->nodes[1]));
    } else {
        EMIT(load_const_tok, QX_TOKEN_KW_NONE);
        compile_slice_tail(comp, pns);
    }
}

static void compile_dictorsetmaker_item(compiler_t* comp, pns_t* pns) {
    // Leaves value and key on the stack for store_comp, whereas compile_dict_pair also stores
    // them.
    compile_node(comp, pns->nodes[1]);
    compile_node(comp, pns->nodes[0]);
}

static void compile_yield_expr(compiler_t* comp, pns_t* pns) {
    if (!scope_may_yield(comp->scope_cur)) {
        syntax_error(comp, reinterpret_cast<pn_t>(pns), QX_ERROR_TEXT("'yield' outside function"));
        return;
    }
    pn_t arg = pns->nodes[0];
    if (qx_parse_node_is_null(arg)) {
        EMIT(load_const_tok, QX_TOKEN_KW_NONE);
        EMIT(yield, QX_EMIT_YIELD_VALUE);
    } else if (is_rule(arg, RULE_yield_arg_from)) {
        if (comp->scope_cur->scope_flags & QX_SCOPE_FLAG_ASYNC_BODY) {
            syntax_error(comp, arg, QX_ERROR_TEXT("'yield from' inside async function"));
            return;
        }
        compile_node(comp, as_struct(arg)->nodes[0]);
        EMIT(get_iter, false);
        EMIT(load_const_tok, QX_TOKEN_KW_NONE);
        EMIT(yield, QX_EMIT_YIELD_FROM);
    } else {
        compile_node(comp, arg);
        EMIT(yield, QX_EMIT_YIELD_VALUE);
    }
}

static void compile_const_object(compiler_t* comp, pns_t* pns) {
    // The child slot holds the object reference itself, not a node.
    EMIT(load_const_obj, reinterpret_cast<qx_obj_t>(pns->nodes[0]));
}

// --- comprehensions ------------------------------------------------------------

static qstr comprehension_name(scope_kind_t kind) {
    switch (kind) {
        case SCOPE_LIST_COMP:
            return QX_QSTR__lt_listcomp_gt_;
        case SCOPE_DICT_COMP:
            return QX_QSTR__lt_dictcomp_gt_;
        case SCOPE_SET_COMP:
            return QX_QSTR__lt_setcomp_gt_;
        default:
            return QX_QSTR__lt_genexpr_gt_;
    }
}

// pns: [expression, comp_for]; comp_for: [target, iterable, next clause, blank].
static void compile_comprehension(compiler_t* comp, pns_t* pns, scope_kind_t kind) {
    pns_t* comp_for = as_struct(pns->nodes[1]);
    scope_t* scope = scope_for_node(comp, comp_for, 3, kind, comprehension_name(kind), comp->scope_cur->emit_options);
    if (comp->pass == QX_PASS_SCOPE) {
        // scope_for_node recorded the comp_for node, but the body also needs the item expression,
        // which is held by the node above.
        scope->pn = reinterpret_cast<pn_t>(pns);
    }
    close_over_variables_etc(comp, scope, 0, 0);
    // The outermost iterable is evaluated here, in the enclosing scope, and passed as the sole
    // argument. Inner iterables and conditions are compiled in the comprehension's own scope.
    compile_node(comp, comp_for->nodes[1]);
    if (kind == SCOPE_GEN_EXPR) {
        // A generator expression takes its iterator at once, so a non-iterable raises where the
        // expression stands and not at the first next.
        EMIT(get_iter, false);
    }
    EMIT(call_function, 1, 0, 0);
}

static void compile_scope_comp_iter(compiler_t* comp, pns_t* comp_for, pn_t inner, size_t depth) {
    // Compiles one for clause and the clauses after it, recursing for a nested for. The clause's
    // iterator must be on the stack on entry; depth is the number of for clauses around this one.
    unsigned l_top = new_label(comp);
    unsigned l_end = new_label(comp);
    EMIT(label_assign, l_top);
    EMIT(for_iter, l_end);
    c_assign(comp, comp_for->nodes[0], ASSIGN_STORE);
    pn_t clause = comp_for->nodes[2];
    for (;;) {
        if (qx_parse_node_is_null(clause)) {
            scope_kind_t kind = comp->scope_cur->kind;
            if (kind == SCOPE_GEN_EXPR) {
                compile_node(comp, inner);
                EMIT(yield, QX_EMIT_YIELD_VALUE);
                EMIT(pop_top);
            } else {
                if (kind == SCOPE_DICT_COMP) {
                    compile_dictorsetmaker_item(comp, as_struct(inner));
                } else {
                    compile_node(comp, inner);
                }
                // The offset reaches past the iterators, four slots apiece, down to the collection
                // under them: 5 for the outermost loop and 9 one level in.
                EMIT(store_comp, kind, 4 * depth + 5);
            }
            break;
        }
        pns_t* c = as_struct(clause);
        if (rule_of(c) == RULE_comp_if) {
            // A false condition goes straight to the next item of this loop.
            c_if_cond(comp, c->nodes[0], false, l_top);
            clause = c->nodes[1];
            continue;
        }
        compile_node(comp, c->nodes[1]);
        EMIT(get_iter, true);
        qx_cstack_check();
        compile_scope_comp_iter(comp, c, inner, depth + 1);
        break;
    }
    EMIT(jump, l_top);
    EMIT(label_assign, l_end);
    EMIT(for_iter_end);
}

// --- dispatch --------------------------------------------------------------------

namespace {

using compile_function_t = void (*)(compiler_t*, pns_t*);

// Indexed by rule number, with RULE_const_object as the last index. A null entry means that the
// rule has no handler, and compile_node then reports a syntax error.
struct dispatch_table_t {
    compile_function_t fun[RULE_const_object + 1];
};

// consteval has the table built at compile time. A grammar rule whose node can reach compile_node
// needs an entry here.
consteval dispatch_table_t make_dispatch_table() {
    dispatch_table_t t{};
    t.fun[RULE_file_input] = compile_generic_all_nodes;
    t.fun[RULE_file_input_2] = compile_generic_all_nodes;
    t.fun[RULE_decorated] = compile_decorated;
    t.fun[RULE_funcdef] = compile_funcdef;
    t.fun[RULE_simple_stmt_2] = compile_generic_all_nodes;
    t.fun[RULE_expr_stmt] = compile_expr_stmt;
    t.fun[RULE_testlist_star_expr] = compile_generic_tuple;
    t.fun[RULE_del_stmt] = compile_del_stmt;
    t.fun[RULE_pass_stmt] = compile_generic_all_nodes;
    t.fun[RULE_break_stmt] = compile_break_cont_stmt;
    t.fun[RULE_continue_stmt] = compile_break_cont_stmt;
    t.fun[RULE_return_stmt] = compile_return_stmt;
    t.fun[RULE_yield_stmt] = compile_yield_stmt;
    t.fun[RULE_raise_stmt] = compile_raise_stmt;
    t.fun[RULE_import_name] = compile_import_name;
    t.fun[RULE_import_from] = compile_import_from;
    t.fun[RULE_global_stmt] = compile_global_nonlocal_stmt;
    t.fun[RULE_nonlocal_stmt] = compile_global_nonlocal_stmt;
    t.fun[RULE_assert_stmt] = compile_assert_stmt;
    t.fun[RULE_async_stmt] = compile_async_stmt;
    t.fun[RULE_if_stmt] = compile_if_stmt;
    t.fun[RULE_while_stmt] = compile_while_stmt;
    t.fun[RULE_for_stmt] = compile_for_stmt;
    t.fun[RULE_try_stmt] = compile_try_stmt;
    t.fun[RULE_with_stmt] = compile_with_stmt;
    t.fun[RULE_suite_block_stmts] = compile_generic_all_nodes;
    t.fun[RULE_namedexpr_test] = compile_namedexpr;
    t.fun[RULE_test_if_expr] = compile_test_if_expr;
    t.fun[RULE_lambdef] = compile_lambdef;
    t.fun[RULE_lambdef_nocond] = compile_lambdef;
    t.fun[RULE_or_test] = compile_or_and_test;
    t.fun[RULE_and_test] = compile_or_and_test;
    t.fun[RULE_not_test_2] = compile_not_test_2;
    t.fun[RULE_comparison] = compile_comparison;
    t.fun[RULE_star_expr] = compile_star_expr;
    t.fun[RULE_expr] = compile_binary_op;
    t.fun[RULE_xor_expr] = compile_binary_op;
    t.fun[RULE_and_expr] = compile_binary_op;
    t.fun[RULE_shift_expr] = compile_term;
    t.fun[RULE_arith_expr] = compile_term;
    t.fun[RULE_term] = compile_term;
    t.fun[RULE_factor_2] = compile_factor_2;
    t.fun[RULE_power] = compile_power;
    t.fun[RULE_atom_expr_await] = compile_atom_expr_await;
    t.fun[RULE_atom_expr_normal] = compile_atom_expr_normal;
    t.fun[RULE_atom_paren] = compile_atom_paren;
    t.fun[RULE_atom_bracket] = compile_atom_bracket;
    t.fun[RULE_atom_brace] = compile_atom_brace;
    t.fun[RULE_trailer_paren] = compile_trailer_paren;
    t.fun[RULE_trailer_bracket] = compile_trailer_bracket;
    t.fun[RULE_trailer_period] = compile_trailer_period;
    t.fun[RULE_subscriptlist] = compile_generic_tuple;
    t.fun[RULE_subscript_2] = compile_subscript;
    t.fun[RULE_subscript_3] = compile_subscript;
    t.fun[RULE_testlist] = compile_generic_tuple;
    t.fun[RULE_dictorsetmaker_item] = compile_dictorsetmaker_item;
    t.fun[RULE_classdef] = compile_classdef;
    t.fun[RULE_yield_expr] = compile_yield_expr;
    t.fun[RULE_const_object] = compile_const_object;
    return t;
}

constinit const dispatch_table_t dispatch = make_dispatch_table();

}  // namespace

static void compile_node(compiler_t* comp, pn_t pn) {
    // A null node emits nothing, so callers can pass optional parts such as an else body without a
    // test. Once an error exists, this check stops the walk from going deeper.
    if (comp->compile_error != QX_OBJ_NULL || qx_parse_node_is_null(pn)) {
        return;
    }
    qx_cstack_check();
    if (qx_parse_node_is_small_int(pn)) {
        EMIT(load_const_small_int, qx_parse_node_leaf_small_int(pn));
        return;
    }
    if (qx_parse_node_is_leaf(pn)) {
        uintptr_t arg = qx_parse_node_leaf_arg(pn);
        switch (qx_parse_node_leaf_kind(pn)) {
            case QX_PARSE_NODE_ID:
                compile_load_id(comp, static_cast<qstr>(arg));
                break;
            case QX_PARSE_NODE_STRING:
                EMIT(load_const_str, static_cast<qstr>(arg));
                break;
            default:
                // What is left are constant tokens such as None and True. A newline token is an
                // empty statement and has no code.
                if (arg != QX_TOKEN_NEWLINE) {
                    EMIT(load_const_tok, static_cast<unsigned>(arg));
                }
                break;
        }
        return;
    }
    pns_t* pns = as_struct(pn);
    EMIT(set_source_line, pns->source_line);
    uintptr_t rule = rule_of(pns);
    if (rule > RULE_const_object || dispatch.fun[rule] == nullptr) {
        syntax_error(comp, pn, QX_ERROR_TEXT("invalid syntax"));
        return;
    }
    dispatch.fun[rule](comp, pns);
    // Runs on the way out of the recursion, so an error found at a leaf gets the line of the
    // innermost struct node around it.
    if (comp->compile_error != QX_OBJ_NULL && comp->compile_error_line == 0) {
        comp->compile_error_line = pns->source_line;
    }
}

// --- scopes and the driver -------------------------------------------------------

static void compile_scope_body(compiler_t* comp, scope_t* scope) {
    pns_t* pns = qx_parse_node_is_struct(scope->pn) ? as_struct(scope->pn) : nullptr;
    switch (scope->kind) {
        case SCOPE_MODULE:
            // Eval input leaves the value of its expression as the result; other input returns
            // None. The return instruction itself comes from compile_scope.
            if (pns != nullptr && rule_of(pns) == RULE_eval_input) {
                compile_node(comp, pns->nodes[0]);
            } else {
                compile_node(comp, scope->pn);
                EMIT(load_const_tok, QX_TOKEN_KW_NONE);
            }
            break;
        case SCOPE_CLASS: {
            if (comp->pass == QX_PASS_SCOPE) {
                // Entered as a local before the body is scanned. If a method uses super() or
                // __class__, closure resolution turns it into a cell.
                scope_find_or_add_id(scope, QX_QSTR___class__, ID_INFO_KIND_LOCAL);
            }
            compile_load_id(comp, QX_QSTR___name__);
            compile_store_id(comp, QX_QSTR___module__);
            EMIT(load_const_str, scope->simple_name);
            compile_store_id(comp, QX_QSTR___qualname__);
            compile_node(comp, pns->nodes[2]);
            // The class body returns its __class__ cell when a method closed over it and None
            // otherwise, so that __build_class__ can put the finished class into the cell.
            id_info_t* id = scope_find(scope, QX_QSTR___class__);
            if (id->kind == ID_INFO_KIND_LOCAL) {
                EMIT(load_const_tok, QX_TOKEN_KW_NONE);
            } else {
                EMIT(load_local, QX_QSTR___class__, id->local_num, QX_EMIT_IDOP_LOCAL_FAST);
            }
            break;
        }
        case SCOPE_LAMBDA:
            EMIT(set_source_line, pns->source_line);
            if (comp->pass == QX_PASS_SCOPE) {
                // Parameters go in before the body, so they take the first entries of the name
                // table.
                compile_scope_params(comp, pns->nodes[0], false);
            }
            compile_node(comp, pns->nodes[1]);
            // A yield has made the lambda a generator; the value of its expression is dropped and
            // None returned.
            if (scope->scope_flags & QX_SCOPE_FLAG_GEN_BODY) {
                EMIT(pop_top);
                EMIT(load_const_tok, QX_TOKEN_KW_NONE);
            }
            break;
        case SCOPE_FUNCTION:
            if (comp->pass == QX_PASS_SCOPE) {
                compile_scope_params(comp, pns->nodes[1], true);
            }
            compile_node(comp, pns->nodes[3]);
            // Return value for a body that runs off its end.
            EMIT(load_const_tok, QX_TOKEN_KW_NONE);
            break;
        default: {  // comprehensions and generator expressions
            if (comp->pass == QX_PASS_SCOPE) {
                scope_find_or_add_id(scope, QX_QSTR_, ID_INFO_KIND_LOCAL);
                scope->num_pos_args = 1;
            }
            EMIT(set_source_line, pns->source_line);
            if (scope->kind == SCOPE_LIST_COMP) {
                EMIT(build, 0, QX_EMIT_BUILD_LIST);
            } else if (scope->kind == SCOPE_DICT_COMP) {
                EMIT(build, 0, QX_EMIT_BUILD_MAP);
            } else if (scope->kind == SCOPE_SET_COMP) {
                EMIT(build, 0, QX_EMIT_BUILD_SET);
            }
            if (scope->kind == SCOPE_GEN_EXPR) {
                // The caller has already made the iterator, so it is put by hand into the four
                // stack slots that for_iter works on, with nulls around it. For the other kinds
                // get_iter fills those slots.
                EMIT(load_null);
                compile_load_id(comp, QX_QSTR_);
                EMIT(load_null);
                EMIT(load_null);
            } else {
                compile_load_id(comp, QX_QSTR_);
                EMIT(get_iter, true);
            }
            compile_scope_comp_iter(comp, as_struct(pns->nodes[1]), pns->nodes[0], 0);
            if (scope->kind == SCOPE_GEN_EXPR) {
                // The other kinds still have their collection on top, which becomes the return
                // value; a generator has none.
                EMIT(load_const_tok, QX_TOKEN_KW_NONE);
            }
            break;
        }
    }
}

static bool compile_scope(compiler_t* comp, scope_t* scope, qx_pass_t pass) {
    // Runs one pass over one scope. Labels, exception depth and the child counter restart at zero,
    // which makes their numbering repeat from pass to pass. The answer of the end-of-pass call
    // tells the emit loop whether to run again.
    comp->pass = pass;
    comp->scope_cur = scope;
    comp->next_label = 0;
    comp->cur_except_level = 0;
    comp->emit_common.ct_cur_child = 0;
    comp->emit_common.pass = pass;
    if (pass == QX_PASS_SCOPE) {
        scope->stack_size = 0;
        scope->exc_stack_size = 0;
    }
    qx_emit_bc_start_pass(comp->emit, pass, scope);
    compile_scope_body(comp, scope);
    EMIT(return_value);
    return qx_emit_bc_end_pass(comp->emit);
}

static void swap_ids(id_info_t* a, id_info_t* b) {
    id_info_t t = *a;
    *a = *b;
    *b = t;
}

static void scope_assign_slots(scope_t* scope) {
    // Puts the star parameter after the keyword-only ones by swapping it with the last plain
    // parameter: for def f(a, *args, b) the order a, args, b becomes a, b, args. If no plain
    // parameter follows the star, nothing moves.
    if (scope->scope_flags & QX_SCOPE_FLAG_STAR_PARAM) {
        size_t star = 0;
        while (!(scope->id_info[star].flags & ID_FLAG_IS_STAR_PARAM)) {
            ++star;
        }
        for (size_t i = scope->id_info_len; i-- > star + 1;) {
            if (scope->id_info[i].flags == ID_FLAG_IS_PARAM) {
                swap_ids(&scope->id_info[i], &scope->id_info[star]);
                break;
            }
        }
    }
    size_t n = 0;
    for (size_t i = 0; i < scope->id_info_len; ++i) {
        id_info_t* id = &scope->id_info[i];
        // In a class body __class__ gets a slot in the cell loop below if it became a cell, and
        // none otherwise.
        if (scope->kind == SCOPE_CLASS && id->qst == QX_QSTR___class__) {
            continue;
        }
        // Closures are resolved by now, so a name that is still implicit in a function is certain
        // to be a global.
        if (scope_is_function_like(scope->kind) && id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
            id->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
        }
        // A parameter that became a cell keeps its place among the arguments, because arguments
        // are filled in by position.
        if (id->kind == ID_INFO_KIND_LOCAL || (id->flags & ID_FLAG_IS_PARAM)) {
            id->local_num = static_cast<uint16_t>(n++);
        }
    }
    for (size_t i = 0; i < scope->id_info_len; ++i) {
        id_info_t* id = &scope->id_info[i];
        if (id->kind == ID_INFO_KIND_CELL && !(id->flags & ID_FLAG_IS_PARAM)) {
            id->local_num = static_cast<uint16_t>(n++);
        }
    }
    scope->num_locals = static_cast<uint16_t>(n);
    if (scope->parent == nullptr) {
        return;
    }
    size_t n_free = 0;
    const scope_t* parent = scope->parent;
    // Free variables are numbered in the order of the parent's table, which is the order in which
    // close_over_variables_etc pushes them. The parent comes earlier in the scope list, so a swap
    // in its table has already been made.
    for (size_t i = 0; i < parent->id_info_len; ++i) {
        const id_info_t* pid = &parent->id_info[i];
        if (pid->kind != ID_INFO_KIND_CELL && pid->kind != ID_INFO_KIND_FREE) {
            continue;
        }
        id_info_t* id = scope_find(scope, pid->qst);
        if (id != nullptr && id->kind == ID_INFO_KIND_FREE) {
            id->local_num = static_cast<uint16_t>(n_free++);
        }
    }
    if (n_free == 0) {
        return;
    }
    // Closed-over variables arrive as leading arguments, so the other slots move up. With 1 free
    // variable and parameters a and b, the free one has slot 0, a and b get 1 and 2, and
    // num_pos_args becomes 3.
    for (size_t i = 0; i < scope->id_info_len; ++i) {
        id_info_t* id = &scope->id_info[i];
        if (id->kind != ID_INFO_KIND_FREE) {
            id->local_num = static_cast<uint16_t>(id->local_num + n_free);
        }
    }
    scope->num_pos_args = static_cast<uint16_t>(scope->num_pos_args + n_free);
    scope->num_locals = static_cast<uint16_t>(scope->num_locals + n_free);
}

static void overflow_to_error(compiler_t* comp) {
    // The emitter keeps an overflow as a state of its own; here it becomes the compiler's error,
    // unless an earlier one is recorded.
    if (qx_emit_bc_overflow(comp->emit) != qx_emit_overflow_t::NONE) {
        compile_error(comp, QX_PARSE_NODE_NULL, &qx_type_RuntimeError, QX_ERROR_TEXT("bytecode overflow"));
    }
}

static void compile_code_passes(compiler_t* comp, scope_t* scope) {
    compile_scope(comp, scope, QX_PASS_STACK_SIZE);
    overflow_to_error(comp);
    if (comp->compile_error != QX_OBJ_NULL) {
        return;
    }
    // The first code pass has counted the nested functions, so the child array can be allocated at
    // its exact size before the remaining passes use it.
    size_t n_children = comp->emit_common.ct_cur_child;
    comp->emit_common.children = n_children > 0 ? m_new<qx_raw_code_t*>(n_children) : nullptr;
    compile_scope(comp, scope, QX_PASS_CODE_SIZE);
    // An emit pass that reports false is run again, so the code is final once the loop ends
    // without an error.
    while (comp->compile_error == QX_OBJ_NULL && !compile_scope(comp, scope, QX_PASS_EMIT)) {
    }
    overflow_to_error(comp);
}

static void compile_all(compiler_t* comp) {
    unsigned max_labels = 0;
    // Scopes found during this loop are appended to the same list, so nested functions are reached
    // in the same walk. The highest label count sizes the emitter's label table for the scopes
    // that follow.
    for (scope_t* s = comp->scope_head; s != nullptr && comp->compile_error == QX_OBJ_NULL; s = s->next) {
        compile_scope(comp, s, QX_PASS_SCOPE);
        max_labels = QX_MAX(max_labels, comp->next_label);
    }
    for (scope_t* s = comp->scope_head; s != nullptr && comp->compile_error == QX_OBJ_NULL; s = s->next) {
        for (size_t i = 0; i < s->id_info_len; ++i) {
            // Waits until the whole list has had its scope pass, since a binding may come after
            // the inner function that reads it: f may define g, which uses x, and assign x on a
            // later line.
            if (s->id_info[i].kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
                scope_check_to_close_over(s, &s->id_info[i]);
            }
        }
    }
    if (comp->compile_error != QX_OBJ_NULL) {
        return;
    }
    for (scope_t* s = comp->scope_head; s != nullptr; s = s->next) {
        // Slots are settled for the whole list first, because an enclosing scope is emitted ahead
        // of its nested functions and its code already refers to their scopes.
        scope_assign_slots(s);
    }
    emit_bc_set_max_num_labels(comp->emit, max_labels);
    for (scope_t* s = comp->scope_head; s != nullptr && comp->compile_error == QX_OBJ_NULL; s = s->next) {
        compile_code_passes(comp, s);
    }
}

static void free_scopes(compiler_t* comp) {
    scope_t* s = comp->scope_head;
    while (s != nullptr) {
        scope_t* next = s->next;
        scope_free(s);
        s = next;
    }
    comp->scope_head = nullptr;
}

// callback must stay the first member: release_tree casts the pointer it is given back to this
// struct.
struct release_tree_node_t {
    nlr_jump_callback_node_t callback;
    qx_parse_tree_t* tree;
};

static void release_tree(void* ctx) {
    qx_parse_tree_clear(static_cast<release_tree_node_t*>(ctx)->tree);
}

qx_obj_t qx_compile(qx_parse_tree_t* parse_tree, qstr source_file, bool is_repl) {
    // The tree goes in every case, also when the compiler itself raises.
    release_tree_node_t release;
    release.tree = parse_tree;
    // From here on an exception inside the compiler runs release_tree on its way out; the normal
    // path runs it through the pop further down.
    nlr_push_jump_callback(&release.callback, release_tree);

    qx_module_context_t* context = m_new<qx_module_context_t>(1);
    context->module.globals = QX_STATE_THREAD(dict_globals);

    compiler_t comp_state = {};
    compiler_t* comp = &comp_state;
    comp->is_repl = is_repl;
    comp->break_label = INVALID_LABEL;
    comp->continue_label = INVALID_LABEL;
    comp->source_file = source_file;
    qx_emit_common_init(&comp->emit_common, source_file);
    // With no current scope the module scope gets a null parent, which is what declare_global and
    // scope_assign_slots look for.
    comp->scope_cur = nullptr;
    scope_t* module_scope =
        scope_new_and_link(comp, SCOPE_MODULE, parse_tree->root, QX_QSTR__lt_module_gt_, 0);
    comp->emit = emit_bc_new(&comp->emit_common);

    compile_all(comp);

    qx_obj_t result = QX_OBJ_NULL;
    if (comp->compile_error != QX_OBJ_NULL) {
        // Done while the tree still exists, because the fallback reads the line from the scope's
        // own node.
        size_t line = comp->compile_error_line;
        if (line == 0 && comp->scope_cur != nullptr && qx_parse_node_is_struct(comp->scope_cur->pn)) {
            line = as_struct(comp->scope_cur->pn)->source_line;
        }
        qstr block = comp->scope_cur != nullptr ? comp->scope_cur->simple_name : QX_QSTRnull;
        qx_obj_exception_add_traceback(comp->compile_error, source_file, line, block);
    } else {
        // Made after the code passes, when the constants the scopes use are known.
        context->constants = qx_emit_common_make_constants(&comp->emit_common);
    }
    // Taken out before free_scopes destroys the scope that points to it.
    qx_raw_code_t* rc = module_scope->raw_code;
    emit_bc_free(comp->emit);
    free_scopes(comp);
    // true runs the callback and clears the tree here; the node is off the chain before the raise
    // below, so the tree is not cleared twice.
    nlr_pop_jump_callback(true);
    if (comp->compile_error != QX_OBJ_NULL) {
        nlr_raise(comp->compile_error);
    }
    result = qx_make_function_from_proto_fun(rc, context, nullptr);
    return result;
}
