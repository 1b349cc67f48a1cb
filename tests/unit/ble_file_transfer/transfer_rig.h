// The file-transfer service on the simulated air, as a phone-like central
// reaches it: the board's host and adapter up, the drive (ZINNWORTH, in a
// flash file the outside tools read) mounted, the service started, and a
// scripted central connected, paired and subscribed to the transfer
// characteristic. The test thread stands in for the workflow: it runs the
// request step while it waits for the replies, which it reads back as the
// one byte stream the notifications make and splits by the reply
// structures. Requests and expected replies are spelled out byte by byte
// here, independently of the firmware's own structures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/drive/drive_support.h"

struct fs_user_mount_t;

namespace ftrig {

using bytes = std::vector<uint8_t>;

// Little-endian pieces of a request or an expected reply.
struct le {
    bytes b;
    le& u8(uint32_t v);
    le& u16(uint32_t v);
    le& u32(uint32_t v);
    le& u64(uint64_t v);
    le& text(const std::string& s);
    le& raw(const bytes& more);
    operator bytes() const { return b; }
};

bytes read_request(const std::string& path, uint32_t offset, uint32_t size);
bytes pacing_request(uint32_t offset, uint32_t size);
bytes write_request(const std::string& path, uint32_t offset, uint64_t mtime_ns, uint32_t total);
bytes write_data(uint32_t offset, const std::string& data);
bytes path_request(uint8_t command, const std::string& path);  // delete 0x30, listdir 0x50
bytes mkdir_request(const std::string& path, uint64_t mtime_ns);
bytes move_request(const std::string& from, const std::string& to);

bytes read_reply(uint32_t offset, uint32_t total, const std::string& data);
bytes write_reply(uint32_t offset, uint64_t stamp_ns, uint32_t free_space);
bytes status_reply(uint8_t command, uint8_t status);
// A failed reply of `size` bytes: command and status, then zeros.
bytes failed_reply(uint8_t command, uint8_t status, size_t size);
bytes entry_reply(uint32_t index, uint32_t count, bool dir, uint64_t mtime_ns, uint32_t size, const std::string& name);

class Rig {
public:
    // A central with this ATT MTU; paired and subscribed unless told not to.
    explicit Rig(uint16_t mtu = 247, bool pair = true);
    ~Rig();

    // Writes one packet without response (split at the link's limit when longer) and
    // waits until the board has it.
    void send(const bytes& packet);
    // Writes the request in packets of at most `piece` bytes.
    void send_split(const bytes& request, size_t piece);
    // Runs the request step until `count` whole replies came; they are taken in order.
    std::vector<bytes> replies(size_t count);
    // Every notification the central got so far, taken.
    std::vector<bytes> notifications();

    // The drive as the outside tools see it, after the board has written everything back.
    drivetest::Tree tree();
    std::string fsck();
    void put(const std::string& path, const std::string& text);
    bool write_claimed() const;
    fs_user_mount_t* volume() const;

    std::string peer = "phone";
    uint16_t transfer_handle = 0;
    uint16_t version_handle = 0;
    size_t packet_limit = 20;

private:
    void connect(uint16_t mtu, bool pair);
    void pump();
    bytes stream;
    std::vector<bytes> packets;
    drivetest::TempDir tmp;
};

}  // namespace ftrig
