// Settings from "/settings.toml" on the ZINNWORTH volume: one `key = value`
// pair per line, a small subset of TOML. Every lookup reads the file afresh
// through the supervisor file API, so no VM and no cache are needed; the
// typed getters use fixed stack buffers and allocate nothing. Output
// parameters are written only on success; nothing raises.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "py/vstr.h"

enum settings_err_t {
    SETTINGS_OK = 0,
    SETTINGS_ERR_OPEN = 1,       // no volume, or no file
    SETTINGS_ERR_UNICODE = 2,    // an escape names a code point of 0x110000 or more
    SETTINGS_ERR_LENGTH = 3,     // the value does not fit the caller's buffer
    SETTINGS_ERR_NOT_FOUND = 4,
    SETTINGS_ERR_BAD_VALUE = 5,
};

// The value's text appended to vstr (needs a collected heap), and whether it was quoted.
settings_err_t settings_get_vstr(const char* key, vstr_t* vstr, bool* quoted);
settings_err_t settings_get_raw_vstr(const char* key, vstr_t* vstr);
// The value NUL-terminated in buf; SETTINGS_ERR_LENGTH when text and NUL exceed len.
settings_err_t settings_get_buf_terminated(const char* key, char* buf, size_t len, bool* quoted);

// Typed getters; a malformed value (or one too long) is reported on the console.
settings_err_t settings_get_str(const char* key, char* buf, size_t len);   // quoted values only
settings_err_t settings_get_int(const char* key, int32_t* value);
settings_err_t settings_get_bool(const char* key, bool* value);
settings_err_t settings_get_float(const char* key, qx_float_t* value);
// A str, bool, int or float, by the value's form; not reported.
settings_err_t settings_get_obj(const char* key, qx_obj_t* value);
