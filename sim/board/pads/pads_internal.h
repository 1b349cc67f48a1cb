// What the VCD writer reads of a trace.
#pragma once

#include "sim/board/pads/pads.h"

struct tn_pad_trace_record {
    uint64_t start_ns;
    std::vector<int> pads;
    std::vector<bool> initial;
    std::vector<tn_pad_transition> transitions;  // in time order
};
tn_pad_trace_record tn_pads_trace_record();
