// The supervisor's main loop as other parts see it: whether a VM runs, the
// result of the last file run, and the next-code configuration that the
// supervisor module sets.
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/shared/safe_mode.h"

enum : uint8_t {
    SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS = 0x01,
    SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR = 0x02,
    SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS = 0x04,
    SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR = 0x08,
    SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD = 0x10,
    SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET = 0x20,
};

// One port-heap block: this record, then the file name and the working
// directory (when there is one), each NUL-terminated.
struct supervisor_next_code_info_t {
    uint8_t options;
    const char* working_directory;
    const char* filename;
};
static_assert(sizeof(supervisor_next_code_info_t) == 12);

extern supervisor_next_code_info_t* next_code_configuration;
// The text of the last uncaught exception of a run, in the port heap, or null.
extern char* prev_traceback_string;

int tindral_main();
bool vm_is_running();
pyexec_result_t* pyexec_result();
void start_qx(safe_mode_t safe_mode);
// exception: the one that ended the run (its text is kept), null (the old
// text is dropped) or QX_OBJ_SENTINEL (the old text stays).
void cleanup_after_vm(qx_obj_t exception);
