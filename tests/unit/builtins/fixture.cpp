// The builtins test fixture: a fresh heap, interned strings and interpreter
// state for every test, and builders for the values the tests pass.
#include <cstring>
#include <memory>

#include "builtins_fixture.h"
#include "py/builtins_deps.h"
#include "py/gc.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/state.h"
#include "supervisor/shared/serial.h"
#include "tests/unit/support/test_state.h"

// Gives each test a new interpreter and the helpers to call into it. SetUp resets the state, then
// readies the stack bounds, heap, interned strings and module dicts, and TearDown gives up the
// heap and the strings. Objects live in that heap, so none may be kept from one test to the next.
// console_output gathers what the terminal channel writes through capture_write.
std::string console_output;

namespace {
alignas(16) uint8_t heap_area[4 << 20];

uint32_t capture_write(const char* text, uint32_t len) {
    console_output.append(text, len);
    return len;
}
// Only the write callback does work; the others answer constants.
constinit const serial_channel_t capture_channel = {
    [] { return true; }, [] { return uint32_t{0}; }, [] { return uint8_t{0}; }, capture_write, nullptr};

void append(void* d, const char* s, size_t n) { static_cast<std::string*>(d)->append(s, n); }

std::string printed(qx_obj_t o, qx_print_kind_t kind) {
    std::string s;
    qx_print_t p{&s, append};
    qx_obj_print_helper(&p, o, kind);
    return s;
}
}  // namespace

void BuiltinsTest::SetUp() {
    memset(&qx_state_ctx.vm, 0, sizeof qx_state_ctx.vm);
    // Holds an atomic, so it is made anew rather than copied or wiped.
    std::destroy_at(&qx_state_ctx.thread);
    std::construct_at(&qx_state_ctx.thread);
    qx_stack_set_top(test_stack_top());
    qx_stack_set_limit(1 << 20);
    // The heap has to be ready before the dicts below are allocated.
    gc_init(heap_area, heap_area + sizeof heap_area);
    qstr_init();
    QX_STATE_THREAD(dict_globals) = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(qx_obj_new_dict(0)));
    // Globals and locals are one dict, as at module level, so a name stored through either is seen
    // through both.
    QX_STATE_THREAD(dict_locals) = QX_STATE_THREAD(dict_globals);
    QX_STATE_VM(qx_loaded_modules_dict) = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(qx_obj_new_dict(0)));
    serial_channel_set(serial_slot_t::terminal, &capture_channel);
    console_output.clear();
}

void BuiltinsTest::TearDown() {
    gc_deinit();
    qstr_reset();
}

std::string str_of(qx_obj_t o) { return printed(o, PRINT_STR); }
std::string repr_of(qx_obj_t o) { return printed(o, PRINT_REPR); }

// The arguments sit in a plain array: a raise skips destructors.
qx_obj_t call(const void* fun, std::initializer_list<qx_obj_t> args, std::initializer_list<qx_obj_t> kw) {
    // Positional values and keyword names and values share these 16 slots, so a call may pass 16
    // at most. One list with {key, abs} fills three slots and is sent as one positional and one
    // keyword argument.
    qx_obj_t all[16];
    size_t n = 0;
    for (qx_obj_t a : args) {
        all[n++] = a;
    }
    for (qx_obj_t a : kw) {
        all[n++] = a;
    }
    return qx_call_function_n_kw(QX_OBJ_FROM_PTR(fun), args.size(), kw.size() / 2, all);
}

qx_obj_t global_of(const void* module, qstr name) {
    auto* m = static_cast<const qx_obj_module_t*>(module);
    qx_map_elem_t* e = qx_map_lookup(&m->globals->map, QX_OBJ_NEW_QSTR(name), QX_MAP_LOOKUP);
    // A missing name gives QX_OBJ_NULL, not an exception.
    return e == nullptr ? QX_OBJ_NULL : e->value;
}

qx_obj_t I(long long v) {
    // Small ints span -2^30 to 2^30 - 1: 1073741823 is made in place, while 1073741824 and 2^40
    // become int objects.
    bool small = v >= -(1LL << 30) && v < (1LL << 30);
    return small ? QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(v)) : qx_obj_new_int_from_ll(v);
}
qx_obj_t S(const char* text) { return qx_obj_new_str(text, strlen(text)); }
qx_obj_t F(float f) { return qx_obj_new_float(f); }
qx_obj_t L(std::initializer_list<qx_obj_t> items) { return qx_obj_new_list(items.size(), items.begin()); }
qx_obj_t T(std::initializer_list<qx_obj_t> items) { return qx_obj_new_tuple(items.size(), items.begin()); }
