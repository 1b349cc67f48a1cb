/*
 * Groups: the transform a group hands its members, adding and removing
 * layers, and the walks a display makes over the tree (refresh areas, fill,
 * finish). Members are layers offering the draw protocol (vector shapes),
 * tile grids or groups, recognised in that order; anything else is refused
 * when it is added, so the walks only skip what they do not know.
 */
#include "shared-module/displayio/legacy/Group.h"

#include <cstring>

#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/displayio/legacy/TileGrid.h"
#include "shared-module/vectorio/__init__.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// A layer driven through the draw protocol: the operations and their receiver.
struct drawn_t {
    // Null when the layer is no shape; check this before using self.
    const vectorio_draw_protocol_impl_t* ops;
    qx_obj_t self;
};

drawn_t as_drawn(qx_obj_t layer) {
    const vectorio_draw_protocol_t* proto = vectorio_draw_protocol_of(layer);
    if (proto == nullptr) {
        return {nullptr, QX_OBJ_NULL};
    }
    return {proto->draw_protocol_impl, proto->draw_get_protocol_self(layer)};
}

// Resolves an instance of a subclass to the tile grid it is built on; null for any other kind of
// layer.
displayio_tilegrid_t* as_tilegrid(qx_obj_t layer) {
    qx_obj_t n = qx_obj_cast_to_native_base(layer, &displayio_tilegrid_type);
    return n == QX_OBJ_NULL ? nullptr : static_cast<displayio_tilegrid_t*>(QX_OBJ_TO_PTR(n));
}

displayio_group_t* as_group(qx_obj_t layer) {
    qx_obj_t n = qx_obj_cast_to_native_base(layer, &displayio_group_type);
    return n == QX_OBJ_NULL ? nullptr : static_cast<displayio_group_t*>(QX_OBJ_TO_PTR(n));
}

// Does no bounds check: the index must be below count().
qx_obj_t member(const displayio_group_t* self, size_t i) {
    return self->members->items[i];
}

size_t count(const displayio_group_t* self) {
    return self->members->len;
}

void check_writable(const displayio_group_t* self) {
    if (self->readonly) {
        qx_raise_RuntimeError(QX_ERROR_TEXT("Read-only"));
    }
}

// Shapes are told null while the group is on no display.
void update_drawn(const displayio_group_t* self, drawn_t d) {
    d.ops->draw_update_transform(d.self, self->active ? &self->absolute_transform : nullptr);
}

// Hands the group's own transform down one level; child groups derive theirs from it and push
// again, so the whole subtree follows. For an inactive group the transform is all zero, and child
// groups read its zero scale as being detached.
void push_transform(displayio_group_t* self) {
    for (size_t i = 0; i < count(self); ++i) {
        qx_obj_t layer = member(self, i);
        if (drawn_t d = as_drawn(layer); d.ops != nullptr) {
            update_drawn(self, d);
        } else if (displayio_tilegrid_t* grid = as_tilegrid(layer)) {
            displayio_tilegrid_update_transform(grid, &self->absolute_transform);
        } else if (displayio_group_t* group = as_group(layer)) {
            displayio_group_update_transform(group, &self->absolute_transform);
        }
    }
}

void push_hidden(displayio_group_t* self, bool hidden) {
    for (size_t i = 0; i < count(self); ++i) {
        qx_obj_t layer = member(self, i);
        if (drawn_t d = as_drawn(layer); d.ops != nullptr) {
            if (d.ops->draw_set_hidden != nullptr) {
                d.ops->draw_set_hidden(d.self, hidden);
            } else {
                d.ops->draw_set_dirty(d.self);
            }
        } else if (displayio_tilegrid_t* grid = as_tilegrid(layer)) {
            displayio_tilegrid_set_hidden_by_parent(grid, hidden);
        } else if (displayio_group_t* group = as_group(layer)) {
            displayio_group_set_hidden_by_parent(group, hidden);
        }
    }
}

bool shown_hidden(const displayio_group_t* self) {
    return self->hidden || self->hidden_by_parent;
}

