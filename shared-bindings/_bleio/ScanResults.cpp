/*
 * _bleio.ScanResults's Python face: an iterator that waits for the next
 * advertisement and stops once the scan is over and drained.
 */
#include "shared-bindings/_bleio/ScanResults.h"

#include "py/objtype.h"
#include "py/objdeps.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/runtime.h"

namespace {

qx_obj_t scanresults_iternext(qx_obj_t self_in) {
    return common_hal_bleio_scanresults_next(static_cast<bleio_scanresults_obj_t*>(QX_OBJ_TO_PTR(self_in)));
}

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(bleio_scanresults_type, QX_QSTR_ScanResults, QX_TYPE_FLAG_ITER_IS_ITERNEXT,
                         QX_SLOT_ITER_ITERNEXT(scanresults_iternext));
