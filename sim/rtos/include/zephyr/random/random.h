// Cryptographically secure random bytes.
#pragma once

#include <cstddef>

extern "C" {

// 0 on success; anything else is a failure.
int sys_csrand_get(void* dst, size_t len);
}
