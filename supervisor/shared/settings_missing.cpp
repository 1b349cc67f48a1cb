/*
 * Answers "no settings file" for every key while the settings reader is not
 * in this tree; compiles to nothing once it is.
 */
#include "supervisor/shared/settings_deps.h"

#if defined(TN_SETTINGS_READER_MISSING)
settings_err_t settings_get_int(const char*, int32_t*) {
    return SETTINGS_ERR_OPEN;
}

settings_err_t settings_get_float(const char*, float*) {
    return SETTINGS_ERR_OPEN;
}
#endif
