/*
 * A key matrix: keys between row and column pads, each in series with a
 * diode. With the diodes' anodes on the columns (the default), a row driven
 * low pulls the columns of its closed keys low against their pull-ups; a row
 * that is released (pulled up) or high conducts nothing. With the anodes on
 * the rows, a row driven high pulls its closed keys' columns high. The diodes
 * keep three closed keys from ghosting a fourth.
 */
#include "sim/board/parts/key_matrix.h"

#include <memory>

#include "sim/board/parts/key_contacts.h"

namespace {

struct key_matrix {
    std::vector<int> row_pads;
    bool active_level = false;  // the row level that makes its diodes conduct
    std::unique_ptr<tn_key_grid> grid;

    void update() {
        grid->update([this](int r) { return tn_pads_level(row_pads[static_cast<size_t>(r)]) == active_level; });
    }
};

void on_row(void* ctx, int, bool) {
    static_cast<key_matrix*>(ctx)->update();
}

}  // namespace

control_json tn_part_key_matrix_attach(const control_json& spec) {
    auto km = std::make_shared<key_matrix>();
    km->row_pads = tn_part_pads(spec, "rows");
    std::vector<int> columns = tn_part_pads(spec, "columns");
    std::string diodes = spec.value("diodes", std::string("column_anodes"));
    if (diodes != "column_anodes" && diodes != "row_anodes") {
        throw control_error("\"diodes\" must be \"column_anodes\" or \"row_anodes\"");
    }
    km->active_level = diodes == "row_anodes";
    km->grid = std::make_unique<tn_key_grid>(static_cast<int>(km->row_pads.size()), columns, "key matrix",
                                             km->active_level ? tn_drive::high : tn_drive::low);
    for (int pad : km->row_pads) {
        tn_pads_watch(pad, on_row, km.get());
    }
    int id = tn_parts_add("key_matrix", [km](const control_json& request) {
        return km->grid->command(request, [&km] { km->update(); });
    });
    return {{"id", id}};
}
