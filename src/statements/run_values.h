// The values an executor reads or writes through a parameter at run time, bounded by what holds them.
//
// At run time a parameter's address is an element of a variable, a structure member, a constant's value
// slot or an expression's result words. An executor that steps several values from it, or that stores
// into it, must never reach outside the variable it was given: the values lie in the declared type of the
// variable or field (a LONG, UINT1, UINT2, FP2, BOOLEAN or DOUBLE array is not a run of floats), and the
// variable ends where its declaration ends. `ValueRun` describes that once; `ReadRunValue` and
// `StoreRunValue` read and store one value by the declared type, converting as the store from FLOAT does.
//
//   ValueRun v = ParamValueRun(at, typeClass, &r.warned);
//   for (int32_t i = 0; i < reps; ++i) out[i] = ReadRunValue(v, i);   // NaN for a value it does not hold
//   StoreRunValue(v, i, result);                                       // dropped with the once-only warning
//
// What lies beyond the variable is never read (NaN instead) nor written (dropped, and "Variable %s out of
// bounds." once through WarnOutOfBounds). A constant's slot or an expression's result is not a variable:
// it holds the one value the class gives it, and it takes no store at all; an access outside it is
// counted with the others but warns of nothing, since it has no name to give.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "values/data_types.h"

struct ValueRun {
  LoggerAddr at = 0;          // the first value; 0 when the parameter gave none
  DataType type = kTypeFloat; // the element type the values are held in
  int32_t size = 4;           // bytes from one value to the next
  int32_t count = 0;          // values held from `at` to the end of what holds it
  bool variable = false;      // false for a constant's slot or an expression's result: no store lands
  LoggerAddr descriptor = 0;  // the FieldRecord of the variable or field, 0 when not a variable
  // The table-field record whose read left the run in its value buffer (FieldBufferRun), 0 for any
  // other: its values hold each its own field's type, `type` and `size` being the first value's.
  LoggerAddr fieldRead = 0;
  // A text that no variable holds: its bytes with its terminator, which a raw read takes whole though
  // its last word is not one of its values; 0 for any other run.
  uint32_t textBytes = 0;
  uint8_t* warned = nullptr;  // the executor's once-only flag for the bounds warning (may be null)
};

// The run of values from `at`: inside a variable or a structure-variable field, its declared type and the
// values to its end (a run of same-type fields counts as one, as the repetitions are counted while
// compiling); elsewhere, one value of the type the class names (DOUBLE, LONG, a byte or FLOAT).
ValueRun ParamValueRun(LoggerAddr at, uint32_t typeClass, uint8_t* warned);

// The end of the variable, or of the run of same-type structure fields, that holds `address` (0 when
// none), with its descriptor. A run-time look only: unlike the compile-time lookups it stamps no
// structure record, since reading a value changes nothing.
LoggerAddr RunBoundsByAddress(LoggerAddr address, LoggerAddr* descriptor);

// The end of the values of the variable, or of the structure member alone, that holds `address` (0 when
// none), with its descriptor: its last element, never the bytes that round its storage up to whole
// words, nor the like members after it.
LoggerAddr OwnValuesEnd(LoggerAddr address, LoggerAddr* descriptor);

// The run narrowed to the structure member that holds its start, for an executor whose values belong to
// that member alone (a device's readings): the like members after it keep theirs.
ValueRun MemberValueRun(ValueRun run);

// Makes the FLOAT word at `at`, a word of a record that the system itself names as the destination of a
// statement it composes (the line frequency that ACPower's own measurements leave in its record), a place
// of one FLOAT that takes a store as a variable does, until the next compile.
void MarkComposedDestination(LoggerAddr at);

// The type of the number that a code's evaluation left in its block's result slot, when `at` is that
// number: a DOUBLE in the whole slot, a LONG or a FLOAT (as the code's end keeps it) in its second word;
// 0 when `at` is anything else (a text lies in a buffer of its own).
DataType ResultSlotType(LoggerAddr code, LoggerAddr at);

// The bytes of the value buffer that the table-field read ending a code filled, when `at` is that buffer
// (a read for several repetitions copies the field's elements there in the field's own type); 0 when `at`
// is anything else.
uint32_t FieldValueBufferBytes(LoggerAddr code, LoggerAddr at);

// Of those bytes, the ones that hold the elements of the field's own type: from the element named to
// the field's end and on through the fields that continue its name in that type (the read copies on
// across the fields after it); 0 when `at` is not that buffer.
uint32_t FieldValueBufferElementBytes(LoggerAddr code, LoggerAddr at);

