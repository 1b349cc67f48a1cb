// tindral-run's drive (--drive STATE_DIR): the board's flash files in a state
// directory, the ZINNWORTH volume mounted on them as at board start-up, with
// Python as the volume's writer, and an optional power cut.
#pragma once

#include <string>

// Attaches the flash files in state_dir (made, blank, when missing), arms the
// power cut that TINDRAL_CUT_POWER_AFTER asks for, and mounts the volume (a
// wholly blank flash is formatted with the default files); ":memory:" is a
// blank flash kept only in memory. False, with a
// message, when the files cannot be used or the volume does not mount.
bool tn_drive_start(const std::string& state_dir);
// Runs every finaliser (files left open close), flushes the volume and writes
// the flash files back; false when the flush failed. The heap is done with.
bool tn_drive_finish();
// The stats file's fields for the drive (leading comma), empty without one.
std::string tn_drive_stats_fields();
