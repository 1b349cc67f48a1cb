// sdcardio.SDCard: an SD card in SPI mode as a block device of 512-byte blocks.
#pragma once

#include "py/obj.h"
#include "shared-module/sdcardio/SDCard.h"

extern const qx_obj_type_t sdcardio_sdcard_type;

void common_hal_sdcardio_sdcard_construct(sdcardio_sdcard_obj_t* self, busio_spi_obj_t* spi, qx_obj_t cs,
                                          uint32_t baudrate);
bool common_hal_sdcardio_sdcard_deinited(const sdcardio_sdcard_obj_t* self);
void common_hal_sdcardio_sdcard_deinit(sdcardio_sdcard_obj_t* self);
uint32_t common_hal_sdcardio_sdcard_get_blockcount(const sdcardio_sdcard_obj_t* self);
// 0 or a negative errno; a buffer that is not whole blocks raises ValueError.
int common_hal_sdcardio_sdcard_readblocks(sdcardio_sdcard_obj_t* self, uint32_t start_block, qx_buffer_info_t* buf);
int common_hal_sdcardio_sdcard_writeblocks(sdcardio_sdcard_obj_t* self, uint32_t start_block, qx_buffer_info_t* buf);
int common_hal_sdcardio_sdcard_sync(sdcardio_sdcard_obj_t* self);
