/*
 * Builds the field records that an output instruction adds to a table, naming each field, giving
 * it units, dimensions, a type and an offset within the record. FieldMaker walks the source values
 * from sourceStart to sourceEnd and cuts them into fields: by FieldNames entries while they last,
 * then by the source's aliases, then as the rest of the source. A negative valuesPerElement adds a
 * second pass of time fields after the value fields; the names cursor, the record offset and the
 * field count carry over from one pass to the next. CopyRecordSourceFields instead copies a whole
 * table's fields per rep, and BuildProcessFields chooses between the two and moves the table's
 * field cursor.
 */
#include "tables/field_naming.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/param_access.h"
#include "statements/pass1_declarations.h"
#include "statements/param_constants.h"
#include "base/text_util.h"
#include "expr/evaluator.h"
#include "values/address_lookup.h"
#include "tables/data_table.h"
#include "values/data_types.h"

namespace {

// WriteField reports an error when a finished field name equals one of these, compared by length
// and then without case.
constexpr std::string_view kPredefinedFieldNames[] = {"OUTPUT",    "RECORD",     "TIMESTAMP", "EVENTEND",
                                                      "TABLESIZE", "EVENTCOUNT", "TABLEFULL", "TABLEBYTES"};
// The innermost dimension a number takes as text.
constexpr uint32_t kNumberTextWidth = 24;

// Made once, so every field without units shares the same empty text address.
LoggerAddr EmptyText() {
  static const LoggerAddr empty = StaticText("");
  return empty;
}

// Allocates the length plus the terminator with MemAlloc and copies both; the field record keeps
// the returned address.
LoggerAddr CopyText(const char* text) {
  size_t length = std::strlen(text);
  auto* p = static_cast<char*>(MemAlloc(static_cast<int32_t>(length) + 1));
  std::memcpy(p, text, length + 1);
  return AddrOf(p);
}

// A zero address reads as "", so callers can test the first character without a null check.
const char* TextAt(LoggerAddr text) {
  const char* p = HostPtr<const char>(text);
  return p != nullptr ? p : "";
}

}  // namespace

// True only when f points exactly at the descriptor member of one of the gVariableCount variable
// records: the distance from the first descriptor must be a whole number of records and the index
// below the count. Example: a distance of 3 records is index 3, which is true only when there are
// more than 3 variables. Any other descriptor, such as a table field, gives false.
bool IsVariableDescriptor(const FieldRecord* f) {
  if (gVariables == nullptr || f == nullptr) return false;
  auto first = reinterpret_cast<uintptr_t>(&gVariables[0].descriptor);
  auto p = reinterpret_cast<uintptr_t>(f);
  if (p < first) return false;
  uintptr_t distance = p - first;
  return distance % sizeof(VariableRecord) == 0 &&
         distance / sizeof(VariableRecord) < static_cast<uintptr_t>(gVariableCount);
}

