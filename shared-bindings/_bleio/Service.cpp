// _bleio.Service: a local service a program serves, or a remote one that
// discovery found on a peer.
#include "shared-bindings/_bleio/Service.h"

#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/_bleio/value_args.h"

namespace {

// Gives Python the constructor, attributes and teardown of a service, over a record that the port
// layer fills in. Construction checks the UUID, allocates the object with a finaliser and passes
// it to common_hal_bleio_service_construct; the getters then read the record's fields directly.
// The same teardown function serves explicit deinit calls and garbage collection.
bleio_service_obj_t* self_of(qx_obj_t self_in) {
    return static_cast<bleio_service_obj_t*>(QX_OBJ_TO_PTR(self_in));
}

// The type argument is ignored: the new object is always a plain bleio_service_type.
qx_obj_t service_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_uuid, ARG_secondary };
    static const qx_arg_t allowed[] = {
        {QX_QSTR_uuid, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_secondary, QX_ARG_KW_ONLY | QX_ARG_BOOL, {}},
    };
    qx_arg_val_t vals[2];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, 2, allowed, vals);
    // The type check must precede the cast, which verifies nothing itself. It also comes before
    // the allocation, so a wrong argument raises while there is no object to finalise.
    auto* uuid = static_cast<bleio_uuid_obj_t*>(
        QX_OBJ_TO_PTR(qx_arg_validate_type(vals[ARG_uuid].u_obj, &bleio_uuid_type, QX_QSTR_uuid)));
    // The finaliser makes the collector call __del__, which the table below maps to
    // service_deinit.
    auto* self = qx_obj_malloc_with_finaliser<bleio_service_obj_t>(&bleio_service_type);
    common_hal_bleio_service_construct(self, uuid, vals[ARG_secondary].u_bool);
    return QX_OBJ_FROM_PTR(self);
}

// Reached from both deinit and __del__, so the port call can run more than once for one object.
qx_obj_t service_deinit(qx_obj_t self_in) {
    common_hal_bleio_service_deinit(self_of(self_in));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(service_deinit_obj, service_deinit);

qx_obj_t service_get_characteristics(qx_obj_t self_in) {
    size_t len = 0;
    qx_obj_t* items = nullptr;
    qx_obj_list_get(self_of(self_in)->characteristic_list, &len, &items);
    // The tuple is a snapshot of the list's items: a program cannot change the service's own list
    // through it, and later additions do not appear in it.
    return qx_obj_new_tuple(len, items);
}
QX_DEFINE_CONST_FUN_OBJ_1(service_get_characteristics_obj, service_get_characteristics);
QX_DEFINE_CONST_PROPERTY(service_characteristics_obj, QX_ROM_PTR(&service_get_characteristics_obj), QX_ROM_NONE);

qx_obj_t service_get_remote(qx_obj_t self_in) {
    return qx_obj_new_bool(self_of(self_in)->is_remote);
}
QX_DEFINE_CONST_FUN_OBJ_1(service_get_remote_obj, service_get_remote);
QX_DEFINE_CONST_PROPERTY(service_remote_obj, QX_ROM_PTR(&service_get_remote_obj), QX_ROM_NONE);

qx_obj_t service_get_secondary(qx_obj_t self_in) {
    return qx_obj_new_bool(self_of(self_in)->is_secondary);
}
QX_DEFINE_CONST_FUN_OBJ_1(service_get_secondary_obj, service_get_secondary);
QX_DEFINE_CONST_PROPERTY(service_secondary_obj, QX_ROM_PTR(&service_get_secondary_obj), QX_ROM_NONE);

qx_obj_t service_get_uuid(qx_obj_t self_in) {
    // A null UUID pointer becomes None.
    return bleio_obj_or_none(self_of(self_in)->uuid);
}
QX_DEFINE_CONST_FUN_OBJ_1(service_get_uuid_obj, service_get_uuid);
QX_DEFINE_CONST_PROPERTY(service_uuid_obj, QX_ROM_PTR(&service_get_uuid_obj), QX_ROM_NONE);

void service_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t kind) {
    bleio_uuid_obj_t* uuid = self_of(self_in)->uuid;
    // The UUID can be null, and the print helper below needs a real object, so this case gets
    // fixed text.
    if (uuid == nullptr) {
        qx_print_str(print, "<Service with unregistered UUID>");
        return;
    }
    qx_print_str(print, "Service(");
    // The UUID prints itself inside the brackets, so a 16-bit one gives for example
    // Service(UUID(0x180d)).
    qx_obj_print_helper(print, QX_OBJ_FROM_PTR(uuid), kind);
    qx_print_str(print, ")");
}

constexpr qx_rom_map_elem_t service_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&service_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&service_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR_characteristics), QX_ROM_PTR(&service_characteristics_obj)},
    {QX_ROM_QSTR(QX_QSTR_secondary), QX_ROM_PTR(&service_secondary_obj)},
    {QX_ROM_QSTR(QX_QSTR_uuid), QX_ROM_PTR(&service_uuid_obj)},
    {QX_ROM_QSTR(QX_QSTR_remote), QX_ROM_PTR(&service_remote_obj)},
};
QX_DEFINE_CONST_DICT(service_locals, service_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(bleio_service_type, QX_QSTR_Service, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, service_make_new), QX_SLOT(print, service_print),
                         QX_SLOT(locals_dict, &service_locals));
