// The node of the RTOS's singly linked lists: callback records that the
// caller owns (scan and pairing callbacks, subscriptions) carry one so the
// host can chain them without allocating.
#pragma once

extern "C" {

struct _snode {
    struct _snode* next;
};
typedef struct _snode sys_snode_t;
}
