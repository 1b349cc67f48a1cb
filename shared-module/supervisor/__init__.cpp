/*
 * The supervisor module's implementation.
 *
 * The next-code choice is one port-heap block: the record, then the file's
 * absolute path and the working directory's, each NUL-terminated. The paths
 * are made absolute when they are checked, so the file that runs later is
 * the file that was checked, whatever the current directory is then; a name
 * that holds a NUL could never be the file that was checked and is refused.
 */
#include "shared-bindings/supervisor/__init__.h"

#include <cstring>

#include "extmod/vfs.h"
#include "main.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "supervisor/port.h"
#include "supervisor/shared/bluetooth/bluetooth.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/translate/translate.h"

namespace {

constexpr uint32_t ticks_offset_ms = 65536;
constexpr uint32_t ticks_mask = 0x1FFFFFFF;

// The absolute path of an existing entry, or null.
qx_obj_t existing(const char* path, size_t len) {
    if (strlen(path) != len) {
        return QX_OBJ_NULL;
    }
    nlr_buf_t nlr;
    if (nlr_push(&nlr) != 0) {
        return QX_OBJ_NULL;
    }
    qx_obj_t abs = qx_vfs_abspath(qx_obj_new_str(path, len));
    qx_vfs_stat(abs);
    nlr_pop();
    return abs;
}

char* copy_text(char* to, qx_obj_t str) {
    size_t len = 0;
    const char* text = qx_obj_str_get_data(str, &len);
    memcpy(to, text, len + 1);
    return to + len + 1;
}

size_t text_size(qx_obj_t str) {
    size_t len = 0;
    if (str != QX_OBJ_NULL) {
        qx_obj_str_get_data(str, &len);
    }
    return str == QX_OBJ_NULL ? 0 : len + 1;
}

}  // namespace

void common_hal_supervisor_set_next_code_file(const char* filename, size_t filename_len, const char* working_directory,
                                              size_t working_directory_len, uint8_t options) {
    qx_obj_t file = QX_OBJ_NEW_QSTR(QX_QSTR_);
    if (filename_len > 0 && (file = existing(filename, filename_len)) == QX_OBJ_NULL) {
        qx_raise_ValueError(QX_ERROR_TEXT("File not found"));
    }
    qx_obj_t dir = QX_OBJ_NULL;
    if (working_directory != nullptr &&
        (dir = existing(working_directory, working_directory_len)) == QX_OBJ_NULL) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("Invalid %q"), QX_QSTR_working_directory);
    }
    port_free(next_code_configuration);
    next_code_configuration = nullptr;
    if (options == 0 && filename_len == 0) {
        return;
    }
    size_t size = sizeof(supervisor_next_code_info_t) + text_size(file) + text_size(dir);
    auto* info = static_cast<supervisor_next_code_info_t*>(port_malloc(size, false));
    if (info == nullptr) {
        m_malloc_fail(size);
    }
    char* text = reinterpret_cast<char*>(info + 1);
    info->options = options | SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
    info->filename = text;
    text = copy_text(text, file);
    info->working_directory = dir == QX_OBJ_NULL ? nullptr : text;
    if (dir != QX_OBJ_NULL) {
        copy_text(text, dir);
    }
    next_code_configuration = info;
}

qx_obj_t common_hal_supervisor_get_previous_traceback() {
    if (prev_traceback_string == nullptr || prev_traceback_string[0] == 0) {
        return qx_const_none;
    }
    return qx_obj_new_str(prev_traceback_string, strlen(prev_traceback_string));
}

uint32_t common_hal_supervisor_ticks_ms() {
    return static_cast<uint32_t>(supervisor_ticks_ms64() - ticks_offset_ms) & ticks_mask;
}

bool common_hal_supervisor_runtime_get_ble_workflow() {
    return supervisor_bluetooth_workflow_is_enabled();
}

void common_hal_supervisor_runtime_set_ble_workflow(bool enabled) {
    if (enabled) {
        supervisor_bluetooth_enable_workflow();
    } else {
        supervisor_bluetooth_disable_workflow();
    }
}
