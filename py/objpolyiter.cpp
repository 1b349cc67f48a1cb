/*
 * The polymorphic iterator types. Both are their own iterators (flag 0x0080):
 * the iter slot is the iternext function, which forwards to the function the
 * container stored. The finaliser variant lives in the heap with the
 * finaliser bit, and its `__del__` releases what the iterator holds.
 */
#include "py/objpolyiter.h"

#include "py/map.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/qstr.h"

static qx_obj_t polymorph_it_iternext(qx_obj_t self_in) {
    auto* self = static_cast<qx_obj_polymorph_iter_t*>(QX_OBJ_TO_PTR(self_in));
    return self->iternext(self_in);
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_polymorph_iter, QX_QSTR_iterator, QX_TYPE_FLAG_ITER_IS_ITERNEXT,
                         QX_SLOT_ITER_ITERNEXT(polymorph_it_iternext));

static qx_obj_t qx_obj_polymorph_iter_del(qx_obj_t self_in) {
    auto* self = static_cast<qx_obj_polymorph_with_finaliser_iter_t*>(QX_OBJ_TO_PTR(self_in));
    self->finaliser(self_in);
    return qx_const_none;
}
static QX_DEFINE_CONST_FUN_OBJ_1(qx_obj_polymorph_iter_del_obj, qx_obj_polymorph_iter_del);

static const qx_rom_map_elem_t qx_obj_polymorph_iter_locals_dict_table[] = {
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&qx_obj_polymorph_iter_del_obj)},
};
static QX_DEFINE_CONST_DICT(qx_obj_polymorph_iter_locals_dict, qx_obj_polymorph_iter_locals_dict_table);

QX_DEFINE_CONST_OBJ_TYPE(qx_type_polymorph_iter_with_finaliser, QX_QSTR_iterator, QX_TYPE_FLAG_ITER_IS_ITERNEXT,
                         QX_SLOT_ITER_ITERNEXT(polymorph_it_iternext),
                         QX_SLOT(locals_dict, &qx_obj_polymorph_iter_locals_dict));