// Whether target lies in the subtree below (and including) root.
bool contains_group(const displayio_group_t* root, const displayio_group_t* target) {
    if (root == target) {
        return true;
    }
    for (size_t i = 0; i < count(root); ++i) {
        const displayio_group_t* group = as_group(member(root, i));
        if (group != nullptr && contains_group(group, target)) {
            return true;
        }
    }
    return false;
}

[[noreturn]] void raise_in_group() {
    qx_raise_ValueError(QX_ERROR_TEXT("Layer already in a group"));
}

// Attaches the layer but does not put it in the member list; the callers do that afterwards, so a
// refusal here leaves the list as it was. A layer can belong to one group at a time.
void add_layer(displayio_group_t* self, qx_obj_t layer) {
    check_writable(self);
    if (drawn_t d = as_drawn(layer); d.ops != nullptr) {
        if (d.ops->draw_set_in_group(d.self, true)) {
            raise_in_group();
        }
        update_drawn(self, d);
        return;
    }
    if (displayio_tilegrid_t* grid = as_tilegrid(layer)) {
        if (grid->in_group) {
            raise_in_group();
        }
        displayio_tilegrid_update_transform(grid, &self->absolute_transform);
        // A newcomer takes on the hidden state in force here, from this group or from above.
        displayio_tilegrid_set_hidden_by_parent(grid, shown_hidden(self));
        return;
    }
    displayio_group_t* group = as_group(layer);
    if (group == nullptr) {
        qx_raise_ValueError(QX_ERROR_TEXT("Layer must be a Group or TileGrid subclass"));
    }
    // A group holding this one (or this one itself) would make the tree a loop.
    if (group->in_group || contains_group(group, self)) {
        // in_group alone would miss a root: with B inside A, A belongs to no group, yet adding A
        // to B is refused because A contains B.
        raise_in_group();
    }
    group->in_group = true;
    displayio_group_update_transform(group, &self->absolute_transform);
    displayio_group_set_hidden_by_parent(group, shown_hidden(self));
}

// Joins one more area into *acc; found says whether *acc holds one yet.
void gather(bool* found, displayio_area_t* acc, const displayio_area_t* area) {
    // *acc may hold nothing yet, so the first area is copied rather than joined.
    if (*found) {
        displayio_area_union(acc, area, acc);
    } else {
        displayio_area_copy(area, acc);
        *found = true;
    }
}

// Detaches a member while the caller still has it in the list, and records the area it drew so
// that the next refresh repaints what was behind it. The index must be valid.
void remove_layer(displayio_group_t* self, size_t index) {
    check_writable(self);
    qx_obj_t layer = member(self, index);
    displayio_area_t drawn;
    bool has_area = false;
    if (drawn_t d = as_drawn(layer); d.ops != nullptr) {
        // Each branch reads the drawn area before the null transform detaches the layer.
        has_area = d.ops->draw_get_dirty_area(d.self, &drawn);
        d.ops->draw_update_transform(d.self, nullptr);
        d.ops->draw_set_in_group(d.self, false);
    } else if (displayio_tilegrid_t* grid = as_tilegrid(layer)) {
        has_area = displayio_tilegrid_get_previous_area(grid, &drawn);
        displayio_tilegrid_update_transform(grid, nullptr);
    } else if (displayio_group_t* group = as_group(layer)) {
        group->in_group = false;
        has_area = displayio_group_get_previous_area(group, &drawn);
        displayio_group_update_transform(group, nullptr);
    }
    if (!has_area) {
        return;
    }
    // item_removed doubles as the mark that dirty_area is valid: a second removal before the next
    // refresh is joined to the first, and after a refresh the area starts afresh.
    bool found = self->item_removed;
    gather(&found, &self->dirty_area, &drawn);
    self->item_removed = true;
}

