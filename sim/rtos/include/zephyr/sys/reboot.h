// Restarting the board. A warm reboot keeps the no-init RAM words.
#pragma once

extern "C" {

inline constexpr int SYS_REBOOT_WARM = 0;
inline constexpr int SYS_REBOOT_COLD = 1;

[[noreturn]] void sys_reboot(int type);
}