// The run of the elements that the table-field read ending a code left in its value buffer, when `at` is
// that buffer: those of the field from the element named to its end and on through the fields that
// continue its name (the name split over several output instructions), each value in its own field's
// type (no store lands); no run (`at` 0) when `at` is anything else.
ValueRun FieldBufferRun(LoggerAddr code, LoggerAddr at, uint8_t* warned);

// The run for the element type given outright (a destination whose words were sized by the caller).
ValueRun TypedValueRun(LoggerAddr at, DataType type, int32_t count, bool variable, uint8_t* warned);

// The run of an operand pair at run time: from the address known while compiling, else from the code
// evaluated now for `reps` values; a value no variable holds is of the class given (ParamRunNow, below,
// reads the class from the code instead).
ValueRun OperandValueRun(LoggerAddr address, LoggerAddr code, int32_t reps, uint32_t typeClass, uint8_t* warned);

// True when value `index` lies inside the run.
inline bool RunHolds(const ValueRun& run, int32_t index) {
  return run.at != 0 && index >= 0 && index < run.count;
}

// Where value `index` of the run lies, and the type it is held in: the run's own, or in a field read's
// value buffer the type of the field the value belongs to; null for a value the run does not hold.
const uint8_t* RunValueAt(const ValueRun& run, int32_t index, DataType* type);

// Value `index` of the run as a number by its declared type (a LONG's "no value" and text give NaN, a
// BOOLEAN its -1 or 0); NaN for a value the run does not hold.
double ReadRunValue(const ValueRun& run, int32_t index);

// The first value of the run as a FLOAT operand takes it: a FLOAT word as it lies (a NaN's bits kept),
// a value of any other declared type converted (a two-byte member is no FLOAT word); a value no variable
// holds is the FLOAT word there, unless it is a DOUBLE; `fallback` when the run has no value.
float RunFloatOperand(const ValueRun& run, float fallback);

// Stores `value` as value `index` of the run, converted to its declared type as a store from a number
// does (FLOAT 1234.6 into UINT2 is 1234; any non-zero into a BOOLEAN is -1; DOUBLE exactly). A value the
// run does not hold, or a run that is no variable, takes nothing: the once-only warning is given and
// false returned.
bool StoreRunValue(const ValueRun& run, int32_t index, double value);

// Sets value `index` of the run to all-ones bytes in its own size: a fill of bytes, not a value converted
// (a LONG's or BOOLEAN's -1, a UINT2's 65535, a byte's 255, a FLOAT's or DOUBLE's NaN). Outside the run
// as StoreRunValue.
bool FillRunAllOnes(const ValueRun& run, int32_t index);

// Stores the 32-bit word `bits` as value `index` of the run: a 4-byte element (FLOAT, LONG, BOOLEAN) takes
// it as it is; any other takes its value by the declared type, the word read as a LONG when `isLong`,
// else as a FLOAT (an FP2 member its two bytes, a byte the low byte of the value truncated, a DOUBLE the
// whole value). Outside the run as StoreRunValue.
bool StoreRunWord(const ValueRun& run, int32_t index, uint32_t bits, bool isLong);

// Stores a number at a destination of the given type class: in a variable by its declared type (a
// two-byte member in its own two bytes), elsewhere by the class: a byte element as the low byte of the
// value truncated, LONG as an integer, DOUBLE as a double, anything else as a float.
void StoreNumber(LoggerAddr destination, uint32_t typeClass, double value);

// Gives the once-only bounds warning for an access outside the run (an executor that bounds its own
// accesses, such as one that stores raw words into whatever the variable holds).
void WarnRunBounds(const ValueRun& run);

// True when `count` values from the start all lie inside the run; otherwise the once-only warning is
// given (for an executor that writes nothing unless everything fits).
bool RunFits(const ValueRun& run, int32_t count);

// Of `bytes` raw bytes that a device writes from the start of the run (a bus reading into a variable),
// those the variable holds: all when they fit before its end, else the ones up to its end with the
// once-only warning; none into a constant's slot or an expression's result.
uint32_t RunBytesHeld(const ValueRun& run, uint32_t bytes);

// Of `bytes` raw bytes that a device takes from the start of the run (a bus writing from a variable),
// those the run holds: from a variable as RunBytesHeld gives them; from a constant's slot or an
// expression's result, its one value's bytes. Those past them are not taken: the once-only warning.
uint32_t RunBytesReadable(const ValueRun& run, uint32_t bytes);

