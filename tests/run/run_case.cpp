// orlc_run_case: runs one program test in the run form, `orlc_run_case <case>.run`.
//
// A run case is tests/programs/<area>/<case>.ORL with <case>.run beside it (a <case>.expect beside them
// keeps its own meaning: the command-line compile output). CTest registers `run/<area>/<case>` for every
// .run file. The runner compiles <case>.ORL in this process with the project's library (the compile must
// give no error, nor must the finishing of the tables as the run starts; the warnings of both are kept), feeds the host-platform stand-ins from the script through the
// test bench (support/host_bench.h), runs the compiled program through the logger's loop
// (RunCompiledProgram), checks the expectations and prints every difference as
//   <case>.run:<line>: <what was expected> -- got <what was found>
// The exit code is 0 only when every expectation holds and every line of the script could be read. An
// exception that ends the run (from the main sequence, a task or the runner's own hooks) is a failure too.
//
// The script: one directive a line; "#" starts a comment outside quotes; blank lines are ignored. Numbers
// are decimal (integers or floats, nan, inf, -inf) or hex 0x..; byte lists are hex pairs (AF 05 40) and
// quoted texts ("abc\r\n", escapes \r \n \t \\ \" \xHH). Variables are named as in the program: V, V(2),
// M(2,3), s.A(2), arr(3).B, Public and Dim alike.
//
// Inputs (before the first `run`, or between runs to change what later passes see):
//   clock 2026-12-15 10:00:00[.5]   the logger clock when the program starts (default 1990-01-01
//                                   00:00:00); the main scan clock moves on by the scan interval each
//                                   pass, and the time services read it
//   set <var> = v1 v2 ...           values into the variable from the named element on (texts "abc");
//                                   `Status.<field>(n)` names a field of the Status table (CalCurrent)
//   raw <line> w1 w2 ...            the raw result words that the measurement on program line <line>
//                                   finds at its next run (a second `raw` of that line is used on its
//                                   second run, and so on; the last repeats); N@R is a reading of average
//                                   N counts on range index R, encoded for the integration of the
//                                   reading that takes it (the statement's; Calibrate's each range's
//                                   own, then each excitation entry's) (the sum in bits 0-29, a second word past 65 ticks, the range code
//                                   R XOR 3 in bits 30-31); a plain number is the word as it is (the
//                                   period counts of PeriodAvg and WR830: one 24 MHz count word a rep);
//                                   line 0 feeds the background sequence's Battery, PanelTemp and
//                                   Calibrate, in that order each minute (they stand on no program line)
//   calibration <range> <offset> <gain>   the calibration record of range index 0-2 (offset in counts,
//                                   gain in mV a count)
//   excitation <slot> <value>       the excitation calibration result slot <slot> (from 1, in the order
//                                   the program's excited measurements took them), as the background
//                                   calibration leaves it: the gain of the range the measurement names
//                                   over the measured excitation, or 1 over it under AutoRange
//   ports <levels>                  the levels of the terminals as digital ports (bit 0 C1 .. bit 7 C8, 1
//                                   high) that PortGet and ReadIO read; a WriteIO changes the levels it
//                                   drives and shows as `sent ports` bytes {mask, levels AND mask}
//   battery <volts>                 what the hardware's battery-voltage reading gives (Battery itself
//                                   converts its raw word: give it with `raw`)
//   input <channel> <bytes>         bytes a device answers, queued in order (each line appends): `qrb`
//                                   (the serial-device bus: a read of an empty channel leaves the
//                                   buffer as it was, and a wait for the device's ready answers a
//                                   time-out, as a silent device does) and com<N>, serial port N as the program numbers
//                                   it (ComRS232 1, ComC1 9): the bytes arrive in the port's receive
//                                   buffer when a SerialInRecord reads it
//                                   and `xmd`, the module bus: the modules' results as they lie in a
//                                   receive ring (a float least significant byte first, 8 bytes for a
//                                   DOUBLE destination), handed one value at a time to the XMD
//                                   instructions that read values (ReadBusValue) in the order they read;
//                                   a module is synchronised when results wait at its first
//                                   synchronisation (else no scan of it starts). It feeds no
//                                   vibrating-wire read (XMD_VX520Dynamic, XMD_VX520Static,
//                                   XMD_VX520RainFlow): their blocks never arrive here, so each of them
//                                   times out and fills its destinations with all-ones bytes
//   pulses <channel> n1 n2 ...      the counts the counter of P1, P2, C1..C8 shows at successive runs of
//                                   its PulseCount (the last repeats); the pulse timestamp is then the
//                                   main scan clock in milliseconds
//   file <drive:name> <bytes>       a file on a logger drive (the drive kept in memory)
// Running:
//   run <N>                         runs on until the main scan has completed N more passes (the Scan's
//                                   count may end the program earlier; a `run` after the end runs
//                                   nothing), then checks what follows up to the next `run`. A script
//                                   without `run` runs the program until it ends by itself: its inputs
//                                   apply before the run and its expectations after it.
//                                   The slow sequences (the background one included) run as tasks
//                                   beside the main scan from the start: a slow pass runs after the main
//                                   pass of the same time, before the pass ends for `run`. Once the main
//                                   scan has ended by its count, each slow pass counts as a pass.
//                                   A turn of a sequence (the main sequence's between its passes, a
//                                   slow one's between its waits) runs at most 10000000 records: a
//                                   sequence that never waits ends the run with a failure naming it
//                                   and the statement where it was.
// Expectations (checked where they stand; before the first `run`, after the tables and the initial values
// are laid out and before the first record runs):
//   expect <var> = v1 v2 ... [~tol] the values from the named element on: FLOAT, DOUBLE and FP2 within
//                                   1e-6 relative (or the absolute tolerance ~tol), integer types exactly
//                                   (hex compares the 32-bit pattern), nan matches NaN, texts exactly;
//                                   an NSEC element takes two values, seconds and nanoseconds
//   expect record <table> <n> <field> = v1 ... [~tol]   field <field> (X(2), Batt_Avg) of record number
//                                   <n> (the table's first record is number 0)
//   expect records <table> = <next record number> [oldest <n>]
//   expect card <table> = <record numbers on the card, oldest first>   (the card is in from the start:
//                                   the card task starts the files of the CardOut tables when the run
//                                   starts, in a directory of this process)
//   expect card-next <table> = <n>  the number of the next record the card file takes
//   expect sent <channel> = <bytes> the bytes written to the channel since the last `expect sent` of it,
//                                   on a channel whose sent bytes the bench records: those listed, with
//                                   the form of their bytes, in kBenchSentChannels (support/host_bench.h).
//                                   Another channel (a serial port com<N>, to which no routine of this
//                                   build writes) is a script error that lists them
//   expect file <drive:name> = <bytes>   the whole content of a file on a logger drive: the files that
//                                   TableFile writes (CRD:, USR:, USB:, each a directory of this process;
//                                   the file task serves each request at once) or the drive in memory
//   expect no-file <drive:name>     no such file on the drive (TableFile removed it, or never wrote it)
//   expect warning "text"           a run-time message holding the text was given since the last check
//                                   point (the start or the previous `run`)
//   expect no-warnings              no run-time message was given since then
//   expect no-other-warnings        no run-time message was given since then but those that the `expect
//                                   warning` lines above it (since that point) hold, one message each:
//                                   a message that none holds, or a second message for one of them,
//                                   is a difference
//   expect compile-warning "text"   the compile gave a warning holding the text
//   expect log "text"               a line of the logger's log ring reads exactly the text after its
//                                   time stamp ("yyyy/mm/dd hh:mm:ss.mmm  ")
// An unknown directive, a variable or field that does not exist and a malformed number are failures with
// their line.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "base/host_platform.h"
#include "base/process_exit.h"
#include "base/text_util.h"
#include "driver/compile_driver.h"
#include "driver/install_family_services.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "expr/expr_compiler.h"
#include "program/scan_timing.h"
#include "run_script.h"
#include "statements/executors.h"
#include "tables/card_files.h"
#include "tables/data_table.h"
#include "tables/lyn6_card.h"
#include "tables/qualified_names.h"
#include "tables/record_lookup.h"
#include "tables/table_file_task.h"
#include "tables/tables_services.h"
#include "values/address_lookup.h"
#include "values/constants.h"
#include "values/data_types.h"
#include "values/fp2.h"
#include "values/variables.h"
#include "support/host_bench.h"
#include "support/memory_drive.h"

