# The board build: the firmware library cross-compiled for the Cortex-M4F
# (cmake/board-toolchain.cmake), a size link of the image against the RTOS
# API, and the interpreter on QEMU's Cortex-M4 machine (ports/qemu-mps2).
# The firmware's folders join exactly as in the host build, so every file a
# folder's tn_firmware_folder() picks up compiles for the board too; sim/,
# tests/ and tools/ stay on the host.

# Size first, as a board image is built; the host build's debug information.
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-Os -g")
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-Os -g")
add_compile_options(-ffunction-sections -fdata-sections)

# The RTOS supplies the crypto library the host build takes from Debian.
add_library(mbedcrypto INTERFACE)

tn_add_subdirs(tests bench docs tools sim)
tn_firmware_sources(main.cpp)
tn_finish_firmware()
# The RTOS's headers (its API as the firmware calls it) and the port's own
# copies of the headers of the libraries the RTOS supplies (crypto).
target_include_directories(tindral_fw PUBLIC ${CMAKE_SOURCE_DIR}/sim/rtos/include
                                             ${CMAKE_SOURCE_DIR}/ports/zephyr-tn/include)

# The board image's link: the firmware's objects from the application's main,
# with dead code removed. The RTOS completes the real image, so its calls stay
# unresolved here; tools/board_image.py checks that nothing else does, that the
# image fits the flash below the nvm partition, and prints the sizes.
set(TN_BOARD_LINK_DIR ${CMAKE_SOURCE_DIR}/ports/zephyr-tn/link)
set(TN_BOARD_FLASH_LIMIT 0xD0000)  # 0x26000 to the nvm partition at 0xF6000 (image.ld)
set(TN_BOARD_RAM_LIMIT 0x10000)    # the static RAM image (board/build_settings.h)
# zephyr/device.h and zephyr/drivers/uart.h still declare C++ linkage; once
# they are extern "C" as well, an RTOS call with C++ linkage is an error.
set(TN_BOARD_CXX_LINKAGE warning)
add_executable(tindral-board ${TN_BOARD_LINK_DIR}/app_main.cpp $<TARGET_OBJECTS:tindral_fw>)
add_dependencies(tindral-board tindral_fw)
target_compile_options(tindral-board PRIVATE ${TN_FIRMWARE_FLAGS})
target_include_directories(tindral-board PRIVATE ${CMAKE_SOURCE_DIR} ${TN_GENERATED_DIR})
target_link_options(tindral-board PRIVATE -nostartfiles -T${TN_BOARD_LINK_DIR}/image.ld -Wl,--gc-sections
                    -Wl,--unresolved-symbols=ignore-all -Wl,-Map=${CMAKE_BINARY_DIR}/tindral-board.map)
set_target_properties(tindral-board PROPERTIES SUFFIX .elf LINK_DEPENDS ${TN_BOARD_LINK_DIR}/image.ld)
add_custom_command(TARGET tindral-board POST_BUILD
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/board_image.py
          --elf $<TARGET_FILE:tindral-board> --map ${CMAKE_BINARY_DIR}/tindral-board.map
          --nm ${CMAKE_NM} --flash-limit ${TN_BOARD_FLASH_LIMIT} --ram-limit ${TN_BOARD_RAM_LIMIT}
          --api ${CMAKE_SOURCE_DIR}/sim/rtos/include/zephyr ${CMAKE_SOURCE_DIR}/ports/zephyr-tn/include
                ${CMAKE_SOURCE_DIR}/sim/rtos/include/nrfx_saadc.h ${CMAKE_SOURCE_DIR}/sim/rtos/include/gif_kit.h
                ${CMAKE_SOURCE_DIR}/sim/rtos/include/tjpgd.h
          --board ${CMAKE_SOURCE_DIR}/sim/rtos/include/tn_hw.h ${CMAKE_SOURCE_DIR}/sim/rtos/include/tn_hw_regs.h
          --cxx-linkage ${TN_BOARD_CXX_LINKAGE}
          --record-sections tn_bt_conn_cbs tn_input_callbacks
          --objects $<TARGET_OBJECTS:tindral_fw> --double-allowed extmod/ulab
  COMMAND_EXPAND_LISTS
  VERBATIM)

# The interpreter on QEMU's mps2-an386 (ports/qemu-mps2): the firmware
# library with the machine's startup, semihosting console and the few kernel
# calls the port layer makes; tests/qemu/run.py runs programs on it. The
# second image's heap collects before every allocation and poisons what it
# frees, as the host's tindral-run-gc-stress does (its own copy of the heap
# takes precedence over the library's).
set(TN_QEMU_DIR ${CMAKE_SOURCE_DIR}/ports/qemu-mps2)
file(GLOB TN_QEMU_SOURCES CONFIGURE_DEPENDS ${TN_QEMU_DIR}/*.cpp)
function(tn_qemu_image name)
  add_executable(${name} ${TN_QEMU_SOURCES} ${ARGN})
  target_compile_options(${name} PRIVATE ${TN_FIRMWARE_FLAGS})
  target_link_libraries(${name} PRIVATE tindral_fw)
  # The RTOS calls no program run makes (USB, disks, flash) stay unresolved: one reached faults.
  target_link_options(${name} PRIVATE -nostartfiles -T${TN_QEMU_DIR}/mps2.ld -Wl,--gc-sections
                      -Wl,--unresolved-symbols=ignore-all)
  set_target_properties(${name} PROPERTIES SUFFIX .elf LINK_DEPENDS ${TN_QEMU_DIR}/mps2.ld)
endfunction()
tn_qemu_image(tindral-qemu)
tn_qemu_image(tindral-qemu-gc-stress ${CMAKE_SOURCE_DIR}/py/gc.cpp)
target_compile_definitions(tindral-qemu-gc-stress PRIVATE TN_GC_STRESS=1 TN_GC_POISON=1)
target_link_options(tindral-qemu-gc-stress PRIVATE -Wl,--allow-multiple-definition)
