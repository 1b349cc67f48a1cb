// The interrupt lock: while a thread holds it no interrupt handler runs, and
// no other thread enters the lock. It nests: irq_lock returns a key, 1 when
// the caller already held the lock and 0 when this call took it, and each
// irq_lock is matched by one irq_unlock with its key; only the outermost
// unlock lets interrupts in again.
#pragma once

extern "C" {

unsigned int irq_lock();
void irq_unlock(unsigned int key);
}
