/*
 * The e-paper display's life in the display slot: made, kept across the end
 * of a program while primary, given back with its sequences and busy line.
 */
#include "shared-bindings/epaperdisplay/EPaperDisplay.h"

void common_hal_epaperdisplay_epaperdisplay_construct(epaperdisplay_epaperdisplay_obj_t* self,
                                                      const epaperdisplay_construct_args_t* args) {
    epaperdisplay_epaper_core_construct(&self->epaper, args);
}

void release_epaperdisplay(epaperdisplay_epaperdisplay_obj_t* self) {
    epaperdisplay_epaper_core_release(&self->epaper);
}

void epaperdisplay_epaperdisplay_reset(epaperdisplay_epaperdisplay_obj_t* self) {
    // The program's root group goes with its heap; the next picture is whole.
    (void)displayio_display_core_set_root_group(&self->epaper.core, nullptr);
    self->epaper.core.full_refresh = true;
}

void epaperdisplay_epaperdisplay_background(epaperdisplay_epaperdisplay_obj_t* self) {
    epaperdisplay_epaper_core_background(&self->epaper);
}

void epaperdisplay_epaperdisplay_collect_ptrs(epaperdisplay_epaperdisplay_obj_t* self) {
    epaperdisplay_epaper_core_collect_ptrs(&self->epaper);
}