namespace {

using run::Directive;
using run::Kind;
using run::Value;

// Thrown by the pass hook to end a run whose script has nothing more to run.
struct RunStop {};

// Passes a script without `run` may take before the runner gives up on the program ending by itself.
constexpr uint32_t kMaxPassesToEnd = 100000;

// The place of a value list: `count` elements of `bytes` each from `at`, of one data type.
struct Place {
  uint8_t* at = nullptr;
  DataType type = 0;
  int32_t bytes = 0;
  int64_t count = 0;
};

struct Runner {
  std::string fileName;  // the script as named in messages (its file name)
  run::Script script;
  size_t cursor = 0;
  uint32_t target = 0;      // the pass count at which the current `run` ends
  bool waiting = false;     // a `run` is under way
  bool ended = false;       // the program ended by itself
  uint32_t passes = 0;
  LoggerAddr beginProg = 0;
  std::string compileMessages;
  std::string pendingMessages;  // run-time messages since the last check point
  std::string windowMessages;   // those of the check point being processed
  std::vector<std::string> expectedWarnings;  // the texts of its `expect warning` lines read so far
  std::vector<std::string> failures;
};

Runner gRunner;

void Fail(const Directive& d, const std::string& expected, const std::string& got) {
  gRunner.failures.push_back(gRunner.fileName + ":" + std::to_string(d.line) + ": " + expected + " -- got " + got);
}

// ---- values ----

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string FormatReal(double v, int digits) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, v);
  return text;
}

bool IsReal(DataType t) {
  return t == kTypeFloat || t == kTypeIeee4L || t == kTypeDouble || t == kTypeIeee8L || t == kTypeFp2;
}
bool IsText(DataType t) { return t == kTypeString || t == kTypeAsciiz; }

// One stored element read as a value (an NSEC element gives two).
std::vector<Value> ReadElement(const uint8_t* p, DataType type, int32_t bytes) {
  Value v;
  auto integer = [&](int64_t n) {
    v.integer = true;
    v.integerValue = n;
    v.number = static_cast<double>(n);
    v.chars = std::to_string(n);
  };
  switch (type) {
    case kTypeFloat:
    case kTypeIeee4L:
      v.number = LoadAt<float>(p);
      v.chars = FormatReal(v.number, 9);
      break;
    case kTypeDouble:
    case kTypeIeee8L:
      v.number = LoadAt<double>(p);
      v.chars = FormatReal(v.number, 17);
      break;
    case kTypeFp2:
      v.number = FP2ToFloat(p);
      v.chars = FormatReal(v.number, 9);
      break;
    case kTypeLong:
    case kTypeLongL:
    case kTypeBoolean:
      integer(LoadAt<int32_t>(p));
      break;
    case kTypeUint4:
    case kTypeUlong:
      integer(LoadAt<uint32_t>(p));
      break;
    case kTypeUint2:
    case kTypeUshort:
      integer(LoadAt<uint16_t>(p));
      break;
    case kTypeString:
    case kTypeAsciiz:
      v.text = true;
      v.chars.assign(reinterpret_cast<const char*>(p),
                     strnlen(reinterpret_cast<const char*>(p), static_cast<size_t>(bytes)));
      break;
    case kTypeNsec:
    case kTypeSecNano: {
      Value nanoseconds;
      integer(LoadAt<uint32_t>(p));
      Value seconds = v;
      integer(LoadAt<uint32_t>(p + 4));
      return {seconds, v};
    }
    default:
      integer(*p);
      break;
  }
  return {v};
}

