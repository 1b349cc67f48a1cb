// The shared set-up and helpers of the container tests.
#include "types_fixture.h"

#include <pthread.h>

#include <cstring>
#include <vector>

#include "py/gc.h"
#include "py/misc.h"
#include "py/objlist.h"
#include "py/print.h"
#include "py/pystack.h"
#include "py/sequence.h"
#include "py/state.h"
#include "supervisor/port.h"

static void* stack_top() {
    pthread_attr_t attr;
    void* addr;
    size_t size;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    return static_cast<uint8_t*>(addr) + size;
}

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
    qx_state_thread_t& t = qx_state_ctx.thread;
    t.dict_locals = t.dict_globals = nullptr;
    t.nlr_top = nullptr;
    t.nlr_jump_callback_top = nullptr;
    t.qx_pending_exception = nullptr;
    t.stop_iteration_arg = nullptr;
    QX_STATE_THREAD(stack_top) = static_cast<char*>(stack_top());
    QX_STATE_THREAD(stack_limit) = 1 << 20;
    memset(&qx_state_ctx.vm, 0, sizeof qx_state_ctx.vm);
    qx_pystack_init(pystack_area, pystack_area + sizeof pystack_area);
    gc_init(heap_area, heap_area + sizeof heap_area);
    qstr_init();
    probe_hook = nullptr;
    memset(test_roots, 0, sizeof test_roots);
}

void TypesTest::TearDown() {
    gc_deinit();
    qstr_reset();
}

static void append_string(void* data, const char* s, size_t n) {
    static_cast<std::string*>(data)->append(s, n);
}

std::string str_of(qx_obj_t o, qx_print_kind_t kind) {
    std::string out;
    qx_print_t p{&out, append_string};
    qx_obj_print_helper(&p, o, kind);
    return out;
}

std::string exception_text(qx_obj_t exc) {
    return str_of(exc, PRINT_STR);
}

std::string repr(qx_obj_t o) {
    return str_of(o, PRINT_REPR);
}

qx_obj_t I(long long v) {
    return qx_obj_new_int_fit(v);
}

qx_obj_t S(const char* text) {
    return QX_OBJ_NEW_QSTR(qstr_from_str(text));
}

qx_obj_t L(std::initializer_list<qx_obj_t> items) {
    return qx_obj_new_list(items.size(), items.begin());
}

qx_obj_t T(std::initializer_list<qx_obj_t> items) {
    return qx_obj_new_tuple(items.size(), items.begin());
}

qx_obj_t call_method(qx_obj_t obj, qstr name, std::initializer_list<qx_obj_t> args,
                     std::initializer_list<qx_obj_t> kw_pairs) {
    qx_obj_t call[16];
    qx_load_method(obj, name, call);
    size_t n = 2;
    for (qx_obj_t a : args) {
        call[n++] = a;
    }
    for (qx_obj_t a : kw_pairs) {
        call[n++] = a;
    }
    return qx_call_method_n_kw(args.size(), kw_pairs.size() / 2, call);
}

qx_obj_t call_type(const qx_obj_type_t* type, std::initializer_list<qx_obj_t> args,
                   std::initializer_list<qx_obj_t> kw_pairs) {
    qx_obj_t call[16];
    size_t n = 0;
    for (qx_obj_t a : args) {
        call[n++] = a;
    }
    for (qx_obj_t a : kw_pairs) {
        call[n++] = a;
    }
    return QX_OBJ_TYPE_GET_SLOT(type, make_new)(type, args.size(), kw_pairs.size() / 2, call);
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