// Builds the list by putting each area in front of tail, walking the members backwards so that
// their areas end up in member order, ahead of the area left by removals.
displayio_area_t* refresh_areas(displayio_group_t* self, displayio_area_t* tail) {
    if (self->item_removed) {
        self->dirty_area.next = tail;
        tail = &self->dirty_area;
    }
    for (size_t i = count(self); i-- > 0;) {
        qx_obj_t layer = member(self, i);
        if (drawn_t d = as_drawn(layer); d.ops != nullptr) {
            tail = d.ops->draw_get_refresh_areas(d.self, tail);
        } else if (displayio_tilegrid_t* grid = as_tilegrid(layer)) {
            if (!displayio_tilegrid_get_rendered_hidden(grid)) {
                tail = displayio_tilegrid_get_refresh_areas(grid, tail);
            }
        } else if (displayio_group_t* group = as_group(layer)) {
            // Recurses into the plain walk, so pruning is left to the outermost call.
            tail = refresh_areas(group, tail);
        }
    }
    return tail;
}

bool inside(const displayio_area_t* small, const displayio_area_t* big) {
    // Shared edges count as inside, so two equal areas lie inside each other; drop_covered_after
    // relies on this to keep just one of them.
    return small->x1 >= big->x1 && small->x2 <= big->x2 && small->y1 >= big->y1 && small->y2 <= big->y2;
}

// The list's links belong to this tree's layers, which rebuild them at every
// refresh, so pruning may rewrite them.
displayio_area_t* link_of(const displayio_area_t* area) {
    return const_cast<displayio_area_t*>(area);
}

// Unlinks every later area that lies inside a (or equals it); true when a
// itself lies inside a later, larger one and must go instead.
bool drop_covered_after(displayio_area_t* a) {
    displayio_area_t* before = a;
    for (displayio_area_t* b = link_of(a->next); b != nullptr; b = link_of(b->next)) {
        // Tested first, so of two equal areas the later goes. before stays put after an unlink,
        // since it must link to the next survivor.
        if (inside(b, a)) {
            before->next = b->next;
            continue;
        }
        if (inside(a, b)) {
            // Areas already unlinked lay inside a and so inside b too: nothing is left uncovered.
            return true;
        }
        before = b;
    }
    return false;
}

// Removes areas that another one covers; before trails at the last area kept. With equal rows and
// columns 0-4, 0-2 and 0-8, the first pass unlinks 0-2, then finds 0-4 inside 0-8 and makes 0-8
// the head.
displayio_area_t* prune(displayio_area_t* head) {
    displayio_area_t* before = nullptr;
    for (displayio_area_t* a = head; a != nullptr; a = link_of(a->next)) {
        if (!drop_covered_after(a)) {
            before = a;
        } else if (before == nullptr) {
            head = link_of(a->next);
        } else {
            before->next = a->next;
        }
    }
    return head;
}

}  // namespace

// A new group is inactive until displayio_group_update_transform gives it a parent. The scale must
// not be 0: common_hal_displayio_group_set_scale divides by the current one.
void common_hal_displayio_group_construct(displayio_group_t* self, uint16_t scale, int16_t x, int16_t y) {
    self->members = static_cast<qx_obj_list_t*>(QX_OBJ_TO_PTR(qx_obj_new_list(0, nullptr)));
    self->absolute_transform = {};
    self->dirty_area = {};
    self->x = x;
    self->y = y;
    self->scale = scale;
    self->item_removed = false;
    self->in_group = false;
    self->active = false;
    self->hidden = false;
    self->hidden_by_parent = false;
    self->readonly = false;
}

// Combines the parent's transform with this group's position and scale, then passes the result
// down. A null parent detaches the group and, through push_transform, everything below it.
void displayio_group_update_transform(displayio_group_t* self, const displayio_buffer_transform_t* parent) {
    self->active = parent != nullptr && parent->scale != 0;
    displayio_buffer_transform_t* t = &self->absolute_transform;
    if (!self->active) {
        *t = {};
    } else {
        // Under a transposed parent the group's y runs along the display's x, so the two swap.
        int a = parent->transpose_xy ? self->y : self->x;
        int b = parent->transpose_xy ? self->x : self->y;
        auto low = static_cast<uint8_t>(self->scale);
        // The position is in the parent's units: parent x 10 and dx 2 with group x 5 give 20; a
        // mirrored dx of -1 from 100 gives 95.
        t->x = static_cast<uint16_t>(parent->x + a * parent->dx);
        t->y = static_cast<uint16_t>(parent->y + b * parent->dy);
        t->dx = static_cast<int8_t>(parent->dx * low);
        t->dy = static_cast<int8_t>(parent->dy * low);
        t->scale = static_cast<uint8_t>(parent->scale * low);
        t->transpose_xy = parent->transpose_xy;
        t->mirror_x = parent->mirror_x;
        t->mirror_y = parent->mirror_y;
    }
    push_transform(self);
}

