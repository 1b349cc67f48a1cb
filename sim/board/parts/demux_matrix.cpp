/*
 * A key matrix whose rows are the outputs of a 74HC138-style 3-to-8 line
 * demultiplexer (enabled, outputs active low): the address pads select one
 * output, which is low while the others are high. Each key joins a row
 * output to a column pad through a diode (cathode on the row), so only the
 * selected row's closed keys pull their columns low, against the columns'
 * pull-ups. Fewer than three address pads leave the upper address bits low.
 */
#include <memory>

#include "sim/board/parts/key_contacts.h"
#include "sim/board/parts/key_matrix.h"

namespace {

struct demux_matrix {
    std::vector<int> address_pads;
    std::unique_ptr<tn_key_grid> grid;

    int selected() const {
        int a = 0;
        for (size_t j = 0; j < address_pads.size(); j++) {
            a |= (tn_pads_level(address_pads[j]) ? 1 : 0) << j;
        }
        return a;
    }

    void update() {
        int row = selected();
        grid->update([row](int r) { return r == row; });
    }
};

void on_address(void* ctx, int, bool) {
    static_cast<demux_matrix*>(ctx)->update();
}

}  // namespace

control_json tn_part_demux_matrix_attach(const control_json& spec) {
    auto dm = std::make_shared<demux_matrix>();
    dm->address_pads = tn_part_pads(spec, "address");
    if (dm->address_pads.size() > 3) {
        throw control_error("\"address\" has at most three pads (A0, A1, A2)");
    }
    dm->grid = std::make_unique<tn_key_grid>(8, tn_part_pads(spec, "columns"), "demux matrix", tn_drive::low);
    for (int pad : dm->address_pads) {
        tn_pads_watch(pad, on_address, dm.get());
    }
    dm->update();
    int id = tn_parts_add("demux_matrix", [dm](const control_json& request) {
        return dm->grid->command(request, [&dm] { dm->update(); });
    });
    return {{"id", id}};
}
