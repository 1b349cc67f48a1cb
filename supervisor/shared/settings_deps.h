/*
 * The settings getters the start-up reads (heap sizes, the safe-mode window).
 * Declared here under their own names until the settings reader's header is
 * in this tree; until then every key is missing and callers use defaults.
 */
#pragma once

#include <cstdint>

#if __has_include("supervisor/shared/settings.h")
#include "supervisor/shared/settings.h"
#else
enum settings_err_t {
    SETTINGS_OK = 0,
    SETTINGS_ERR_OPEN = 1,
    SETTINGS_ERR_UNICODE = 2,
    SETTINGS_ERR_LENGTH = 3,
    SETTINGS_ERR_NOT_FOUND = 4,
    SETTINGS_ERR_BAD_VALUE = 5,
};
settings_err_t settings_get_int(const char* key, int32_t* value);
settings_err_t settings_get_float(const char* key, float* value);
#define TN_SETTINGS_READER_MISSING 1
#endif
