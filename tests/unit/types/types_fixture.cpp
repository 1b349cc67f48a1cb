// The per-test set-up of the container tests, and their probes.
#include "types_fixture.h"

#include <cstring>

#include "py/gc.h"
#include "py/print.h"
#include "supervisor/port.h"
#include "tests/unit/support/test_state.h"

// A stress build collects before every allocation, so a small heap keeps it quick.
#if TN_GC_STRESS
alignas(16) static uint8_t heap_area[64 * 1024];
#else
alignas(16) static uint8_t heap_area[1 << 20];
#endif

qx_obj_t test_roots[4];

// The board's own collection hook is empty; this test board adds the roots
// that the tests' hooks reach without a stack reference.
void port_gc_collect() {
    gc_collect_root(reinterpret_cast<void**>(test_roots), sizeof test_roots / sizeof test_roots[0]);
}
alignas(8) static uint8_t pystack_area[4096];

void TypesTest::SetUp() {
    test_interp_start(heap_area, sizeof heap_area, pystack_area, sizeof pystack_area);
    probe_hook = nullptr;
    memset(test_roots, 0, sizeof test_roots);
}

void TypesTest::TearDown() {
    test_state_stop();
}

// Probes.

void (*probe_hook)(qx_obj_t self, qx_obj_t other);

static qx_int_t probe_value(qx_obj_t o) {
    return qx_obj_is_type(o, &probe_type) ? static_cast<probe_t*>(o)->value : QX_OBJ_SMALL_INT_VALUE(o);
}

static qx_obj_t probe_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    if (probe_hook != nullptr) {
        probe_hook(lhs, rhs);
    }
    switch (op) {
        case QX_BINARY_OP_EQUAL:
            return qx_obj_new_bool(probe_value(lhs) == probe_value(rhs));
        case QX_BINARY_OP_LESS:
            return qx_obj_new_bool(probe_value(lhs) < probe_value(rhs));
        case QX_BINARY_OP_MORE:
            return qx_obj_new_bool(probe_value(lhs) > probe_value(rhs));
        default:
            return QX_OBJ_NULL;
    }
}

static qx_obj_t probe_unary_op(qx_unary_op_t op, qx_obj_t o) {
    return op == QX_UNARY_OP_HASH ? QX_OBJ_NEW_SMALL_INT(probe_value(o)) : QX_OBJ_NULL;
}

static void probe_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    qx_printf(print, "P%d", probe_value(o));
}

QX_DEFINE_CONST_OBJ_TYPE(probe_type, QX_QSTR_object, QX_TYPE_FLAG_EQ_CHECKS_OTHER_TYPE,
                         QX_SLOT(print, probe_print), QX_SLOT(unary_op, probe_unary_op),
                         QX_SLOT(binary_op, probe_binary_op));

qx_obj_t P(qx_int_t value) {
    probe_t* p = qx_obj_malloc<probe_t>(&probe_type);
    p->value = value;
    return p;
}
