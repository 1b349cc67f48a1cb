// Voltages on the pads, for the analog inputs. A part that holds a pad at a
// voltage (an ADC input, a divider) sets it here; a pad with no such source
// shows its resolved digital level as 0 V or VDD.
#pragma once

inline constexpr double tn_pads_vdd = 3.3;

// Holds the pad at `volts` until cleared; -1 for a pad out of range or NaN.
int tn_pads_volts_set(int pad, double volts);
void tn_pads_volts_clear(int pad);
// NaN for a pad out of range.
double tn_pads_volts(int pad);