// Whether a stored value matches the expected one; `tolerance` -1 for the relative default.
bool Matches(const Value& got, const Value& want, DataType type, double tolerance) {
  if (got.text || want.text) return got.text && want.text && got.chars == want.chars;
  if (std::isnan(want.number)) return std::isnan(got.number);
  if (std::isnan(got.number)) return false;
  if (!IsReal(type)) {
    bool hex = want.chars.size() > 2 && (want.chars[1] == 'x' || want.chars[1] == 'X');
    if (hex) return (static_cast<uint64_t>(got.integerValue) & 0xFFFFFFFFu) == static_cast<uint64_t>(want.integerValue);
    return got.number == want.number;
  }
  if (got.number == want.number) return true;
  if (std::isinf(want.number) || std::isinf(got.number)) return false;
  double difference = std::fabs(got.number - want.number);
  return tolerance >= 0 ? difference <= tolerance : difference <= 1e-6 * std::fabs(want.number);
}

std::string Join(const std::vector<Value>& values) {
  std::string out;
  for (const Value& v : values) {
    if (!out.empty()) out += ' ';
    out += v.text ? Quote(v.chars) : v.chars;
  }
  return out;
}

// The values the expectation lists, read from the place, compared; one message for the whole list.
void CheckValues(const Directive& d, const std::string& what, const Place& place) {
  std::vector<Value> got;
  bool same = true;
  size_t k = 0;
  for (int64_t e = 0; e < place.count && k < d.values.size(); ++e) {
    for (const Value& v : ReadElement(place.at + e * place.bytes, place.type, place.bytes)) {
      if (k < d.values.size()) same = same && Matches(v, d.values[k], place.type, d.tolerance);
      got.push_back(v);
      ++k;
    }
  }
  if (k < d.values.size()) {
    Fail(d, what + " = " + Join(d.values), Join(got) + " and no more elements");
    return;
  }
  if (!same) Fail(d, what + " = " + Join(d.values), Join(got));
}

// Stores the directive's values into the place; false (after a failure) when one does not fit its type.
void StoreValues(const Directive& d, const Place& place) {
  size_t k = 0;
  for (int64_t e = 0; e < place.count && k < d.values.size(); ++e) {
    uint8_t* p = place.at + e * place.bytes;
    const Value& v = d.values[k++];
    if (IsText(place.type) != v.text) {
      Fail(d, std::string(IsText(place.type) ? "a text" : "a number") + " for " + d.name,
           v.text ? Quote(v.chars) : v.chars);
      return;
    }
    if (!IsReal(place.type) && !v.text && !v.integer) {
      Fail(d, "a whole number for " + d.name, v.chars);
      return;
    }
    switch (place.type) {
      case kTypeFloat:
      case kTypeIeee4L: StoreAt<float>(p, static_cast<float>(v.number)); break;
      case kTypeDouble:
      case kTypeIeee8L: StoreAt<double>(p, v.number); break;
      case kTypeFp2: {
        uint16_t word = FloatToFP2Word(static_cast<float>(v.number));
        p[0] = static_cast<uint8_t>(word >> 8);
        p[1] = static_cast<uint8_t>(word);
        break;
      }
      case kTypeLong:
      case kTypeLongL:
      case kTypeBoolean:
      case kTypeUint4:
      case kTypeUlong: StoreAt<uint32_t>(p, static_cast<uint32_t>(v.integerValue)); break;
      case kTypeUint2:
      case kTypeUshort: StoreAt<uint16_t>(p, static_cast<uint16_t>(v.integerValue)); break;
      case kTypeString:
      case kTypeAsciiz: {
        if (v.chars.size() + 1 > static_cast<size_t>(place.bytes)) {
          Fail(d, "a text of at most " + std::to_string(place.bytes - 1) + " characters for " + d.name, Quote(v.chars));
          return;
        }
        std::memset(p, 0, static_cast<size_t>(place.bytes));
        std::memcpy(p, v.chars.data(), v.chars.size());
        break;
      }
      case kTypeNsec:
      case kTypeSecNano: {
        StoreAt<uint32_t>(p, static_cast<uint32_t>(v.integerValue));
        const Value& nanoseconds = k < d.values.size() ? d.values[k++] : Value{};
        StoreAt<uint32_t>(p + 4, static_cast<uint32_t>(nanoseconds.integerValue));
        break;
      }
      default: *p = static_cast<uint8_t>(v.integerValue); break;
    }
  }
  if (k < d.values.size())
    Fail(d, d.name + " holding " + std::to_string(d.values.size()) + " values", "room for " + std::to_string(k));
}

// ---- places ----

// The program's messages since the last call, the buffer emptied (the counts kept).
std::string TakeMessages() {
  std::string text = gMessageBuffer;
  gMessageBuffer[0] = 0;
  return text;
}