namespace {

// A string field counts characters, so dividing by the innermost dimension gives strings. Example:
// count 48 with an innermost dimension of 24 gives 2.
int64_t ElementsOf(const FieldRecord& f) {
  if (f.type == kTypeString) return f.count / std::max(1, InnermostDimension(&f));
  return f.count;
}

// The integer part of a FLOAT; NaN and values beyond 32 bits give the integer indefinite.
int64_t IntegerPart(float value) {
  // The negated test also catches NaN, which fails both comparisons.
  if (!(value > -2147483648.0f && value < 2147483648.0f)) return INT32_MIN;
  return static_cast<int64_t>(value);
}

// Compiles and evaluates the count written in a FieldNames entry ("b(2)").
int64_t EvaluateEntryCount(const std::string& text) {
  uint32_t words[3] = {0, 0, 0};
  // A text that fails to compile gives 0, which RunPass rejects as a count below 1.
  if (CompileParamExpression(text.c_str(), words, 0) != 0) return 0;
  LoggerAddr code = 0;
  LoggerAddr value = GetParam(&code, words[0]);
  // A constant yields its value address directly; an expression yields only code, which is
  // evaluated now.
  if (value == 0 && code != 0) value = EvaluateExpression(code, 0, 0);
  float count = value != 0 ? LoadAt<float>(HostPtr(value)) : NAN;
  ReleaseParamCode(words[0]);
  return IntegerPart(count);
}

// The Units entries by name, in declaration order. The list is complete once pass 1 has read the
// program, so the index is made once; it is made again whenever the list has changed.
struct UnitsIndex {
  const UnitsRecord* list = nullptr;
  int32_t count = -1;
  std::unordered_map<std::string, std::vector<int32_t>> byName;
};
UnitsIndex gUnitsIndex;

// Registered below so that a new compile starts with an empty index.
void ResetUnitsIndex() { gUnitsIndex = UnitsIndex{}; }
CompileStateReset gUnitsIndexReset(&ResetUnitsIndex);

// Names compare without case and end at a blank or tab.
std::string UnitsKey(const char* name) {
  std::string key;
  // Example: "Temp degC" gives the key "temp".
  for (const char* p = name; *p != 0 && *p != ' ' && *p != '\t'; ++p) key += ToLower(*p);
  return key;
}

// The entries declared for `name`, in declaration order.
const std::vector<int32_t>& UnitsEntries(const char* name) {
  static const std::vector<int32_t> kNone;
  if (name == nullptr || name[0] == 0 || gUnitsList == nullptr) return kNone;
  // The initial count of -1 forces the first build; a changed list pointer or count forces a
  // rebuild.
  if (gUnitsIndex.list != gUnitsList || gUnitsIndex.count != gUnitsCount) {
    gUnitsIndex = UnitsIndex{gUnitsList, gUnitsCount, {}};
    // Entries that share a name keep their declaration order, which FindUnits and FieldUnits rely
    // on to pick the first.
    for (int32_t i = 0; i < gUnitsCount; ++i) gUnitsIndex.byName[UnitsKey(gUnitsList[i].name)].push_back(i);
  }
  auto found = gUnitsIndex.byName.find(UnitsKey(name));
  return found != gUnitsIndex.byName.end() ? found->second : kNone;
}

// How a field got its name.
enum class NamedBy { kSource, kAlias, kEntry, kNothing };

// One per CreateProcessFields call. Both passes share the names cursor, the record offset and the
// field count, so the time pass continues with the FieldNames entries the value pass left unused
// and places its fields after the value fields.
class FieldMaker {
 public:
  FieldMaker(FieldRecord* slot, int32_t slotLimit, const ProcessFieldRequest& request)
      : slot_(slot), slotLimit_(slotLimit), request_(request) {
    // A table-info code stands for no field, so source_ stays null and the fields are named only
    // by entries.
    if (request.sourceField != 0 && !IsTableInfoCode(request.sourceField))
      source_ = HostPtr<const FieldRecord>(request.sourceField);
    sourceIsVariable_ = IsVariableDescriptor(source_);
    elementSize_ = source_ != nullptr ? std::max(1, ElementSize(source_)) : 4;
    if (request.fieldNames != 0 && request.fieldNamesEnd > request.fieldNames) {
      const char* text = HostPtr<const char>(request.fieldNames);
      // strnlen keeps the read inside the FieldNames region even when it has no terminator.
      names_.assign(text, strnlen(text, request.fieldNamesEnd - request.fieldNames));
    }
    // The dimensions already present in the first slot become the defaults for fields that take no
    // dimensions from the source.
    if (slot != nullptr && slotLimit > 0) {
      defaultDims_[0] = slot->d1;
      defaultDims_[1] = slot->d2;
      defaultDims_[2] = slot->d3;
    }
    offset_ = request.recordOffset;
  }

  int32_t Run() {
    // The writable flag is removed before the kind is compared; WriteField reads it from the
    // request directly.
    int32_t kind = static_cast<int32_t>(request_.kindWord & ~kKindWritableFields);
    int32_t v = request_.valuesPerElement;
    firstIndex_ = request_.firstIndex;
    if (!RunPass(kind, v, request_.outputType)) return -1;
    // A negative valuesPerElement asks for times as well; INT32_MIN maps to INT32_MAX because
    // negating it would overflow.
    if (v >= 0) return taken_;
    // The times of occurrence follow all the values.
    firstIndex_ = request_.firstIndex;
    // The running first index restarts, so the time fields number their elements as the value
    // fields did.
    if (!RunPass(kind + kTimeKindOffset, v == INT32_MIN ? INT32_MAX : -v, kTypeNsec)) return -1;
    return taken_;
  }

