#include "driver/list_file.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/diagnostics.h"
#include "base/format.h"
#include "base/process_exit.h"
#include "driver/entry.h"
#include "driver/side_files.h"
#include "values/address_lookup.h"
#include "tables/data_table.h"
#include "values/data_types.h"

namespace {

const char* const kUnitNames[] = {"USEC", "MSEC", "SEC", "MIN", "HR", "DAY", "MON"};

void Put(std::FILE* f, const char* text) { std::fwrite(text, 1, std::strlen(text), f); }

void PutFormatted(std::FILE* f, const char* format, ...) {
  char line[256];
  va_list ap;
  va_start(ap, format);
  FormatBoundedV(line, sizeof line, format, ap);
  va_end(ap);
  Put(f, line);
}

// One line per element of the field, the last index running fastest.
void WriteField(std::FILE* f, const FieldRecord& field) {
  int64_t count = field.count;
  int64_t d1 = field.d1, d2 = field.d2, d3 = field.d3;
  if (field.type == kTypeString) {
    // A string's characters are its innermost dimension: the elements are the strings. A text array of
    // two dimensions keeps its length in the third, which is dropped; any other text has its length in
    // the first or second dimension, and its dimensions move one place to the front.
    count /= std::max(1, InnermostDimension(&field));
    if (d3 <= 1) {
      d1 = d2;
      d2 = d3;
    }
    d3 = 1;
  }
  // A dimension of 0 would divide by zero; it counts as 1.
  d1 = std::max<int64_t>(d1, 1);
  d2 = std::max<int64_t>(d2, 1);
  d3 = std::max<int64_t>(d3, 1);
  const char* name = FieldName(&field);
  if (name == nullptr) name = "";
  const char* units = HostPtr<const char>(field.units);
  int64_t first = static_cast<int64_t>(field.firstIndex) - 1;
  for (int64_t k = first; k <= first + count - 1; ++k) {
    Put(f, " ");
    Put(f, name);
    if (d3 > 1)
      PutFormatted(f, "(%d,%d,%d)", static_cast<int>(k / (d2 * d3) + 1), static_cast<int>((k / d3) % d2 + 1),
                   static_cast<int>(k % d3 + 1));
    else if (d2 > 1)
      PutFormatted(f, "(%d,%d)", static_cast<int>(k / d2 + 1), static_cast<int>(k % d2 + 1));
    else if (d1 > 1)
      PutFormatted(f, "(%d)", static_cast<int>(k + 1));
    if (units != nullptr && units[0] != 0) {
      Put(f, "\tUnits: ");
      Put(f, units);
    }
    Put(f, "\r\n");
  }
}

}  // namespace

void WriteListFile(const char* name) {
  std::FILE* f = OpenBesideProgram(name, "wb", 0);
  if (f == nullptr) {
    char shown[512];
    FormatBounded(shown, sizeof shown, "%s", name);
    WriteLineBoth("Unable to create list file: %s\r\n", shown);
    CompileFailedExit();
  }
  CloseAtExit(f);
  for (int32_t i = 1; i < gTableCount; ++i) {
    const TableRecord* t = TableAt(i);
    if (t == nullptr || t->name[0] == 0) continue;
    Put(f, "----------------------------------------------------\r\n");
    PutFormatted(f, "Table: %s\r\n", t->name);
    if (t->declaredInterval != 0) {
      bool known = t->declaredUnits >= 0 && t->declaredUnits < 7;
      PutFormatted(f, "Interval: %d %s\r\n", static_cast<int>(t->declaredInterval),
                   known ? kUnitNames[t->declaredUnits] : "");
    }
    Put(f, "Fields:\r\n");
    const auto* fields = HostPtr<const FieldRecord>(t->fields);
    for (int32_t j = 0; fields != nullptr && j < t->fieldCount; ++j) WriteField(f, fields[j]);
    Put(f, "\r\n");
  }
  ForgetAtExit(f);
  std::fclose(f);
}
