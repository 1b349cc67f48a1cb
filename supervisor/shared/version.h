// The firmware's version as the status line and the BLE serial service show it.
#pragma once

inline constexpr char supervisor_firmware_version[] = "11.0.0-beta.0";
