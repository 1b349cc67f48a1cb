// What the container tests share: the support library's interpreter state per
// test and its value helpers, with probes whose comparisons may change the
// containers that hold them.
#pragma once

#include <gtest/gtest.h>

#include "py/objdeps.h"
#include "tests/unit/support/values.h"

// A native type whose `==` and `<` call hook(self, other) first: the hook may change containers.
// Probes hash to their value, so equal probes meet in a set or dict look-up.
struct probe_t {
    qx_obj_base_t base;
    qx_int_t value;
};
extern const qx_obj_type_t probe_type;
extern void (*probe_hook)(qx_obj_t self, qx_obj_t other);
qx_obj_t P(qx_int_t value);

// Objects the tests keep in static storage (for hooks): the collector scans these.
extern qx_obj_t test_roots[4];

class TypesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
