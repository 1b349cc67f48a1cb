/*
 * The random module over a small non-cryptographic generator with 32-bit
 * state pad, n, d and an 8-bit dat. The state lives in static storage and is
 * seeded on first use from the platform's random source (or the millisecond
 * clock when that fails) unless a seed came first, so seed(s) fixes the
 * sequence across runs and boots.
 *
 * All ranges are counted in unsigned 32-bit arithmetic: a range as wide as the
 * whole int range never overflows.
 */
#include <bit>
#include <cstring>

#include "py/nlr.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "extmod/modules.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/translate/translate.h"
#include "zephyr/random/random.h"

namespace {

struct yasmarang_t {
    uint32_t pad;
    uint32_t n;
    uint32_t d;
    uint8_t dat;
    bool seeded;
};
constinit yasmarang_t state = {0xeda4baba, 69, 233, 0, false};

void seed_state(uint32_t s) {
    state = yasmarang_t{s, 69, 233, 0, true};
}

uint32_t yasmarang() {
    if (!state.seeded) {
        uint32_t pad;
        if (sys_csrand_get(&pad, sizeof pad) != 0) {
            pad = supervisor_ticks_ms32();
        }
        state.pad = pad;
        state.seeded = true;
    }
    uint32_t t = state.dat + state.d * state.n + state.pad;
    state.pad = std::rotl(t, 3);
    state.n = state.pad | 2;
    state.d ^= std::rotl(t, 2);
    state.dat = static_cast<uint8_t>(state.dat ^ (state.d >> 8) ^ state.pad ^ 1);
    return state.pad ^ (state.pad >> 18) ^ (state.d << 5) ^ (static_cast<uint32_t>(state.dat) << 1);
}

// A uniform value below m (m >= 1) by rejection under the smallest covering mask.
uint32_t yasmarang_randbelow(uint32_t m) {
    uint32_t mask = 1;
    while ((m & mask) < m) {
        mask = (mask << 1) | 1;
    }
    uint32_t r;
    do {
        r = yasmarang() & mask;
    } while (r >= m);
    return r;
}

[[noreturn]] void raise_bare_value_error() {
    nlr_raise(qx_obj_new_exception(&qx_type_ValueError));
}

qx_obj_t int_at(qx_int_t base, uint32_t offset) {
    return qx_obj_new_int(static_cast<qx_int_t>(static_cast<uint32_t>(base) + offset));
}

qx_obj_t random_seed(qx_obj_t n) {
    seed_state(static_cast<uint32_t>(qx_obj_get_int_truncated(n)));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(random_seed_obj, random_seed);

qx_obj_t random_getrandbits(qx_obj_t k_in) {
    qx_int_t k = qx_obj_get_int(k_in);
    if (k < 0 || k > 32) {
        raise_bare_value_error();
    }
    if (k == 0) {
        return QX_OBJ_NEW_SMALL_INT(0);
    }
    uint32_t mask = k == 32 ? 0xffffffffu : (1u << k) - 1;
    return qx_obj_new_int_from_uint(yasmarang() & mask);
}
QX_DEFINE_CONST_FUN_OBJ_1(random_getrandbits_obj, random_getrandbits);

// The count of start + i * step below stop (above stop for a negative step).
uint32_t step_count(qx_int_t start, qx_int_t stop, qx_int_t step) {
    long long span = static_cast<long long>(stop) - start;
    long long n = step > 0 ? (span + step - 1) / step : (span + step + 1) / step;
    if (n <= 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("invalid step"));
    }
    return static_cast<uint32_t>(n);
}

qx_obj_t random_randrange(size_t n_args, const qx_obj_t* args) {
    qx_int_t start = 0;
    qx_int_t stop = qx_obj_get_int(args[0]);
    if (n_args > 1) {
        start = stop;
        stop = qx_obj_get_int(args[1]);
    }
    if (n_args < 3) {
        if (start >= stop) {
            qx_raise_ValueError(QX_ERROR_TEXT("stop not reachable from start"));
        }
        return int_at(start, yasmarang_randbelow(static_cast<uint32_t>(stop) - static_cast<uint32_t>(start)));
    }
    qx_int_t step = qx_obj_get_int(args[2]);
    if (step == 0) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q step cannot be zero"), QX_QSTR_randrange);
    }
    uint32_t index = yasmarang_randbelow(step_count(start, stop, step));
    return int_at(start, index * static_cast<uint32_t>(step));
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(random_randrange_obj, 1, 3, random_randrange);

qx_obj_t random_randint(qx_obj_t a_in, qx_obj_t b_in) {
    qx_int_t a = qx_obj_get_int(a_in);
    qx_int_t b = qx_obj_get_int(b_in);
    if (b < a) {
        raise_bare_value_error();
    }
    uint32_t count = static_cast<uint32_t>(b) - static_cast<uint32_t>(a) + 1;
    return int_at(a, count == 0 ? yasmarang() : yasmarang_randbelow(count));
}
QX_DEFINE_CONST_FUN_OBJ_2(random_randint_obj, random_randint);

qx_obj_t random_choice(qx_obj_t seq) {
    qx_int_t len = qx_obj_get_int(qx_obj_len(seq));
    if (len == 0) {
        qx_raise_IndexError(QX_ERROR_TEXT("empty sequence"));
    }
    qx_obj_t index = qx_obj_new_int_from_uint(yasmarang_randbelow(static_cast<uint32_t>(len)));
    return qx_obj_subscr(seq, index, QX_OBJ_SENTINEL);
}
QX_DEFINE_CONST_FUN_OBJ_1(random_choice_obj, random_choice);

// The low 23 bits as the mantissa of a float in [1, 2), less 1.
qx_float_t random_float() {
    uint32_t bits = 0x3f800000u | (yasmarang() & 0x7fffffu);
    return std::bit_cast<float>(bits) - 1.0f;
}

qx_obj_t random_random() {
    return qx_obj_new_float(random_float());
}
QX_DEFINE_CONST_FUN_OBJ_0(random_random_obj, random_random);

qx_obj_t random_uniform(qx_obj_t a_in, qx_obj_t b_in) {
    qx_float_t a = qx_obj_get_float(a_in);
    qx_float_t b = qx_obj_get_float(b_in);
    return qx_obj_new_float(a + (b - a) * random_float());
}
QX_DEFINE_CONST_FUN_OBJ_2(random_uniform_obj, random_uniform);

const qx_rom_map_elem_t random_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_random)},
    {QX_ROM_QSTR(QX_QSTR_seed), QX_ROM_PTR(&random_seed_obj)},
    {QX_ROM_QSTR(QX_QSTR_getrandbits), QX_ROM_PTR(&random_getrandbits_obj)},
    {QX_ROM_QSTR(QX_QSTR_randrange), QX_ROM_PTR(&random_randrange_obj)},
    {QX_ROM_QSTR(QX_QSTR_randint), QX_ROM_PTR(&random_randint_obj)},
    {QX_ROM_QSTR(QX_QSTR_choice), QX_ROM_PTR(&random_choice_obj)},
    {QX_ROM_QSTR(QX_QSTR_random), QX_ROM_PTR(&random_random_obj)},
    {QX_ROM_QSTR(QX_QSTR_uniform), QX_ROM_PTR(&random_uniform_obj)},
};
QX_DEFINE_CONST_DICT(random_globals, random_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(qx_module_random, random_globals);