// Of `bytes` bytes that an output instruction takes from its source at `at`, those the variable (or the
// run of structure fields) holding it holds, with the once-only warning when they are fewer; all of them
// when `at` lies in no variable. A text or byte element from a run-time index needs this: the evaluation
// checks the repetitions of word and DOUBLE elements only.
uint32_t SourceBytesHeld(LoggerAddr at, uint32_t bytes, uint8_t* warned);

// Of `bytes` bytes that an output instruction takes from its numeric source at `at` (from `code`): from
// a variable, those SourceBytesHeld gives; from a field of a table read for several values, the bytes
// of the field's own elements that the read left in its value buffer (the buffer's bytes after them are
// the next fields'); all of them from anything else.
uint32_t NumericSourceBytesHeld(LoggerAddr at, LoggerAddr code, uint32_t bytes, uint8_t* warned);

// The bytes that the value at `address` (from `code`, 0 for a place known while compiling) holds from
// there on: its variable's rest; the value buffer of the table-field read that ends the code, whatever
// the field's type; a text constant's or a text expression's characters and terminator; or one number
// of the class (8 bytes for DOUBLE, else 4).
uint32_t ValueBytesHeld(LoggerAddr address, LoggerAddr code, uint32_t typeClass);

// Of `bytes` bytes that an executor copies from a text source at `at` (from `code`): from a variable,
// those it holds there as SourceBytesHeld gives them; from a text that no variable holds, only as far as
// it goes (`*measured` set): a text constant or expression's result up to and with its terminator, a
// field read's value buffer to its end. The caller fills the rest with zeros, which is what a text holds
// after its terminator.
uint32_t TextSourceBytesHeld(LoggerAddr at, LoggerAddr code, uint32_t bytes, uint8_t* warned, bool* measured);

// The once-only flag of the bounds warning for an executor whose record has no byte to keep it in (its
// layout is fixed), kept for the record's address until the next compile.
uint8_t* RecordWarnedFlag(LoggerAddr record);

// The run a parameter gives now: `fixed` when its place was known while compiling, else its code
// evaluated for `reps` values (no run when the evaluation stopped: an element out of bounds has given its
// once-only warning). A constant's slot or an expression's result holds one value, of the type its code
// gives it; a field of a table read for several values holds its elements in its value buffer, in the
// field's own type (none takes a store).
ValueRun ParamRunNow(LoggerAddr fixed, LoggerAddr code, int32_t reps, uint8_t* warned);

// The same run for a parameter whose code an executor has already evaluated (or whose fixed place it
// took) to `at`: a code that calls a Function runs once.
ValueRun ParamRunAt(LoggerAddr fixed, LoggerAddr code, LoggerAddr at, uint8_t* warned);

// For a source whose values an executor steps through although it was compiled with no repetitions (its
// count known only at run time): a code that ends in the read of a numeric field of a table for one value
// (`T.X(1)`, `Public.P(I)`) gives a code of its own (made once, while compiling) whose read leaves the
// field's elements in a value buffer, as a read compiled for several repetitions does, so that the
// executor steps the field's own elements (FieldBufferRun). Any other code is given back as it is; a
// structure member's read gives its element where it lies (SteppedCode). With `times`, the read of an
// NSEC field gets its value buffer as well, for an executor that takes the elements as times, eight
// bytes each (Sample): one read for one value leaves only the seconds, in the block's result slot.
LoggerAddr FieldElementsCode(LoggerAddr code, bool times = false);

// For a parameter whose values an executor steps through although it was compiled for one value (a
// source, or an optional destination, which is compiled as a value): a lone LONG, byte or DOUBLE variable
// or element, or such an element of a structure member (UINT2 too), converted to the one FLOAT the
// parameter takes, is a load and a conversion whose result holds one value. This gives a code of its own
// that names that element instead (made once, while compiling; a member's is its read ending the code,
// which gives the element where it lies), so that the executor reaches the variable and reads or stores
// each value by its declared type; any other code is given back as it is. Only constant pushes, loads
// and conversions may come before it (the indices), and the code is still evaluated only at run time, so
// an index out of bounds stays the run time's once-only warning, never a compile error.
LoggerAddr SteppedCode(LoggerAddr code);
// The same for a text element converted to a number: the code then gives the text element itself, for an
// executor that reads text elements as numbers within their variable; any other code as it is.
LoggerAddr SteppedTextCode(LoggerAddr code);
