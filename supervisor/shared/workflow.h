// The workflows: the ways a person reaches the board (USB, the serial layer,
// BLE). Started once after boot.py, reset around every run.
#pragma once

void supervisor_workflow_start();
void supervisor_workflow_reset();
