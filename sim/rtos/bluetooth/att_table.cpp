// The attribute table behind a scripted peer's GATT server.
#include "sim/rtos/bluetooth/att_table.h"

#include <algorithm>
#include <cstring>

namespace tn_att {

namespace {

// The first match is also the smallest handle, because table_add only ever appends with a growing
// handle. Anything that put attributes into `attrs` out of order would break this search.
bool table_next(void* ctx, uint16_t from, attr_info* out) {
    auto* t = static_cast<table*>(ctx);
    for (const table_attr& a : t->attrs) {
        if (a.info.handle >= from) {
            *out = a.info;
            return true;
        }
    }
    return false;
}

int table_read(void* ctx, void*, uint16_t handle, uint16_t offset, uint8_t* buf, uint16_t cap) {
    table_attr* a = table_find(static_cast<table*>(ctx), handle);
    if (!a) {
        return -INVALID_HANDLE;
    }
    // An offset equal to the size is valid and reads zero bytes. With a 5-byte value, offset 5
    // returns 0 and offset 6 returns minus INVALID_OFFSET.
    if (offset > a->value.size()) {
        return -INVALID_OFFSET;
    }
    size_t n = std::min<size_t>(cap, a->value.size() - offset);
    if (n) {
        memcpy(buf, a->value.data() + offset, n);
    }
    return int(n);
}

int table_write(void* ctx, void*, uint16_t handle, uint16_t offset, const uint8_t* data, uint16_t len, uint8_t) {
    table_attr* a = table_find(static_cast<table*>(ctx), handle);
    if (!a) {
        return -INVALID_HANDLE;
    }
    if (offset > a->value.size()) {
        return -INVALID_OFFSET;
    }
    if (size_t(offset) + len > a->max_len) {
        return -INVALID_VALUE_LENGTH;
    }
    // A write at offset 0 replaces the whole value, while one further in overwrites in place and
    // grows the value if needed. On a 5-byte value, 2 bytes at offset 0 leave 2 bytes; 2 bytes at
    // offset 4 leave 6.
    if (offset == 0) {
        a->value.clear();
    }
    a->value.resize(std::max<size_t>(a->value.size(), size_t(offset) + len));
    std::copy(data, data + len, a->value.begin() + offset);
    // Only writes that passed every check are logged, and without their offset.
    a->writes.emplace_back(data, data + len);
    return len;
}

std::vector<uint8_t> uuid_bytes(const uuid& u) {
    return {u.bytes, u.bytes + u.len};
}

}  // namespace

// `db` carries the table's own address as its context, so the table must stay where it is while a
// server uses it. A copied table would still answer from the original.
void table_init(table* t) {
    t->attrs.clear();
    t->db = {table_next, table_read, table_write, t};
}

uint16_t table_add(table* t, const uuid& type, uint16_t perm, std::vector<uint8_t> value, uint16_t max_len) {
    // Handles start at 1, since ATT reserves 0 as invalid.
    uint16_t handle = uint16_t(t->attrs.empty() ? 1 : t->attrs.back().info.handle + 1);
    t->attrs.push_back({{handle, type, perm}, std::move(value), max_len, {}});
    return handle;
}

uint16_t table_add_service(table* t, const uuid& service, bool primary) {
    return table_add(t, uuid16(primary ? 0x2800 : 0x2801), PERM_READ, uuid_bytes(service), 0);
}

uint16_t table_add_characteristic(table* t, const uuid& type, uint8_t props, uint16_t perm,
                                  std::vector<uint8_t> value, uint16_t max_len) {
    // The declaration's value contains the handle of the attribute after it, so it is added empty
    // and filled in once that handle is known. In an empty table the declaration gets 1 and the
    // value 2, and the declaration reads as props, 02, 00, then the UUID bytes.
    uint16_t decl = table_add(t, uuid16(0x2803), PERM_READ, {}, 0);
    uint16_t handle = table_add(t, type, perm, std::move(value), max_len);
    std::vector<uint8_t> v = {props, uint8_t(handle), uint8_t(handle >> 8)};
    std::vector<uint8_t> u = uuid_bytes(type);
    v.insert(v.end(), u.begin(), u.end());
    // Looked up again by handle because the second table_add may have reallocated `attrs`.
    table_find(t, decl)->value = v;
    return handle;
}

// The pointer is good only until the next table_add, which may move the attributes.
table_attr* table_find(table* t, uint16_t handle) {
    for (table_attr& a : t->attrs) {
        if (a.info.handle == handle) {
            return &a;
        }
    }
    return nullptr;
}

}  // namespace tn_att
