// The `.run` script of a program test that runs: its lines read into directives, each keeping its line
// number so that every message names it. The form is described at the top of run_case.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace run {

// A value of a `set` or `expect` list: a number or a quoted text.
struct Value {
  bool text = false;
  std::string chars;       // the text, or the number as written
  double number = 0;
  bool integer = false;    // written without a fraction or exponent (decimal or hex)
  int64_t integerValue = 0;
};

// A raw-result token: a plain 32-bit word, or a reading N@R (an average of N counts on range index R).
struct RawToken {
  bool reading = false;
  uint32_t word = 0;
  double average = 0;
  uint32_t range = 0;
};

enum class Kind {
  kClock,
  kSet,
  kRaw,
  kCalibration,
  kExcitation,
  kPorts,
  kBattery,
  kInput,
  kPulses,
  kFile,
  kRun,
  kExpectVariable,
  kExpectRecord,
  kExpectRecords,
  kExpectCard,
  kExpectCardNext,
  kExpectSent,
  kExpectFile,
  kExpectNoFile,
  kExpectWarning,
  kExpectNoWarnings,
  kExpectNoOtherWarnings,
  kExpectLog,
  kExpectCompileWarning,
};

struct Directive {
  Kind kind{};
  int line = 0;
  std::string text;          // the line as written, comment removed
  std::string name;          // variable, table, channel, field or file name
  std::string field;         // the field of `expect record`
  int64_t number = 0;        // run count, raw line, record number, calibration range
  std::vector<Value> values;
  std::vector<RawToken> raw;
  std::vector<uint8_t> bytes;
  uint32_t seconds = 0;      // clock: seconds since 1990 and microseconds
  uint32_t microseconds = 0;
  double tolerance = -1;     // `~<tol>`: an absolute tolerance; -1 for the relative default
  bool hasOldest = false;    // `expect records T = n oldest m`
  int64_t oldest = 0;
};

struct Script {
  std::vector<Directive> directives;
  std::vector<std::string> errors;  // "<file>:<line>: <what>" for every line that could not be read
  bool hasRun = false;
};

// Reads the script text; `fileName` names it in the errors.
Script ParseScript(const std::string& text, const std::string& fileName);

}  // namespace run
