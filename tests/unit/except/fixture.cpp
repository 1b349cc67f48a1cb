// The runtime over a heap of the test's size, a few test types (one that adds,
// one that refuses hashing, a plain one, one that counts to three), and text
// captured from printing.
#include "tests/unit/except/fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "py/gc.h"
#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objexcept.h"
#include "py/objpolyiter.h"
#include "py/objstr.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/state.h"
#include "supervisor/shared/safe_mode.h"
#include "supervisor/shared/translate/translate.h"
#include "tests/unit/support/test_state.h"

namespace {

// Gives the runtime tests a heap carved from one static buffer, plus small objects whose types
// answer or refuse chosen operators. rt_start resets the interpreter state, hands the first
// heap_bytes of this buffer to the collector and then starts the runtime; rt_stop shuts the two
// down in reverse order. Objects from new_box live in that heap and are valid only between the two
// calls, whereas captured text is held in a std::string and outlives them.
alignas(16) uint8_t area[256 * 1024];

qx_obj_t adder_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    if (op != QX_BINARY_OP_ADD && op != QX_BINARY_OP_REVERSE_ADD) {
        return QX_OBJ_NULL;
    }
    // The box must be lhs in the reverse form too, so a box of 40 and a small int 2 give 42 in
    // either order. rhs is not checked and has to be a small int.
    return QX_OBJ_NEW_SMALL_INT(static_cast<stub_box_t*>(lhs)->value + QX_OBJ_SMALL_INT_VALUE(rhs));
}

qx_obj_t unhashable_unary_op(qx_unary_op_t, qx_obj_t) {
    return QX_OBJ_NULL;
}

qx_obj_t count_to_three(qx_obj_t self_in) {
    auto* it = static_cast<qx_obj_polymorph_iter_t*>(self_in);
    // Starting from cur 0 this yields 1, 2, 3 and then null. cur stays at 3 afterwards, so further
    // calls keep answering null.
    return it->cur < 3 ? QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(++it->cur)) : QX_OBJ_NULL;
}

qx_obj_t iterable_getiter(qx_obj_t self, qx_obj_iter_buf_t* buf) {
    return qx_obj_polymorph_iter_init(buf, count_to_three, self, 0);
}

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(stub_type_adder, QX_QSTR_range, 0, QX_SLOT(binary_op, adder_binary_op));
QX_DEFINE_CONST_OBJ_TYPE(stub_type_unhashable, QX_QSTR_list, 0, QX_SLOT(unary_op, unhashable_unary_op));
QX_DEFINE_CONST_OBJ_TYPE(stub_type_plain, QX_QSTR_object, 0);
QX_DEFINE_CONST_OBJ_TYPE(stub_type_iterable, QX_QSTR_iter, 0, QX_SLOT_ITER_GETITER(iterable_getiter));

bool is_big_int(qx_obj_t o) {
    return qx_obj_is_type(o, &qx_type_int);
}

qx_obj_t new_box(const qx_obj_type_t* type, qx_int_t value) {
    auto* b = qx_obj_malloc<stub_box_t>(type);
    b->value = value;
    return b;
}

// The printer holds this object's address, so a copied capture_t would still append to the
// original's text.
capture_t::capture_t()
    : print{this, [](void* data, const char* s, size_t n) { static_cast<capture_t*>(data)->text.append(s, n); }} {}

// JSON printing reads its separators from the printer, as the dumper gives them.
std::string print_to_string(qx_obj_t o, qx_print_kind_t kind) {
    capture_t c;
    qx_print_ext_t ext{c.print, ", ", ": "};
    qx_obj_print_helper(&ext.base, o, kind);
    return c.text;
}

std::string exception_text(qx_obj_t exc, qx_int_t limit) {
    capture_t c;
    qx_obj_print_exception_with_limit(&c.print, exc, limit);
    return c.text;
}

void rt_start(size_t heap_bytes) {
    QX_REQUIRE(heap_bytes <= sizeof area);
    qx_state_thread_t& t = qx_state_ctx.thread;
    t.dict_locals = t.dict_globals = nullptr;
    t.nlr_top = nullptr;
    t.nlr_jump_callback_top = nullptr;
    QX_STATE_THREAD(stack_top) = static_cast<char*>(test_stack_top());
    QX_STATE_THREAD(stack_limit) = 1 << 20;
    // Pointers left from the previous test's heap are wiped before the same buffer is set up
    // again.
    memset(&qx_state_ctx.vm, 0, sizeof qx_state_ctx.vm);
    gc_init(area, area + heap_bytes);
    qx_init();
}

void rt_stop() {
    qx_deinit();
    gc_deinit();
}
