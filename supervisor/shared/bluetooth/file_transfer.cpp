/*
 * The BLE file-transfer service: a bonded central reads, writes, lists,
 * creates, deletes and moves files on the drive by writing requests to the
 * transfer characteristic; replies go back as its notifications.
 *
 * Everything lives in static storage, outside the collected heap, because
 * the workflow step runs between programs too. A request may arrive in many
 * packets: they are joined in `current_command` until the request's header
 * and path are all there. `next_command` says what the next packet must be;
 * a read or an upload that goes on over several round trips keeps the one
 * open file (`active_file`) between them, and an upload also keeps the
 * volume's write claim (`active_mount` is non-null exactly while it does).
 * Whatever ends a transfer early (a new request, a protocol error, the link
 * dropping) closes that file and gives the claim back, so a Python writer or
 * the USB host is never locked out by a transfer nobody will finish.
 *
 * The central is not trusted: paths are rewritten into one plain absolute
 * form before any volume sees them (".." is refused), a packet that does not
 * fit the assembly buffer resets the request, and an upload's data must come
 * at the offset the board announced and stay inside the announced total.
 *
 * Auto-reload is suspended from a request's first packet until it is done,
 * so a program is never restarted halfway through an upload, and triggered
 * once a request that may have changed the drive completes.
 */
#include "supervisor/shared/bluetooth/file_transfer.h"

#include <atomic>
#include <cstring>

#include "board/build_settings.h"
#include "extmod/vfs_fat.h"
#include "main.h"
#include "py/objlist.h"
#include "py/state.h"
#include "shared-bindings/_bleio/Characteristic.h"
#include "shared-bindings/_bleio/PacketBuffer.h"
#include "shared-bindings/_bleio/Service.h"
#include "supervisor/shared/bluetooth/file_transfer_path.h"
#include "supervisor/shared/bluetooth/file_transfer_wire.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/workflow.h"

