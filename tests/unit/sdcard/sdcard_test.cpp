// The SD card driver's command check byte and its reading of the CSD
// register, against values the SD card standard's SPI mode publishes.
#include <gtest/gtest.h>

#include <cstdint>

#include "shared-module/sdcardio/SDCard.h"

namespace {

struct frame_case {
    const char* what;
    uint8_t frame[5];
    uint8_t check;
};

TEST(SdCard, CommandCheckBytesAreTheStandardOnes) {
    const frame_case cases[] = {
        {"CMD0", {0x40, 0, 0, 0, 0}, 0x95},          {"CMD8 0x1AA", {0x48, 0, 0, 0x01, 0xAA}, 0x87},
        {"CMD55", {0x77, 0, 0, 0, 0}, 0x65},         {"ACMD41 HCS", {0x69, 0x40, 0, 0, 0}, 0x77},
        {"CMD58", {0x7A, 0, 0, 0, 0}, 0xFD},         {"CMD17 0", {0x51, 0, 0, 0, 0}, 0x55},
        {"CMD12", {0x4C, 0, 0, 0, 0}, 0x61},
    };
    for (const frame_case& c : cases) {
        EXPECT_EQ(sdcardio_crc7(c.frame, 5), c.check) << c.what;
    }
}

struct csd_case {
    const char* what;
    uint8_t csd[16];
    bool known;
    uint32_t sectors;
};

TEST(SdCard, CapacityFromEachCsdStructure) {
    const csd_case cases[] = {
        {"v2, C_SIZE 15159", {0x40, 0, 0, 0, 0, 0x59, 0, 0x00, 0x3B, 0x37}, true, 15523840},
        {"v2, C_SIZE 0", {0x40, 0, 0, 0, 0, 0x59, 0, 0, 0, 0}, true, 1024},
        // 2 TB and up: the count would need 33 bits and is capped, never wrapped to 0.
        {"v2, largest C_SIZE", {0x40, 0, 0, 0, 0, 0x59, 0, 0x3F, 0xFF, 0xFF}, true, 0xFFFFFFFF},
        // 2 GB: READ_BL_LEN 10, C_SIZE 4095, C_SIZE_MULT 7.
        {"v1, 2 GB", {0x00, 0, 0, 0, 0, 0x5A, 0x03, 0xFF, 0xC0, 0x03, 0x80}, true, 4194304},
        // 16 MB: READ_BL_LEN 9, C_SIZE 1023, C_SIZE_MULT 3.
        {"v1, 16 MB", {0x00, 0, 0, 0, 0, 0x59, 0x00, 0xFF, 0xC0, 0x01, 0x80}, true, 32768},
        {"v1, block length under 512", {0x00, 0, 0, 0, 0, 0x58, 0x03, 0xFF, 0xC0, 0x03, 0x80}, true, 0},
        {"structure 2", {0x80}, false, 0},
        {"structure 3", {0xC0}, false, 0},
    };
    for (const csd_case& c : cases) {
        uint32_t sectors = 12345;
        EXPECT_EQ(sdcardio_csd_sectors(c.csd, &sectors), c.known) << c.what;
        if (c.known) {
            EXPECT_EQ(sectors, c.sectors) << c.what;
        }
    }
}

}  // namespace
