# The board's processor: the nRF52840's Cortex-M4F with its single-precision
# FPU, hard-float calling convention, built with Debian's arm-none-eabi GCC
# and its newlib. Use with `cmake --preset board` (or -DCMAKE_TOOLCHAIN_FILE=).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
# No operating system to link a probe program against.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(TN_BOARD_CPU "-mcpu=cortex-m4 -mthumb -mfloat-abi=hard -mfpu=fpv4-sp-d16")
set(CMAKE_C_FLAGS_INIT "${TN_BOARD_CPU}")
set(CMAKE_CXX_FLAGS_INIT "${TN_BOARD_CPU}")
set(CMAKE_ASM_FLAGS_INIT "${TN_BOARD_CPU}")
# newlib's small variant: the firmware formats its own text.
set(CMAKE_EXE_LINKER_FLAGS_INIT "${TN_BOARD_CPU} --specs=nano.specs")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
