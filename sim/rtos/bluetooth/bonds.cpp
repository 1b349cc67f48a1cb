// Bonds of identity 0 (at most CONFIG_BT_MAX_PAIRED, oldest first; a new one
// beyond that replaces the oldest) and the settings file that keeps them
// with the identity across resets and power cycles. The file is written
// whole to a temporary file and renamed over the old one, mode 0600 both.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "sim/board/air/air.h"
#include "sim/rtos/bluetooth/host_internal.h"
#include "sim/rtos/bluetooth/settings_file.h"
#include "zephyr/settings/settings.h"
#include "zephyr/sys/printk.h"

namespace tn_bt {
namespace {

// Both objects are guarded by `mu`. They are never destroyed, so code still running while the
// process exits can use them.
std::vector<bond>& bonds = *new std::vector<bond>;
std::string& settings_path = *new std::string;

// A null address and BT_ADDR_LE_ANY both mean every peer.
bool is_any(const bt_addr_le_t* addr) {
    return !addr || bt_addr_le_eq(addr, BT_ADDR_LE_ANY);
}

// Needs `mu` held, so that the identity and the bonds belong to the same moment. An identity equal
// to BT_ADDR_LE_ANY is marked as absent, and settings_load then leaves the current one alone.
tn_bt_settings_image image_locked() {
    tn_bt_settings_image image;
    image.identity = identity_locked();
    image.has_identity = !bt_addr_le_eq(&image.identity, BT_ADDR_LE_ANY);
    for (const bond& b : bonds) {
        tn_bt_settings_bond s{b.addr, {}, b.level, b.ccc};
        memcpy(s.ltk, b.ltk, 16);
        image.bonds.push_back(s);
    }
    return image;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string tmp = path + ".new";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return false;
    }
    // The mode given to open() applies only when the file is created, so fchmod also covers a
    // temporary file left from an earlier run. A short write counts as a failure.
    bool ok = fchmod(fd, 0600) == 0 && write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    // close() stands on the left so that the descriptor is closed even when an earlier step
    // failed.
    ok = close(fd) == 0 && ok;
    // The rename happens only after every earlier step succeeded; on a failure the old settings
    // file stays as it was.
    return ok && rename(tmp.c_str(), path.c_str()) == 0;
}

// The address is captured by value because the report runs later on the receive queue, when the
// bond is already erased. The ATT layer hears of it before the application's callbacks do.
void report_deleted(const bt_addr_le_t& addr) {
    tn_bt_rx_submit([addr] {
        tn_bt_att_bond_deleted(BT_ID_DEFAULT, &addr);
        foreach_auth_info_cb([&](const bt_conn_auth_info_cb& cb) {
            if (cb.bond_deleted) {
                cb.bond_deleted(BT_ID_DEFAULT, &addr);
            }
        });
    });
}

std::vector<bond>::iterator find_locked(const bt_addr_le_t& addr) {
    return std::find_if(bonds.begin(), bonds.end(), [&](const bond& b) { return bt_addr_le_eq(&b.addr, &addr); });
}

}  // namespace

// The pointer refers into `bonds`, so it may be used only while `mu` stays held and no bond is
// added or removed.
const bond* bond_find_locked(const bt_addr_le_t& addr) {
    auto it = find_locked(addr);
    return it == bonds.end() ? nullptr : &*it;
}

// Takes `mu` itself, so callers must have released it. The image is encoded under the lock but
// written outside it, which keeps file access from holding up the host. With an empty path the
// bonds live in memory only.
void settings_save_all() {
    std::vector<uint8_t> bytes;
    std::string path;
    {
        std::lock_guard<std::mutex> g(mu);
        bytes = tn_bt_settings_encode(image_locked());
        path = settings_path;
    }
    if (!path.empty() && !write_file(path, bytes)) {
        printk("bt: cannot write the settings file %s: %s\n", path.c_str(), strerror(errno));
    }
}

void bond_add(const bond& b) {
    std::vector<bt_addr_le_t> dropped;
    {
        std::lock_guard<std::mutex> g(mu);
        auto it = find_locked(b.addr);
        // Pairing again with a known peer makes it the newest bond and evicts nobody. With room
        // for two and A, B stored, adding A gives B, A; adding C after that drops B and gives A,
        // C.
        if (it != bonds.end()) {
            bonds.erase(it);
        } else if (bonds.size() >= size_t(CONFIG_BT_MAX_PAIRED)) {
            dropped.push_back(bonds.front().addr);
            bonds.erase(bonds.begin());
        }
        bonds.push_back(b);
    }
    // Only an evicted bond is reported as deleted, not one replaced for the same peer.
    for (const bt_addr_le_t& a : dropped) {
        report_deleted(a);
    }
    settings_save_all();
}

