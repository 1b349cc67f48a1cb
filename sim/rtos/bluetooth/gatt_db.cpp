// The GATT server's database: the host's own GAP and GATT services at handles
// 1 to 9, then the services the firmware registers, each given the handles
// after the last one in use. Attributes live in the caller's arrays; the host
// only numbers them and keeps the list in handle order. The declaration, CCC
// and user-description attribute functions the firmware puts in its arrays
// are here too; a managed CCC keeps one value per peer, and a bonded peer's
// values are stored with its bond.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "sim/rtos/bluetooth/gatt_internal.h"

namespace tn_gatt {

std::atomic<unsigned> oversized_notifications{0};

namespace {

// One service's attributes, at consecutive handles: attrs[i] has the handle of attrs[0] plus i,
// which find_attr relies on. The array belongs to the caller and must stay in place while the span
// is listed.
struct span {
    bt_gatt_attr* attrs;
    size_t count;
    bt_gatt_service* svc;  // null for the host's own
};

// Never destroyed: the receive work queue may outlive main.
std::vector<span>& services = *new std::vector<span>;

uint16_t appearance = 0;

ssize_t read_name(bt_conn* conn, const bt_gatt_attr* attr, void* buf, uint16_t len, uint16_t offset) {
    const char* name = bt_get_name();
    return bt_gatt_attr_read(conn, attr, buf, len, offset, name, uint16_t(strlen(name)));
}

ssize_t read_appearance(bt_conn* conn, const bt_gatt_attr* attr, void* buf, uint16_t len, uint16_t offset) {
    uint8_t v[2] = {uint8_t(appearance), uint8_t(appearance >> 8)};
    return bt_gatt_attr_read(conn, attr, buf, len, offset, v, 2);
}

// A value handle of 0 here makes bt_gatt_attr_read_chrc report the attribute after the
// declaration.
bt_gatt_chrc name_chrc{BT_UUID_GAP_DEVICE_NAME, 0, BT_GATT_CHRC_READ};
bt_gatt_chrc appearance_chrc{BT_UUID_GAP_APPEARANCE, 0, BT_GATT_CHRC_READ};
bt_gatt_chrc changed_chrc{BT_UUID_GATT_SC, 0, BT_GATT_CHRC_INDICATE};
bt_gatt_ccc_managed_user_data changed_ccc{};

// An entry's position fixes its handle: the first gets 1, the CCC at the end gets 9. Each value
// must directly follow its declaration. The BT_UUID_GATT_SC value has no read or write function,
// so both are refused.
bt_gatt_attr builtin[] = {
    {BT_UUID_GATT_PRIMARY, bt_gatt_attr_read_service, nullptr, const_cast<bt_uuid*>(BT_UUID_GAP), 0, BT_GATT_PERM_READ},
    {BT_UUID_GATT_CHRC, bt_gatt_attr_read_chrc, nullptr, &name_chrc, 0, BT_GATT_PERM_READ},
    {BT_UUID_GAP_DEVICE_NAME, read_name, nullptr, nullptr, 0, BT_GATT_PERM_READ},
    {BT_UUID_GATT_CHRC, bt_gatt_attr_read_chrc, nullptr, &appearance_chrc, 0, BT_GATT_PERM_READ},
    {BT_UUID_GAP_APPEARANCE, read_appearance, nullptr, nullptr, 0, BT_GATT_PERM_READ},
    {BT_UUID_GATT_PRIMARY, bt_gatt_attr_read_service, nullptr, const_cast<bt_uuid*>(BT_UUID_GATT), 0,
     BT_GATT_PERM_READ},
    {BT_UUID_GATT_CHRC, bt_gatt_attr_read_chrc, nullptr, &changed_chrc, 0, BT_GATT_PERM_READ},
    {BT_UUID_GATT_SC, nullptr, nullptr, nullptr, 0, BT_GATT_PERM_NONE},
    {BT_UUID_GATT_CCC, bt_gatt_attr_read_ccc, bt_gatt_attr_write_ccc, &changed_ccc, 0,
     BT_GATT_PERM_READ | BT_GATT_PERM_WRITE},
};

// 0 for an empty list makes the first handle 1. If the last service is unregistered, its handles
// are given out again; a gap further down is not filled.
uint16_t last_handle() {
    if (services.empty()) {
        return 0;
    }
    const span& s = services.back();
    return s.attrs[s.count - 1].handle;
}

// With only the host's services listed, an array of 4 gets handles 10 to 13. The limit of 0xFFFF
// is not checked here; bt_gatt_service_register does that first.
void number(span s) {
    uint16_t h = last_handle();
    for (size_t i = 0; i < s.count; i++) {
        s.attrs[i].handle = ++h;
    }
    services.push_back(s);
}

bool is_service_decl(const bt_gatt_attr& a) {
    return a.uuid && (bt_uuid_cmp(a.uuid, BT_UUID_GATT_PRIMARY) == 0 || bt_uuid_cmp(a.uuid, BT_UUID_GATT_SECONDARY) == 0);
}

// Told by its read function, not by its UUID: a CCC with a handler of its own may keep something
// else in user_data, and ccc_data would cast it wrongly.
bool is_managed_ccc(const bt_gatt_attr* a) {
    return a->read == bt_gatt_attr_read_ccc && a->user_data;
}

bt_gatt_ccc_managed_user_data* ccc_data(const bt_gatt_attr* a) {
    return static_cast<bt_gatt_ccc_managed_user_data*>(a->user_data);
}

// A slot whose value is 0 counts as free whatever address it holds, so a peer that has switched
// everything off has no slot.
bt_gatt_ccc_cfg* cfg_of(bt_gatt_ccc_managed_user_data* d, const bt_addr_le_t* peer) {
    for (bt_gatt_ccc_cfg& c : d->cfg) {
        if (c.value && bt_addr_le_eq(&c.peer, peer)) {
            return &c;
        }
    }
    return nullptr;
}

// d->value is the OR of all peers' values, and cfg_changed runs only when that changes. With one
// peer at 1 and another at 2 it is 3; a third peer writing 1 calls nothing; the second writing 0
// brings it to 1 and calls cfg_changed.
void ccc_changed(const bt_gatt_attr* attr) {
    bt_gatt_ccc_managed_user_data* d = ccc_data(attr);
    uint16_t all = 0;
    for (const bt_gatt_ccc_cfg& c : d->cfg) {
        all = uint16_t(all | c.value);
    }
    if (all != d->value) {
        d->value = all;
        if (d->cfg_changed) {
            d->cfg_changed(attr, all);
        }
    }
}

// Sets `peer`'s value; false when every slot is taken.
bool ccc_set(const bt_gatt_attr* attr, const bt_addr_le_t* peer, uint16_t value) {
    bt_gatt_ccc_managed_user_data* d = ccc_data(attr);
    bt_gatt_ccc_cfg* c = cfg_of(d, peer);
    if (!c) {
        auto slot = std::find_if(std::begin(d->cfg), std::end(d->cfg), [](const bt_gatt_ccc_cfg& x) { return !x.value; });
        if (slot == std::end(d->cfg)) {
            // No slot is left, but a peer without one already reads as 0, so setting 0 succeeds.
            return value == 0;
        }
        c = slot;
    }
    *c = {0, *peer, value};
    // If the value was 0, the slot has just become free again.
    ccc_changed(attr);
    return true;
}

// Walks the live list, so fn must not register or unregister a service.
void for_each_ccc(const std::function<void(bt_gatt_attr*)>& fn) {
    for (const span& s : services) {
        for (size_t i = 0; i < s.count; i++) {
            if (is_managed_ccc(&s.attrs[i])) {
                fn(&s.attrs[i]);
            }
        }
    }
}

const bt_addr_le_t* peer_of(bt_conn* conn) {
    tn_bt_link* link = tn_bt_conn_link(conn);
    return link ? &link->remote : nullptr;
}

// The ATT server's view of the database.
bool db_next(void*, uint16_t from, tn_att::attr_info* out) {
    // Relies on the list being in handle order: the first handle at or above `from` is the next
    // one, and gaps are stepped over. With services at 1 to 9 and 14 to 17, asking from 10 gives
    // 14.
    for (const span& s : services) {
        for (size_t i = 0; i < s.count; i++) {
            const bt_gatt_attr& a = s.attrs[i];
            if (a.handle >= from) {
                *out = {a.handle, att_uuid(a.uuid), a.perm};
                return true;
            }
        }
    }
    return false;
}

// Returns the byte count or a negated ATT error, the same convention as the attribute functions,
// so their result passes straight through. Permissions are not checked here; db_next hands them to
// the server.
int db_read(void*, void* link, uint16_t handle, uint16_t offset, uint8_t* buf, uint16_t cap) {
    bt_gatt_attr* a = find_attr(handle);
    if (!a || !a->read) {
        return -tn_att::READ_NOT_PERMITTED;
    }
    return int(a->read(static_cast<tn_bt_link*>(link)->conn, a, buf, cap, offset));
}

int db_write(void*, void* link, uint16_t handle, uint16_t offset, const uint8_t* data, uint16_t len, uint8_t flags) {
    bt_gatt_attr* a = find_attr(handle);
    if (!a || !a->write) {
        return -tn_att::WRITE_NOT_PERMITTED;
    }
    // Translated flag by flag, so the two sets of bit values need not agree.
    uint8_t host_flags = (flags & tn_att::WRITE_FLAG_CMD ? BT_GATT_WRITE_FLAG_CMD : 0) |
                         (flags & tn_att::WRITE_FLAG_EXECUTE ? BT_GATT_WRITE_FLAG_EXECUTE : 0);
    return int(a->write(static_cast<tn_bt_link*>(link)->conn, a, data, len, offset, host_flags));
}

const tn_att::database db = {db_next, db_read, db_write, nullptr};

}  // namespace

// Recursive because firmware callbacks run with it held and may call back into the bt_gatt
// functions, which take it again; deliver_value calling bt_gatt_unsubscribe does just that. Made
// on first use and never destroyed.
std::recursive_mutex& lock() {
    static std::recursive_mutex& m = *new std::recursive_mutex;
    return m;
}

// Called on link-up and on registration, whichever comes first, so the host's services get the
// lowest handles before any firmware service is numbered.
void ensure_builtin() {
    if (services.empty()) {
        number({builtin, std::size(builtin), nullptr});
    }
}

void forget_services() {
    for (const span& s : services) {
        // The host's own span is skipped, since ensure_builtin numbers it again below.
        for (size_t i = 0; s.svc && i < s.count; i++) {
            s.attrs[i].handle = 0;
        }
    }
    services.clear();
    changed_ccc = {};
    // Must follow the clear: it adds the host's services only to an empty list.
    ensure_builtin();
}

const tn_att::database* database() {
    return &db;
}

bt_gatt_attr* find_attr(uint16_t handle) {
    for (const span& s : services) {
        if (s.count && handle >= s.attrs[0].handle && handle <= s.attrs[s.count - 1].handle) {
            // Indexing works because handles within a span have no gaps: in a service at 10 to 13,
            // handle 12 is attrs[2].
            return &s.attrs[handle - s.attrs[0].handle];
        }
    }
    return nullptr;
}

const bt_gatt_attr* ccc_of(const bt_gatt_attr* attr) {
    if (!attr || !attr->handle) {
        return nullptr;
    }
    // Searches upward from either a declaration or its value, and ends at the next characteristic,
    // the next service or a gap, so it can't return another characteristic's CCC. The counter is
    // 32 bits wide because a 16-bit one would wrap after 0xFFFF and never end the loop.
    for (uint32_t h = attr->handle + 1u; h <= 0xFFFF; h++) {
        const bt_gatt_attr* a = find_attr(uint16_t(h));
        if (!a || is_service_decl(*a) || bt_uuid_cmp(a->uuid, BT_UUID_GATT_CHRC) == 0) {
            return nullptr;
        }
        if (is_managed_ccc(a)) {
            return a;
        }
    }
    return nullptr;
}

uint16_t ccc_value(const bt_gatt_attr* ccc, const bt_addr_le_t* peer) {
    bt_gatt_ccc_cfg* c = cfg_of(ccc_data(ccc), peer);
    return c ? c->value : 0;
}

// BT_ADDR_LE_ANY clears every peer. Only the live values go: the bond's stored copy is not
// touched, which is what lets ccc_restore bring them back.
void ccc_forget(const bt_addr_le_t* peer) {
    bool all = bt_addr_le_eq(peer, BT_ADDR_LE_ANY);
    for_each_ccc([&](bt_gatt_attr* a) {
        for (bt_gatt_ccc_cfg& c : ccc_data(a)->cfg) {
            if (all || bt_addr_le_eq(&c.peer, peer)) {
                c = {};
            }
        }
        // Once per CCC, after all its slots are cleared, so cfg_changed runs at most once for
        // each.
        ccc_changed(a);
    });
}

void ccc_store(tn_bt_link* link) {
    std::vector<tn_bt_ccc_record> records;
    for_each_ccc([&](bt_gatt_attr* a) {
        // Zeros are left out, as a peer without a value reads as 0 anyway. Beyond
        // TN_BT_BOND_CCC_MAX records, those with the highest handles are cut off.
        if (uint16_t v = ccc_value(a, &link->remote)) {
            records.push_back({a->handle, v});
        }
    });
    tn_bt_bond_ccc_store(0, &link->remote, records.data(), std::min(records.size(), TN_BT_BOND_CCC_MAX));
}

void ccc_restore(bt_conn* conn, tn_bt_link* link) {
    tn_bt_ccc_record records[TN_BT_BOND_CCC_MAX];
    size_t n = tn_bt_bond_ccc_load(0, &link->remote, records, TN_BT_BOND_CCC_MAX);
    for (size_t i = 0; i < n; i++) {
        bt_gatt_attr* a = find_attr(records[i].handle);
        // A stored handle the program no longer serves as a CCC is passed over.
        if (!a || !is_managed_ccc(a)) {
            continue;
        }
        bt_gatt_ccc_managed_user_data* d = ccc_data(a);
        // The firmware may refuse a restored value just as it may a written one; the peer then
        // stays at 0 for this CCC.
        if (d->cfg_write && d->cfg_write(conn, a, records[i].value) < 0) {
            continue;
        }
        ccc_set(a, &link->remote, records[i].value);
    }
    // Saves the values now in force, without the records passed over or refused above.
    ccc_store(link);
}

}  // namespace tn_gatt

