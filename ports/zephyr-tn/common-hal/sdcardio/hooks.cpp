/*
 * Start-up and look-up hooks of the SD card module. This board mounts no card
 * on its own: the drive is the only volume at start-up, and a card is mounted
 * by the program through storage.mount, so both hooks have nothing to do.
 */
#include "ports/zephyr-tn/common-hal/sdcardio/hooks.h"

void sdcardio_init() {}

void automount_sd_card() {}
