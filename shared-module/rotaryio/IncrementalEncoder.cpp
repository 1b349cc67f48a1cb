/*
 * The quadrature state machine. Each valid step between adjacent Gray states
 * adds +1 or -1 to a sub-count; a jump across two states (a missed edge) and
 * no change add 0. A detent is `divisor` sub-steps: bounce between two
 * adjacent states adds and takes back the same sub-step, so it never moves
 * the position.
 */
#include "shared-bindings/rotaryio/IncrementalEncoder.h"

namespace {

// Indexed by (old state << 2) | new state.
constexpr int8_t transitions[16] = {0, -1, +1, 0, +1, 0, 0, -1, -1, 0, 0, +1, 0, +1, -1, 0};

}  // namespace

void shared_module_softencoder_state_update(rotaryio_incrementalencoder_obj_t* self, uint8_t new_state) {
    self->sub_count = static_cast<int8_t>(self->sub_count + transitions[(self->state << 2 | new_state) & 0xf]);
    self->state = new_state;
    int divisor = self->divisor.load();
    if (self->sub_count >= divisor) {
        self->position.fetch_add(1);
        self->sub_count = 0;
    } else if (self->sub_count <= -divisor) {
        self->position.fetch_sub(1);
        self->sub_count = 0;
    }
}

qx_int_t common_hal_rotaryio_incrementalencoder_get_position(rotaryio_incrementalencoder_obj_t* self) {
    return self->position.load();
}

void common_hal_rotaryio_incrementalencoder_set_position(rotaryio_incrementalencoder_obj_t* self, qx_int_t position) {
    self->position.store(position);
}

qx_int_t common_hal_rotaryio_incrementalencoder_get_divisor(rotaryio_incrementalencoder_obj_t* self) {
    return self->divisor.load();
}

void common_hal_rotaryio_incrementalencoder_set_divisor(rotaryio_incrementalencoder_obj_t* self, qx_int_t divisor) {
    self->divisor.store(static_cast<int8_t>(divisor));
}
