// A printer that collects what it is given, for comparing printed text.
#pragma once

#include <string>

#include "py/print.h"

struct capture {
    std::string text;
    qx_print_t print{&text, [](void* data, const char* s, size_t len) { static_cast<std::string*>(data)->append(s, len); }};
};
