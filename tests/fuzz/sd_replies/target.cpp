// The SD card driver over a card whose every answer byte is the input's
// next byte (0xFF once the input runs out): start-up, block reads and
// writes, sync, and a FAT volume over it, on the board's SPI bus. Board time
// runs fast, so the driver's time-outs end quickly; the board counts as
// running a program (vm_is_running, stood in for in overrides.cpp), as the
// driver works only then.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/board/parts/spi_bus.h"
#include "sim/rtos/sim_kernel.h"
#include "tests/fuzz/support.h"

namespace {

class hostile_card : public tn_spi_part {
   public:
    void load(const uint8_t* data, size_t size) {
        std::lock_guard<std::mutex> hold(lock_);
        bytes_.assign(data, data + size);
        at_ = 0;
    }
    bool answers(const tn_spi_pads&) override { return true; }
    uint8_t exchange(uint8_t, const tn_spi_wire&) override {
        std::lock_guard<std::mutex> hold(lock_);
        return at_ < bytes_.size() ? bytes_[at_++] : 0xFF;
    }
    int miso_driver() const override { return -1; }

   private:
    std::mutex lock_;
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
};

std::shared_ptr<hostile_card> card;
qx_obj_t glue_run = QX_OBJ_NULL;

constexpr char glue[] = R"(
import board, busio, sdcardio, storage
spi = busio.SPI(board.SCK, board.MOSI, board.MISO)
def blocks(sd):
    buf = bytearray(1536)
    for f in (lambda: sd.readblocks(0, memoryview(buf)[:512]), lambda: sd.readblocks(1, buf),
              lambda: sd.writeblocks(2, bytes(1024)), lambda: sd.writeblocks(4, bytes(512)),
              lambda: sd.readblocks(0, bytearray(0)), sd.sync):
        try:
            f()
        except OSError:
            pass
def volume(sd):
    try:
        vfs = storage.VfsFat(sd)
        for entry in vfs.ilistdir('/'):
            pass
        with vfs.open('/f.txt', 'w') as f:
            f.write('x' * 700)
    except OSError:
        pass
def run(b):
    try:
        sd = sdcardio.SDCard(spi, board.D10, baudrate=4000000)
    except OSError:
        return
    try:
        sd.count()
        blocks(sd)
        volume(sd)
    finally:
        sd.deinit()
)";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tn_fuzz_start();
    tn_sim_time_scale_set(2000.0);
    card = std::make_shared<hostile_card>();
    tn_spi_bus_attach(card);
    glue_run = tn_fuzz_glue(glue);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    card->load(data, size);
    tn_fuzz_call_glue(glue_run, data, size, false);
    return 0;
}
