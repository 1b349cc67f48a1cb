// The file-transfer service's wire format (protocol version 4): packed
// little-endian structures, each starting with its command byte. Requests
// arrive as writes of the transfer characteristic, in as many packets as the
// central likes; replies leave as its notifications, which the central reads
// as one byte stream and splits by these structures. Paths follow their
// header as UTF-8 without a terminating zero. The board and its host build
// are little-endian, so the structures are the bytes on the wire.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t FILE_TRANSFER_PROTOCOL_VERSION = 4;

enum : uint8_t {
    FILE_TRANSFER_READ = 0x10,
    FILE_TRANSFER_READ_DATA = 0x11,
    FILE_TRANSFER_READ_PACING = 0x12,
    FILE_TRANSFER_WRITE = 0x20,
    FILE_TRANSFER_WRITE_PACING = 0x21,
    FILE_TRANSFER_WRITE_DATA = 0x22,
    FILE_TRANSFER_DELETE = 0x30,
    FILE_TRANSFER_DELETE_STATUS = 0x31,
    FILE_TRANSFER_MKDIR = 0x40,
    FILE_TRANSFER_MKDIR_STATUS = 0x41,
    FILE_TRANSFER_LISTDIR = 0x50,
    FILE_TRANSFER_LISTDIR_ENTRY = 0x51,
    FILE_TRANSFER_MOVE = 0x60,
    FILE_TRANSFER_MOVE_STATUS = 0x61,
};

enum : uint8_t {
    FILE_TRANSFER_STATUS_OK = 1,
    FILE_TRANSFER_STATUS_ERROR = 2,
    FILE_TRANSFER_STATUS_NO_FILE = 3,   // listings only
    FILE_TRANSFER_STATUS_PROTOCOL = 4,  // not what the board expected next
    FILE_TRANSFER_STATUS_READ_ONLY = 5, // another writer holds the volume
};

// Flags of a listing entry.
inline constexpr uint32_t FILE_TRANSFER_ENTRY_DIRECTORY = 1;

#pragma pack(push, 1)

struct file_transfer_read_command_t {
    uint8_t command;
    uint8_t reserved;
    uint16_t path_length;
    uint32_t chunk_offset;
    uint32_t chunk_size;
};

struct file_transfer_read_data_t {
    uint8_t command;
    uint8_t status;
    uint16_t reserved;
    uint32_t chunk_offset;
    uint32_t total_length;
    uint32_t data_size;
};

struct file_transfer_read_pacing_t {
    uint8_t command;
    uint8_t status;
    uint16_t reserved;
    uint32_t chunk_offset;
    uint32_t chunk_size;
};

struct file_transfer_write_command_t {
    uint8_t command;
    uint8_t reserved;
    uint16_t path_length;
    uint32_t offset;
    uint64_t modification_time;
    uint32_t total_length;
};

struct file_transfer_write_pacing_t {
    uint8_t command;
    uint8_t status;
    uint16_t reserved;
    uint32_t offset;
    uint64_t truncated_time;
    uint32_t free_space;
};

struct file_transfer_write_data_t {
    uint8_t command;
    uint8_t status;
    uint16_t reserved;
    uint32_t offset;
    uint32_t data_size;
};

// The delete and listdir requests.
struct file_transfer_path_command_t {
    uint8_t command;
    uint8_t reserved;
    uint16_t path_length;
};

// The delete, move and protocol-error replies.
struct file_transfer_status_t {
    uint8_t command;
    uint8_t status;
};

struct file_transfer_mkdir_command_t {
    uint8_t command;
    uint8_t reserved;
    uint16_t path_length;
    uint32_t reserved2;
    uint64_t modification_time;
};

struct file_transfer_mkdir_status_t {
    uint8_t command;
    uint8_t status;
    uint16_t reserved;
    uint32_t reserved2;
    uint64_t truncated_time;
};

struct file_transfer_listdir_entry_t {
    uint8_t command;
    uint8_t status;
    uint16_t path_length;
    uint32_t entry_number;
    uint32_t entry_count;
    uint32_t flags;
    uint64_t truncated_time;
    uint32_t file_size;
};

// The old path follows, then one separator byte, then the new path.
struct file_transfer_move_command_t {
    uint8_t command;
    uint8_t reserved;
    uint16_t old_path_length;
    uint16_t new_path_length;
};

#pragma pack(pop)

static_assert(sizeof(file_transfer_read_command_t) == 12 && offsetof(file_transfer_read_command_t, chunk_size) == 8);
static_assert(sizeof(file_transfer_read_data_t) == 16 && offsetof(file_transfer_read_data_t, data_size) == 12);
static_assert(sizeof(file_transfer_read_pacing_t) == 12 && offsetof(file_transfer_read_pacing_t, chunk_size) == 8);
static_assert(sizeof(file_transfer_write_command_t) == 20 &&
              offsetof(file_transfer_write_command_t, modification_time) == 8 &&
              offsetof(file_transfer_write_command_t, total_length) == 16);
static_assert(sizeof(file_transfer_write_pacing_t) == 20 &&
              offsetof(file_transfer_write_pacing_t, truncated_time) == 8 &&
              offsetof(file_transfer_write_pacing_t, free_space) == 16);
static_assert(sizeof(file_transfer_write_data_t) == 12 && offsetof(file_transfer_write_data_t, data_size) == 8);
static_assert(sizeof(file_transfer_path_command_t) == 4 && sizeof(file_transfer_status_t) == 2);
static_assert(sizeof(file_transfer_mkdir_command_t) == 16 &&
              offsetof(file_transfer_mkdir_command_t, modification_time) == 8);
static_assert(sizeof(file_transfer_mkdir_status_t) == 16 &&
              offsetof(file_transfer_mkdir_status_t, truncated_time) == 8);
static_assert(sizeof(file_transfer_listdir_entry_t) == 28 &&
              offsetof(file_transfer_listdir_entry_t, entry_number) == 4 &&
              offsetof(file_transfer_listdir_entry_t, flags) == 12 &&
              offsetof(file_transfer_listdir_entry_t, truncated_time) == 16 &&
              offsetof(file_transfer_listdir_entry_t, file_size) == 24);
static_assert(sizeof(file_transfer_move_command_t) == 6);