using namespace tn_gatt;

extern "C" {

int bt_gatt_service_register(bt_gatt_service* svc) {
    std::lock_guard<std::recursive_mutex> g(lock());
    ensure_builtin();
    if (!svc || !svc->attrs || svc->attr_count == 0 || !is_service_decl(svc->attrs[0])) {
        return -EINVAL;
    }
    if (bt_gatt_service_is_registered(svc)) {
        return -EALREADY;
    }
    // Added as size_t so the sum can't wrap: after handle 9, 65526 attributes just fit and 65527
    // are refused.
    if (size_t(last_handle()) + svc->attr_count > 0xFFFF) {
        return -ENOMEM;
    }
    number({svc->attrs, svc->attr_count, svc});
    return 0;
}

int bt_gatt_service_unregister(bt_gatt_service* svc) {
    std::lock_guard<std::recursive_mutex> g(lock());
    // Testing s.svc first keeps a null argument from matching the host's own span.
    auto it = std::find_if(services.begin(), services.end(), [&](const span& s) { return s.svc && s.svc == svc; });
    if (it == services.end()) {
        return -ENOENT;
    }
    for (size_t i = 0; i < it->count; i++) {
        // Handle 0 marks an attribute as unregistered, and ccc_of and
        // bt_gatt_attr_value_handle_attr return null for it. Other services keep their handles.
        it->attrs[i].handle = 0;
    }
    services.erase(it);
    return 0;
}

bool bt_gatt_service_is_registered(const bt_gatt_service* svc) {
    std::lock_guard<std::recursive_mutex> g(lock());
    return std::any_of(services.begin(), services.end(), [&](const span& s) { return s.svc && s.svc == svc; });
}

ssize_t bt_gatt_attr_read(bt_conn*, const bt_gatt_attr*, void* buf, uint16_t buf_len, uint16_t offset,
                          const void* value, uint16_t value_len) {
    // An offset equal to the length is allowed and returns 0 bytes, which is how a long read finds
    // the end. For a 30-byte value and a 22-byte buffer, offset 22 gives the last 8 bytes.
    if (offset > value_len) {
        return BT_GATT_ERR(BT_ATT_ERR_INVALID_OFFSET);
    }
    uint16_t n = std::min<uint16_t>(buf_len, uint16_t(value_len - offset));
    if (n) {
        memcpy(buf, static_cast<const uint8_t*>(value) + offset, n);
    }
    return n;
}

ssize_t bt_gatt_attr_read_service(bt_conn* conn, const bt_gatt_attr* attr, void* buf, uint16_t len,
                                  uint16_t offset) {
    tn_att::uuid u = att_uuid(static_cast<const bt_uuid*>(attr->user_data));
    return bt_gatt_attr_read(conn, attr, buf, len, offset, u.bytes, u.len);
}

ssize_t bt_gatt_attr_read_chrc(bt_conn* conn, const bt_gatt_attr* attr, void* buf, uint16_t len, uint16_t offset) {
    const auto* chrc = static_cast<const bt_gatt_chrc*>(attr->user_data);
    // A declaration made before registration names its value as the next attribute.
    uint16_t value_handle = chrc->value_handle ? chrc->value_handle : uint16_t(attr->handle + 1);
    tn_att::uuid u = att_uuid(chrc->uuid);
    // Room for the properties, the handle and the longest UUID: 1 + 2 + 16 bytes. A 16-bit UUID
    // makes a value of 5; the host's device name declaration at handle 2 begins 02 03 00.
    uint8_t v[19] = {chrc->properties, uint8_t(value_handle), uint8_t(value_handle >> 8)};
    memcpy(v + 3, u.bytes, u.len);
    return bt_gatt_attr_read(conn, attr, buf, len, offset, v, uint16_t(3 + u.len));
}

ssize_t bt_gatt_attr_read_ccc(bt_conn* conn, const bt_gatt_attr* attr, void* buf, uint16_t len, uint16_t offset) {
    std::lock_guard<std::recursive_mutex> g(lock());
    const bt_addr_le_t* peer = peer_of(conn);
    // The asking peer's own value, not the OR in d->value; a connection without a link reads 0.
    uint16_t v = peer ? ccc_value(attr, peer) : 0;
    uint8_t bytes[2] = {uint8_t(v), uint8_t(v >> 8)};
    return bt_gatt_attr_read(conn, attr, buf, len, offset, bytes, 2);
}

ssize_t bt_gatt_attr_write_ccc(bt_conn* conn, const bt_gatt_attr* attr, const void* buf, uint16_t len,
                               uint16_t offset, uint8_t) {
    std::lock_guard<std::recursive_mutex> g(lock());
    if (offset != 0) {
        return BT_GATT_ERR(BT_ATT_ERR_INVALID_OFFSET);
    }
    if (len == 0 || len > 2) {
        return BT_GATT_ERR(BT_ATT_ERR_INVALID_ATTRIBUTE_LEN);
    }
    tn_bt_link* link = tn_bt_conn_link(conn);
    if (!link) {
        return BT_GATT_ERR(BT_ATT_ERR_UNLIKELY);
    }
    const auto* p = static_cast<const uint8_t*>(buf);
    // A single byte is taken as the low half: 01 alone and 01 00 both give 1.
    uint16_t value = uint16_t(p[0] | (len == 2 ? p[1] << 8 : 0));
    bt_gatt_ccc_managed_user_data* d = ccc_data(attr);
    if (d->cfg_write) {
        // Asked before anything is stored, so a refusal leaves the peer's old value in force and
        // its error goes back to the peer.
        ssize_t r = d->cfg_write(conn, attr, value);
        if (r < 0) {
            return r;
        }
    }
    if (!ccc_set(attr, &link->remote, value)) {
        return BT_GATT_ERR(BT_ATT_ERR_INSUFFICIENT_RESOURCES);
    }
    if (link->bonded) {
        // Saves all of this peer's CCC values, not just the one written.
        ccc_store(link);
    }
    return len;
}

ssize_t bt_gatt_attr_read_cud(bt_conn* conn, const bt_gatt_attr* attr, void* buf, uint16_t len, uint16_t offset) {
    const char* text = static_cast<const char*>(attr->user_data);
    // A null text reads as an empty description.
    return bt_gatt_attr_read(conn, attr, buf, len, offset, text, text ? uint16_t(strlen(text)) : 0);
}

uint16_t bt_gatt_attr_get_handle(const bt_gatt_attr* attr) {
    return attr ? attr->handle : 0;
}

bt_gatt_attr* bt_gatt_attr_value_handle_attr(const bt_gatt_attr* attr) {
    std::lock_guard<std::recursive_mutex> g(lock());
    // Given a characteristic's declaration, this is its value, which has the next handle. Null for
    // an attribute that is not registered.
    return attr && attr->handle ? find_attr(uint16_t(attr->handle + 1)) : nullptr;
}

}  // extern "C"
