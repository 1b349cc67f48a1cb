// Builders and calls for the tests over the object and call layers.
// A call takes at most 16 words: the callee, self and the arguments.
#include "tests/unit/support/values.h"

#include "py/misc.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/runtime_attr.h"
#include "py/runtime_call.h"
#include "py/sequence.h"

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

// Copies the arguments, then the keyword pairs, into call from index first on.
static void place_args(qx_obj_t* call, size_t first, std::initializer_list<qx_obj_t> args,
                       std::initializer_list<qx_obj_t> kw_pairs) {
    for (qx_obj_t a : args) {
        call[first++] = a;
    }
    for (qx_obj_t a : kw_pairs) {
        call[first++] = a;
    }
}

qx_obj_t call_method(qx_obj_t obj, qstr name, std::initializer_list<qx_obj_t> args,
                     std::initializer_list<qx_obj_t> kw_pairs) {
    qx_obj_t call[16];
    qx_load_method(obj, name, call);
    place_args(call, 2, args, kw_pairs);
    return qx_call_method_n_kw(args.size(), kw_pairs.size() / 2, call);
}

qx_obj_t call_type(const qx_obj_type_t* type, std::initializer_list<qx_obj_t> args,
                   std::initializer_list<qx_obj_t> kw_pairs) {
    qx_obj_t call[16];
    place_args(call, 0, args, kw_pairs);
    return QX_OBJ_TYPE_GET_SLOT(type, make_new)(type, args.size(), kw_pairs.size() / 2, call);
}