namespace {

// B7D10000-4669-6C65-5472-616E73666572, least significant byte first; the
// characteristics' 16-bit values go into bytes 12-13.
constexpr uint8_t file_transfer_base_uuid[16] = {0x72, 0x65, 0x66, 0x73, 0x6E, 0x61, 0x72, 0x54,
                                                 0x65, 0x6C, 0x69, 0x46, 0x00, 0x00, 0xD1, 0xB7};
constexpr uint16_t version_uuid16 = 0x0100;
constexpr uint16_t transfer_uuid16 = 0x0200;

constexpr size_t max_packet = 512;
constexpr size_t command_room = 1024;
// Room an upload offers per round trip.
constexpr uint32_t write_window = 512;
// Largest piece of file data per write: a read's first reply, then the paced ones.
constexpr size_t read_piece = 16;
constexpr size_t paced_piece = 20;
// Listing entries: the header's first part when the packets are shorter than it, and a name's pieces.
constexpr size_t entry_first_part = 16;
constexpr size_t name_piece = 4;
constexpr size_t max_name = 255;

// What the next packet must be, besides the continuation commands 0x12 and 0x22.
enum : uint8_t {
    NEXT_ANY = 0,
    NEXT_MORE = 1,   // more bytes of the buffered request
    NEXT_RETRY = 2,  // the buffered request again, without reading (the volume was busy)
};

bleio_uuid_obj_t service_uuid;
bleio_uuid_obj_t version_uuid;
bleio_uuid_obj_t transfer_uuid;
qx_obj_t characteristic_items[2];
qx_obj_list_t characteristic_list;
bleio_service_obj_t supervisor_ble_service;
bleio_characteristic_obj_t version_characteristic;
bleio_characteristic_obj_t transfer_characteristic;
bleio_packet_buffer_obj_t _transfer_packet_buffer;
uint8_t transfer_ring[544];
uint8_t transfer_outgoing[2][max_packet];

uint8_t current_command[command_room];
size_t current_offset;
uint8_t next_command;
// The step runs on the main thread and, for a new link, on the receive work queue.
std::atomic<bool> running{false};
// The link went while a step was running: the step resets the request once it is out.
std::atomic<bool> reset_when_done{false};
supervisor_vfs_file_t active_file;
fs_user_mount_t* active_mount;
uint32_t total_write_length;
uint32_t next_write_offset;
uint64_t _truncated_time;

// --- replies ----------------------------------------------------------------

void send(const void* data, size_t len) {
    common_hal_bleio_packet_buffer_write(&_transfer_packet_buffer, static_cast<const uint8_t*>(data), len, nullptr,
                                         0);
}

void flush() {
    common_hal_bleio_packet_buffer_flush(&_transfer_packet_buffer);
}

// A reply longer than the packets (a listing entry's 28-byte header) goes in two writes.
void send_reply(const void* reply, size_t size) {
    qx_int_t packet_length = common_hal_bleio_packet_buffer_get_outgoing_packet_length(&_transfer_packet_buffer);
    const auto* bytes = static_cast<const uint8_t*>(reply);
    if (packet_length >= 0 && size > static_cast<size_t>(packet_length)) {
        send(bytes, entry_first_part);
        bytes += entry_first_part;
        size -= entry_first_part;
    }
    send(bytes, size);
}

// A failed reply: only command and status are non-zero.
void send_failure(uint8_t command, uint8_t status, size_t size) {
    uint8_t reply[sizeof(file_transfer_listdir_entry_t)] = {};
    reply[0] = command;
    reply[1] = status;
    send_reply(reply, size);
}

void send_status(uint8_t command, uint8_t status) {
    send_failure(command, status, sizeof(file_transfer_status_t));
}

template <typename T>
T request_header() {
    T header;
    memcpy(&header, current_command, sizeof header);
    return header;
}

// Whether the request's `needed` bytes are all there. When not, *next is
// what the step does: wait for more, or (past the buffer's limits) nothing
// more once the failed reply has gone, without touching the drive.
bool whole(size_t needed, uint8_t reply_command, size_t reply_size, uint8_t* next, size_t limit = command_room) {
    if (needed >= limit) {
        send_failure(reply_command, FILE_TRANSFER_STATUS_ERROR, reply_size);
        *next = NEXT_ANY;
        return false;
    }
    *next = NEXT_MORE;
    return current_offset >= needed;
}

// --- paths and transfers -------------------------------------------------------

// The volume of the path at `at` in the request, with the path inside it; null when the path is refused or
// lies on no usable volume.
const char* request_path(size_t at, size_t len) {
    char* path = reinterpret_cast<char*>(current_command + at);
    return file_transfer_clean_path(path, len) ? path : nullptr;
}

fs_user_mount_t* request_volume(size_t at, size_t len, const char** inside) {
    const char* path = request_path(at, len);
    return path == nullptr ? nullptr : supervisor_workflow_volume_for_path(path, inside);
}

// Closes the open file of a read or an upload and gives an upload's write claim back.
void end_transfer() {
    supervisor_vfs_close_file(&active_file);
    if (active_mount != nullptr) {
        filesystem_unlock(active_mount);
        active_mount = nullptr;
    }
}

// Forgets the request in progress, and any transfer it belonged to.
void reset_request() {
    end_transfer();
    next_command = NEXT_ANY;
    current_offset = 0;
    autoreload_resume(AUTORELOAD_SUSPEND_BLE);
}

uint64_t truncate_time(uint64_t ns) {
    int64_t seconds = static_cast<int64_t>(ns) / 1000000000;
    uint32_t even = static_cast<uint32_t>(seconds) & ~1u;
    return static_cast<uint64_t>(even) * 1000000000u;
}

// --- READ and READ_PACING -------------------------------------------------------

// Sends the chunk of the open file at `offset`; 0x12 while the file goes on past it.
uint8_t send_chunk(uint32_t offset, uint32_t size, size_t piece) {
    uint32_t file_size = supervisor_vfs_file_size(&active_file);
    uint32_t left = offset < file_size ? file_size - offset : 0;
    file_transfer_read_data_t reply = {FILE_TRANSFER_READ_DATA, FILE_TRANSFER_STATUS_OK, 0, offset, file_size,
                                       size < left ? size : left};
    send(&reply, sizeof reply);
    uint32_t sent = 0;
    if (reply.data_size != 0 && supervisor_vfs_seek_file(&active_file, offset) == FR_OK) {
        uint8_t data[paced_piece];
        while (sent < reply.data_size) {
            uint32_t want = reply.data_size - sent < piece ? reply.data_size - sent : piece;
            uint32_t got = 0;
            if (supervisor_vfs_read_file(&active_file, data, want, &got) != FR_OK || got == 0) {
                break;
            }
            send(data, got);
            sent += got;
        }
    }
    if (left > sent) {
        return FILE_TRANSFER_READ_PACING;
    }
    end_transfer();
    return NEXT_ANY;
}

uint8_t process_read() {
    auto request = request_header<file_transfer_read_command_t>();
    uint8_t next = NEXT_ANY;
    // A read keeps four bytes of the buffer spare.
    if (!whole(sizeof request + request.path_length, FILE_TRANSFER_READ_DATA, sizeof(file_transfer_read_data_t), &next,
               command_room - 4)) {
        return next;
    }
    const char* inside = nullptr;
    fs_user_mount_t* v = request_volume(sizeof request, request.path_length, &inside);
    if (v == nullptr || supervisor_vfs_open_file(v, inside, SUPERVISOR_VFS_FILE_READ, 0, &active_file) != FR_OK) {
        send_failure(FILE_TRANSFER_READ_DATA, FILE_TRANSFER_STATUS_ERROR, sizeof(file_transfer_read_data_t));
        return NEXT_ANY;
    }
    return send_chunk(request.chunk_offset, request.chunk_size, read_piece);
}

uint8_t process_read_pacing() {
    auto request = request_header<file_transfer_read_pacing_t>();
    if (!active_file.open || active_mount != nullptr) {
        // Pacing with no read pending: nothing to send.
        send_failure(FILE_TRANSFER_READ_DATA, FILE_TRANSFER_STATUS_ERROR, sizeof(file_transfer_read_data_t));
        return NEXT_ANY;
    }
    return send_chunk(request.chunk_offset, request.chunk_size, paced_piece);
}

// --- WRITE and WRITE_DATA -------------------------------------------------------

void send_write_pacing(uint32_t offset, uint32_t free_space) {
    file_transfer_write_pacing_t reply = {FILE_TRANSFER_WRITE_PACING, FILE_TRANSFER_STATUS_OK, 0, offset,
                                          _truncated_time, free_space};
    send(&reply, sizeof reply);
}

uint8_t fail_upload(uint8_t status) {
    end_transfer();
    send_failure(FILE_TRANSFER_WRITE_PACING, status, sizeof(file_transfer_write_pacing_t));
    return NEXT_ANY;
}

// The file ends at `offset`: cut it there and end the upload.
void finish_upload(uint32_t offset) {
    supervisor_vfs_seek_file(&active_file, offset);
    supervisor_vfs_truncate_file(&active_file);
    end_transfer();
}

uint8_t start_upload(fs_user_mount_t* v, const char* inside, const file_transfer_write_command_t& request) {
    if (!filesystem_lock(v)) {
        return fail_upload(FILE_TRANSFER_STATUS_READ_ONLY);
    }
    _truncated_time = truncate_time(request.modification_time);
    FRESULT res = supervisor_vfs_open_file(v, inside, SUPERVISOR_VFS_FILE_WRITE | SUPERVISOR_VFS_FILE_OPEN_ALWAYS,
                                           request.modification_time, &active_file);
    active_mount = v;
    if (res == FR_LOCKED) {
        end_transfer();
        return NEXT_RETRY;
    }
    // Starting past the end would leave a gap of whatever the freed clusters held.
    if (res != FR_OK || request.offset > supervisor_vfs_file_size(&active_file)) {
        return fail_upload(FILE_TRANSFER_STATUS_ERROR);
    }
    total_write_length = request.total_length;
    next_write_offset = request.offset;
    uint32_t room = write_window - request.offset % write_window;
    uint32_t left = request.total_length - request.offset;
    uint32_t free_space = room < left ? room : left;
    if (free_space == 0) {
        finish_upload(request.offset);
    }
    send_write_pacing(request.offset, free_space);
    if (free_space != 0) {
        return FILE_TRANSFER_WRITE_DATA;
    }
    flush();
    return NEXT_ANY;
}

uint8_t process_write() {
    auto request = request_header<file_transfer_write_command_t>();
    uint8_t next = NEXT_ANY;
    if (!whole(sizeof request + request.path_length, FILE_TRANSFER_WRITE_PACING,
               sizeof(file_transfer_write_pacing_t), &next)) {
        return next;
    }
    const char* inside = nullptr;
    fs_user_mount_t* v = request_volume(sizeof request, request.path_length, &inside);
    if (v == nullptr || request.offset > request.total_length) {
        return fail_upload(FILE_TRANSFER_STATUS_ERROR);
    }
    return start_upload(v, inside, request);
}

uint8_t process_write_data() {
    auto request = request_header<file_transfer_write_data_t>();
    uint8_t next = NEXT_ANY;
    if (!whole(sizeof request + size_t{request.data_size}, FILE_TRANSFER_WRITE_PACING,
               sizeof(file_transfer_write_pacing_t), &next)) {
        if (next == NEXT_ANY) {
            end_transfer();
        }
        return next;
    }
    // Only where the board asked for data, and never past the announced total.
    if (active_mount == nullptr || request.offset != next_write_offset ||
        request.data_size > total_write_length - request.offset) {
        return fail_upload(FILE_TRANSFER_STATUS_ERROR);
    }
    uint32_t done = 0;
    if (supervisor_vfs_seek_file(&active_file, request.offset) != FR_OK ||
        supervisor_vfs_write_file(&active_file, current_command + sizeof request, request.data_size, &done) !=
            FR_OK ||
        done != request.data_size) {
        return fail_upload(FILE_TRANSFER_STATUS_ERROR);
    }
    next_write_offset = request.offset + request.data_size;
    uint32_t left = total_write_length - next_write_offset;
    send_write_pacing(next_write_offset, left < write_window ? left : write_window);
    if (left != 0) {
        return FILE_TRANSFER_WRITE_DATA;
    }
    finish_upload(next_write_offset);
    flush();
    return NEXT_ANY;
}

// --- DELETE, MKDIR and MOVE ----------------------------------------------------------

// A change's status; once it succeeded it is flushed, so the central hears of it before a reload.
void send_outcome(uint8_t command, uint8_t status) {
    send_status(command, status);
    if (status == FILE_TRANSFER_STATUS_OK) {
        flush();
    }
}

uint8_t process_delete() {
    auto request = request_header<file_transfer_path_command_t>();
    uint8_t next = NEXT_ANY;
    if (!whole(sizeof request + request.path_length, FILE_TRANSFER_DELETE_STATUS, sizeof(file_transfer_status_t),
               &next)) {
        return next;
    }
    const char* path = request_path(sizeof request, request.path_length);
    FRESULT res = path == nullptr ? FR_INVALID_NAME : supervisor_workflow_delete_recursive(path);
    if (res == FR_LOCKED) {
        return NEXT_RETRY;
    }
    send_outcome(FILE_TRANSFER_DELETE_STATUS, res == FR_OK ? FILE_TRANSFER_STATUS_OK : FILE_TRANSFER_STATUS_ERROR);
    return NEXT_ANY;
}

uint8_t process_mkdir() {
    auto request = request_header<file_transfer_mkdir_command_t>();
    uint8_t next = NEXT_ANY;
    if (!whole(sizeof request + request.path_length, FILE_TRANSFER_MKDIR_STATUS, sizeof(file_transfer_mkdir_status_t),
               &next)) {
        return next;
    }
    const char* path = request_path(sizeof request, request.path_length);
    uint64_t stamp = truncate_time(request.modification_time);
    if (path == nullptr || supervisor_workflow_mkdir(path, stamp) != FR_OK) {
        send_failure(FILE_TRANSFER_MKDIR_STATUS, FILE_TRANSFER_STATUS_ERROR, sizeof(file_transfer_mkdir_status_t));
        return NEXT_ANY;
    }
    file_transfer_mkdir_status_t reply = {FILE_TRANSFER_MKDIR_STATUS, FILE_TRANSFER_STATUS_OK, 0, 0, stamp};
    send(&reply, sizeof reply);
    flush();
    return NEXT_ANY;
}

uint8_t process_move() {
    auto request = request_header<file_transfer_move_command_t>();
    size_t paths = size_t{request.old_path_length} + request.new_path_length;
    uint8_t next = NEXT_ANY;
    if (!whole(sizeof request + 1 + paths, FILE_TRANSFER_MOVE_STATUS, sizeof(file_transfer_status_t), &next)) {
        return next;
    }
    // Each path's zero goes where the separator, and the byte after the new path, were.
    const char* old_path = request_path(sizeof request, request.old_path_length);
    const char* new_path = request_path(sizeof request + 1 + request.old_path_length, request.new_path_length);
    FRESULT res = old_path == nullptr || new_path == nullptr ? FR_INVALID_NAME
                                                             : supervisor_workflow_move(old_path, new_path);
    uint8_t status = res == FR_OK                ? FILE_TRANSFER_STATUS_OK
                     : res == FR_WRITE_PROTECTED ? FILE_TRANSFER_STATUS_READ_ONLY
                                                 : FILE_TRANSFER_STATUS_ERROR;
    send_outcome(FILE_TRANSFER_MOVE_STATUS, status);
    return NEXT_ANY;
}

// --- LISTDIR ------------------------------------------------------------------------

size_t count_entries(supervisor_vfs_dir_t* dir, char* name) {
    size_t count = 0;
    bool is_dir = false;
    uint32_t size = 0;
    uint64_t mtime = 0;
    while (supervisor_vfs_readdir(dir, name, max_name + 1, &is_dir, &size, &mtime) == FR_OK && name[0] != 0) {
        count++;
    }
    supervisor_vfs_rewinddir(dir);
    return count;
}

void send_entries(supervisor_vfs_dir_t* dir) {
    static char name[max_name + 1];
    uint32_t count = static_cast<uint32_t>(count_entries(dir, name));
    for (uint32_t i = 0; i < count; i++) {
        bool is_dir = false;
        uint32_t size = 0;
        uint64_t mtime = 0;
        if (supervisor_vfs_readdir(dir, name, sizeof name, &is_dir, &size, &mtime) != FR_OK || name[0] == 0) {
            break;
        }
        size_t len = strlen(name);
        file_transfer_listdir_entry_t entry = {FILE_TRANSFER_LISTDIR_ENTRY, FILE_TRANSFER_STATUS_OK,
                                               static_cast<uint16_t>(len), i, count,
                                               is_dir ? FILE_TRANSFER_ENTRY_DIRECTORY : 0, mtime, size};
        send_reply(&entry, sizeof entry);
        for (size_t at = 0; at < len; at += name_piece) {
            send(name + at, len - at < name_piece ? len - at : name_piece);
        }
    }
    file_transfer_listdir_entry_t closing = {FILE_TRANSFER_LISTDIR_ENTRY, FILE_TRANSFER_STATUS_OK, 0, count, count,
                                             0, 0, 0};
    send_reply(&closing, sizeof closing);
}

uint8_t process_listdir() {
    if (common_hal_bleio_packet_buffer_get_outgoing_packet_length(&_transfer_packet_buffer) < 0) {
        return NEXT_ANY;
    }
    auto request = request_header<file_transfer_path_command_t>();
    uint8_t next = NEXT_ANY;
    if (!whole(sizeof request + request.path_length, FILE_TRANSFER_LISTDIR_ENTRY,
               sizeof(file_transfer_listdir_entry_t), &next)) {
        return next;
    }
    const char* inside = nullptr;
    fs_user_mount_t* v = request_volume(sizeof request, request.path_length, &inside);
    supervisor_vfs_dir_t dir = {};
    if (v == nullptr || supervisor_vfs_opendir(v, inside, &dir) != FR_OK) {
        send_failure(FILE_TRANSFER_LISTDIR_ENTRY, FILE_TRANSFER_STATUS_NO_FILE, sizeof(file_transfer_listdir_entry_t));
        return NEXT_ANY;
    }
    send_entries(&dir);
    supervisor_vfs_closedir(&dir);
    return NEXT_ANY;
}

// --- the request step ---------------------------------------------------------------

bool starts_request(uint8_t command) {
    return (command & 0x0F) == 0;
}

bool changes_drive(uint8_t command) {
    return command == FILE_TRANSFER_WRITE || command == FILE_TRANSFER_WRITE_DATA ||
           command == FILE_TRANSFER_DELETE || command == FILE_TRANSFER_MKDIR || command == FILE_TRANSFER_MOVE;
}

struct request_kind_t {
    uint8_t (*handler)();
    size_t header;  // the fixed part, which holds the lengths of the rest
};

request_kind_t request_kind(uint8_t command) {
    switch (command) {
        case FILE_TRANSFER_READ: return {process_read, sizeof(file_transfer_read_command_t)};
        case FILE_TRANSFER_READ_PACING: return {process_read_pacing, sizeof(file_transfer_read_pacing_t)};
        case FILE_TRANSFER_WRITE: return {process_write, sizeof(file_transfer_write_command_t)};
        case FILE_TRANSFER_WRITE_DATA: return {process_write_data, sizeof(file_transfer_write_data_t)};
        case FILE_TRANSFER_DELETE: return {process_delete, sizeof(file_transfer_path_command_t)};
        case FILE_TRANSFER_MKDIR: return {process_mkdir, sizeof(file_transfer_mkdir_command_t)};
        case FILE_TRANSFER_LISTDIR: return {process_listdir, sizeof(file_transfer_path_command_t)};
        case FILE_TRANSFER_MOVE: return {process_move, sizeof(file_transfer_move_command_t)};
        default: return {nullptr, 0};
    }
}

// The command a protocol-error reply names: the one the board waits for.
uint8_t expected_command() {
    return next_command > NEXT_RETRY || current_offset == 0 ? next_command : current_command[0];
}

// One packet (or a retry): false when the step must stop.
bool step_once() {
    qx_int_t size = 0;
    if (next_command != NEXT_RETRY) {
        size = common_hal_bleio_packet_buffer_readinto(&_transfer_packet_buffer, current_command + current_offset,
                                                       command_room - current_offset);
        if (size == 0) {
            return false;
        }
    }
    autoreload_suspend(AUTORELOAD_SUSPEND_BLE);
    if (size < 0) {
        // The central sent more than its request announced.
        send_status(expected_command(), FILE_TRANSFER_STATUS_PROTOCOL);
        reset_request();
        return false;
    }
    current_offset += static_cast<size_t>(size);
    uint8_t command = current_command[0];
    if (next_command > NEXT_MORE && !starts_request(command) && command != next_command) {
        send_status(next_command, FILE_TRANSFER_STATUS_PROTOCOL);
        current_offset = 0;
        autoreload_resume(AUTORELOAD_SUSPEND_BLE);
        return false;
    }
    request_kind_t kind = request_kind(command);
    uint8_t result = next_command;
    if (kind.handler != nullptr) {
        if (starts_request(command) && next_command > NEXT_RETRY) {
            end_transfer();  // the paced read or upload is abandoned
        }
        // Lengths are read once the whole header is in, never from an earlier request's bytes.
        result = current_offset < kind.header ? uint8_t{NEXT_MORE} : kind.handler();
    }
    next_command = result;
    if (result == NEXT_MORE || result == NEXT_RETRY) {
        return size != 0;
    }
    current_offset = 0;
    if (result == NEXT_ANY) {
        autoreload_resume(AUTORELOAD_SUSPEND_BLE);
        if (kind.handler != nullptr && changes_drive(command)) {
            autoreload_trigger();
        }
    }
    return size != 0;
}

void make_characteristic(bleio_characteristic_obj_t* c, bleio_uuid_obj_t* uuid, uint16_t uuid16, uint8_t props,
                         bleio_attribute_security_mode_t read_perm, bleio_attribute_security_mode_t write_perm,
                         size_t max_length, bool fixed, const uint8_t* value, size_t value_len) {
    uuid->base.type = &bleio_uuid_type;
    common_hal_bleio_uuid_construct(uuid, uuid16, file_transfer_base_uuid);
    c->base.type = &bleio_characteristic_type;
    common_hal_bleio_characteristic_construct(c, &supervisor_ble_service, 0, uuid, props, read_perm, write_perm,
                                              max_length, fixed, value, value_len, qx_const_none);
    // Static objects keep no pointer into a collected heap that goes with the program.
    c->descriptor_list = QX_OBJ_NULL;
}

// A change this service made triggers a reload; between programs there is
// none for its exception to stop (the main loop's wait reloads by itself, and
// the next program starts with no exception pending), yet left pending it
// would make the packet buffer refuse every reply until that program starts,
// and a central waiting for one would wait for ever.
void drop_reload_between_runs() {
    if (vm_is_running()) {
        return;
    }
    qx_obj_t reload = QX_OBJ_FROM_PTR(&QX_STATE_VM(qx_reload_exception));
    QX_STATE_THREAD(qx_pending_exception).compare_exchange_strong(reload, QX_OBJ_NULL);
}

}  // namespace

