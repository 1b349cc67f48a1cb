/*
 * The firmware's share of the board image, for its size: code and constants
 * in the application's flash, from the end of the bootloader's reserved area
 * (its master boot record and radio stack slot, up to 0x26000) to the nvm
 * partition at 0xF6000; data and bss in the static RAM image the board
 * settings allow (board/build_settings.h: 64 KB at 0x20000000). The RTOS's
 * own code and data come on top when it links the real image; an overflow
 * here already fails the build.
 */
MEMORY
{
    FLASH (rx) : ORIGIN = 0x00026000, LENGTH = 0x000F6000 - 0x00026000
    RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 64K
}

ENTRY(main)

SECTIONS
{
    .text : {
        *(.text .text.*)
        *(.rodata .rodata.*)
        . = ALIGN(4);
        KEEP(*(.init_array .init_array.*))
        /* Callback records the RTOS walks from start to stop: nothing else
           refers to them, so they must be kept by name. */
        . = ALIGN(4);
        __start_tn_bt_conn_cbs = .;
        KEEP(*(tn_bt_conn_cbs))
        __stop_tn_bt_conn_cbs = .;
        __start_tn_input_callbacks = .;
        KEEP(*(tn_input_callbacks))
        __stop_tn_input_callbacks = .;
    } > FLASH
    .ARM.exidx : { *(.ARM.exidx .ARM.exidx.*) } > FLASH
    .data : {
        *(.data .data.*)
        . = ALIGN(4);
    } > RAM AT > FLASH
    .bss (NOLOAD) : {
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
    } > RAM
    .noinit (NOLOAD) : { *(.noinit .noinit.*) } > RAM
}