 private:
  enum class EntryResult { kNone, kEntry, kOnlyCommas };

  // The next comma-separated FieldNames entry (commas inside parentheses belong to the entry).
  EntryResult NextEntry(std::string* entry) {
    // Returns kOnlyCommas when only commas and blanks remain, which RunPass treats as an error. An
    // empty slot between two commas still gives an empty entry, because the second search skips
    // only blanks. Example: "a(2),b" gives "a(2)" and then "b".
    if (namesPos_ >= names_.size()) return EntryResult::kNone;
    size_t p = names_.find_first_not_of(", \t", namesPos_);
    if (p == std::string::npos) return EntryResult::kOnlyCommas;
    p = names_.find_first_not_of(" \t", namesPos_);
    int depth = 0;
    size_t q = p;
    for (; q < names_.size(); ++q) {
      char ch = names_[q];
      if (ch == '(')
        ++depth;
      else if (ch == ')')
        --depth;
      else if (ch == ',' && depth <= 0)
        break;
    }
    *entry = names_.substr(p, q - p);
    namesPos_ = q < names_.size() ? q + 1 : names_.size();
    return EntryResult::kEntry;
  }

  // The first alias of the source variable that starts in [from, limit). The chain is sorted by address
  // and `from` never goes back within a pass, so the walk resumes where it stopped.
  const VariableRecord* AliasFrom(int64_t from, int64_t limit) {
    // A negative aliasLink on the source marks the start of its alias chain; its negation is the
    // first alias's index. The walk stops at a link that is out of range or not positive, or after
    // gVariableCount steps.
    if (!sourceIsVariable_ || source_->aliasLink >= 0) return nullptr;
    if (aliasNext_ < 0) aliasNext_ = -source_->aliasLink;
    for (int32_t steps = 0; aliasNext_ > 0 && aliasNext_ < gVariableCount && steps < gVariableCount;
         ++steps) {
      const VariableRecord& alias = gVariables[aliasNext_];
      int64_t at = VariableValueAddress(alias);
      // The found alias is not stepped past, so a later call with the same start can return it
      // again.
      if (at >= from) return at < limit ? &alias : nullptr;
      aliasNext_ = alias.descriptor.aliasLink;
    }
    return nullptr;
  }

  // The first Units entry of `name` whose element number is 0 or `element` (any element with anyElement).
  static int32_t FindUnits(const char* name, bool anyElement, int64_t element) {
    for (int32_t i : UnitsEntries(name)) {
      const UnitsRecord& u = gUnitsList[i];
      if (anyElement || u.element == 0 || u.element == element) return i;
    }
    return -1;
  }

  // The units text of the field ("" for none); marks the entries that supply it.
  const char* FieldUnits(int32_t kind, NamedBy by, const VariableRecord* alias, const char* base,
                         int64_t cursor, int64_t fieldFirst, int64_t c) {
    // For wind-vector and ETsz kinds, fields after the first one of the pass take units only by
    // the entry's own name and skip the override below.
    bool pastFirstOfPair = (kind == kKindWindVector || kind == kKindETsz) && fieldInPass_ > 0;
    const char* sourceName = source_ != nullptr ? FieldName(source_) : nullptr;
    int32_t chosen = -1;
    switch (by) {
      case NamedBy::kSource:
        if (!pastFirstOfPair) chosen = FindUnits(sourceName, false, fieldFirst);
        break;
      case NamedBy::kAlias:
        chosen = FindUnits(FieldName(&alias->descriptor), true, 0);
        if (chosen < 0) chosen = FindUnits(sourceName, false, fieldFirst);
        break;
      case NamedBy::kEntry:
        if (const VariableRecord* at = AliasFrom(cursor, cursor + 1)) {
          chosen = FindUnits(FieldName(&at->descriptor), true, 0);
        } else {
          chosen = FindUnits(pastFirstOfPair ? base : sourceName, false, fieldFirst);
        }
        break;
      case NamedBy::kNothing:
        break;
    }
    const char* units = "";
    if (chosen >= 0) {
      gUnitsList[chosen].assigned = 1;
      units = gUnitsList[chosen].units;
    }
    if (pastFirstOfPair) return units;
    // Units declared for the field's own name override; SampleFieldCal marks every such entry.
    bool overridden = false;
    for (int32_t i : UnitsEntries(base)) {
      UnitsRecord& u = gUnitsList[i];
      // c is the running element number kept by RunPass; entries declared for another element are
      // skipped.
      if (u.element != 0 && u.element != c) continue;
      u.assigned = 1;
      if (!overridden) units = u.units;
      overridden = true;
      // For any other kind, the first matching entry supplies the units and later ones stay
      // unmarked.
      if (kind != kKindSampleFieldCal) break;
    }
    return units;
  }

