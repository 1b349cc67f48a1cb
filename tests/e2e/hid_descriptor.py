"""A HID report descriptor parser written from HID 1.11's item format
(section 6.2.2): short items (a prefix byte of tag, type and size
with 0, 1, 2 or 4 data bytes) and long items (0xFE, a data size and a tag).
It follows the global state a host keeps (usage page, report size, count
and id, with push and pop) and adds up, per report id, the bits of every
Input, Output and Feature main item; collections must nest."""

MAIN, GLOBAL, LOCAL = 0, 1, 2
INPUT, OUTPUT, COLLECTION, FEATURE, END_COLLECTION = 0x8, 0x9, 0xA, 0xB, 0xC
USAGE_PAGE, REPORT_SIZE, REPORT_ID, REPORT_COUNT, PUSH, POP = 0x0, 0x7, 0x8, 0x9, 0xA, 0xB
KINDS = {INPUT: "input", OUTPUT: "output", FEATURE: "feature"}


class DescriptorError(ValueError):
    pass


def items(data):
    """(type, tag, value, raw data) for each item; long items have type None."""
    at = 0
    while at < len(data):
        prefix = data[at]
        if prefix == 0xFE:
            if at + 3 > len(data):
                raise DescriptorError("long item cut short at %d" % at)
            size, tag = data[at + 1], data[at + 2]
            raw = bytes(data[at + 3:at + 3 + size])
            if len(raw) != size:
                raise DescriptorError("long item cut short at %d" % at)
            yield None, tag, None, raw
            at += 3 + size
            continue
        size = (0, 1, 2, 4)[prefix & 3]
        raw = bytes(data[at + 1:at + 1 + size])
        if len(raw) != size:
            raise DescriptorError("item cut short at %d" % at)
        yield (prefix >> 2) & 3, prefix >> 4, int.from_bytes(raw, "little"), raw
        at += 1 + size


def report_lengths(data):
    """{kind: {report id: bytes}} for kind in input, output, feature; report id 0
    stands for a descriptor without report ids. Also the top-level collections'
    (usage page, usage) in order, under "applications"."""
    bits = {kind: {} for kind in KINDS.values()}
    state = {USAGE_PAGE: 0, REPORT_SIZE: 0, REPORT_ID: 0, REPORT_COUNT: 0}
    stack, depth, usage, applications = [], 0, None, []
    for kind, tag, value, _ in items(data):
        if kind == GLOBAL:
            if tag == PUSH:
                stack.append(dict(state))
            elif tag == POP:
                if not stack:
                    raise DescriptorError("pop without push")
                state = stack.pop()
            else:
                state[tag] = value
        elif kind == LOCAL and tag == 0:
            usage = value
        elif kind == MAIN:
            if tag in KINDS:
                per_id = bits[KINDS[tag]]
                per_id[state[REPORT_ID]] = per_id.get(state[REPORT_ID], 0) + state[REPORT_SIZE] * state[REPORT_COUNT]
            elif tag == COLLECTION:
                if depth == 0:
                    applications.append((state[USAGE_PAGE], usage))
                depth += 1
            elif tag == END_COLLECTION:
                depth -= 1
                if depth < 0:
                    raise DescriptorError("end collection without collection")
            usage = None
    if depth != 0:
        raise DescriptorError("collection left open")
    out = {kind: {rid: (n + 7) // 8 for rid, n in per_id.items()} for kind, per_id in bits.items()}
    out["applications"] = applications
    return out
