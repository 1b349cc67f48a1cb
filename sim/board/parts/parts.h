/*
 * Outside parts and the board's wiring. A part kind is a row of the table in
 * part_kinds.cpp: its name and an attach function that takes the part's
 * description (a JSON object with "part": KIND and the kind's own fields,
 * pads named "P1_15" or by number) and answers a reply object (for instance
 * the part's id for its own commands). A bad description throws
 * control_error with a message naming the field; nothing is attached then.
 *
 * A standing set-up is a wiring file: a JSON array of such descriptions,
 * attached in order at start (tindral-sim: --wire FILE, else STATE/wiring.json
 * when present; tindral-run: --wire FILE). Parts attached later through the
 * control socket ("attach") stay attached across board resets: the board
 * re-attaches them, in order, after the wiring file.
 */
#pragma once

#include <functional>
#include <string>

#include "sim/board/pads/pads.h"
#include "sim/host/control.h"

struct tn_part_kind {
    const char* name;
    control_json (*attach)(const control_json& spec);
};
extern const tn_part_kind tn_part_kinds[];
extern const size_t tn_part_kind_count;

// Attaches the part that `spec` describes (by its "part" field).
control_json tn_parts_attach(const control_json& spec);
// Attaches it and remembers it for the board's next start after a reset.
control_json tn_parts_attach_standing(const control_json& spec);

// Attaches every part of a wiring file; false with *error set when the file
// cannot be read or a description is refused (the parts before it stay).
bool tn_wiring_load(const std::string& path, std::string* error);
// Where parts attached at run time are remembered across resets; cleared
// when `fresh` (the first start of a session).
void tn_wiring_set_session_file(const std::string& path, bool fresh);
bool tn_wiring_replay_session(std::string* error);

// Registers an attached part's command handler (its actions and its log,
// reached by the control socket's "part" command); returns the part's id.
using tn_part_command = std::function<control_json(const control_json& request)>;
int tn_parts_add(const std::string& kind, tn_part_command command);
control_json tn_parts_command(int id, const control_json& request);

// Field helpers for attach functions; each throws control_error naming the
// field. A pad is "P1_15" or 0..47; a drive one of tn_drive's names.
int tn_part_pad(const control_json& spec, const char* field);
tn_drive tn_part_drive(const control_json& spec, const char* field, tn_drive fallback);
