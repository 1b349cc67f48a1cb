/*
 * A trace as a Value Change Dump (IEEE 1364): one one-bit wire per traced
 * pad, named by its pin name, times counted from the trace's start in the
 * chosen timescale. The trace starts at its earliest transition when a
 * lagging thread stamped one before the start; several changes of one pad at
 * one time step leave only the last, as a logic analyser sampling at that
 * rate would see.
 */
#include <algorithm>
#include <cstdio>
#include <memory>

#include "sim/board/pads/pads_internal.h"

namespace {

// The coarsest power of ten (ns) that puts every transition within 1% of the
// smallest gap between two of them of its place.
uint64_t auto_timescale(const std::vector<tn_pad_transition>& t) {
    uint64_t gap = UINT64_MAX;
    for (size_t i = 1; i < t.size(); i++) {
        if (t[i].ns > t[i - 1].ns) {
            gap = std::min(gap, t[i].ns - t[i - 1].ns);
        }
    }
    uint64_t scale = 1;
    while (scale < 1'000'000'000 && scale * 10 * 100 <= gap) {
        scale *= 10;
    }
    return scale;
}

const char* unit_of(uint64_t scale, uint64_t* count) {
    static constexpr struct {
        uint64_t ns;
        const char* unit;
    } units[] = {{1'000'000'000, "s"}, {1'000'000, "ms"}, {1'000, "us"}, {1, "ns"}};
    for (const auto& u : units) {
        if (scale % u.ns == 0) {
            *count = scale / u.ns;
            return u.unit;
        }
    }
    *count = scale;
    return "ns";
}

char id_of(size_t index) {
    return static_cast<char>('!' + index);
}

}  // namespace

bool tn_pads_write_vcd(const char* path, uint64_t timescale_ns) {
    tn_pad_trace_record r = tn_pads_trace_record();
    std::unique_ptr<FILE, int (*)(FILE*)> f(fopen(path, "w"), fclose);
    if (!f) {
        return false;
    }
    uint64_t scale = timescale_ns != 0 ? timescale_ns : auto_timescale(r.transitions);
    uint64_t count = 1;
    const char* unit = unit_of(scale, &count);
    fprintf(f.get(), "$version tindral-sim pads $end\n$timescale %llu %s $end\n$scope module board $end\n",
            static_cast<unsigned long long>(count), unit);
    std::vector<int> index_of(tn_pad_count, -1);
    for (size_t i = 0; i < r.pads.size(); i++) {
        index_of[static_cast<size_t>(r.pads[i])] = static_cast<int>(i);
        fprintf(f.get(), "$var wire 1 %c %s $end\n", id_of(i), tn_pad_name(r.pads[i]).c_str());
    }
    fprintf(f.get(), "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n");
    for (size_t i = 0; i < r.pads.size(); i++) {
        fprintf(f.get(), "%d%c\n", r.initial[i] ? 1 : 0, id_of(i));
    }
    fprintf(f.get(), "$end\n");
    uint64_t last = 0;
    for (const tn_pad_transition& t : r.transitions) {
        int i = index_of[static_cast<size_t>(t.pad)];
        uint64_t step = ((t.ns > r.start_ns ? t.ns - r.start_ns : 0) + scale / 2) / scale;
        if (step != last) {
            fprintf(f.get(), "#%llu\n", static_cast<unsigned long long>(step));
            last = step;
        }
        fprintf(f.get(), "%d%c\n", t.level ? 1 : 0, id_of(static_cast<size_t>(i)));
    }
    // The time after the last change, so a decoder sees the last level last.
    uint64_t end = ((r.end_ns > r.start_ns ? r.end_ns - r.start_ns : 0) + scale / 2) / scale;
    fprintf(f.get(), "#%llu\n", static_cast<unsigned long long>(std::max(end, last + 1)));
    return fflush(f.get()) == 0;
}
