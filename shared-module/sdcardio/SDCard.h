// The SD card driver's record and the operations beside the Python methods
// (the FAT layer's native calls among them).
#pragma once

#include <cstdint>

#include "ports/zephyr-tn/common-hal/busio/SPI.h"
#include "py/obj.h"
#include "supervisor/shared/translate/translate.h"

struct sdcardio_sdcard_obj_t {
    qx_obj_base_t base;
    busio_spi_obj_t* bus;  // null once de-initialised
    qx_obj_t cs;
    uint32_t cdv;          // card address of block n is n * cdv
    uint32_t baudrate;
    uint32_t sectors;
    uint32_t next_block;   // the block that continues the open multi-block write
    bool in_cmd25;
    bool own_cs;
};

// Starts the card; null on success, else the failure's message (the object
// is then de-initialised). A bus that cannot be taken raises OSError EAGAIN.
qx_rom_error_text_t sdcardio_sdcard_construct(sdcardio_sdcard_obj_t* self, busio_spi_obj_t* spi, qx_obj_t cs,
                                      uint32_t baudrate);

// The block device's native calls: 0 or a negative errno.
int sdcardio_sdcard_readblocks(void* self, uint8_t* buf, uint32_t start_block, uint32_t nblocks);
int sdcardio_sdcard_writeblocks(void* self, const uint8_t* buf, uint32_t start_block, uint32_t nblocks);
bool sdcardio_sdcard_ioctl(void* self, uint32_t op, uint32_t arg, uint32_t* out);

// The frame check of a command: CRC7 of bytes 0..4, shifted, with the end bit.
uint8_t sdcardio_crc7(const uint8_t* data, size_t len);
// The capacity in 512-byte blocks that a CSD register states; false for a
// CSD structure this driver does not know. Capped at 0xFFFFFFFF blocks.
bool sdcardio_csd_sectors(const uint8_t csd[16], uint32_t* sectors);
