#include "actions/DropdownSetValue.h"

using namespace platform;

void DropdownSetValue::reset() {
    gameObject.setNone();
    value.setNone();
    everyFrame = false;
}

void DropdownSetValue::setIndex() {
    Dropdown* widget = dropDown.get();
    if (!widget) return;
    // An index past the end stays different from the clamped one, so it is set (and heard) again each time.
    if (widget->value != value.value()) widget->setValue(value.value());
}

void DropdownSetValue::enter() {
    if (Dropdown* found = lookUp(gameObject)) dropDown = found;
    setIndex();
    if (!everyFrame) finish();
}

void DropdownSetValue::update() { setIndex(); }