  // Each turn of the loop makes one field of count elements and moves the cursor past them. A null
  // slot only counts fields, and a negative type also names them, which still marks the Units
  // entries. Bounds errors are reported only when not writing, and the pass returns false in both
  // cases.
  bool RunPass(int32_t kind, int32_t v, int32_t type) {
    bool writing = slot_ != nullptr;
    bool naming = writing || type < 0;
    int64_t absV = std::abs(static_cast<int64_t>(v));
    int64_t start = request_.sourceStart;
    int64_t end = request_.sourceEnd;
    int64_t values = (end - start) / elementSize_;
    // Full groups of |v| values beyond the first. Example: 10 values with v = 5 gives 1, and v = 0
    // gives 1.
    int64_t groups = v == 0 ? 1 : values / absV - 1;
    int64_t c = 1;
    fieldInPass_ = 0;
    aliasNext_ = -1;
    // The kind's processing text, the start of every process name; taken when the first field is
    // written.
    LoggerAddr kindProcess = 0;
    for (int64_t cursor = start; cursor < end;) {
      int64_t valuesLeft = (end - cursor) / elementSize_;
      if (valuesLeft < 1) break;
      // Fetched only once per pass, at the first field that is written.
      if (writing && kindProcess == 0) kindProcess = ProcessSuffixText(kind);
      // What an entry adds to the process name after the request's suffix: its text from the colon on.
      std::string entryProcess;
      // The field's name before its index and suffix: the source's or an alias's own, or an entry's.
      const char* base = "";
      std::string entryBase;
      int64_t count = 0;
      NamedBy by = NamedBy::kNothing;
      const VariableRecord* alias = nullptr;
      bool lastOfPass = false;

      std::string entry;
      EntryResult found = NextEntry(&entry);
      if (found == EntryResult::kOnlyCommas) {
        if (!writing) ReportError("FieldNames array sizes out of bounds.");
        return false;
      }
      if (found == EntryResult::kEntry) {
        size_t colon = entry.find(':');
        std::string head = entry.substr(0, colon);
        // The process text keeps its colon, and WriteField appends it to the description.
        if (writing && colon != std::string::npos) entryProcess = entry.substr(colon);
        if (naming) {
          // The name ends at the first delimiter, so "b(2):x" gives "b".
          entryBase = head.substr(0, head.find_first_of(",:() =\n\t>"));
          if (entryBase.size() > static_cast<size_t>(kFieldNameLimit)) {
            entryBase.resize(kFieldNameLimit);
            ReportError("Field Name %s... is too long, limit is %d characters.", entryBase.c_str(),
                        kFieldNameLimit);
            // A name that is too long is truncated, and it ends the pass after this field.
            lastOfPass = true;
          }
          base = entryBase.c_str();
        }
        size_t open = head.find('(');
        if (open != std::string::npos) {
          size_t close = head.rfind(')');
          // The count is the text between the first '(' and the last ')'; without a closing one it
          // runs to the end.
          size_t length = close != std::string::npos && close > open ? close - open - 1 : std::string::npos;
          count = EvaluateEntryCount(head.substr(open + 1, length));
          // Example: "b(4)" with 3 values left is out of bounds and ends the whole call.
          if (count < 1 || count > valuesLeft) {
            if (!writing) ReportError("FieldNames array sizes out of bounds.");
            return false;
          }
        } else {
          count = 1;
        }
        by = NamedBy::kEntry;
        // A negative c marks a field named by an entry or alias: it gets no index text and its
        // first index is 1.
        c = -std::abs(c);
      } else if (source_ != nullptr) {
        base = FieldName(source_);
        count = valuesLeft;
        by = NamedBy::kSource;
        // For wind vectors, only the first 1/|v| of the remaining values are searched for an
        // alias.
        int64_t within = kind == kKindWindVector && absV > 0 ? valuesLeft / absV : valuesLeft;
        if (const VariableRecord* a = AliasFrom(cursor, cursor + within * elementSize_)) {
          int64_t at = VariableValueAddress(*a);
          if (at == cursor) {
            alias = a;
            base = FieldName(&a->descriptor);
            by = NamedBy::kAlias;
            // With one value per element, the field covers the whole alias, up to the values left.
            if (absV < 2) count = std::min<int64_t>(ElementsOf(a->descriptor), valuesLeft);
            c = -std::abs(c);
          } else if (groups == 0) {
            int64_t rest = absV > 0 ? valuesLeft % absV : 0;
            count = rest != 0 ? rest : absV;
          } else {
            // Otherwise the field runs up to the alias, or one element of v values for wind
            // vectors.
            count = kind == kKindWindVector ? v : (at - cursor) / elementSize_;
          }
          count = std::clamp<int64_t>(count, 1, valuesLeft);
        }
      } else {
        count = valuesLeft;
      }

      if (naming) {
        std::string indexText;
        // With several values per element, the index text is the previous first index when it is
        // above 1, and the first index then takes the element number c.
        if (absV > 1 && c > 0) {
          if (firstIndex_ > 1) indexText = std::to_string(firstIndex_);
          firstIndex_ = c;
        }
        const char* units = FieldUnits(kind, by, alias, base, cursor, firstIndex_, c);
        if (writing && taken_ < slotLimit_)
          WriteField(slot_[taken_], kind, type, by, alias, base, indexText, kindProcess, entryProcess, units,
                     count, absV, c);
        // With one value per element, the next field's first index follows this field's last
        // element.
        if (absV < 2 && source_ != nullptr) firstIndex_ = ClampToInt(firstIndex_ + count);
      }
      c = std::abs(c) + count;
      cursor += count * elementSize_;
      // Counts every field, including those beyond slotLimit_, so the caller learns how many slots
      // it needs.
      ++taken_;
      ++fieldInPass_;
      if (lastOfPass) break;
    }
    return true;
  }