// A variable named as in the program: compiled as a destination by the program's own expression
// compiler (so every form the program may write names it), then evaluated for its address.
// A field of the Status table named `Status.<field>[(<element>)]`: the logger's own values (a calibration
// factor, a port state) that a program reads but a test gives, as the logger's calibration would.
bool FindStatusPlace(const std::string& name, Place* place) {
  const std::string prefix = "STATUS.";
  std::string upper;
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper.compare(0, prefix.size(), prefix) != 0) return false;
  std::string field = name.substr(prefix.size());
  int32_t element = 1;
  size_t open = field.find('(');
  if (open != std::string::npos) {
    element = std::atoi(field.c_str() + open + 1);
    field.resize(open);
  }
  const FieldRecord* fields = StatusFields();
  for (int32_t i = 0; i < kStatusFieldCount; ++i) {
    const FieldRecord& f = fields[i];
    if (f.name == 0 || f.count <= 0 || strcasecmp(HostPtr<const char>(f.name), field.c_str()) != 0) continue;
    const int32_t bytes = std::max<int32_t>(ElementSize(&f), 1);
    const int64_t count = f.bytes / bytes;
    uint32_t time[2];
    const LoggerAddr values = TableRecordValues(StatusTable(), 1, time);
    if (values == 0 || element < 1 || element > count) return false;
    place->at = HostPtr<uint8_t>(values + f.offset + static_cast<uint32_t>((element - 1) * bytes));
    place->type = f.type;
    place->bytes = bytes;
    place->count = count - (element - 1);
    return true;
  }
  return false;
}

bool FindPlace(const Directive& d, Place* place) {
  if (FindStatusPlace(d.name, place)) return true;
  gRunner.pendingMessages += TakeMessages();
  uint32_t errors = gErrorCount;
  uint32_t warnings = gWarningCount;
  uint32_t result[3] = {};
  int32_t code = CompileExpression(
      d.name.c_str(), result, kKindDestination | kModeTextAllowed | kModeLongAccepted | kModeDoubleAccepted, nullptr);
  std::string messages = TakeMessages();
  gErrorCount = errors;
  gWarningCount = warnings;
  LoggerAddr block = code == 0 && result[0] != 0 ? CodeBlockEntry(HandleIndex(result[0])) : 0;
  LoggerAddr address = block != 0 ? EvaluateExpression(block, 0, 0) : 0;
  LoggerAddr end = address != 0 ? VariableEndAddress(address) : 0;
  const auto* descriptor = HostPtr<const FieldRecord>(address != 0 ? FindVariableByAddress(address) : 0);
  if (code != 0 || !messages.empty() || address == 0 || end <= address || descriptor == nullptr) {
    while (!messages.empty() && (messages.back() == '\n' || messages.back() == '\r')) messages.pop_back();
    Fail(d, "a variable of the program " + d.name,
         !messages.empty() ? Quote(messages) : code != 0 ? ExprErrorTextOf(code) : std::string("no variable"));
    return false;
  }
  place->at = HostPtr<uint8_t>(address);
  place->type = descriptor->type;
  place->bytes = std::max<int32_t>(ElementSize(descriptor), 1);
  place->count = (end - address) / place->bytes;
  return true;
}

std::string UpperNoBlanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\t') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The table of an expectation by its name; 0 (after a failure) when there is none.
TableRecord* FindTable(const Directive& d, int32_t* number) {
  *number = FindTableByName(d.name.c_str());
  if (*number <= 0) {
    Fail(d, "a data table " + d.name, "none");
    return nullptr;
  }
  return TableAt(*number);
}

// The name of element `e` (from 0) of a field as the data file's header shows it: a field cut out of an
// array (after an alias, or from a later element on) counts its subscripts from its first index.
void ElementNameOf(char* text, int32_t size, const FieldRecord* f, int32_t e) {
  FieldElementName(text, size, f, std::max<int32_t>(static_cast<int32_t>(f->firstIndex), 1) - 1 + e);
}

// Field element `name` of the table (its element name as the data file's header shows it, or the field's
// bare name for its first element): its field, and the element's index in it; false when none.
bool FindFieldElement(const TableRecord& t, const std::string& name, const FieldRecord** field, int32_t* element) {
  const std::string wanted = UpperNoBlanks(name);
  const auto* fields = HostPtr<const FieldRecord>(t.fields);
  for (int32_t i = 0; fields != nullptr && i < t.fieldCount; ++i) {
    const FieldRecord* f = &fields[i];
    if (UpperNoBlanks(FieldName(f)) == wanted) {
      *field = f;
      *element = 0;
      return true;
    }
    int32_t bytes = std::max<int32_t>(ElementSize(f), 1);
    int32_t elements = f->type == kTypeString ? static_cast<int32_t>(f->count) / bytes : static_cast<int32_t>(f->count);
    for (int32_t e = 0; e < std::max(elements, 1); ++e) {
      char text[160];
      ElementNameOf(text, sizeof text, f, e);
      if (UpperNoBlanks(text) == wanted) {
        *field = f;
        *element = e;
        return true;
      }
    }
  }
  return false;
}

// The names of the table's fields (their first elements), for a message.
std::string FieldNames(const TableRecord& t) {
  std::string out;
  const auto* fields = HostPtr<const FieldRecord>(t.fields);
  for (int32_t i = 0; fields != nullptr && i < t.fieldCount; ++i) {
    char text[160];
    ElementNameOf(text, sizeof text, &fields[i], 0);
    if (!out.empty()) out += ' ';
    out += text;
  }
  return out.empty() ? "none" : out;
}

// ---- the directives ----

