// A GATT database held as a plain table of attributes with their values:
// the scripted peers' own services, and the database the ATT procedures are
// tested over. Writes store bytes up to each attribute's maximum length;
// service and characteristic declarations are built with their values.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/rtos/bluetooth/att_server.h"

namespace tn_att {

struct table_attr {
    attr_info info;
    std::vector<uint8_t> value;
    uint16_t max_len;
    // Writes seen, oldest first (what a scripted peripheral was sent).
    std::vector<std::vector<uint8_t>> writes;
};

struct table {
    std::vector<table_attr> attrs;
    database db;
};

void table_init(table* t);
// Appends an attribute at the next handle; returns its handle.
uint16_t table_add(table* t, const uuid& type, uint16_t perm, std::vector<uint8_t> value, uint16_t max_len);
uint16_t table_add_service(table* t, const uuid& service, bool primary = true);
// A characteristic declaration and its value; returns the value's handle.
uint16_t table_add_characteristic(table* t, const uuid& type, uint8_t props, uint16_t perm,
                                  std::vector<uint8_t> value, uint16_t max_len = 512);
table_attr* table_find(table* t, uint16_t handle);

}  // namespace tn_att
