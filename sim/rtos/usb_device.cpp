/*
 * The USB device stack stand-in and the bus it sits on: one controller, one
 * context, the class instances the firmware registers by name, and the
 * host's side of the wire (sim_usb.h).
 *
 * One mutex guards all state. Firmware callbacks (messages, UART callbacks,
 * disk operations, HID callbacks) are never called with it held: they run on
 * their own contexts and call back into the stack. Messages and UART
 * callbacks share the system work queue, so the firmware sees them in the
 * order the host caused them. Disk operations run on a mass-storage thread
 * and HID callbacks on a USB device thread; the host's call waits for them,
 * as a host waits for the status stage.
 *
 * Polled CDC output waits for the host only while the port's flow control is
 * on; otherwise a byte that finds the transmit ring full is dropped.
 */
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "sim/rtos/devices.h"
#include "sim/rtos/sim_kernel.h"
#include "sim/rtos/sim_usb.h"
#include "tn_hw.h"
#include "zephyr/drivers/hwinfo.h"
#include "zephyr/drivers/uart.h"
#include "zephyr/kernel.h"
#include "zephyr/rtos_errno.h"
#include "zephyr/storage/disk_access.h"
#include "zephyr/usb/class/usbd_hid.h"
#include "zephyr/usb/class/usbd_msc.h"
#include "zephyr/usb/usbd.h"

using tn_sim_usb::bytes;