void ApplyInput(const Directive& d) {
  switch (d.kind) {
    case Kind::kClock:
      BenchStartClock({d.seconds, d.microseconds});
      break;
    case Kind::kSet: {
      Place place;
      if (FindPlace(d, &place)) StoreValues(d, place);
      break;
    }
    case Kind::kRaw: {
      std::vector<BenchRawToken> tokens;
      for (const run::RawToken& t : d.raw) tokens.push_back({t.reading, t.word, t.average, t.range});
      BenchAddRawResults(static_cast<uint32_t>(d.number), tokens);
      break;
    }
    case Kind::kCalibration: {
      CalibrationRangeRecord& c = CalibrationRanges()[d.number];
      c.offset = d.values[0].number;
      c.gain = static_cast<float>(d.values[1].number);
      break;
    }
    case Kind::kExcitation:
      // The slot holds what the background calibration leaves there: the excitation range's gain over the
      // measured excitation in mV.
      if (gExcitationCalResults != 0 && d.number <= gExcitationCalCount)
        StoreAt<float>(HostPtr(gExcitationCalResults + 4u * static_cast<uint32_t>(d.number - 1)),
                       static_cast<float>(d.values[0].number));
      else
        Fail(d, "an excitation calibration slot " + std::to_string(d.number), "none");
      break;
    case Kind::kPorts:
      BenchSetPortLevels(static_cast<uint32_t>(d.number));
      break;
    case Kind::kBattery:
      BenchSetBattery(static_cast<float>(d.values[0].number));
      break;
    case Kind::kInput:
      BenchQueueInput(d.name, d.bytes);
      break;
    case Kind::kPulses: {
      std::vector<uint32_t> counts;
      for (const Value& v : d.values) counts.push_back(static_cast<uint32_t>(v.integerValue));
      BenchAddPulseCounts(d.name, counts);
      break;
    }
    case Kind::kFile:
      MemoryDriveFiles()[d.name] = d.bytes;
      break;
    default:
      break;
  }
}

std::string Bytes(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (uint8_t b : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", b);
    if (!out.empty()) out += ' ';
    out += hex;
  }
  return out.empty() ? "nothing" : out;
}

void CheckRecord(const Directive& d) {
  int32_t number = 0;
  TableRecord* t = FindTable(d, &number);
  if (t == nullptr) return;
  const FieldRecord* field = nullptr;
  int32_t element = 0;
  if (!FindFieldElement(*t, d.field, &field, &element)) {
    Fail(d, "a field " + d.field + " of table " + d.name, "the fields " + FieldNames(*t));
    return;
  }
  std::vector<uint8_t> values(static_cast<size_t>(std::max(t->recordBytes, 1)));
  int32_t found[4] = {};
  LocateTableRecord(found, values.data(), static_cast<uint32_t>(d.number), static_cast<uint32_t>(number), 0,
                    t->recordBytes, 0);
  if (found[3] < 1 || found[2] != static_cast<int32_t>(d.number)) {
    Fail(d, "record " + std::to_string(d.number) + " of table " + d.name,
         "none held (next record number " + std::to_string(t->ring.recordNumber) + ")");
    return;
  }
  Place place;
  place.type = field->type;
  place.bytes = std::max<int32_t>(ElementSize(field), 1);
  int32_t elements = field->type == kTypeString ? static_cast<int32_t>(field->count) / place.bytes
                                                : static_cast<int32_t>(field->count);
  place.count = std::max(elements, 1) - element;
  place.at = values.data() + field->offset + static_cast<size_t>(element) * static_cast<size_t>(place.bytes);
  CheckValues(d, d.name + " record " + std::to_string(d.number) + " " + d.field, place);
}

void CheckRecords(const Directive& d) {
  int32_t number = 0;
  TableRecord* t = FindTable(d, &number);
  if (t == nullptr) return;
  std::string want = std::to_string(d.number);
  std::string got = std::to_string(t->ring.recordNumber);
  bool same = t->ring.recordNumber == static_cast<uint32_t>(d.number);
  if (d.hasOldest) {
    uint8_t scratch[8] = {};
    int32_t found[4] = {};
    LocateTableRecord(found, scratch, 0, static_cast<uint32_t>(number) | kLocateOldest, 0, 0, 0);
    want += " oldest " + std::to_string(d.oldest);
    got += found[3] != 0 ? " oldest " + std::to_string(found[2]) : " and no record held";
    same = same && found[3] != 0 && found[2] == static_cast<int32_t>(d.oldest);
  }
  if (!same) Fail(d, "table " + d.name + " next record " + want, got);
}

// ---- the card ----

// The card of the bench: a directory of this process, each logger path one file in it.
std::string gCardDirectory;

std::FILE* OpenCardInDirectory(const char* path, const char* mode) {
  std::string name = path;
  for (char& c : name)
    if (c == ':' || c == '\\' || c == '/') c = '_';
  return std::fopen((gCardDirectory + "/" + name).c_str(), mode);
}

// When the program starts with a card in, the card task starts the files of its CardOut tables.
void StartCard() {
  bool cardTables = false;
  for (int32_t i = 1; i < gTableCount; ++i) cardTables = cardTables || (TableAt(i)->flags & kTableCardOut) != 0;
  if (!cardTables) return;
  gCardDirectory = (std::filesystem::temp_directory_path() / ("orlc_run_card_" + std::to_string(getpid()))).string();
  std::filesystem::remove_all(gCardDirectory);
  std::filesystem::create_directories(gCardDirectory);
  SetCardStreamOpener(OpenCardInDirectory);
  StartCardFiles();
}