  // `kindProcess` is the kind's processing text: the suffix of the name and the start of the process
  // name, which goes on with the request's suffix and `entryProcess`.
  void WriteField(FieldRecord& f, int32_t kind, int32_t type, NamedBy by, const VariableRecord* alias,
                  const char* base, const std::string& indexText, LoggerAddr kindProcess,
                  const std::string& entryProcess, const char* units, int64_t count, int64_t absV, int64_t c) {
    const char* suffix = TextAt(kindProcess);
    // Sample fields and fields named by an entry get no "_suffix".
    bool suffixed = kind != kKindSample && by != NamedBy::kEntry && suffix[0] != 0;
    std::string name = base;
    name += indexText;
    if (suffixed) {
      name += '_';
      name += suffix;
    }
    if (name.size() > static_cast<size_t>(kFieldNameLimit)) {
      std::string suffixText = suffixed ? std::string("_") + suffix : std::string();
      ReportError("Field name %s%s%s is too large; max is %d characters", base, indexText.c_str(),
                  suffixText.c_str(), kFieldNameLimit);
      name.resize(kFieldNameLimit);
    }
    // The check runs on the name after truncation, so a truncated name can still match.
    for (std::string_view predefined : kPredefinedFieldNames)
      if (name.size() == predefined.size() && StrEqualNoCase(name.c_str(), predefined.data()) == 0)
        ReportError("%s is a predefined field name.", name.c_str());

    f = FieldRecord{};
    // An unchanged source name reuses the source's text instead of a copy.
    bool ownName = by == NamedBy::kSource && indexText.empty() && !suffixed;
    f.name = ownName ? source_->name : CopyText(name.c_str());
    f.units = units[0] == 0 ? EmptyText() : CopyText(units);
    const char* requestProcess = TextAt(request_.processSuffix);
    // The kind's text is shared unless the request or the entry adds process text.
    f.description = requestProcess[0] == 0 && entryProcess.empty()
                        ? kindProcess
                        : CopyText((suffix + std::string(requestProcess) + entryProcess).c_str());
    if (kind == kKindSampleFieldCal) {
      const FieldRecord* named = alias != nullptr ? &alias->descriptor : source_;
      // SampleFieldCal fields inherit the access of the alias or the source, or 1 without either.
      f.access = named != nullptr ? named->access : 1;
    } else {
      f.access = (request_.kindWord & kKindWritableFields) != 0 ? 0 : 1;
    }
    f.type = static_cast<DataType>(type);
    f.offset = static_cast<uint32_t>(offset_);
    f.firstIndex = static_cast<uint32_t>(c < 0 ? 1 : firstIndex_);
    int64_t total = count;
    // Text output holds each element as a string of the source's length, or 24 characters for a
    // number.
    if (type == static_cast<int32_t>(kTypeString))
      total = count * (source_ != nullptr && source_->type == kTypeString ? InnermostDimension(source_)
                                                                          : kNumberTextWidth);
    f.count = static_cast<uint32_t>(ClampToInt(total));

    uint32_t d[3] = {defaultDims_[0], defaultDims_[1], defaultDims_[2]};
    // One value per element takes the source's dimensions. A number made into text gains a
    // width-24 dimension after its last dimension other than 1, for example 5,1,1 becomes 5,24,1.
    // Text made into a number drops its innermost dimension.
    if (absV < 2 && source_ != nullptr) {
      d[0] = source_->d1;
      d[1] = source_->d2;
      d[2] = source_->d3;
      bool toText = type == static_cast<int32_t>(kTypeString);
      bool fromText = source_->type == kTypeString;
      if (toText && !fromText) {
        if (d[2] != 1)
          ReportError("Cannot convert 3 dim variable to string in Sample()");
        else if (d[1] != 1)
          d[2] = kNumberTextWidth;
        else if (d[0] != 1)
          d[1] = kNumberTextWidth;
        else
          d[0] = kNumberTextWidth;
      } else if (!toText && fromText) {
        if (d[2] != 1)
          d[2] = 1;
        else if (d[1] != 1)
          d[1] = 1;
        else
          d[0] = 1;
      }
    }
    // A single field named by an entry or alias is one-dimensional, of its own count.
    if ((by == NamedBy::kEntry || by == NamedBy::kAlias) && count == 1) {
      d[0] = f.count;
      d[1] = d[2] = 1;
    }
    f.d1 = d[0];
    f.d2 = d[1];
    f.d3 = d[2];
    int64_t bytes = static_cast<int64_t>(TypeSize(static_cast<DataType>(type))) * total;
    f.bytes = static_cast<uint32_t>(ClampToInt(bytes));
    // The next field, in either pass, starts where this one ends.
    offset_ = ClampToInt(offset_ + bytes);
  }

