/*
 * The board's USB composite device on the RTOS's device stack, and the disk
 * driver through which the stack's mass-storage class reaches the ZINNWORTH
 * volume.
 *
 * Set-up runs once, on the main thread, after boot.py chose the functions.
 * Bus messages arrive on the system work queue and disk operations on the
 * mass-storage thread; the state they share with the main thread is a few
 * single-word flags. A host read, write or sync holds the volume's lock (the
 * FAT layer's, which every FAT call holds), so it never lands inside a FAT
 * call and the window refresh after a write cannot race the firmware's own
 * use of the window; beneath, the flash layer's mutex serialises the blocks. The
 * LOCKED claim is taken here at the host's first status query and kept until
 * the storage module releases it.
 *
 * Console output waits for the host only while a host holds the console
 * open (configured, awake, DTR); otherwise the CDC driver drops what does
 * not fit, so an unread console never blocks a program.
 */
#include "supervisor/shared/usb.h"

#include <atomic>
#include <cstring>
#include <initializer_list>

#include "board/build_settings.h"
#include "extmod/vfs_fat.h"
#include "lib/fatfs/fatfs.h"
#include "shared-bindings/usb_cdc/__init__.h"
#include "shared-module/storage/usb_drive.h"
#include "supervisor/port.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/reload.h"
#include "tn_hw.h"
#include "zephyr/drivers/uart.h"
#include "zephyr/storage/disk_access.h"
#include "zephyr/sys/printk.h"
#include "zephyr/usb/class/usbd_msc.h"
#include "zephyr/usb/usbd.h"