void supervisor_start_bluetooth_file_transfer() {
    service_uuid.base.type = &bleio_uuid_type;
    common_hal_bleio_uuid_construct(&service_uuid, tn_board_ble_file_service_uuid16, nullptr);
    characteristic_list = {{&qx_type_list}, 2, 0, characteristic_items};
    supervisor_ble_service.base.type = &bleio_service_type;
    _common_hal_bleio_service_construct(&supervisor_ble_service, &service_uuid, false,
                                        QX_OBJ_FROM_PTR(&characteristic_list));
    const uint8_t version[4] = {FILE_TRANSFER_PROTOCOL_VERSION, 0, 0, 0};
    make_characteristic(&version_characteristic, &version_uuid, version_uuid16, BLEIO_CHAR_PROP_READ,
                        SECURITY_MODE_OPEN, SECURITY_MODE_NO_ACCESS, sizeof version, true, version, sizeof version);
    make_characteristic(&transfer_characteristic, &transfer_uuid, transfer_uuid16,
                        BLEIO_CHAR_PROP_READ | BLEIO_CHAR_PROP_NOTIFY | BLEIO_CHAR_PROP_WRITE_NO_RESPONSE,
                        SECURITY_MODE_ENC_NO_MITM, SECURITY_MODE_ENC_NO_MITM, max_packet, false, nullptr, 0);
    _transfer_packet_buffer.base.type = &bleio_packet_buffer_type;
    _common_hal_bleio_packet_buffer_construct(&_transfer_packet_buffer, &transfer_characteristic, transfer_ring,
                                              sizeof transfer_ring, transfer_outgoing[0], transfer_outgoing[1],
                                              max_packet);
}

void supervisor_bluetooth_file_transfer_background() {
    if (running.exchange(true)) {
        return;
    }
    drop_reload_between_runs();
    while (step_once()) {
    }
    running = false;
    if (reset_when_done.exchange(false)) {
        reset_request();
    }
}

void supervisor_bluetooth_file_transfer_disconnected() {
    if (running) {
        reset_when_done = true;
        return;
    }
    reset_request();
}