  FieldRecord* slot_;
  int32_t slotLimit_;
  const ProcessFieldRequest& request_;
  const FieldRecord* source_ = nullptr;
  bool sourceIsVariable_ = false;
  int64_t elementSize_ = 4;
  std::string names_;
  size_t namesPos_ = 0;
  uint32_t defaultDims_[3] = {0, 0, 0};
  int64_t firstIndex_ = 0;
  int64_t offset_ = 0;
  int32_t taken_ = 0;
  int32_t fieldInPass_ = 0;
  int32_t aliasNext_ = -1;  // where the walk of the alias chain goes on; -1 before it starts
};

}  // namespace

// Returns the number of fields made or needed, or -1 when a FieldNames entry fails.
int32_t CreateProcessFields(FieldRecord* slot, const ProcessFieldRequest& request, int32_t slotLimit) {
  FieldMaker maker(slot, slotLimit, request);
  return maker.Run();
}

ProcessFieldRequest ProcessFieldRequestOf(const OutputCommon& common, uint32_t kindWord) {
  ProcessFieldRequest r{};
  r.sourceField = common.sourceField;
  r.sourceStart = common.sourceStart;
  r.sourceEnd = common.sourceEnd;
  r.outputType = common.dataType;
  r.recordOffset = common.recordOffset;
  r.firstIndex = common.firstIndex;
  r.kindWord = kindWord;
  r.valuesPerElement = common.valuesPerElement;
  r.fieldNames = common.fieldNames;
  r.fieldNamesEnd = common.fieldNamesEnd;
  r.processSuffix = common.processSuffix;
  return r;
}