void bonds_reset() {
    std::lock_guard<std::mutex> g(mu);
    bonds.clear();
}

}  // namespace tn_bt

using namespace tn_bt;

// Only sets the path; nothing is read until settings_load. An empty directory turns the file off.
void tn_bt_settings_attach(const std::string& state_dir) {
    std::lock_guard<std::mutex> g(mu);
    settings_path = state_dir.empty() ? std::string() : state_dir + "/bt-settings.bin";
}

std::string tn_bt_settings_path() {
    std::lock_guard<std::mutex> g(mu);
    return settings_path;
}

int tn_bt_bond_ccc_store(uint8_t id, const bt_addr_le_t* peer, const tn_bt_ccc_record* records, size_t count) {
    if (count > TN_BT_BOND_CCC_MAX) {
        return -ZEPHYR_ENOMEM;
    }
    {
        std::lock_guard<std::mutex> g(mu);
        auto it = find_locked(*peer);
        if (id != BT_ID_DEFAULT || it == bonds.end()) {
            return -ZEPHYR_ENOENT;
        }
        // The new records replace the old ones as a whole, so a count of 0 clears them.
        it->ccc.assign(records, records + count);
    }
    settings_save_all();
    return 0;
}

// Copies at most `max` records and drops the rest without notice. A result of 0 means either no
// bond or a bond without records.
size_t tn_bt_bond_ccc_load(uint8_t id, const bt_addr_le_t* peer, tn_bt_ccc_record* out, size_t max) {
    std::lock_guard<std::mutex> g(mu);
    auto it = find_locked(*peer);
    if (id != BT_ID_DEFAULT || it == bonds.end()) {
        return 0;
    }
    size_t n = std::min(max, it->ccc.size());
    std::copy_n(it->ccc.begin(), n, out);
    return n;
}

extern "C" {

int settings_load(void) {
    std::string path = tn_bt_settings_path();
    if (path.empty()) {
        return 0;
    }
    std::ifstream in(path, std::ios::binary);
    // A file that does not exist counts as success, as on a first start; other open failures give
    // -ZEPHYR_EIO.
    if (!in) {
        return errno == ENOENT ? 0 : -ZEPHYR_EIO;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tn_bt_settings_image image;
    std::string why;
    // A decoding failure does not end the load: the code goes on with what the image holds and
    // still returns 0.
    if (!tn_bt_settings_decode(bytes.data(), bytes.size(), image, why)) {
        printk("bt: the settings file %s is damaged (%s): its bonds are dropped\n", path.c_str(), why.c_str());
    }
    {
        std::lock_guard<std::mutex> g(mu);
        if (image.has_identity) {
            tn_bt::identity_restore_locked(image.identity);
        }
        // The loaded bonds replace those in memory rather than being merged with them.
        bonds.clear();
        for (const tn_bt_settings_bond& s : image.bonds) {
            bond b{s.addr, {}, s.level, s.ccc};
            memcpy(b.ltk, s.ltk, 16);
            bonds.push_back(b);
        }
    }
    return 0;
}

void bt_foreach_bond(uint8_t id, void (*func)(const struct bt_bond_info* info, void* user_data), void* user_data) {
    std::vector<bt_bond_info> found;
    {
        std::lock_guard<std::mutex> g(mu);
        if (id != BT_ID_DEFAULT) {
            return;
        }
        for (const bond& b : bonds) {
            found.push_back({b.addr});
        }
    }
    // The callbacks run on a copy with `mu` released, so one may call bt_unpair, which takes the
    // lock itself. A bond removed meanwhile is still visited.
    for (const bt_bond_info& info : found) {
        func(&info, user_data);
    }
}

int bt_unpair(uint8_t id, const bt_addr_le_t* addr) {
    if (id != BT_ID_DEFAULT) {
        return -ZEPHYR_EINVAL;
    }
    std::vector<bt_addr_le_t> removed;
    {
        std::lock_guard<std::mutex> g(mu);
        for (auto it = bonds.begin(); it != bonds.end();) {
            if (is_any(addr) || bt_addr_le_eq(&it->addr, addr)) {
                removed.push_back(it->addr);
                it = bonds.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Runs after `mu` is released, because both the walk and bt_conn_disconnect lock it. Links are
    // matched by address whether or not a bond was found, so unpairing an unbonded peer still
    // disconnects it.
    tn_bt_link_foreach([&](tn_bt_link* link) {
        if (is_any(addr) || bt_addr_le_eq(&link->remote, addr)) {
            bt_conn_disconnect(link->conn, BT_HCI_ERR_REMOTE_USER_TERM_CONN);
        }
    });
    for (const bt_addr_le_t& a : removed) {
        report_deleted(a);
    }
    settings_save_all();
    return 0;
}
}
