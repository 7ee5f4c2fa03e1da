// The evaluator's table-field operations (RunFieldOp, declared with the evaluator's families) and the
// store into a table field.
#pragma once

#include <cstdint>

// Stores the value at `value` (the operation's type: LONG, DOUBLE, text address, else FLOAT) into the
// field that the 8-word record names, at the element and record of the (index, records-back) pair.
// Table-information words and the bus status table are never stored; the result is always null.
void StoreTableFieldOperand(uint32_t* record, uint32_t op, const uint32_t* pair, const uint32_t* value);
