// Runs Python source through the compiler and the virtual machine inside a
// fresh heap, and the same source through CPython for comparison.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "py/obj.h"

class VmTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A module object's globals for running code: a fresh dict.
qx_obj_t new_globals();
// Compiles and runs src with globals (null: the current ones); answers what
// print() wrote, then "!Type" when an exception escaped. *exc, when given,
// receives the escaped exception (or null).
std::string run_tindral(const std::string& src, qx_obj_t globals = QX_OBJ_NULL, qx_obj_t* exc = nullptr);
