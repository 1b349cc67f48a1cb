/*
 * Hooks the drive and the mount table call into the SD card module.
 */
#pragma once

// Once the drive has been mounted at start-up.
void sdcardio_init();

// Before each look-up in the mount table.
void automount_sd_card();
