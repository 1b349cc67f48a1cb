// A unit test over the air: the Bluetooth LE host stand-in started afresh
// with its settings in a folder of the test's own and board time running
// twenty times fast, and the interpreter with _bleio imported as `_bleio`
// and the adapter, enabled, as `a`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "py/parse.h"
#include "py/objdict.h"

struct ble_air_session {
    std::string dir;  // the host's settings file lives here
    qx_obj_dict_t* globals;
};

ble_air_session ble_air_start(const std::string& tag, uint8_t* heap, size_t heap_size, uint8_t* pystack,
                              size_t pystack_size);
// Ends what ble_air_start began, checking the host kept its contract; the
// caller waits for the air to settle first.
void ble_air_stop();
// Runs source in globals: "" or the type and text of what it raised; `value` takes an expression's repr().
std::string ble_air_exec(qx_obj_dict_t* globals, const std::string& src, qx_parse_input_kind_t kind,
                         std::string* value);