namespace {

constexpr uint16_t cdc_buffer_size = 1024;
constexpr uint32_t sector_size = 512;

constinit usbd_context main_usbd = {"main_usbd", tn_board_usb_vid, tn_board_usb_pid};
constinit usbd_desc_node main_lang = {USBD_DUT_STRING_LANG, nullptr, 0x0409};
constinit usbd_desc_node main_mfr = {USBD_DUT_STRING_MANUFACTURER, tn_board_usb_manufacturer, 0};
constinit usbd_desc_node main_product = {USBD_DUT_STRING_PRODUCT, tn_board_usb_product, 0};
constinit usbd_desc_node main_sn = {USBD_DUT_STRING_SERIAL_NUMBER, nullptr, 0};
constinit usbd_config_node main_fs_config = {0x80, 100};

constinit const usbd_msc_lun usbd_msc_lun_zinnworth_lun = {"ZINNWORTH", "Zephyr", "FlashDisk", "0.00"};

constinit usb_cdc_serial_obj_t usb_cdc_console_obj = {};
constinit usb_cdc_serial_obj_t usb_cdc_data_obj = {};
usb_cdc_serial_obj_t* console_port = nullptr;
usb_cdc_serial_obj_t* data_port = nullptr;

std::atomic<bool> usb_configured{false};
std::atomic<bool> usb_suspended{false};
std::atomic<bool> console_dtr{false};
std::atomic<bool> content_write{false};
std::atomic<bool> locked{false};
std::atomic<const device*> touch_cdc{nullptr};

// ---- the disk driver

fs_user_mount_t* volume() {
    return filesystem_zinnworth();
}

int _zephyr_disk_init(disk_info*) {
    printk("Initializing disk\n");
    return 0;
}

// The host writes only while the drive is writable by USB and the driver
// holds the claim, taking it when free.
bool host_may_write(fs_user_mount_t* v) {
    if (!filesystem_is_writable_by_usb(v)) {
        printk("Status: Read-only\n");
        return false;
    }
    if (!locked) {
        if (!blockdev_lock(v)) {
            printk("Status: Locked\n");
            return false;
        }
        locked = true;
    }
    return true;
}

int _zephyr_disk_status(disk_info*) {
    fs_user_mount_t* v = volume();
    if (!storage_usb_enabled() || v == nullptr) {
        if (v == nullptr) {
            printk("Status: No media\n");
        }
        return DISK_STATUS_NOMEDIA;
    }
    return host_may_write(v) ? DISK_STATUS_OK : DISK_STATUS_WR_PROTECT;
}

uint32_t disk_sector_count(fs_user_mount_t* v) {
    LBA_t count = 0;
    return disk_ioctl(v, GET_SECTOR_COUNT, &count) == RES_OK ? count : 0;
}

bool in_range(fs_user_mount_t* v, uint32_t sector, uint32_t count) {
    uint32_t total = disk_sector_count(v);
    return sector <= total && count <= total - sector;
}

int _zephyr_disk_read(disk_info*, uint8_t* buf, uint32_t sector, uint32_t count) {
    fs_user_mount_t* v = volume();
    if (v == nullptr || !in_range(v, sector, count)) {
        return -ZEPHYR_EIO;
    }
    tn_fat::VolumeHold hold(&v->fatfs);
    return disk_read(v, buf, sector, count) == RES_OK ? 0 : -ZEPHYR_EIO;
}

// The FAT layer may hold one of the written sectors in its window; the
// firmware's view must see what the host wrote. Called with the volume's
// lock held.
void refresh_window(FATFS& fs, const uint8_t* buf, uint32_t sector, uint32_t count) {
    if (fs.winsect != 0 && fs.winsect >= sector && fs.winsect - sector < count) {
        memcpy(fs.win, buf + size_t(fs.winsect - sector) * sector_size, sector_size);
    }
}

int _zephyr_disk_write(disk_info*, const uint8_t* buf, uint32_t sector, uint32_t count) {
    fs_user_mount_t* v = volume();
    if (v == nullptr || !in_range(v, sector, count) || count == 0) {
        return v == nullptr ? -ZEPHYR_EIO : 0;
    }
    // Checked again here, not only when the host last asked for the status:
    // the drive may have turned read-only for USB since.
    if (!host_may_write(v)) {
        return -ZEPHYR_EIO;
    }
    autoreload_suspend(AUTORELOAD_SUSPEND_USB);
    tn_fat::VolumeHold hold(&v->fatfs);
    // A failed write is reported, so the host does not believe its data safe.
    if (disk_write(v, buf, sector, count) != RES_OK) {
        return -ZEPHYR_EIO;
    }
    refresh_window(v->fatfs, buf, sector, count);
    // The last sector decides, so a run that starts in the reserved area
    // and reaches the FAT counts as a content write.
    if (sector + count - 1 >= v->fatfs.fatbase) {
        content_write = true;
    }
    return 0;
}

// The host takes a finished sync (and the stack's sync after every write) as
// its data being safe, so the flash cache is written back before it is
// answered; a failed write-back is reported. The reload follows the host's
// write either way: the firmware already sees what the host wrote.
bool flush_volume(fs_user_mount_t* v) {
    if (v == nullptr) {
        return true;
    }
    tn_fat::VolumeHold hold(&v->fatfs);
    return disk_ioctl(v, CTRL_SYNC, nullptr) == RES_OK;
}

int sync_disk(fs_user_mount_t* v) {
    bool flushed = flush_volume(v);
    autoreload_resume(AUTORELOAD_SUSPEND_USB);
    if (content_write.exchange(false)) {
        autoreload_trigger();
    }
    return flushed ? 0 : -ZEPHYR_EIO;
}

int _zephyr_disk_ioctl(disk_info*, uint8_t cmd, void* buff) {
    fs_user_mount_t* v = volume();
    switch (cmd) {
        case DISK_IOCTL_GET_SECTOR_COUNT:
            if (v == nullptr) {
                return -ZEPHYR_EIO;
            }
            *static_cast<uint32_t*>(buff) = disk_sector_count(v);
            return 0;
        case DISK_IOCTL_GET_SECTOR_SIZE: {
            WORD size = 0;
            if (v == nullptr || disk_ioctl(v, GET_SECTOR_SIZE, &size) != RES_OK) {
                return -ZEPHYR_EIO;
            }
            *static_cast<uint32_t*>(buff) = size;
            return 0;
        }
        case DISK_IOCTL_CTRL_SYNC:
            return sync_disk(v);
        default:
            printk("Unsupported disk ioctl %02x\n", cmd);
            return -ZEPHYR_ENOTSUP;
    }
}

constinit const disk_operations disk_ops = {_zephyr_disk_init, _zephyr_disk_status, _zephyr_disk_read,
                                            _zephyr_disk_write, _zephyr_disk_ioctl};
constinit disk_info zinnworth_disk = {"ZINNWORTH", &disk_ops};

// ---- bus messages

void update_console_flow_control() {
    if (console_port == nullptr) {
        return;
    }
    bool hold = usb_configured && !usb_suspended && console_dtr;
    uart_config cfg = {};
    cfg.flow_ctrl = hold ? UART_CFG_FLOW_CTRL_RTS_CTS : UART_CFG_FLOW_CTRL_NONE;
    uart_configure(console_port->uart_device, &cfg);
}

bool line_is(const device* dev, uint32_t ctrl, uint32_t want) {
    uint32_t value = 0;
    return uart_line_ctrl_get(dev, ctrl, &value) == 0 && value == want;
}

// The 1200-baud touch: a host that opens the port at 1200 baud and drops
// DTR asks for the bootloader's drive.
void check_touch(usbd_context* ctx, const device* dev) {
    if (dev == nullptr || dev != touch_cdc.load()) {
        return;
    }
    if (line_is(dev, UART_LINE_CTRL_BAUD_RATE, 1200) && line_is(dev, UART_LINE_CTRL_DTR, 0)) {
        usbd_disable(ctx);
        reset_to_bootloader();
    }
}

void _msg_cb(usbd_context* ctx, const usbd_msg* msg) {
    switch (msg->type) {
        case USBD_MSG_VBUS_READY:
            usb_configured = false;
            usbd_enable(ctx);
            break;
        case USBD_MSG_VBUS_REMOVED:
            usb_configured = false;
            usbd_disable(ctx);
            break;
        case USBD_MSG_CONFIGURATION:
            usb_configured = msg->status != 0;
            break;
        case USBD_MSG_RESET:
            usb_configured = false;
            usb_suspended = false;
            console_dtr = false;
            break;
        case USBD_MSG_SUSPEND:
            usb_suspended = true;
            break;
        case USBD_MSG_RESUME:
            usb_suspended = false;
            break;
        case USBD_MSG_CDC_ACM_CONTROL_LINE_STATE:
            if (console_port != nullptr && msg->dev == console_port->uart_device) {
                uint32_t dtr = 0;
                uart_line_ctrl_get(msg->dev, UART_LINE_CTRL_DTR, &dtr);
                console_dtr = dtr != 0;
            }
            break;
        default:
            break;
    }
    update_console_flow_control();
    if (msg->type == USBD_MSG_CDC_ACM_LINE_CODING || msg->type == USBD_MSG_CDC_ACM_CONTROL_LINE_STATE) {
        check_touch(ctx, msg->dev);
    }
}

// ---- set-up

usb_cdc_serial_obj_t* make_port(usb_cdc_serial_obj_t* obj, const char* device_name, bool console) {
    const device* dev = device_get_binding(device_name);
    auto* buffer = static_cast<uint8_t*>(port_malloc(cdc_buffer_size, false));
    if (dev == nullptr || buffer == nullptr) {
        port_free(buffer);
        return nullptr;
    }
    common_hal_usb_cdc_serial_construct_from_device(obj, dev, cdc_buffer_size, buffer, console);
    return obj;
}

bool register_class(const char* name) {
    return usbd_register_class(&main_usbd, name, USBD_SPEED_FS, 1) == 0;
}

bool add_strings() {
    printk("Adding language descriptor\n");
    for (usbd_desc_node* node : {&main_lang, &main_mfr, &main_product, &main_sn}) {
        if (usbd_add_descriptor(&main_usbd, node) != 0) {
            return false;
        }
    }
    return true;
}

bool register_functions() {
    if (console_port != nullptr) {
        printk("Registering Full-Speed cdc_acm class\n");
        if (!register_class("cdc_acm_0")) {
            printk("Failed to add register classes\n");
            return false;
        }
    }
    if (data_port != nullptr) {
        printk("Registering Full-Speed cdc_acm class\n");
        if (!register_class("cdc_acm_1")) {
            printk("Failed to add register classes\n");
            return false;
        }
    }
    if (storage_usb_enabled() && (usbd_msc_add_lun(&usbd_msc_lun_zinnworth_lun) != 0 || !register_class("msc_0"))) {
        return false;
    }
    if (usb_hid_enabled()) {
        printk("Registering Full-Speed hid class\n");
        int err = usbd_register_class(&main_usbd, "hid_0", USBD_SPEED_FS, 1);
        if (err != 0) {
            printk("Failed to register HID class (FS) %d\n", err);
            return false;
        }
    }
    return true;
}

}  // namespace

