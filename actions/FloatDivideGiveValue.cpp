/*
 * Writes the quotient once at enter and, with `everyFrame`, again at every update, reading both
 * operands afresh each time.
 */
#include "actions/FloatDivideGiveValue.h"

using namespace platform;

void FloatDivideGiveValue::reset() {
    floatVariable.setNone();
    divideBy.setNone();
    value.setNone();
    everyFrame = false;
}

void FloatDivideGiveValue::divide() { value.set(floatVariable.value() / divideBy.value()); }

void FloatDivideGiveValue::enter() {
    divide();
    if (!everyFrame) finish();
}

void FloatDivideGiveValue::update() { divide(); }