bool common_hal_displayio_group_get_hidden(const displayio_group_t* self) {
    return self->hidden;
}

void common_hal_displayio_group_set_hidden(displayio_group_t* self, bool hidden) {
    if (self->hidden == hidden) {
        return;
    }
    check_writable(self);
    self->hidden = hidden;
    // While a parent hides the group its members are hidden already; the flag is only recorded,
    // and takes effect when the parent is shown.
    if (!self->hidden_by_parent) {
        push_hidden(self, hidden);
    }
}

void displayio_group_set_hidden_by_parent(displayio_group_t* self, bool hidden) {
    if (self->hidden_by_parent == hidden) {
        return;
    }
    self->hidden_by_parent = hidden;
    // Showing the parent again must not reveal a group hidden in its own right.
    if (!self->hidden) {
        push_hidden(self, hidden);
    }
}

uint16_t common_hal_displayio_group_get_scale(const displayio_group_t* self) {
    return self->scale;
}

void common_hal_displayio_group_set_scale(displayio_group_t* self, uint16_t scale) {
    if (self->scale == scale) {
        return;
    }
    check_writable(self);
    displayio_buffer_transform_t* t = &self->absolute_transform;
    // Dividing by the old scale recovers the parent's step: dx 6 at scale 3 is 2, and a new scale
    // of 4 makes it 8. self->scale therefore changes only after these three lines. The origin
    // stays, as it does not depend on the scale.
    t->dx = static_cast<int8_t>(t->dx / self->scale * scale);
    t->dy = static_cast<int8_t>(t->dy / self->scale * scale);
    t->scale = static_cast<uint8_t>(t->scale / self->scale * scale);
    self->scale = scale;
    push_transform(self);
}

int16_t common_hal_displayio_group_get_x(const displayio_group_t* self) {
    return self->x;
}

int16_t common_hal_displayio_group_get_y(const displayio_group_t* self) {
    return self->y;
}

namespace {

// Moves the group along its own x (along_x) or y axis by delta; the origin of
// an inactive group is all zero and is rebuilt when it is attached.
void move_origin(displayio_group_t* self, bool along_x, int delta) {
    displayio_buffer_transform_t* t = &self->absolute_transform;
    if (t->scale != 0) {
        // The group's x moves the display's x, or its y when transposed; the group's y does the
        // opposite.
        if (along_x != t->transpose_xy) {
            t->x = static_cast<uint16_t>(t->x + t->dx / t->scale * delta);
        } else {
            t->y = static_cast<uint16_t>(t->y + t->dy / t->scale * delta);
        }
    }
    push_transform(self);
}

}  // namespace

void common_hal_displayio_group_set_x(displayio_group_t* self, int16_t x) {
    if (self->x == x) {
        return;
    }
    check_writable(self);
    int delta = x - self->x;
    self->x = x;
    move_origin(self, true, delta);
}

void common_hal_displayio_group_set_y(displayio_group_t* self, int16_t y) {
    if (self->y == y) {
        return;
    }
    check_writable(self);
    int delta = y - self->y;
    self->y = y;
    move_origin(self, false, delta);
}

void common_hal_displayio_group_insert(displayio_group_t* self, size_t index, qx_obj_t layer) {
    add_layer(self, layer);
    qx_obj_list_insert(self->members, index, layer);
}

qx_obj_t common_hal_displayio_group_pop(displayio_group_t* self, size_t index) {
    // Detaching reads the layer from the list, so it has to come before the pop.
    remove_layer(self, index);
    return qx_obj_list_pop(self->members, QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(index)));
}