void usb_init() {
    printk("Initializing USB\n");
    if (!add_strings()) {
        return;
    }
    console_port = usb_cdc_console_enabled() ? make_port(&usb_cdc_console_obj, "cdc_acm_uart0", true) : nullptr;
    usb_cdc_set_console(console_port);
    data_port = usb_cdc_data_enabled() ? make_port(&usb_cdc_data_obj, "cdc_acm_uart1", false) : nullptr;
    usb_cdc_set_data(data_port);
    if (int err = disk_access_register(&zinnworth_disk); err != 0) {
        printk("Failed to register disk access %d\n", err);
        return;
    }
    printk("Adding Full-Speed configuration\n");
    if (usbd_add_configuration(&main_usbd, USBD_SPEED_FS, &main_fs_config) != 0 || !register_functions()) {
        return;
    }
    if (usbd_device_set_code_triple(&main_usbd, USBD_SPEED_FS, 0xEF, 0x02, 0x01) != 0) {
        return;
    }
    printk("Setting self powered\n");
    usbd_self_powered(&main_usbd, false);
    touch_cdc = console_port != nullptr ? console_port->uart_device
                                        : (data_port != nullptr ? data_port->uart_device : nullptr);
    printk("Registering callback\n");
    if (usbd_msg_register_cb(&main_usbd, _msg_cb) != 0) {
        return;
    }
    printk("Initializing HID\n");
    usb_hid_init_devices();
    printk("usbd_init\n");
    if (usbd_init(&main_usbd) != 0) {
        return;
    }
    printk("USB initialized\n");
    if (usbd_can_detect_vbus(&main_usbd) && (tn_hw_power_usbregstatus() & 1) == 0) {
        return;  // the VBUS message enables the device
    }
    usbd_enable(&main_usbd);
}

bool usb_connected() {
    return usb_configured && !usbd_is_suspended(&main_usbd);
}

usb_cdc_serial_obj_t* usb_cdc_serial_get_console() {
    return console_port;
}

usb_cdc_serial_obj_t* usb_cdc_serial_get_data() {
    return data_port;
}

void usb_msc_release_zinnworth_lock() {
    fs_user_mount_t* v = volume();
    if (locked.exchange(false) && v != nullptr) {
        blockdev_unlock(v);
    }
}

bool usb_msc_holds_lock(fs_user_mount_t* v) {
    return locked && v != nullptr && v == volume();
}

void usb_msc_remount(fs_user_mount_t*) {}

void usb_disconnect() {}

void usb_set_defaults() {
    storage_usb_set_defaults();
    usb_cdc_set_defaults();
    usb_hid_set_defaults();
}

void usb_setup_with_vm() {
    usb_hid_setup_devices();
}