void StopCard() {
  if (gCardDirectory.empty()) return;
  SetCardStreamOpener(nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(gCardDirectory, ignored);
}

// The record numbers held in the frame of `frameBytes` bytes at `frame` whose footers carry one of the two
// valid stamps: a full frame's header names its first record; a frame of minor frames is walked back
// from its end, each minor frame's footer giving its size (header, records and footer).
void FrameRecords(const std::vector<uint8_t>& frame, int32_t recordBytes, int32_t recordsPerFrame, uint32_t stamp,
                  std::vector<uint32_t>* numbers) {
  auto word = [&](int64_t at) {
    return at >= 0 && at + 4 <= static_cast<int64_t>(frame.size()) ? LoadAt<uint32_t>(frame.data() + at) : 0u;
  };
  auto validStamp = [&](uint32_t footer) { return (footer >> 16) == stamp || (footer >> 16) == (~stamp & 0xFFFFu); };
  auto take = [&](int64_t header, int64_t records) {
    for (int64_t k = 0; k < records; ++k) numbers->push_back(word(header + 8) + static_cast<uint32_t>(k));
  };
  int64_t end = static_cast<int64_t>(frame.size());
  uint32_t footer = word(end - 4);
  if (!validStamp(footer) || recordBytes <= 0) return;
  if ((footer & 0x8000u) == 0) {
    take(0, recordsPerFrame);
    return;
  }
  std::vector<std::pair<int64_t, int64_t>> minors;
  int64_t at = end - 4;  // the footer being read
  while (at >= 0 && validStamp(word(at)) && (word(at) & 0x8000u) != 0) {
    uint32_t f = word(at);
    int64_t size = f & 0xFFFu;
    if ((f & 0x4000u) != 0) {  // the empty rest of the frame (or a minor frame without a record)
      // Its size runs from the end of the footer before it to the end of this one.
      if (size == 0) break;
      at -= size;
      continue;
    }
    int64_t header = at + 4 - size;
    if (size < 16 || header < 0) break;
    minors.emplace_back(header, (size - 16) / recordBytes);
    at = header - 4;
  }
  for (auto m = minors.rbegin(); m != minors.rend(); ++m) take(m->first, m->second);
}

// The record numbers in the table's card file, oldest first.
bool CardRecordNumbers(TableRecord& t, std::vector<uint32_t>* numbers, std::string* why) {
  char path[kCardPathSize];
  CardFilePath(path, t.name);
  std::FILE* stream = gCardDirectory.empty() ? nullptr : OpenCardInDirectory(path, "rb");
  if (stream == nullptr) {
    *why = "no card file";
    return false;
  }
  std::fflush(CardStream(t.cardState[kCardWriteStream]));
  CardFileInfo info{};
  bool ok = ReadCardFileInfo(stream, &info) == 0 && info.frameBytes > 0 && info.dataStart > 0;
  std::vector<uint8_t> frame(static_cast<size_t>(std::max(info.frameBytes, 0)));
  for (int64_t at = info.dataStart; ok && at + info.frameBytes <= info.fileSize; at += info.frameBytes) {
    if (std::fseek(stream, static_cast<long>(at), SEEK_SET) != 0 ||
        std::fread(frame.data(), 1, frame.size(), stream) != frame.size())
      break;
    FrameRecords(frame, t.recordBytes, t.recordsPerFrame, t.stamp >> 16, numbers);
  }
  std::fclose(stream);
  if (!ok) *why = "a card file whose header cannot be read";
  std::sort(numbers->begin(), numbers->end());
  return ok;
}

std::string Numbers(const std::vector<uint32_t>& numbers) {
  std::string out;
  for (uint32_t n : numbers) {
    if (!out.empty()) out += ' ';
    out += std::to_string(n);
  }
  return out.empty() ? "none" : out;
}

void CheckCard(const Directive& d) {
  int32_t number = 0;
  TableRecord* t = FindTable(d, &number);
  if (t == nullptr) return;
  std::vector<uint32_t> want;
  for (const Value& v : d.values) want.push_back(static_cast<uint32_t>(v.integerValue));
  if (d.kind == Kind::kExpectCardNext) {
    if (t->cardRing.recordNumber != want[0])
      Fail(d, "table " + d.name + " next card record " + std::to_string(want[0]),
           std::to_string(t->cardRing.recordNumber));
    return;
  }
  std::vector<uint32_t> got;
  std::string why;
  if (!CardRecordNumbers(*t, &got, &why)) {
    Fail(d, "table " + d.name + " on the card: " + Numbers(want), why);
    return;
  }
  if (got != want) Fail(d, "table " + d.name + " on the card: " + Numbers(want), Numbers(got));
}

// ---- the drives of TableFile ----

// The card, user and USB drives of the bench: one directory of this process each.
std::string gDriveDirectory;
constexpr uint32_t kFileDrives[] = {kDriveCard, kDriveUser, kDriveUsb};

// The file task reads its mailbox at once: each write or flush request is served as it is posted.
int32_t ServeFileTask(int32_t queueId, uint32_t message, int32_t) {
  if (queueId == kFileTaskMailbox) ServeTableFileMessage(message);
  return 0;
}

void StartDrives() {
  gDriveDirectory =
      (std::filesystem::temp_directory_path() / ("orlc_run_drives_" + std::to_string(getpid()))).string();
  std::filesystem::remove_all(gDriveDirectory);
  for (uint32_t drive : kFileDrives) {
    std::string directory = gDriveDirectory + "/" + std::to_string(drive);
    std::filesystem::create_directories(directory);
    SetDriveDirectory(drive, directory.c_str());
  }
  BenchHostHooks hooks = BenchHooks();
  hooks.postMessage = ServeFileTask;
  BenchSetHostHooks(hooks);
}

void StopDrives() {
  if (gDriveDirectory.empty()) return;
  for (uint32_t drive : kFileDrives) SetDriveDirectory(drive, nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(gDriveDirectory, ignored);
  gDriveDirectory.clear();
}

void CheckFile(const Directive& d) {
  std::string path;
  std::vector<uint8_t> bytes;
  bool found = false;
  if (DriveFilePath(d.name.c_str(), &path)) {
    std::ifstream in(path, std::ios::binary);
    found = static_cast<bool>(in);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else if (auto file = MemoryDriveFiles().find(d.name); file != MemoryDriveFiles().end()) {
    found = true;
    bytes = file->second;
  }
  std::string want(d.bytes.begin(), d.bytes.end());
  if (d.kind == Kind::kExpectNoFile) {
    if (found) Fail(d, "no file " + d.name, "a file holding " + Quote(std::string(bytes.begin(), bytes.end())));
  } else if (!found)
    Fail(d, "file " + d.name + " holding " + Quote(want), "no such file");
  else if (bytes != d.bytes)
    Fail(d, "file " + d.name + " holding " + Quote(want), Quote(std::string(bytes.begin(), bytes.end())));
}

void CheckSent(const Directive& d) {
  std::vector<uint8_t> sent = BenchTakeSent(d.name);
  if (sent != d.bytes) Fail(d, "sent on " + d.name + ": " + Bytes(d.bytes), Bytes(sent));
}

// The warnings of a message text: the lines that hold "Warning: ".
bool HasWarning(const std::string& messages, const std::string& text) {
  std::istringstream lines(messages);
  std::string line;
  while (std::getline(lines, line))
    if (line.find("Warning: ") != std::string::npos && line.find(text) != std::string::npos) return true;
  return false;
}

std::string Shown(const std::string& messages) {
  std::string s = messages;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s.empty() ? "no message" : Quote(s);
}

// The run-time messages of the check point beyond those its `expect warning` lines so far hold, each of
// those lines taking one message.
void CheckNoOtherMessage(const Directive& d) {
  std::vector<bool> taken(gRunner.expectedWarnings.size(), false);
  std::istringstream lines(gRunner.windowMessages);
  std::string line, others;
  while (std::getline(lines, line)) {
    size_t i = 0;
    while (i < taken.size() && (taken[i] || line.find(gRunner.expectedWarnings[i]) == std::string::npos)) ++i;
    if (i < taken.size())
      taken[i] = true;
    else
      others += line + "\n";
  }
  if (!others.empty())
    Fail(d, "no run-time message beyond the " + std::to_string(taken.size()) + " expected above", Shown(others));
}

// A line of the log ring that reads the text after its time stamp.
void CheckLog(const Directive& d) {
  constexpr size_t kStampChars = 25;  // "yyyy/mm/dd hh:mm:ss.mmm  "
  const std::string ring(LogRingData(), strnlen(LogRingData(), kLogRingSize));
  std::istringstream lines(ring);
  std::string line;
  std::string shown;
  while (std::getline(lines, line)) {
    if (line.size() >= kStampChars && line.compare(kStampChars, std::string::npos, d.name) == 0) return;
    shown += line + "\n";
  }
  Fail(d, "a log line " + Quote(d.name), Shown(shown));
}

void CheckExpectation(const Directive& d) {
  switch (d.kind) {
    case Kind::kExpectVariable: {
      Place place;
      if (FindPlace(d, &place)) CheckValues(d, d.name, place);
      break;
    }
    case Kind::kExpectRecord:
      CheckRecord(d);
      break;
    case Kind::kExpectRecords:
      CheckRecords(d);
      break;
    case Kind::kExpectCard:
    case Kind::kExpectCardNext:
      CheckCard(d);
      break;
    case Kind::kExpectSent:
      CheckSent(d);
      break;
    case Kind::kExpectFile:
    case Kind::kExpectNoFile:
      CheckFile(d);
      break;
    case Kind::kExpectWarning:
      gRunner.expectedWarnings.push_back(d.name);
      if (gRunner.windowMessages.find(d.name) == std::string::npos)
        Fail(d, "a run-time message holding " + Quote(d.name), Shown(gRunner.windowMessages));
      break;
    case Kind::kExpectNoWarnings:
      if (!gRunner.windowMessages.empty()) Fail(d, "no run-time message", Shown(gRunner.windowMessages));
      break;
    case Kind::kExpectNoOtherWarnings:
      CheckNoOtherMessage(d);
      break;
    case Kind::kExpectLog:
      CheckLog(d);
      break;
    case Kind::kExpectCompileWarning:
      if (!HasWarning(gRunner.compileMessages, d.name))
        Fail(d, "a compile warning holding " + Quote(d.name), Shown(gRunner.compileMessages));
      break;
    default:
      break;
  }
}

bool IsExpectation(Kind k) { return k >= Kind::kExpectVariable; }

// A check point: the run-time messages given since the last one become the window that `expect warning`
// looks at.
void OpenCheckPoint() {
  gRunner.pendingMessages += TakeMessages();
  gRunner.windowMessages = gRunner.pendingMessages;
  gRunner.pendingMessages.clear();
  gRunner.expectedWarnings.clear();
}

// Takes the directives from the cursor up to the next `run` (which sets the next target) or the end.
// `inputs` and `expectations` choose what is done; the rest is passed over.
void ProcessSegment(bool inputs, bool expectations) {
  OpenCheckPoint();
  std::vector<Directive>& all = gRunner.script.directives;
  for (; gRunner.cursor < all.size(); ++gRunner.cursor) {
    const Directive& d = all[gRunner.cursor];
    if (d.kind == Kind::kRun) {
      if (gRunner.ended) continue;  // the program ended by itself: nothing more runs
      gRunner.target = gRunner.passes + static_cast<uint32_t>(d.number);
      gRunner.waiting = true;
      ++gRunner.cursor;
      return;
    }
    if (IsExpectation(d.kind) ? expectations : inputs) {
      if (IsExpectation(d.kind))
        CheckExpectation(d);
      else
        ApplyInput(d);
    }
  }
  gRunner.waiting = false;
}

// ---- the run ----

void OnRunStart() {
  // The run starts once the tables are finished, which has its own messages: they belong to the compile,
  // and an error among them (a duplicate field name) means the program does not compile.
  gRunner.compileMessages += TakeMessages();
  if (gErrorCount != 0) {
    gRunner.failures.push_back(gRunner.fileName + ":0: the program compiles -- got " + Shown(gRunner.compileMessages));
    throw RunStop{};
  }
  StartCard();
  // Without `run` the inputs apply now and the expectations wait for the end.
  if (!gRunner.script.hasRun) {
    ProcessSegment(true, false);
    gRunner.cursor = 0;
    return;
  }
  ProcessSegment(true, true);
  if (!gRunner.waiting) throw RunStop{};
}

void OnPass(uint32_t passes) {
  gRunner.passes = passes;
  if (!gRunner.script.hasRun) {
    if (passes >= kMaxPassesToEnd) {
      gRunner.failures.push_back(gRunner.fileName + ":0: the program ends by itself within " +
                                 std::to_string(kMaxPassesToEnd) + " passes (else say run <N>) -- got no end");
      throw RunStop{};
    }
    return;
  }
  if (!gRunner.waiting || passes < gRunner.target) return;
  ProcessSegment(true, true);
  if (!gRunner.waiting) throw RunStop{};
}

std::string ReadFile(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  *ok = static_cast<bool>(in);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The script's path without ".run".
std::string StemOf(const std::string& script) {
  bool run = script.size() > 4 && script.compare(script.size() - 4, 4, ".run") == 0;
  return run ? script.substr(0, script.size() - 4) : script;
}

// The extension of the program beside the script: .ORL, or .orl when only that exists.
const char* ProgramExtension(const std::string& script) {
  std::ifstream upper(StemOf(script) + ".ORL");
  std::ifstream lower(StemOf(script) + ".orl");
  return !upper && lower ? ".orl" : ".ORL";
}

// Compiles the program in this process; false (after a failure) when it does not compile.
bool CompileProgram(const std::string& path) {
  SetEndProcessThrows(true);
  ResetVariables();
  ResetCompileState();
  InitConstTable();
  InstallFamilyServices();
  gCurrentSub = nullptr;
  if (path.size() >= sizeof gProgramPath) {
    gRunner.failures.push_back(gRunner.fileName + ":0: a program path that fits -- got " + path);
    return false;
  }
  std::snprintf(gProgramPath, sizeof gProgramPath, "%s", path.c_str());
  ResetDiagnostics();
  LoggerAddr first = 0;
  try {
    first = CompileDriver();
  } catch (const ProcessExit& e) {
    gRunner.failures.push_back(gRunner.fileName + ":0: the program compiles -- got the end of the process (" +
                               std::to_string(e.code) + "): " + Shown(gMessageBuffer));
    return false;
  }
  gRunner.compileMessages = TakeMessages();
  gRunner.beginProg = first;
  if (gErrorCount != 0 || first == 0) {
    gRunner.failures.push_back(gRunner.fileName + ":0: the program compiles -- got " + Shown(gRunner.compileMessages));
    return false;
  }
  return true;
}

// A sequence of the bench as the program knows it: its tasks are the background sequence (1) and the
// program's slow sequences in order.
std::string SequenceName(int32_t sequence) {
  if (sequence == 0) return "the main sequence";
  if (sequence == 1) return "the background sequence";
  return "slow sequence " + std::to_string(sequence - 1);
}

// The statement on a line of the program, for a message: "line 9 (Y = Y + 1)".
std::string StatementAt(uint32_t line) {
  std::ifstream program(gProgramPath);
  std::string text;
  uint32_t n = 0;
  while (n < line && std::getline(program, text)) ++n;
  if (n != line) text.clear();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  size_t first = text.find_first_not_of(" \t");
  text = first == std::string::npos ? "" : text.substr(first);
  return "line " + std::to_string(line) + (text.empty() ? "" : " (" + text + ")");
}

void RunProgram() {
  BenchBegin();
  SetLoggerFileOpsForTests(MemoryDriveOps());
  BenchSetStartHook(OnRunStart);
  BenchSetPassHook(OnPass);
  try {
    StartDrives();
    RunCompiledProgram(gRunner.beginProg);
    gRunner.ended = true;
    // The program ended by itself: what is left of the script sees its last state.
    if (!gRunner.script.hasRun) gRunner.cursor = 0;
    ProcessSegment(!gRunner.script.hasRun ? false : true, true);
  } catch (const RunStop&) {
  } catch (const BenchTurnSpent& e) {
    gRunner.failures.push_back(gRunner.fileName + ":0: each turn of a sequence ends within " +
                               std::to_string(kBenchTurnRecords) + " records -- got " + SequenceName(e.sequence) +
                               " still running at " + StatementAt(e.line));
  } catch (const ProcessExit& e) {
    gRunner.failures.push_back(gRunner.fileName + ":0: the program runs -- got the end of the process (" +
                               std::to_string(e.code) + "): " + Shown(gMessageBuffer));
  } catch (const std::exception& e) {
    // Thrown by the host (the main sequence, a task, the runner's own hooks): the run ends here.
    gRunner.failures.push_back(gRunner.fileName + ":0: the program runs -- got the exception " + Quote(e.what()));
  } catch (...) {
    gRunner.failures.push_back(gRunner.fileName + ":0: the program runs -- got an exception of no known type");
  }
  BenchEnd();
  StopCard();
  StopDrives();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orlc_run_case <case>.run\n");
    return 2;
  }
  const std::string scriptPath = argv[1];
  size_t slash = scriptPath.find_last_of('/');
  gRunner.fileName = slash == std::string::npos ? scriptPath : scriptPath.substr(slash + 1);
  bool ok = false;
  std::string text = ReadFile(scriptPath, &ok);
  if (!ok) {
    std::printf("%s:0: a script that can be read -- got none\n", gRunner.fileName.c_str());
    return 1;
  }
  gRunner.script = run::ParseScript(text, gRunner.fileName);
  std::vector<std::string>& failures = gRunner.failures;
  failures = gRunner.script.errors;
  if (failures.empty() && CompileProgram(StemOf(scriptPath) + ProgramExtension(scriptPath))) RunProgram();
  // A case that must fail: its messages are exactly the lines of <case>.fails.
  bool mustFail = false;
  std::string expected = ReadFile(StemOf(scriptPath) + ".fails", &mustFail);
  std::string got;
  for (const std::string& f : failures) got += f + "\n";
  if (!mustFail) {
    std::fputs(got.c_str(), stdout);
    return failures.empty() ? 0 : 1;
  }
  if (got == expected) return 0;
  std::printf("%s.fails: the failures listed there -- got these instead:\n%s", StemOf(gRunner.fileName).c_str(),
              got.c_str());
  return 1;
}