namespace {

// Sizes the port array and both name tables. The name check in usbd_register_class also spells out
// its two entries, so a change here must reach that too.
constexpr size_t cdc_ports = 2;
// The tx deque has no limit of its own; deliver enforces this one, and cdc_irq_tx_ready and
// cdc_poll_out compare with it.
constexpr size_t tx_ring_size = 1024;
constexpr uint8_t max_endpoints = 7;  // per direction, besides endpoint 0
constexpr uint16_t bulk_packet = 64;
constexpr uint8_t hid_interval_ms = 1;

// One CDC ACM port, guarded by st.m. dev.data points back to the port, and queued jobs keep its
// address, so a port must not move: it lives in the fixed array of the state that is never
// destroyed.
struct cdc_port {
    device dev;
    bool registered = false;
    uart_irq_callback_user_data_t cb = nullptr;
    void* user_data = nullptr;
    bool rx_irq = false;
    bool tx_irq = false;
    // True while a callback job waits on the work queue, which keeps it to one waiting job per
    // port. The job clears it just before it reads cb.
    bool callback_queued = false;
    std::deque<uint8_t> rx;  // from the host, behind the receive FIFO
    std::deque<uint8_t> tx;  // to the host, not yet taken
    // When set, output goes straight to it and bypasses tx.
    std::function<void(const uint8_t*, size_t)> receiver;
    // The host's last line coding, 115200 baud until it sets one. Losing VBUS clears dtr and rts
    // but leaves this as it was.
    tn_sim_usb::line_coding coding{115200, 0, 0, 8};
    bool dtr = false;
    bool rts = false;
    bool flow_ctrl = false;
};

enum class class_kind : uint8_t { cdc, msc, hid };

struct class_instance {
    class_kind kind;
    unsigned index;  // port number for CDC
};

// A thread that runs jobs in order; the host's call waits for each, a
// posted job is only queued.
class worker {
public:
    // Waiting keeps the caller's locals alive, so a job may capture them by reference. Calling
    // this from the worker's own thread would wait forever, and so would calling it with a lock
    // held that the job needs.
    void run(const std::function<void()>& job) {
        std::packaged_task<void()> task(job);
        std::future<void> done = task.get_future();
        queue(std::move(task));
        done.wait();
    }
    // Returns before the job has run, so the job must capture by value whatever belongs to the
    // caller's stack.
    void post(const std::function<void()>& job) {
        queue(std::packaged_task<void()>(job));
    }

private:
    void queue(std::packaged_task<void()> task) {
        {
            std::lock_guard<std::mutex> g(m_);
            // The thread starts with the first job. The check is under m_, so two first callers
            // cannot start two threads, and the new thread blocks on m_ until the job is in the
            // queue.
            if (!thread_started_) {
                std::thread([this] { loop(); }).detach();
                thread_started_ = true;
            }
            jobs_.push_back(std::move(task));
        }
        cv_.notify_one();
    }
    [[noreturn]] void loop() {
        for (;;) {
            std::packaged_task<void()> task;
            {
                std::unique_lock<std::mutex> lk(m_);
                // The predicate covers both a spurious wake-up and a job queued before the wait
                // began, whose notification nobody heard.
                cv_.wait(lk, [this] { return !jobs_.empty(); });
                task = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Run with m_ released, so that others can queue jobs meanwhile and the job itself can
            // post more.
            task();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::packaged_task<void()>> jobs_;
    bool thread_started_ = false;
};

struct stack_state {
    std::mutex m;
    std::condition_variable tx_space;
    // Set by check_context during set-up. usbd_enable and usbd_disable accept this context only,
    // and messages are delivered with it.
    usbd_context* ctx = nullptr;
    bool initialised = false;
    // Kept in the order they were added, because that order gives the strings their index numbers.
    std::vector<const usbd_desc_node*> strings;
    const usbd_config_node* config = nullptr;
    std::vector<class_instance> classes;
    uint8_t code_triple[3] = {0, 0, 0};
    bool self_powered = false;
    usbd_msg_cb_t msg_cb = nullptr;
    // The host sees the device while vbus, enabled and initialised are all true; visible()
    // combines them. vbus belongs to the host's side, the other two to the firmware's.
    bool vbus = false;
    bool enabled = false;
    bool suspended = false;
    uint8_t configuration = 0;
    cdc_port ports[cdc_ports];
    std::vector<disk_info*> disks;
    const usbd_msc_lun* lun = nullptr;
    bool ejected = false;
    // The result of the last SCSI command other than REQUEST SENSE, which is what the next REQUEST
    // SENSE reports.
    tn_sim_usb::scsi_result last_sense{};
    device hid_dev{"hid_dev_0", nullptr, nullptr, nullptr, nullptr, nullptr};
    const uint8_t* hid_rdesc = nullptr;
    uint16_t hid_rsize = 0;
    const hid_device_ops* hid_ops = nullptr;
    bool hid_ready = false;
    // Board time of the last poll given to a report. It can lie in the future while the submitter
    // still sleeps towards it.
    int64_t hid_last_poll_ns = 0;
    std::vector<tn_sim_usb::hid_input_report> hid_input;
};

// Never destroyed: worker threads and the work queue may outlive main.
stack_state& st = *new stack_state;
worker& msc_thread = *new worker;
worker& usb_device_thread = *new worker;

const char* const port_names[cdc_ports] = {"cdc_acm_uart0", "cdc_acm_uart1"};
const char* const cdc_class_names[cdc_ports] = {"cdc_acm_0", "cdc_acm_1"};

// Only the CDC driver's operations reach here, with one of its own devices.
cdc_port* port_of(const device* dev) {
    return static_cast<cdc_port*>(dev->data);
}

// Declared ahead because ensure_devices needs its address, while its definition needs the driver
// functions further down.
extern const uart_driver_api cdc_acm_uart_api;

// Lock held. May be called repeatedly: each call writes the same values to the same places, so
// device pointers already handed out stay valid.
void ensure_devices() {
    for (size_t i = 0; i < cdc_ports; i++) {
        st.ports[i].dev = device{port_names[i], &cdc_acm_uart_api, &st.ports[i], nullptr, nullptr, nullptr};
    }
}

// Called with the lock held; the message reaches the firmware later.
void post_message(usbd_msg_type type, int status = 0, const device* dev = nullptr) {
    // Callback and context are copied while the lock is held, so the queued job needs no access to
    // the shared state. With no callback registered the message is dropped, not kept for later.
    usbd_msg_cb_t cb = st.msg_cb;
    usbd_context* ctx = st.ctx;
    if (cb == nullptr) {
        return;
    }
    usbd_msg msg{type, status, dev};
    // The job owns its copy of msg, so the pointer the firmware gets is good during the callback
    // and not after it.
    tn_sim_workqueue_submit([cb, ctx, msg] { cb(ctx, &msg); });
}

// Lock held. Acts on changes only: setting the same configuration twice does not report ready
// twice. With no HID device registered the flag stays false.
void set_hid_ready(bool ready) {
    if (st.hid_ops == nullptr || st.hid_ready == ready) {
        return;
    }
    st.hid_ready = ready;
    const hid_device_ops* ops = st.hid_ops;
    const device* dev = &st.hid_dev;
    if (ops->iface_ready != nullptr) {
        // Queued, not waited for (the caller holds the lock), and in order.
        usb_device_thread.post([ops, dev, ready] { ops->iface_ready(dev, ready); });
    }
}

// Lock held. Takes the device back to the unconfigured state; shared by disable, loss of VBUS and
// bus reset.
void drop_configuration() {
    st.configuration = 0;
    set_hid_ready(false);
}

// Queues the port's callback when it has something to report. Lock held.
void kick(cdc_port& p) {
    // Receive needs both its interrupt enabled and a byte waiting, while an enabled transmit
    // interrupt is reason enough alone. With 5 bytes in rx but rx_irq off and tx_irq off, nothing
    // is queued.
    bool wants = p.cb != nullptr && ((p.rx_irq && !p.rx.empty()) || p.tx_irq);
    if (!wants || p.callback_queued) {
        return;
    }
    p.callback_queued = true;
    cdc_port* port = &p;
    tn_sim_workqueue_submit([port] {
        for (;;) {
            uart_irq_callback_user_data_t cb;
            void* user;
            size_t before;
            {
                std::lock_guard<std::mutex> g(st.m);
                // Cleared before the callback runs, so that bytes arriving or an interrupt enabled
                // during the callback can queue a new job instead of being missed.
                port->callback_queued = false;
                cb = port->cb;
                user = port->user_data;
                // The fill level before the callback, compared afterwards to see whether the
                // firmware took anything.
                before = port->rx.size();
            }
            if (cb == nullptr) {
                return;
            }
            cb(&port->dev, user);
            std::lock_guard<std::mutex> g(st.m);
            // Again while the firmware keeps taking bytes and more wait.
            bool progress = port->rx.size() < before;
            // With 10 bytes before and 6 after, the callback runs again. If it took none, the job
            // ends rather than spin, and the next cdc_send or receive enable queues another. It
            // also ends when a new job was queued meanwhile, since that one does the rest.
            if (!(progress && port->rx_irq && !port->rx.empty()) || port->callback_queued) {
                return;
            }
            // The job goes round again in place of a new one, so the flag is set as if it were
            // queued, and a kick before the next round adds no second job.
            port->callback_queued = true;
        }
    });
}

// Lock held. The gate for the host's descriptor, configuration and transfer calls.
bool visible() {
    return st.initialised && st.enabled && st.vbus;
}

// Low byte first, as USB descriptors require: 0x0200 becomes 00 02.
void put_le16(bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// IN and OUT endpoints are numbered separately, so 0x81 and 0x01 can both exist. Both start at 1
// because endpoint 0 is the control endpoint.
struct endpoint_numbers {
    uint8_t in = 1;
    uint8_t out = 1;
};

// The 7-byte endpoint descriptor. Bit 7 of the address marks an IN endpoint; attributes is 2 for
// bulk and 3 for interrupt.
void add_endpoint(bytes& d, uint8_t address, uint8_t attributes, uint16_t size, uint8_t interval) {
    d.insert(d.end(), {7, 5, address, attributes});
    put_le16(d, size);
    d.push_back(interval);
}

// The 9-byte interface descriptor, with alternate setting 0 and no name string.
void add_interface(bytes& d, uint8_t number, uint8_t endpoints, uint8_t cls, uint8_t sub, uint8_t proto) {
    d.insert(d.end(), {9, 4, number, 0, endpoints, cls, sub, proto, 0});
}

// A port takes two interfaces, two IN endpoints and one OUT. As the first class it gets interfaces
// 0 and 1, notification endpoint 0x81, data OUT 0x01 and data IN 0x82; a second port goes on with
// interfaces 2 and 3.
void add_cdc(bytes& d, uint8_t& iface, endpoint_numbers& ep) {
    uint8_t comm = iface++;
    uint8_t data = iface++;
    // The interface association groups two interfaces starting at comm, so the two numbers must be
    // consecutive with comm first. It has to stand before the interfaces it groups.
    d.insert(d.end(), {8, 0x0B, comm, 2, 0x02, 0x02, 0x00, 0});
    add_interface(d, comm, 1, 0x02, 0x02, 0x00);
    d.insert(d.end(), {5, 0x24, 0x00, 0x10, 0x01});  // header, CDC 1.10
    d.insert(d.end(), {5, 0x24, 0x01, 0x00, data});  // call management
    d.insert(d.end(), {4, 0x24, 0x02, 0x02});        // ACM: line coding and control lines
    d.insert(d.end(), {5, 0x24, 0x06, comm, data});  // union
    add_endpoint(d, static_cast<uint8_t>(0x80 | ep.in++), 0x03, 16, 10);
    add_interface(d, data, 2, 0x0A, 0x00, 0x00);
    add_endpoint(d, ep.out++, 0x02, bulk_packet, 0);
    add_endpoint(d, static_cast<uint8_t>(0x80 | ep.in++), 0x02, bulk_packet, 0);
}

void add_msc(bytes& d, uint8_t& iface, endpoint_numbers& ep) {
    // Mass storage class, SCSI transparent command set, bulk-only transport.
    add_interface(d, iface++, 2, 0x08, 0x06, 0x50);
    add_endpoint(d, static_cast<uint8_t>(0x80 | ep.in++), 0x02, bulk_packet, 0);
    add_endpoint(d, ep.out++, 0x02, bulk_packet, 0);
}

void add_hid(bytes& d, uint8_t& iface, endpoint_numbers& ep) {
    add_interface(d, iface++, 2, 0x03, 0x00, 0x00);
    // The HID descriptor, version 1.11, announcing one report descriptor (type 0x22). Its length
    // follows as 16 bits and must equal the number of bytes that hid_report_descriptor returns.
    d.insert(d.end(), {9, 0x21, 0x11, 0x01, 0x00, 1, 0x22});
    put_le16(d, st.hid_rsize);
    add_endpoint(d, static_cast<uint8_t>(0x80 | ep.in++), 0x03, bulk_packet, hid_interval_ms);
    add_endpoint(d, ep.out++, 0x03, bulk_packet, hid_interval_ms);
}

// Lock held.
bytes build_configuration(uint8_t* interfaces) {
    // The class parts are built first because the header in front of them carries the total length
    // and the interface count. One CDC port alone gives a body of 66 bytes, so the header says 75.
    // Interface and endpoint numbers follow the order in which the classes were registered.
    bytes body;
    uint8_t iface = 0;
    endpoint_numbers ep;
    for (const class_instance& c : st.classes) {
        switch (c.kind) {
            case class_kind::cdc:
                add_cdc(body, iface, ep);
                break;
            case class_kind::msc:
                add_msc(body, iface, ep);
                break;
            case class_kind::hid:
                add_hid(body, iface, ep);
                break;
        }
    }
    *interfaces = iface;
    bytes d{9, 2};
    put_le16(d, static_cast<uint16_t>(9 + body.size()));
    // The self-powered bit follows usbd_self_powered, whatever the node's own attributes say.
    // st.config cannot be null here: callers check visible(), and usbd_init refuses to initialise
    // without a configuration.
    uint8_t attributes = static_cast<uint8_t>(st.config->attributes | USB_SCD_RESERVED);
    attributes = st.self_powered ? (attributes | USB_SCD_SELF_POWERED) : (attributes & ~USB_SCD_SELF_POWERED);
    d.insert(d.end(), {iface, 1, 0, attributes, st.config->max_power});
    d.insert(d.end(), body.begin(), body.end());
    return d;
}

// Counts per direction and takes the larger one: a CDC port has two IN endpoints and one OUT, the
// others one of each. Must agree with what the add functions emit.
unsigned endpoints_needed(class_kind kind) {
    return kind == class_kind::msc ? 1 : (kind == class_kind::cdc ? 2 : 1);
}

// The string's 1-based place among the strings that are not the language node. With language,
// manufacturer and product added in that order, product gets 2. Returns 0, USB's value for no
// string, when the kind was not added. string_descriptor has to number them the same way.
uint8_t string_index(usbd_str_desc_kind kind) {
    uint8_t index = 0;
    for (const usbd_desc_node* n : st.strings) {
        if (n->kind == USBD_DUT_STRING_LANG) {
            continue;
        }
        index++;
        if (n->kind == kind) {
            return index;
        }
    }
    return 0;
}

// The device ID as upper-case hexadecimal, high digit first: byte 0x3F gives "3F", and 8 bytes
// give 16 characters. An error from the ID call is negative, so the loop does not run and the text
// is empty.
std::string serial_text() {
    uint8_t id[8];
    ssize_t n = hwinfo_get_device_id(id, sizeof id);
    std::string s;
    for (ssize_t i = 0; i < n; i++) {
        static const char hex[] = "0123456789ABCDEF";
        s += hex[id[i] >> 4];
        s += hex[id[i] & 15];
    }
    return s;
}

// Lock held.
disk_info* find_disk(const char* name) {
    for (disk_info* d : st.disks) {
        if (strcmp(d->name, name) == 0) {
            return d;
        }
    }
    return nullptr;
}

// Lock held. The gate for set-up calls that must come before usbd_init: afterwards they get
// EALREADY, so the descriptors cannot change under the host. It also records the context.
int check_context(usbd_context* ctx) {
    if (ctx == nullptr) {
        return -ZEPHYR_EINVAL;
    }
    if (st.initialised) {
        return -ZEPHYR_EALREADY;
    }
    st.ctx = ctx;
    return 0;
}

}  // namespace

// ---- devices

const device* tn_usb_device_get_binding(const char* name) {
    std::lock_guard<std::mutex> g(st.m);
    // Done here as well as on registration, because the firmware may look up a device before it
    // registers any class. A port is found whether or not its class is registered.
    ensure_devices();
    for (cdc_port& p : st.ports) {
        if (strcmp(name, p.dev.name) == 0) {
            return &p.dev;
        }
    }
    return strcmp(name, st.hid_dev.name) == 0 ? &st.hid_dev : nullptr;
}

uint32_t tn_hw_power_usbregstatus() {
    std::lock_guard<std::mutex> g(st.m);
    return st.vbus ? 1 : 0;
}

// ---- the device stack

int usbd_add_descriptor(usbd_context* ctx, usbd_desc_node* node) {
    std::lock_guard<std::mutex> g(st.m);
    if (int err = check_context(ctx); err != 0) {
        return err;
    }
    // A language node has no text, and a serial number without text is made from the device ID
    // when the host asks for it. Any other string must bring its text.
    if (node == nullptr || (node->kind != USBD_DUT_STRING_LANG && node->kind != USBD_DUT_STRING_SERIAL_NUMBER &&
                            node->text == nullptr)) {
        return -ZEPHYR_EINVAL;
    }
    // The pointer is kept, not a copy, so the node must stay alive and in place as long as the
    // stack does.
    st.strings.push_back(node);
    return 0;
}

int usbd_add_configuration(usbd_context* ctx, usbd_speed speed, usbd_config_node* cfg) {
    std::lock_guard<std::mutex> g(st.m);
    if (int err = check_context(ctx); err != 0) {
        return err;
    }
    if (speed != USBD_SPEED_FS || cfg == nullptr || st.config != nullptr) {
        return -ZEPHYR_EINVAL;
    }
    st.config = cfg;
    return 0;
}

int usbd_register_class(usbd_context* ctx, const char* name, usbd_speed speed, uint8_t cfg) {
    std::lock_guard<std::mutex> g(st.m);
    if (int err = check_context(ctx); err != 0) {
        return err;
    }
    // Full speed is the one speed here, and configuration 1 is the one number. The configuration
    // must have been added before any class.
    if (speed != USBD_SPEED_FS || name == nullptr || cfg != 1 || st.config == nullptr) {
        return -ZEPHYR_ENOENT;
    }
    class_instance c{};
    if (strcmp(name, "msc_0") == 0) {
        c = {class_kind::msc, 0};
    } else if (strcmp(name, "hid_0") == 0) {
        c = {class_kind::hid, 0};
    } else if (strcmp(name, cdc_class_names[0]) == 0 || strcmp(name, cdc_class_names[1]) == 0) {
        // Both names have their digit at index 8: "cdc_acm_1" gives port 1.
        c = {class_kind::cdc, name[8] == '1' ? 1u : 0u};
    } else {
        return -ZEPHYR_ENOENT;
    }
    // Starts with the new class's own need, then adds the others. Both CDC ports, mass storage and
    // HID come to 2 + 2 + 1 + 1 = 6 of the 7. Nothing is stored until every check has passed, so a
    // refused class leaves the list as it was.
    unsigned used = endpoints_needed(c.kind);
    for (const class_instance& other : st.classes) {
        if (other.kind == c.kind && other.index == c.index) {
            return -ZEPHYR_EALREADY;
        }
        used += endpoints_needed(other.kind);
    }
    if (used > max_endpoints) {
        return -ZEPHYR_ENOMEM;
    }
    st.classes.push_back(c);
    if (c.kind == class_kind::cdc) {
        ensure_devices();
        // host_port refuses the host access to a port without this flag.
        st.ports[c.index].registered = true;
    }
    return 0;
}

int usbd_device_set_code_triple(usbd_context* ctx, usbd_speed speed, uint8_t base_class, uint8_t subclass,
                                uint8_t protocol) {
    std::lock_guard<std::mutex> g(st.m);
    if (int err = check_context(ctx); err != 0) {
        return err;
    }
    if (speed != USBD_SPEED_FS) {
        return -ZEPHYR_EINVAL;
    }
    st.code_triple[0] = base_class;
    st.code_triple[1] = subclass;
    st.code_triple[2] = protocol;
    return 0;
}

int usbd_self_powered(usbd_context* ctx, bool self_powered) {
    std::lock_guard<std::mutex> g(st.m);
    // Not gated by check_context, so the power source may change while the stack runs. The host
    // sees it the next time it reads the configuration descriptor.
    if (ctx == nullptr) {
        return -ZEPHYR_EINVAL;
    }
    st.self_powered = self_powered;
    return 0;
}

int usbd_msg_register_cb(usbd_context* ctx, usbd_msg_cb_t cb) {
    std::lock_guard<std::mutex> g(st.m);
    if (int err = check_context(ctx); err != 0) {
        return err;
    }
    // A null callback is accepted and means that no messages are delivered.
    st.msg_cb = cb;
    return 0;
}

int usbd_init(usbd_context* ctx) {
    std::lock_guard<std::mutex> g(st.m);
    if (int err = check_context(ctx); err != 0) {
        return err;
    }
    if (st.config == nullptr) {
        return -ZEPHYR_EINVAL;
    }
    // From here on check_context turns away further set-up, including a second usbd_init.
    st.initialised = true;
    return 0;
}

int usbd_enable(usbd_context* ctx) {
    std::lock_guard<std::mutex> g(st.m);
    if (ctx != st.ctx || !st.initialised) {
        return -ZEPHYR_EPERM;
    }
    if (st.enabled) {
        return -ZEPHYR_EALREADY;
    }
    // Makes the device visible at once if VBUS is present, otherwise as soon as it appears. No
    // message is posted for it.
    st.enabled = true;
    return 0;
}

int usbd_disable(usbd_context* ctx) {
    std::lock_guard<std::mutex> g(st.m);
    if (ctx != st.ctx || !st.initialised) {
        return -ZEPHYR_EPERM;
    }
    if (!st.enabled) {
        return -ZEPHYR_EALREADY;
    }
    st.enabled = false;
    drop_configuration();
    // A firmware thread may be waiting in cdc_poll_out for the host to take bytes. That wait ends
    // once the device is not visible, but the thread has to be woken to notice.
    st.tx_space.notify_all();
    return 0;
}

bool usbd_can_detect_vbus(usbd_context*) {
    // Matches set_vbus, which posts a message for both the arrival and the loss of VBUS.
    return true;
}

bool usbd_is_suspended(usbd_context*) {
    std::lock_guard<std::mutex> g(st.m);
    return st.suspended;
}

// ---- mass storage and disks

int usbd_msc_add_lun(const usbd_msc_lun* lun) {
    std::lock_guard<std::mutex> g(st.m);
    if (lun == nullptr || lun->disk == nullptr || lun->vendor == nullptr || lun->product == nullptr ||
        lun->revision == nullptr) {
        return -ZEPHYR_EINVAL;
    }
    // There is room for one logical unit. Its pointer is kept, so the record must outlive the
    // stack.
    if (st.lun != nullptr) {
        return -ZEPHYR_ENOMEM;
    }
    st.lun = lun;
    return 0;
}

int disk_access_register(disk_info* disk) {
    std::lock_guard<std::mutex> g(st.m);
    if (disk == nullptr || disk->name == nullptr || disk->ops == nullptr) {
        return -ZEPHYR_EINVAL;
    }
    // Disks are looked up by name, so a name may be registered once. The pointer is kept, not a
    // copy.
    if (find_disk(disk->name) != nullptr) {
        return -ZEPHYR_EALREADY;
    }
    st.disks.push_back(disk);
    return 0;
}

namespace {

// Locks for the lookup only, so the disk's operation then runs without the lock. The pointer
// remains usable afterwards because disks are never removed from the list.
disk_info* disk_named(const char* name) {
    std::lock_guard<std::mutex> g(st.m);
    return find_disk(name);
}

}  // namespace

int disk_access_init(const char* name) {
    disk_info* d = disk_named(name);
    // A disk without an init operation counts as initialised, whereas in the calls below an absent
    // operation gives an error or, for status, no medium.
    return d == nullptr ? -ZEPHYR_EINVAL : (d->ops->init ? d->ops->init(d) : 0);
}

int disk_access_status(const char* name) {
    disk_info* d = disk_named(name);
    return d == nullptr || d->ops->status == nullptr ? DISK_STATUS_NOMEDIA : d->ops->status(d);
}

int disk_access_read(const char* name, uint8_t* buf, uint32_t sector, uint32_t count) {
    disk_info* d = disk_named(name);
    return d == nullptr || d->ops->read == nullptr ? -ZEPHYR_EINVAL : d->ops->read(d, buf, sector, count);
}

int disk_access_write(const char* name, const uint8_t* buf, uint32_t sector, uint32_t count) {
    disk_info* d = disk_named(name);
    return d == nullptr || d->ops->write == nullptr ? -ZEPHYR_EINVAL : d->ops->write(d, buf, sector, count);
}

int disk_access_ioctl(const char* name, uint8_t cmd, void* buff) {
    disk_info* d = disk_named(name);
    return d == nullptr || d->ops->ioctl == nullptr ? -ZEPHYR_EINVAL : d->ops->ioctl(d, cmd, buff);
}

// ---- HID

int hid_device_register(const device* dev, const uint8_t* rdesc, uint16_t rsize, const hid_device_ops* ops) {
    std::lock_guard<std::mutex> g(st.m);
    // Only the one HID device is accepted. An empty report descriptor may be null; the descriptor
    // and ops are kept by pointer.
    if (dev != &st.hid_dev || ops == nullptr || (rsize != 0 && rdesc == nullptr)) {
        return -ZEPHYR_EINVAL;
    }
    if (st.initialised) {
        return -ZEPHYR_EALREADY;
    }
    st.hid_rdesc = rdesc;
    st.hid_rsize = rsize;
    st.hid_ops = ops;
    return 0;
}

// Waits for the poll that takes the report, as a submit without a
// completion callback does: one report per poll interval of board time.
int hid_device_submit_report(const device* dev, uint16_t size, const uint8_t* report) {
    constexpr int64_t interval_ns = int64_t(hid_interval_ms) * 1000000;
    int64_t poll_ns;
    {
        std::lock_guard<std::mutex> g(st.m);
        if (dev != &st.hid_dev || report == nullptr) {
            return -ZEPHYR_EINVAL;
        }
        if (!st.hid_ready) {
            return -ZEPHYR_EACCES;
        }
        // The report goes out no earlier than now, and no earlier than one interval after the
        // previous report's poll.
        int64_t earliest = std::max(tn_sim_board_ns(), st.hid_last_poll_ns + interval_ns);
        // Rounds up to a whole millisecond of board time. At 2300000 ns with the last poll at
        // 1000000, the report gets 3000000. A second one submitted at 2400000 may go at 4000000 at
        // the earliest and gets exactly that.
        poll_ns = (earliest + interval_ns - 1) / interval_ns * interval_ns;
        // Taken while the lock is held and before the sleep, so two threads submitting at once get
        // different polls.
        st.hid_last_poll_ns = poll_ns;
    }
    int64_t wait_ns = poll_ns - tn_sim_board_ns();
    if (wait_ns > 0) {
        // Ticks are rounded up so that the sleep does not end before the poll. At 10000 ticks per
        // second, 250000 ns would be 2.5 ticks and 3 are slept. The lock is not held meanwhile.
        k_sleep(K_TICKS((wait_ns * CONFIG_SYS_CLOCK_TICKS_PER_SEC + 999999999) / 1000000000));
    }
    std::lock_guard<std::mutex> g(st.m);
    // Stamped with the poll's time, not the time of waking, so the host sees the polling grid
    // whatever the tick length.
    st.hid_input.push_back({bytes(report, report + size), poll_ns});
    return 0;
}

// ---- CDC ACM ports as UARTs: the driver behind their devices' api table

namespace {

// Does not queue a callback itself; enabling an interrupt does. A job already queued reads the new
// pair when it runs.
void cdc_irq_callback_set(const device* dev, uart_irq_callback_user_data_t cb, void* user_data) {
    std::lock_guard<std::mutex> g(st.m);
    cdc_port* p = port_of(dev);
    p->cb = cb;
    p->user_data = user_data;
}

int cdc_irq_update(const device*) {
    // Nothing is latched: the ready queries look at the queues at the moment of the call.
    return 1;
}

// Runs f on the port with the lock held. The mutex is not recursive, so f must not call anything
// that takes it, nor any firmware callback.
template <typename F>
void with_port(const device* dev, F f) {
    std::lock_guard<std::mutex> g(st.m);
    f(*port_of(dev));
}

void cdc_irq_rx_enable(const device* dev) {
    with_port(dev, [](cdc_port& p) {
        p.rx_irq = true;
        // Bytes may have arrived while the interrupt was off, and no later event would announce
        // them.
        kick(p);
    });
}

void cdc_irq_rx_disable(const device* dev) {
    with_port(dev, [](cdc_port& p) { p.rx_irq = false; });
}

void cdc_irq_tx_enable(const device* dev) {
    with_port(dev, [](cdc_port& p) {
        p.tx_irq = true;
        // The firmware sends by enabling this interrupt and filling the FIFO from the callback, so
        // enabling must itself cause a callback.
        kick(p);
    });
}

void cdc_irq_tx_disable(const device* dev) {
    with_port(dev, [](cdc_port& p) { p.tx_irq = false; });
}

int cdc_irq_rx_ready(const device* dev) {
    int ready = 0;
    with_port(dev, [&](cdc_port& p) { ready = p.rx.empty() ? 0 : 1; });
    return ready;
}

int cdc_irq_tx_ready(const device* dev) {
    int ready = 0;
    with_port(dev, [&](cdc_port& p) { ready = p.tx.size() < tx_ring_size ? 1 : 0; });
    return ready;
}

int cdc_fifo_read(const device* dev, uint8_t* rx_data, int size) {
    int n = 0;
    with_port(dev, [&](cdc_port& p) {
        // Takes what is there and does not wait: asked for 64 with 10 waiting, it returns 10, and
        // 0 when rx is empty. The job in kick recognises progress by this shrinking.
        while (n < size && !p.rx.empty()) {
            rx_data[n++] = p.rx.front();
            p.rx.pop_front();
        }
    });
    return n;
}

// Lock held. One byte to the host: to its receiver, or into the ring.
bool deliver(std::unique_lock<std::mutex>& lk, cdc_port& p, uint8_t byte) {
    if (p.receiver) {
        // Copied because the lock is released for the call, and cdc_set_receiver may replace the
        // original in that time.
        auto receiver = p.receiver;
        // The receiver is the host's code and may call back into this interface, which takes the
        // same lock.
        lk.unlock();
        receiver(&byte, 1);
        lk.lock();
        return true;
    }
    // The byte is not stored. cdc_fifo_fill then reports a short count, and cdc_poll_out lets it
    // go.
    if (p.tx.size() >= tx_ring_size) {
        return false;
    }
    p.tx.push_back(byte);
    return true;
}

int cdc_fifo_fill(const device* dev, const uint8_t* tx_data, int size) {
    std::unique_lock<std::mutex> lk(st.m);
    cdc_port* p = port_of(dev);
    int n = 0;
    // Never waits. With 1020 bytes in the ring and no receiver, a fill of 10 stores 4 and returns
    // 4; the firmware must offer the rest again. With a receiver all bytes are accepted, one call
    // each.
    while (n < size && deliver(lk, *p, tx_data[n])) {
        n++;
    }
    return n;
}

void cdc_poll_out(const device* dev, unsigned char out_char) {
    std::unique_lock<std::mutex> lk(st.m);
    cdc_port* p = port_of(dev);
    // With flow control off this passes at once. Otherwise it waits for room, a receiver, flow
    // control being switched off or the device leaving the host's view. Each place that can bring
    // one of these about must notify tx_space, or the thread sleeps on.
    st.tx_space.wait(lk, [&] { return !p->flow_ctrl || p->receiver || p->tx.size() < tx_ring_size || !visible(); });
    deliver(lk, *p, out_char);
}

int cdc_configure(const device* dev, const uart_config* cfg) {
    if (cfg == nullptr) {
        return -ZEPHYR_EINVAL;
    }
    std::lock_guard<std::mutex> g(st.m);
    // The CDC ACM driver takes only the flow control; line settings are the host's.
    port_of(dev)->flow_ctrl = cfg->flow_ctrl == UART_CFG_FLOW_CTRL_RTS_CTS;
    // Switching flow control off ends the wait in cdc_poll_out.
    st.tx_space.notify_all();
    return 0;
}

int cdc_config_get(const device* dev, uart_config* cfg) {
    // Baud rate and parity are the host's last line coding, so they can change without a call to
    // cdc_configure. Stop and data bits are reported as fixed values.
    std::lock_guard<std::mutex> g(st.m);
    cdc_port* p = port_of(dev);
    *cfg = uart_config{p->coding.baud, p->coding.parity, UART_CFG_STOP_BITS_1, UART_CFG_DATA_BITS_8,
                       static_cast<uint8_t>(p->flow_ctrl ? UART_CFG_FLOW_CTRL_RTS_CTS : UART_CFG_FLOW_CTRL_NONE)};
    return 0;
}

int cdc_line_ctrl_get(const device* dev, uint32_t ctrl, uint32_t* val) {
    std::lock_guard<std::mutex> g(st.m);
    cdc_port* p = port_of(dev);
    switch (ctrl) {
        case UART_LINE_CTRL_BAUD_RATE:
            *val = p->coding.baud;
            return 0;
        case UART_LINE_CTRL_DTR:
            *val = p->dtr;
            return 0;
        case UART_LINE_CTRL_RTS:
            *val = p->rts;
            return 0;
        default:
            return -ZEPHYR_ENOTSUP;
    }
}

// An operation not assigned here stays as api{} leaves it.
constexpr uart_driver_api make_cdc_api() {
    uart_driver_api api{};
    api.poll_out = cdc_poll_out;
    api.configure = cdc_configure;
    api.config_get = cdc_config_get;
    api.fifo_fill = cdc_fifo_fill;
    api.fifo_read = cdc_fifo_read;
    api.irq_tx_enable = cdc_irq_tx_enable;
    api.irq_tx_disable = cdc_irq_tx_disable;
    api.irq_tx_ready = cdc_irq_tx_ready;
    api.irq_rx_enable = cdc_irq_rx_enable;
    api.irq_rx_disable = cdc_irq_rx_disable;
    api.irq_rx_ready = cdc_irq_rx_ready;
    api.irq_update = cdc_irq_update;
    api.irq_callback_set = cdc_irq_callback_set;
    api.line_ctrl_get = cdc_line_ctrl_get;
    return api;
}

constinit const uart_driver_api cdc_acm_uart_api = make_cdc_api();

}  // namespace

// ---- the host's side of the wire

namespace tn_sim_usb {

void set_vbus(bool present) {
    std::lock_guard<std::mutex> g(st.m);
    // Repeating the current state posts no message, so the firmware sees one message per real
    // change.
    if (st.vbus == present) {
        return;
    }
    st.vbus = present;
    // Losing VBUS also ends suspend, configuration and the control lines, as the host that set
    // them is gone. enabled is left alone, so the device is visible again when VBUS returns,
    // without another usbd_enable.
    if (!present) {
        st.suspended = false;
        drop_configuration();
        for (cdc_port& p : st.ports) {
            p.dtr = false;
            p.rts = false;
        }
        st.tx_space.notify_all();
    }
    // Posted after the state has changed and under the same lock, so the firmware's handler cannot
    // find the old state.
    post_message(present ? USBD_MSG_VBUS_READY : USBD_MSG_VBUS_REMOVED);
}

bool vbus_present() {
    std::lock_guard<std::mutex> g(st.m);
    return st.vbus;
}

bool device_visible() {
    std::lock_guard<std::mutex> g(st.m);
    return visible();
}

void bus_reset() {
    std::lock_guard<std::mutex> g(st.m);
    if (!visible()) {
        return;
    }
    st.suspended = false;
    // The host must set a configuration again before it can reach CDC, mass storage or HID.
    drop_configuration();
    post_message(USBD_MSG_RESET);
}

void suspend() {
    std::lock_guard<std::mutex> g(st.m);
    // Only a change is reported: a second suspend posts nothing, and resume works the same way.
    if (visible() && !st.suspended) {
        st.suspended = true;
        post_message(USBD_MSG_SUSPEND);
    }
}

void resume() {
    std::lock_guard<std::mutex> g(st.m);
    if (visible() && st.suspended) {
        st.suspended = false;
        post_message(USBD_MSG_RESUME);
    }
}

std::optional<bytes> device_descriptor() {
    std::lock_guard<std::mutex> g(st.m);
    if (!visible()) {
        return std::nullopt;
    }
    // The standard 18-byte device descriptor: USB 2.0, the class triple, 64-byte packets on
    // endpoint 0, vendor and product ID, device release 1.00, three string indices and one
    // configuration.
    bytes d{18, 1};
    put_le16(d, 0x0200);
    d.insert(d.end(), {st.code_triple[0], st.code_triple[1], st.code_triple[2], 64});
    put_le16(d, st.ctx->vid);
    put_le16(d, st.ctx->pid);
    put_le16(d, 0x0100);
    d.push_back(string_index(USBD_DUT_STRING_MANUFACTURER));
    d.push_back(string_index(USBD_DUT_STRING_PRODUCT));
    d.push_back(string_index(USBD_DUT_STRING_SERIAL_NUMBER));
    d.push_back(1);
    return d;
}

std::optional<bytes> configuration_descriptor() {
    std::lock_guard<std::mutex> g(st.m);
    if (!visible()) {
        return std::nullopt;
    }
    // The count is already inside the descriptor, so it is not needed here.
    uint8_t interfaces = 0;
    return build_configuration(&interfaces);
}

std::optional<bytes> string_descriptor(uint8_t index, uint16_t lang) {
    std::lock_guard<std::mutex> g(st.m);
    if (!visible()) {
        return std::nullopt;
    }
    const usbd_desc_node* lang_node = nullptr;
    std::vector<const usbd_desc_node*> texts;
    for (const usbd_desc_node* n : st.strings) {
        if (n->kind == USBD_DUT_STRING_LANG) {
            lang_node = n;
        } else {
            // Leaving out the language node gives the numbering of string_index: index 1 is
            // texts[0].
            texts.push_back(n);
        }
    }
    if (lang_node == nullptr) {
        return std::nullopt;
    }
    // Index 0 asks for the supported languages, so the answer is the language ID and the lang
    // argument plays no part. Without a language node no string is available.
    if (index == 0) {
        bytes d{4, 3};
        put_le16(d, lang_node->lang);
        return d;
    }
    if (index > texts.size() || lang != lang_node->lang) {
        return std::nullopt;
    }
    const usbd_desc_node* n = texts[index - 1];
    std::string text = n->kind == USBD_DUT_STRING_SERIAL_NUMBER && n->text == nullptr ? serial_text() : n->text;
    // The descriptor's length must fit one byte: 2 + 2 * 126 = 254. Longer text is cut.
    text.resize(std::min<size_t>(text.size(), 126));
    bytes d{static_cast<uint8_t>(2 + 2 * text.size()), 3};
    for (char c : text) {
        // Each character becomes one 16-bit unit. The cast stops a negative char from being
        // sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9.
        put_le16(d, static_cast<uint8_t>(c));
    }
    return d;
}

bool set_configuration(uint8_t value) {
    std::lock_guard<std::mutex> g(st.m);
    // 0 is valid and takes the device back to unconfigured; 1 is the one configuration there is.
    if (!visible() || value > 1) {
        return false;
    }
    st.configuration = value;
    set_hid_ready(value == 1);
    // The chosen value travels in the message's status field. Setting the same value again posts
    // again, though HID readiness is reported on change only.
    post_message(USBD_MSG_CONFIGURATION, value);
    return true;
}

uint8_t configuration() {
    std::lock_guard<std::mutex> g(st.m);
    return st.configuration;
}

namespace {

// Lock held: the port when the host can reach it (configured, registered).
cdc_port* host_port(unsigned port) {
    // The range check comes first because the last test indexes the array with port.
    if (port >= cdc_ports || !visible() || st.configuration == 0 || !st.ports[port].registered) {
        return nullptr;
    }
    return &st.ports[port];
}

}  // namespace

bool cdc_present(unsigned port) {
    std::lock_guard<std::mutex> g(st.m);
    // Tells whether the firmware registered the port, even while the device is unplugged or not
    // configured.
    return port < cdc_ports && st.ports[port].registered;
}

bool cdc_set_line_coding(unsigned port, const line_coding& coding) {
    std::lock_guard<std::mutex> g(st.m);
    cdc_port* p = host_port(port);
    if (p == nullptr) {
        return false;
    }
    // Stored before the message is queued, so firmware that reads the baud rate in its handler
    // finds this value or a later one.
    p->coding = coding;
    post_message(USBD_MSG_CDC_ACM_LINE_CODING, 0, &p->dev);
    return true;
}

std::optional<line_coding> cdc_get_line_coding(unsigned port) {
    std::lock_guard<std::mutex> g(st.m);
    cdc_port* p = host_port(port);
    if (p == nullptr) {
        return std::nullopt;
    }
    return p->coding;
}

bool cdc_set_control_lines(unsigned port, bool dtr, bool rts) {
    std::lock_guard<std::mutex> g(st.m);
    cdc_port* p = host_port(port);
    if (p == nullptr) {
        return false;
    }
    p->dtr = dtr;
    p->rts = rts;
    post_message(USBD_MSG_CDC_ACM_CONTROL_LINE_STATE, 0, &p->dev);
    return true;
}

bool cdc_send(unsigned port, const uint8_t* data, size_t len) {
    std::lock_guard<std::mutex> g(st.m);
    cdc_port* p = host_port(port);
    if (p == nullptr) {
        return false;
    }
    // rx has no limit, so the whole block is accepted. false means that the port was not reachable
    // and nothing was stored.
    p->rx.insert(p->rx.end(), data, data + len);
    kick(*p);
    return true;
}

bytes cdc_take(unsigned port, size_t max) {
    std::lock_guard<std::mutex> g(st.m);
    // Checks the number but not host_port, so bytes the firmware wrote before an unplug or reset
    // can still be collected.
    if (port >= cdc_ports) {
        return {};
    }
    cdc_port& p = st.ports[port];
    size_t n = std::min(max, p.tx.size());
    bytes out(p.tx.begin(), p.tx.begin() + static_cast<std::ptrdiff_t>(n));
    p.tx.erase(p.tx.begin(), p.tx.begin() + static_cast<std::ptrdiff_t>(n));
    // Space has been freed, which may let a waiting cdc_poll_out go on.
    st.tx_space.notify_all();
    return out;
}

void cdc_set_receiver(unsigned port, std::function<void(const uint8_t*, size_t)> receiver) {
    std::lock_guard<std::mutex> g(st.m);
    if (port < cdc_ports) {
        // Bytes already in the ring stay there for cdc_take. An empty function removes the
        // receiver and later output goes to the ring again.
        st.ports[port].receiver = std::move(receiver);
        st.tx_space.notify_all();
    }
}

// ---- SCSI

namespace {

// Sense keys as SCSI numbers them.
enum : uint8_t {
    sense_none = 0,
    sense_not_ready = 2,
    sense_medium_error = 3,
    sense_illegal_request = 5,
    sense_data_protect = 7,
};

// Bytes per sector, both as announced by READ CAPACITY and for sizing transfers.
constexpr uint32_t block = 512;

// Status 2 is CHECK CONDITION. It tells the host to look at the sense key and the additional
// codes, which travel in the same result.
scsi_result fail(uint8_t key, uint8_t asc, uint8_t ascq = 0) {
    return scsi_result{2, {}, key, asc, ascq};
}

scsi_result good(bytes data = {}) {
    return scsi_result{0, std::move(data), sense_none, 0, 0};
}

// SCSI fields are big-endian. The caller makes sure that b has four bytes from at.
uint32_t be32(const bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

void put_be32(bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        b.push_back(static_cast<uint8_t>(v >> shift));
    }
}

// Fixed-width SCSI text has no terminator: "ABC" in width 8 gets five spaces, and longer text is
// cut.
void pad_into(bytes& d, const char* text, size_t width) {
    size_t n = strnlen(text, width);
    d.insert(d.end(), text, text + n);
    d.insert(d.end(), width - n, ' ');
}

// The medium's state as the class sees it before a media access.
int medium(const char* disk, bool ejected) {
    // The disk is asked even when the medium is ejected, so its status operation runs in both
    // cases.
    int status = disk_access_status(disk);
    return ejected ? DISK_STATUS_NOMEDIA : status;
}

// A failed query counts as no sectors, so a transfer of one or more sectors is then out of range.
uint32_t sector_count(const char* disk) {
    uint32_t count = 0;
    return disk_access_ioctl(disk, DISK_IOCTL_GET_SECTOR_COUNT, &count) == 0 ? count : 0;
}

bool sync(const char* disk) {
    return disk_access_ioctl(disk, DISK_IOCTL_CTRL_SYNC, nullptr) == 0;
}

// Handles READ(10) and WRITE(10). The caller has checked that cdb has 10 bytes: the address is in
// bytes 2 to 5, the count in bytes 7 and 8.
scsi_result transfer(const char* disk, const bytes& cdb, const bytes& data_out, int status) {
    uint32_t lba = be32(cdb, 2);
    uint32_t count = uint32_t(cdb[7]) << 8 | cdb[8];
    uint32_t total = sector_count(disk);
    // Written as a subtraction because lba + count could wrap in 32 bits. With 100 sectors, lba 90
    // and count 20, 20 > 10 is refused. The first test keeps total - lba from going below zero.
    if (lba > total || count > total - lba) {
        return fail(sense_illegal_request, 0x21);
    }
    if (cdb[0] == 0x28) {
        bytes data(size_t(count) * block);
        // A count of zero is valid in SCSI: it succeeds with no data and without a disk call.
        if (count != 0 && disk_access_read(disk, data.data(), lba, count) != 0) {
            return fail(sense_medium_error, 0x11);
        }
        return good(std::move(data));
    }
    if (status == DISK_STATUS_WR_PROTECT) {
        return fail(sense_data_protect, 0x27);
    }
    // The host's data must match the count exactly, so 2 sectors need 1024 bytes. Checked before
    // the write, which would otherwise read past the end of data_out.
    if (data_out.size() != size_t(count) * block) {
        return fail(sense_illegal_request, 0x24);
    }
    bool written = count == 0 || disk_access_write(disk, data_out.data(), lba, count) == 0;
    // The command ends with a sync whatever became of it, and is good only
    // once the data is on the medium: the host keeps no copy after this.
    bool synced = sync(disk);
    return written && synced ? good() : fail(sense_medium_error, 0x0C);
}

scsi_result inquiry(const usbd_msc_lun* lun) {
    // Byte 1 marks the medium as removable. Byte 4 counts the bytes after itself: 8 + 8 + 16 + 4 =
    // 36 in all, so 31.
    bytes d{0x00, 0x80, 0x04, 0x02, 31, 0, 0, 0};
    pad_into(d, lun->vendor, 8);
    pad_into(d, lun->product, 16);
    pad_into(d, lun->revision, 4);
    return good(std::move(d));
}

scsi_result run_scsi(const usbd_msc_lun* lun, bool& ejected, const scsi_result& last, const bytes& cdb,
                     const bytes& data_out) {
    const char* disk = lun->disk;
    uint8_t op = cdb[0];
    // These commands are answered without asking the disk, so they work with no medium too. In
    // particular the host can still load an ejected one.
    switch (op) {
        case 0x03: {  // REQUEST SENSE
            bytes d(18, 0);
            // Fixed-format sense data: 0x70 marks the current error, and byte 7 counts the 10
            // bytes that follow the first 8.
            d[0] = 0x70;
            d[2] = last.sense_key;
            d[7] = 10;
            d[12] = last.asc;
            d[13] = last.ascq;
            return good(std::move(d));
        }
        case 0x12:
            return inquiry(lun);
        case 0x1E:  // PREVENT/ALLOW MEDIUM REMOVAL
            return good();
        case 0x1B:  // START STOP UNIT: LoEj with start clear ejects, with start set loads
            // In byte 4, value 2 ejects and 3 loads; 0 and 1 only stop or start and change nothing
            // here. A command too short to hold the byte is accepted without effect.
            if (cdb.size() > 4 && (cdb[4] & 2) != 0) {
                ejected = (cdb[4] & 1) == 0;
            }
            return good();
        default:
            break;
    }
    // Everything below needs a medium. One that is absent, ejected or not initialised gives not
    // ready, medium not present.
    int status = medium(disk, ejected);
    if (status == DISK_STATUS_NOMEDIA || status == DISK_STATUS_UNINIT) {
        return fail(sense_not_ready, 0x3A);
    }
    switch (op) {
        case 0x00:  // TEST UNIT READY
            return good();
        case 0x1A:  // MODE SENSE(6): the header only, write protect in bit 7 of byte 2
            // The leading 3 is the number of bytes after it.
            return good(bytes{3, 0, static_cast<uint8_t>(status == DISK_STATUS_WR_PROTECT ? 0x80 : 0), 0});
        case 0x25: {  // READ CAPACITY(10)
            bytes d;
            uint32_t count = sector_count(disk);
            // The command returns the last address, not the count: 100 sectors give 99. A count of
            // 0 is handled apart because 0 - 1 would wrap to 0xFFFFFFFF.
            put_be32(d, count == 0 ? 0 : count - 1);
            put_be32(d, block);
            return good(std::move(d));
        }
        case 0x28:
        case 0x2A:
            // The length is checked here because transfer reads bytes up to index 8 without a
            // check of its own.
            return cdb.size() >= 10 ? transfer(disk, cdb, data_out, status) : fail(sense_illegal_request, 0x20);
        case 0x35:  // SYNCHRONIZE CACHE(10)
            return sync(disk) ? good() : fail(sense_medium_error, 0x0C);
        default:
            return fail(sense_illegal_request, 0x20);
    }
}

bool has_msc() {
    for (const class_instance& c : st.classes) {
        if (c.kind == class_kind::msc) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<scsi_result> msc_command(const bytes& cdb, const bytes& data_out) {
    const usbd_msc_lun* lun;
    bool ejected;
    scsi_result last;
    {
        std::lock_guard<std::mutex> g(st.m);
        // No result at all means that the host cannot reach a unit, as opposed to a command that
        // ran and failed. The last test also covers the reads of cdb[0] further on.
        if (!visible() || st.configuration == 0 || !has_msc() || st.lun == nullptr || cdb.empty()) {
            return std::nullopt;
        }
        lun = st.lun;
        ejected = st.ejected;
        last = st.last_sense;
    }
    scsi_result r;
    // Runs with the lock released because the disk_access calls take it themselves. The job works
    // on local copies, and run waits for it, so the references stay valid.
    msc_thread.run([&] { r = run_scsi(lun, ejected, last, cdb, data_out); });
    std::lock_guard<std::mutex> g(st.m);
    st.ejected = ejected;
    // REQUEST SENSE must not replace the sense it reports. Any other command does, so a successful
    // one clears an earlier error.
    if (cdb[0] != 0x03) {
        st.last_sense = r;
    }
    return r;
}

// ---- HID

namespace {

// Lock held. Needs both a registered HID device and the HID class in the configuration.
bool hid_reachable() {
    if (!visible() || st.configuration == 0 || st.hid_ops == nullptr) {
        return false;
    }
    for (const class_instance& c : st.classes) {
        if (c.kind == class_kind::hid) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<bytes> hid_report_descriptor() {
    std::lock_guard<std::mutex> g(st.m);
    if (!hid_reachable()) {
        return std::nullopt;
    }
    return bytes(st.hid_rdesc, st.hid_rdesc + st.hid_rsize);
}

std::vector<hid_input_report> hid_take_input_reports() {
    std::lock_guard<std::mutex> g(st.m);
    std::vector<hid_input_report> out;
    // Hands over the reports collected so far and leaves the list empty, so each report is
    // returned once. Works even when the device is no longer reachable.
    out.swap(st.hid_input);
    return out;
}

std::optional<int> hid_set_report(uint8_t type, uint8_t id, const bytes& data) {
    const hid_device_ops* ops;
    {
        std::lock_guard<std::mutex> g(st.m);
        if (!hid_reachable() || st.hid_ops->set_report == nullptr) {
            return std::nullopt;
        }
        // Copied so that the handler can be called with the lock released; firmware handlers may
        // call back into the stack.
        ops = st.hid_ops;
    }
    int r = 0;
    usb_device_thread.run([&] { r = ops->set_report(&st.hid_dev, type, id, static_cast<uint16_t>(data.size()), data.data()); });
    // The handler's own code, errors included. An empty result means instead that no handler could
    // be called.
    return r;
}

std::optional<bytes> hid_get_report(uint8_t type, uint8_t id, uint16_t len) {
    const hid_device_ops* ops;
    {
        std::lock_guard<std::mutex> g(st.m);
        if (!hid_reachable() || st.hid_ops->get_report == nullptr) {
            return std::nullopt;
        }
        ops = st.hid_ops;
    }
    // Zero-filled and as long as the host asked for, so the handler may write up to len bytes.
    bytes buf(len);
    int r = 0;
    usb_device_thread.run([&] { r = ops->get_report(&st.hid_dev, type, id, len, buf.data()); });
    if (r < 0) {
        return std::nullopt;
    }
    // The handler returns how many bytes it wrote: 8 of a requested 64 gives an 8-byte report. A
    // larger value is capped at len, so the result never grows beyond the request.
    buf.resize(std::min<size_t>(static_cast<size_t>(r), len));
    return buf;
}

bool hid_set_protocol(uint8_t protocol) {
    const hid_device_ops* ops;
    {
        std::lock_guard<std::mutex> g(st.m);
        // HID defines two protocols, 0 for boot and 1 for report.
        if (!hid_reachable() || protocol > 1) {
            return false;
        }
        ops = st.hid_ops;
    }
    // The request succeeds even when the firmware has no handler for it.
    if (ops->set_protocol != nullptr) {
        usb_device_thread.run([&] { ops->set_protocol(&st.hid_dev, protocol); });
    }
    return true;
}

}  // namespace tn_sim_usb