// Copies every field of the record-source table once per rep into the output's free slots. Names
// take a prefix from the matching comma-separated FieldNames part, and the kind's process text
// unless the kind is Sample. Offsets are consecutive from recordOffset. Returns 0 when there is no
// record source, and 1 otherwise.
int32_t CopyRecordSourceFields(OutputCommon* common, TableRecord* output) {
  if (common->recordSource == 0) return 0;
  const auto* source = HostPtr<const TableRecord>(common->recordSource);
  const auto* fields = HostPtr<const FieldRecord>(source->fields);
  common->sourceField = source->fields;
  if (fields != nullptr && source->fieldCount > 0) common->dataType = static_cast<int32_t>(fields[0].type);

  std::string names;
  if (common->fieldNames != 0 && common->fieldNamesEnd > common->fieldNames) {
    const char* text = HostPtr<const char>(common->fieldNames);
    names.assign(text, strnlen(text, common->fieldNamesEnd - common->fieldNames));
  }
  size_t namesPos = 0;
  LoggerAddr processName = ProcessSuffixText(common->kind);
  const char* process = TextAt(processName);
  bool sample = common->kind == kKindSample;

  auto* slot = HostPtr<FieldRecord>(output->fieldCursor);
  FieldRecord* slotEnd = HostPtr<FieldRecord>(output->fields) + std::max(output->fieldCount, 0);
  int64_t offset = common->recordOffset;
  int64_t elements = 0;
  for (int32_t rep = 0; rep < common->reps; ++rep) {
    std::string prefix;
    bool hasPrefix = namesPos < names.size();
    if (hasPrefix) {
      // A plain comma split, with no grouping by parentheses, unlike NextEntry.
      size_t comma = names.find(',', namesPos);
      prefix = names.substr(namesPos, comma == std::string::npos ? std::string::npos : comma - namesPos);
      namesPos = comma == std::string::npos ? names.size() : comma + 1;
    }
    for (int32_t j = 0; fields != nullptr && j < source->fieldCount && slot < slotEnd; ++j) {
      FieldRecord& f = *slot++;
      f = fields[j];
      f.description = processName;
      std::string fieldName = TextAt(fields[j].name);
      if (hasPrefix)
        f.name = CopyText((prefix + "." + fieldName + (sample ? "" : process)).c_str());
      else if (!sample)
        f.name = CopyText((fieldName + process).c_str());
      f.offset = static_cast<uint32_t>(ClampToInt(offset));
      offset += f.bytes;
      elements += ElementsOf(f);
    }
    // Running out of slots stops the copy at whatever rep it has reached.
    if (slot >= slotEnd) break;
  }
  output->fieldCursor = AddrOf(slot);
  // reps becomes the number of elements copied, which also sizes the work area of workBytes per
  // element plus 8 bytes.
  common->reps = ClampToInt(elements);
  if (common->workBytes != 0) {
    int64_t bytes = static_cast<int64_t>(common->workBytes) * elements + 8;
    common->work = AddrOf(MemAlloc(bytes > kMaxAllocation ? -1 : static_cast<int32_t>(bytes)));
  }
  return 1;
}

// Returns -1 when the table is missing and 0 after a record-source copy; otherwise returns the
// count from CreateProcessFields.
int32_t BuildProcessFields(OutputCommon* common, int32_t tableIndex, uint32_t kindWord) {
  TableRecord* table = TableAt(tableIndex);
  if (table == nullptr) return -1;
  if (CopyRecordSourceFields(common, table) != 0) return 0;
  auto* cursor = HostPtr<FieldRecord>(table->fieldCursor);
  const auto* fields = HostPtr<const FieldRecord>(table->fields);
  int32_t room =
      cursor == nullptr ? 0 : std::max(0, table->fieldCount - static_cast<int32_t>(cursor - fields));
  int32_t n = CreateProcessFields(cursor, ProcessFieldRequestOf(*common, kindWord), room);
  if (n < 0) return -1;
  // The count can exceed the room, so the cursor moves only past the fields actually written.
  table->fieldCursor += static_cast<LoggerAddr>(std::min(n, room)) * sizeof(FieldRecord);
  return n;
}