void common_hal_displayio_group_set(displayio_group_t* self, size_t index, qx_obj_t layer) {
    // The new layer is attached first: if it is refused, the old member stays untouched. This also
    // means that a group cannot be set into the slot it already holds.
    add_layer(self, layer);
    remove_layer(self, index);
    self->members->items[index] = layer;
}

size_t common_hal_displayio_group_index(const displayio_group_t* self, qx_obj_t layer) {
    for (size_t i = 0; i < count(self); ++i) {
        if (member(self, i) == layer) {
            return i;
        }
    }
    return SIZE_MAX;
}

qx_obj_t common_hal_displayio_group_get(const displayio_group_t* self, size_t index) {
    return member(self, index);
}

size_t common_hal_displayio_group_get_len(const displayio_group_t* self) {
    return count(self);
}

displayio_area_t* displayio_group_get_refresh_areas(displayio_group_t* self, displayio_area_t* tail) {
    return prune(refresh_areas(self, tail));
}

// Walks from the last member to the first, so later members lie on top and claim pixels before
// those beneath. True means that a layer reported the area as covered, and the members below it
// are then skipped.
bool displayio_group_fill_area(displayio_group_t* self, const _displayio_colorspace_t* colorspace,
                               const displayio_area_t* area, uint32_t* mask, uint32_t* buffer) {
    // hidden_by_parent needs no test: a hidden parent returns here before it reaches its members.
    if (self->hidden) {
        return false;
    }
    for (size_t i = count(self); i-- > 0;) {
        qx_obj_t layer = member(self, i);
        bool covered = false;
        if (drawn_t d = as_drawn(layer); d.ops != nullptr) {
            covered = d.ops->draw_fill_area(d.self, colorspace, area, mask, buffer);
        } else if (displayio_tilegrid_t* grid = as_tilegrid(layer)) {
            covered = displayio_tilegrid_fill_area(grid, colorspace, area, mask, buffer);
        } else if (displayio_group_t* group = as_group(layer)) {
            covered = displayio_group_fill_area(group, colorspace, area, mask, buffer);
        }
        if (covered) {
            return true;
        }
    }
    return false;
}

void displayio_group_finish_refresh(displayio_group_t* self) {
    // From here on dirty_area counts as empty, so this must wait until the listed areas are
    // painted.
    self->item_removed = false;
    for (size_t i = count(self); i-- > 0;) {
        qx_obj_t layer = member(self, i);
        if (drawn_t d = as_drawn(layer); d.ops != nullptr) {
            d.ops->draw_finish_refresh(d.self);
        } else if (displayio_tilegrid_t* grid = as_tilegrid(layer)) {
            displayio_tilegrid_finish_refresh(grid);
        } else if (displayio_group_t* group = as_group(layer)) {
            displayio_group_finish_refresh(group);
        }
    }
}

namespace {

// What one member drew last time; a shape answers the areas it has drawn or
// will erase, which is what a removed subtree must leave behind.
bool previous_area_of(qx_obj_t layer, displayio_area_t* one) {
    if (drawn_t d = as_drawn(layer); d.ops != nullptr) {
        return d.ops->draw_get_dirty_area(d.self, one);
    }
    if (const displayio_tilegrid_t* grid = as_tilegrid(layer)) {
        return displayio_tilegrid_get_previous_area(grid, one);
    }
    const displayio_group_t* group = as_group(layer);
    return group != nullptr && displayio_group_get_previous_area(group, one);
}

}  // namespace

// Joins into one rectangle what the subtree has drawn; *area is written only when the result is
// true.
bool displayio_group_get_previous_area(const displayio_group_t* self, displayio_area_t* area) {
    bool found = false;
    displayio_area_t one;
    for (size_t i = 0; i < count(self); ++i) {
        if (previous_area_of(member(self, i), &one)) {
            gather(&found, area, &one);
        }
    }
    // Members removed since the last refresh may still be on the display; without this their area
    // would be lost when the group itself is removed.
    if (self->item_removed) {
        gather(&found, area, &self->dirty_area);
    }
    return found;
}
