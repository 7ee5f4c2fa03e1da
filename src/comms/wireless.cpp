/*
 * Compiles the wireless network instructions (WBX20 and its RSSI, Routes and Diagnostics
 * companions) and NewFieldNames into records, and keeps a shared instance table and name lists:
 * slots 0..3 hold one network per terminal, slot 4 the single NewFieldNames record. CompileWBX20
 * builds each network's configuration string, a fixed head ending in "!", the names, then a
 * closing "!", together with its signature. BuildWirelessNameLists later points each network's
 * name list at the names part of that string. WirelessArrayIndex searches every list for a name's
 * position. At run time ExecNewFieldNames copies its names into slot 4's list and renames the
 * table fields that store the generic array. ResetWireless, registered as a compile-state reset,
 * clears instances, lists and sequence intervals.
 */
#include "comms/wireless.h"

#include "measure/sdi12.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "comms/comms_services.h"
#include "comms/table_definitions.h"
#include "comms/voice_modem.h"
#include "base/checksums.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/wireless.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "base/text_util.h"
#include "expr/evaluator.h"
#include "measure/terminal_usage.h"
#include "program/general_operands.h"
#include "program/program_services.h"
#include "values/address_lookup.h"
#include "tables/field_naming.h"
#include "values/variables.h"
#include "tables/data_file_headers.h"
#include "tables/data_table.h"
#include "tables/lyn6_card.h"
#include "tables/table_sizing.h"

namespace {

// Sequences numbered 6 or above share slot 0 of the interval table (see CompileWBX20).
constexpr int32_t kSequenceSlots = 6;
// Bytes reserved per array element in NewFieldNames' name buffer, which holds (elementCount + 1) *
// 39 bytes.
constexpr int32_t kFieldNameChars = 39;
constexpr const char* kConfigurationSyntax =
    "Configuration syntax error, must be a comma separated list of space separated sensor items, e.g., "
    "SensorId SensorName";

// Slots 0..3 the networks by terminal, slot 4 NewFieldNames.
LoggerAddr gInstances[kNameListCount];
NameListEntry gNameLists[kNameListCount];
// Per sequence the interval {seconds, microseconds} of its scan; records point at them.
int32_t* gSequenceIntervals = nullptr;

// The interval table stays allocated across resets and is only zeroed, so records compiled
// afterwards reuse the same block.
void ResetWireless() {
  std::memset(gInstances, 0, sizeof gInstances);
  std::memset(gNameLists, 0, sizeof gNameLists);
  if (gSequenceIntervals != nullptr) std::memset(gSequenceIntervals, 0, kSequenceSlots * 2 * sizeof(int32_t));
}
CompileStateReset gWirelessReset(&ResetWireless);


// The descriptor's name, and whether the variable has aliases (its table fields then carry theirs).
LoggerAddr DescriptorName(LoggerAddr address, bool* aliased) {
  // Returns 0 and leaves *aliased false when the address belongs to no known variable.
  auto* descriptor = HostPtr<FieldRecord>(FindVariableByAddress(address));
  *aliased = false;
  if (descriptor == nullptr) return 0;
  *aliased = IsVariableDescriptor(descriptor) && descriptor->aliasLink < 0;
  return descriptor->name;
}

// A non-empty names configuration: every item holds a blank before its comma, the last one too.
bool ConfigurationSyntaxOk(const char* text) {
  bool blank = false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == ' ') blank = true;
    if (*p == ',') {
      if (!blank) return false;
      blank = false;
    }
  }
  return blank;
}

// Compares a name with one comma-separated item, without regard to case, "+" in the item matching "_".
bool ItemMatches(const char* name, const char* item, const char* itemEnd) {
  const char* n = name;
  const char* p = item;
  // Both texts must end together, so "Air_T" matches the item "air+t" but not "air+t2" or "air".
  // Blanks in the item are compared like any other character.
  for (; p < itemEnd && *n != '\0'; ++p, ++n) {
    char c = *p == '+' ? '_' : *p;
    if (ToUpper(c) != ToUpper(*n)) return false;
  }
  return p == itemEnd && *n == '\0';
}

}  // namespace

LoggerAddr WirelessInstance(int32_t slot) {
  // An out-of-range slot yields 0, the same as an empty slot.
  return slot >= 0 && slot < kNameListCount ? gInstances[slot] : 0;
}

NameListEntry* NameLists() { return gNameLists; }

void InitWirelessInstances() {
  // The network's start routine belongs to the radio layer, which is absent here.
  for (int32_t slot = 0; slot < kWirelessSlots; ++slot)
    if (gInstances[slot] != 0) HostPtr<WirelessNetworkRecord>(gInstances[slot])->work = 0;
}

LoggerAddr CompileWBX20(uint32_t* header) {
  auto* r = NewRecord<WirelessNetworkRecord>(kExecutorWBX20);
  int32_t slot = CheckSdi12Port(static_cast<int32_t>(header[1]), header);
  r->slot = static_cast<uint8_t>(slot);
  // A duplicate is reported, yet the new record still replaces the registered one on the next
  // line.
  if (gInstances[slot] != 0) ReportError("Illegal multiple instances of WSX20() instruction.");
  gInstances[slot] = AddrOf(r);

  LoggerAddr code = 0;
  uint32_t type = 0;
  r->destination = GetParamType(&code, header[2], &type);
  LoggerAddr end = r->destination != 0 ? VariableEndAddress(r->destination) : 0;
  // The destination must resolve to a known variable with a known end, and the type code must be
  // 0.
  if (r->destination == 0 || end == 0 || type != 0) {
    ReportError("Destination variable must be known at compile time and be an array of floats");
    return AddrOf(r);
  }
  bool aliased = false;
  r->destinationName = DescriptorName(r->destination, &aliased);
  r->destinationName2 = aliased ? 0 : r->destinationName;
  if (gSequenceIntervals == nullptr)
    gSequenceIntervals = static_cast<int32_t*>(StaticAlloc(kSequenceSlots * 2 * sizeof(int32_t)));
  // Records point into the shared table, so every network compiled in the same sequence sees that
  // sequence's current interval.
  int32_t sequence = gCurrentSequence < kSequenceSlots ? gCurrentSequence : 0;
  gSequenceIntervals[2 * sequence] = gScanInterval.seconds;
  gSequenceIntervals[2 * sequence + 1] = gScanInterval.microseconds;
  r->intervalPair = AddrOf(&gSequenceIntervals[2 * sequence]);
  r->scanSeconds = gScanInterval.seconds;
  // The error is reported, but the record is still completed; scanSeconds holds only the whole
  // seconds.
  if (gScanInterval.microseconds != 0) ReportError("Scan interval for WSQ30 must be integral number of seconds");

  // Each sensor takes one 4-byte element, so a destination of 10 floats (40 bytes) gives 10
  // sensors.
  r->sensorCount = static_cast<int32_t>((end - r->destination) / 4);
  r->seed = kSignatureSeed;
  char head[64];
  // The head has 2 + 7 + 1 + 4 + 1 + 5 + 1 = 21 characters when the counts fit their widths. Its
  // first number is always 0 and the second is the sensor count padded to four digits.
  int headLength = std::snprintf(head, sizeof head, "&X%7.7d %4.4d %5.5d!", 0, static_cast<int>(r->sensorCount),
                                 static_cast<int>(kSignatureSeed));

  std::string names;
  uint32_t word = header[3];
  if (word != 0 && word != kOmittedParam) {
    const char* text = ConstantTextParam(word);
    if (text == nullptr) ReportError("Configuration of names must be a constant of type STRING");
    else names = text;
    // A drive path is not a list of names.
    if (names.size() > 3 && names[3] == ':') names.clear();
  }
  // The syntax is checked only when names are present. Without names the configuration is the head
  // followed by the closing "!".
  if (!names.empty() && !ConfigurationSyntaxOk(names.c_str())) ReportError("%s", kConfigurationSyntax);

  // With a 21-character head and names "1 T,2 RH" (8 bytes), length is 30, buffer[29] is the
  // closing "!", and 31 bytes are allocated.
  size_t length = static_cast<size_t>(headLength) + names.size() + 1;
  auto* buffer = static_cast<char*>(MemAlloc(static_cast<int32_t>(length + 1)));
  std::memcpy(buffer, head, static_cast<size_t>(headLength));
  std::memcpy(buffer + headLength, names.data(), names.size());
  buffer[length - 1] = '!';
  r->configuration = AddrOf(buffer);
  r->configurationLength = static_cast<uint32_t>(length);
  // The signature covers only the names, from the end of the head up to the closing "!". check2
  // repeats it and checkComplement holds its bitwise complement.
  r->check = CalcSignature(kSignatureSeed, buffer + headLength, buffer + length - 1);
  r->check2 = r->check;
  r->checkComplement = static_cast<uint16_t>(~r->check);
  // Ten sensors give 10 * 49 + 6 = 496 bytes. The block is 4 bytes larger and the record points 4
  // bytes into it.
  r->responseSize = r->sensorCount * kResponseBytesPerSensor + 6;
  auto* response = static_cast<uint8_t*>(MemAlloc(r->responseSize + 4));
  r->response = AddrOf(response + 4);
  return AddrOf(r);
}

LoggerAddr CompileWBX20RSSI(uint32_t* header) {
  // The RSSI record keeps nothing but its terminal slot.
  auto* r = NewRecord<WirelessSlotRecord>(kExecutorNextRecord);
  r->slot = static_cast<uint8_t>(CheckSdi12Port(static_cast<int32_t>(header[1]), header));
  return AddrOf(r);
}

LoggerAddr CompileWBX20Routes(uint32_t* header) {
  auto* r = NewRecord<WirelessRoutesRecord>(kExecutorNextRecord);
  r->slot = static_cast<uint8_t>(CheckSdi12Port(static_cast<int32_t>(header[1]), header));
  r->destination.value = GetParam(&r->destination.code, header[2]);
  r->destination.value = KnownVariableAddress(r->destination.value, r->destination.code);
  r->destinationEnd = r->destination.value != 0 ? VariableEndAddress(r->destination.value) : 0;
  // A destination that is not a known variable leaves destinationEnd at 0 and the record without a
  // work buffer.
  if (r->destinationEnd == 0) {
    ReportError("Routes destination must be known at compile time");
    return AddrOf(r);
  }
  auto bytes = static_cast<int32_t>(r->destinationEnd - r->destination.value);
  r->work = AddrOf(MemAlloc(bytes));
  // One route entry is one destination element.
  r->further[0] = 0;
  r->further[1] = 4;
  // An 80-byte destination gives 20 route entries.
  r->entries = bytes / static_cast<int32_t>(r->further[1]);
  return AddrOf(r);
}

LoggerAddr CompileWBX20Diagnostics(uint32_t* header) {
  auto* r = NewRecord<WirelessDiagnosticsRecord>(kExecutorNextRecord);
  r->slot = static_cast<uint8_t>(CheckSdi12Port(static_cast<int32_t>(header[1]), header));
  // The result parameter is read as 5 repetitions, and its type class is kept for run time.
  r->result.value = GetParamRepsType(&r->result.code, header[2], 5, &r->typeClass);
  return AddrOf(r);
}

LoggerAddr CompileNewFieldNames(uint32_t* header) {
  auto* r = NewRecord<NewFieldNamesRecord>(kExecutorNewFieldNames);
  // The duplicate is reported but still takes over slot 4.
  if (gInstances[kWirelessSlots] != 0) ReportError("Multiple instances of NewFieldNames is illegal.");
  gInstances[kWirelessSlots] = AddrOf(r);
  LoggerAddr code = 0;
  r->array = GetParam(&code, header[1]);
  LoggerAddr end = r->array != 0 ? VariableEndAddress(r->array) : 0;
  if (end == 0) {
    ReportError("Variable array name must be known at compile time.");
  } else {
    bool aliased = false;
    r->arrayName = DescriptorName(r->array, &aliased);
    auto* descriptor = HostPtr<FieldRecord>(FindVariableByAddress(r->array));
    int32_t elementBytes = descriptor != nullptr ? ElementSize(descriptor) : 4;
    // Without a descriptor, or with a non-positive element size, elements are counted as 4 bytes
    // each.
    r->elementCount = static_cast<int32_t>(end - r->array) / (elementBytes > 0 ? elementBytes : 4);
    if (aliased) {
      ReportError("NewNames() cannot execute since generic name is aliased.");
      // A zero arrayName makes RenameArrayFields return at once, so an aliased array is never
      // renamed.
      r->arrayName = 0;
    }
    r->arrayName2 = r->arrayName;
  }
  // Either a constant address or expression code; ExecNewFieldNames evaluates the code when no
  // address is known.
  r->names.value = GetParam(&r->names.code, header[2]);
  return AddrOf(r);
}

// Rebuilds only the network entries, clearing each one first. Slot 4 belongs to ExecNewFieldNames.
void BuildWirelessNameLists() {
  for (int32_t slot = 0; slot < kWirelessSlots; ++slot) {
    const auto* r = HostPtr<const WirelessNetworkRecord>(gInstances[slot]);
    NameListEntry& entry = gNameLists[slot];
    entry = {};
    if (r == nullptr || r->configuration == 0) continue;
    const char* text = HostPtr<const char>(r->configuration);
    // The first "!" ends the head, so the names start right after it.
    const char* names = std::strchr(text, '!');
    if (names == nullptr) continue;
    ++names;
    const char* last = text + r->configurationLength - 1;  // the final "!"
    entry.names = AddrOf(names);
    // Configuration "…!1 T,2 RH!" gives length 8 (the closing "!" excluded) and count 2. No names
    // give length 0 and count 0.
    entry.length = static_cast<uint16_t>(last - names);
    entry.count = entry.length == 0 ? 0 : 1;
    for (const char* p = names; p < last; ++p)
      if (*p == ',') ++entry.count;
  }
}

// Lists are searched in slot order, slot 4 included. For example, with the list "a,b+c" the name
// "B_C" returns 2, and the first list that matches wins.
int32_t WirelessArrayIndex(const char* name) {
  if (name == nullptr) return 0;
  for (const NameListEntry& list : gNameLists) {
    if (list.names == 0) continue;
    const char* p = HostPtr<const char>(list.names);
    const char* end = p + list.length;
    for (int32_t position = 1; p < end; ++position) {
      const char* itemEnd = p;
      while (itemEnd < end && *itemEnd != ',' && *itemEnd != '\0') ++itemEnd;
      if (ItemMatches(name, p, itemEnd)) return position;
      // A NUL inside the list's length also ends that list.
      if (itemEnd >= end || *itemEnd == '\0') break;
      p = itemEnd + 1;
    }
  }
  return 0;
}

// Only passes control on to the next record.
LoggerAddr ExecWBX20(LoggerAddr record) {
  // The network's start routine belongs to the radio layer, which is absent here.
  return HostPtr<const WirelessNetworkRecord>(record)->next;
}

namespace {

// 44 characters plus the terminator give each renamed field a 45-byte pool slot.
constexpr int32_t kRenamedNameChars = 44;
constexpr int32_t kRenamedSlotBytes = kRenamedNameChars + 1;

// An empty text stands in for address 0, so callers compare names without null checks.
const char* TextAt(LoggerAddr at) { return at != 0 ? HostPtr<const char>(at) : ""; }

// A field stores values of the generic array: its name is the array's name, or, outside the Public table,
// the array's name, "_" and the field's processing (T_Avg of an Average of T).
bool ComesFromArray(const FieldRecord& f, const char* generic, bool publicTable) {
  const char* name = TextAt(f.name);
  size_t n = std::strlen(generic);
  // A prefix match alone is not enough: with generic "T", the field "Temp" fails below because its
  // next character is neither NUL nor "_". Fields with a zero count never match.
  if (f.count == 0 || StrNCmpNoCase(name, generic, static_cast<int32_t>(n)) != 0) return false;
  if (name[n] == '\0') return true;
  const char* processing = TextAt(f.description);
  return !publicTable && name[n] == '_' && processing[0] != '\0' && StrCmpNoCase(name + n + 1, processing) == 0;
}

// Splits every field of the table that comes from the generic array into fields of one element each, in
// a copy of the table's field list, so that each element can carry a name of its own; the fields found
// are appended to `found` and their number is returned.
int32_t SplitArrayFields(int32_t tableIndex, const char* generic, std::vector<RenamedField>* found) {
  // A float field of 40 bytes becomes 10 one-element fields, with firstIndex rising by 1 and
  // offset by 4 each. Unmatched fields keep their order.
  TableRecord* t = TableAt(tableIndex);
  auto* fields = HostPtr<FieldRecord>(t->fields);
  if (fields == nullptr || t->fieldCount <= 0) return 0;
  const bool publicTable = tableIndex == gPublicTableIndex;
  std::vector<FieldRecord> copy;
  std::vector<int32_t> matched;
  for (int32_t k = 0; k < t->fieldCount; ++k) {
    const FieldRecord& f = fields[k];
    if (!ComesFromArray(f, generic, publicTable)) {
      copy.push_back(f);
      continue;
    }
    // A text field counts its bytes: each of its texts is one element of the array.
    const bool text = f.type == kTypeString;
    const int32_t elementBytes = std::max(ElementSize(&f), 1);
    const int32_t elements = static_cast<int32_t>(text ? f.count : f.bytes) / elementBytes;
    if (elements <= 1) {
      matched.push_back(static_cast<int32_t>(copy.size()));
      copy.push_back(f);
      continue;
    }
    for (int32_t e = 0; e < elements; ++e) {
      FieldRecord one = f;
      one.count = text ? static_cast<uint32_t>(elementBytes) : 1;
      one.d1 = text ? static_cast<uint32_t>(elementBytes) : 1;
      one.d2 = one.d3 = 1;
      one.firstIndex = f.firstIndex + static_cast<uint32_t>(e);
      one.bytes = static_cast<uint32_t>(elementBytes);
      one.offset = f.offset + static_cast<uint32_t>(e * elementBytes);
      matched.push_back(static_cast<int32_t>(copy.size()));
      copy.push_back(one);
    }
  }
  if (matched.empty()) return 0;
  // When nothing was split, the table keeps its original list, which the matched indices fit since
  // copy has the same order.
  if (static_cast<int32_t>(copy.size()) != t->fieldCount) {
    auto* list = static_cast<FieldRecord*>(MemAlloc(static_cast<int32_t>(copy.size() * sizeof(FieldRecord))));
    std::memcpy(list, copy.data(), copy.size() * sizeof(FieldRecord));
    t->fields = AddrOf(list);
    t->fieldCount = static_cast<int32_t>(copy.size());
  }
  for (int32_t index : matched) found->push_back({tableIndex, index});
  return static_cast<int32_t>(matched.size());
}

// Item `i` (0-based) of the comma-separated names; *present is false when there are fewer items.
std::string NameItem(const char* names, uint32_t i, bool* present) {
  const char* p = names;
  for (uint32_t k = 0; k < i; ++k) {
    p = std::strchr(p, ',');
    if (p == nullptr) {
      *present = false;
      return {};
    }
    ++p;
  }
  const char* end = std::strchr(p, ',');
  *present = true;
  return end != nullptr ? std::string(p, end) : std::string(p);
}

// Writes a card table's header again after its names changed.
void RewriteTableHeader(TableRecord& t) {
  // Only tables written to a card with a ring and a known record size have a header to rewrite.
  if ((t.flags & kTableCardOut) == 0 || t.cardRing.size == 0 || t.recordBytes == 0) return;
  std::FILE* stream = CardStream(t.cardState[kCardWriteStream]);
  if (stream != nullptr) RewriteCardFileHeaderOn(stream, &t);
}

// The first run finds the fields that come from the generic array; every run names them element by
// element from the comma-separated names.
void RenameArrayFields(NewFieldNamesRecord& r, const char* names) {
  if (r.arrayName == 0) return;
  // If no field is found, fields stays 0 and the search runs again on the next call. Entry 0 of
  // counts is never written, because tables are counted from 1.
  if (r.fields == 0) {
    std::vector<RenamedField> found;
    auto* counts = static_cast<int32_t*>(MemAlloc(std::max(gTableCount, 1) * 4));
    for (int32_t i = 1; i < gTableCount; ++i)
      if (TableAt(i) != nullptr) counts[i] = SplitArrayFields(i, TextAt(r.arrayName), &found);
    r.tableCounts = AddrOf(counts);
    r.fieldCount = static_cast<int32_t>(found.size());
    if (found.empty()) return;
    auto* list = static_cast<RenamedField*>(MemAlloc(static_cast<int32_t>(found.size() * sizeof(RenamedField))));
    std::memcpy(list, found.data(), found.size() * sizeof(RenamedField));
    r.fields = AddrOf(list);
    // The pool holds one 45-byte slot per found field, indexed by the field's position in the
    // list.
    r.poolStart = r.poolNext = AddrOf(MemAlloc(r.fieldCount * kRenamedSlotBytes));
    r.poolEnd = r.poolStart + static_cast<uint32_t>(r.fieldCount * kRenamedSlotBytes);
  }
  const auto* list = HostPtr<const RenamedField>(r.fields);
  std::vector<bool> changed(static_cast<size_t>(std::max(gTableCount, 1)), false);
  for (int32_t k = 0; k < r.fieldCount; ++k) {
    TableRecord* t = list[k].table < gTableCount ? TableAt(list[k].table) : nullptr;
    if (t == nullptr || list[k].field >= t->fieldCount) continue;
    FieldRecord& f = HostPtr<FieldRecord>(t->fields)[list[k].field];
    bool present = false;
    // firstIndex is 1-based, so element 3 takes the third item. A firstIndex of 0 takes the first
    // item.
    std::string name = NameItem(names, f.firstIndex > 0 ? f.firstIndex - 1 : 0, &present);
    if (!present || name.empty()) continue;
    for (char& c : name)
      if (c == '+') c = '_';
    const char* processing = TextAt(f.description);
    // A field averaged from "Air" is named "Air_Avg". Sampled fields keep the bare name.
    if (processing[0] != '\0' && std::strcmp(processing, "Smp") != 0) name.append("_").append(processing);
    if (name.size() > static_cast<size_t>(kRenamedNameChars)) name.resize(kRenamedNameChars);
    // Each recorded field keeps its own slot of the pool.
    LoggerAddr slot = r.poolStart + static_cast<uint32_t>(k * kRenamedSlotBytes);
    if (slot + kRenamedSlotBytes > r.poolEnd) continue;
    // A field already pointing at its slot with the same text is skipped, so its table is not
    // marked changed and its definitions are not written again.
    if (std::strcmp(TextAt(f.name), name.c_str()) == 0 && f.name == slot) continue;
    std::memcpy(HostPtr<char>(slot), name.c_str(), name.size() + 1);
    f.name = slot;
    changed[static_cast<size_t>(list[k].table)] = true;
  }
  r.poolNext = r.poolStart + static_cast<uint32_t>(r.fieldCount * kRenamedSlotBytes);
  for (int32_t i = 1; i < gTableCount; ++i) {
    if (!changed[static_cast<size_t>(i)]) continue;
    // The table is passed by its number, which is its index plus one.
    WriteTableDefinitions(static_cast<uint8_t>(i + 1), nullptr, 1);
    RewriteTableHeader(*TableAt(i));
  }
}

}  // namespace

LoggerAddr ExecNewFieldNames(LoggerAddr record) {
  auto* r = HostPtr<NewFieldNamesRecord>(record);
  // Without a names text there is nothing to copy or rename.
  LoggerAddr at = r->names.value != 0 ? r->names.value : EvaluateExpression(r->names.code, 0, 0);
  if (at == 0) return r->next;
  NameListEntry& entry = gNameLists[kWirelessSlots];
  // Computed in 64 bits: 10 elements give 11 * 39 = 429 bytes, of which at most 428 are copied.
  int64_t room = (static_cast<int64_t>(r->elementCount) + 1) * kFieldNameChars;
  // The buffer is allocated on the first run and reused afterwards, so later texts are bounded by
  // the same room.
  if (entry.names == 0) entry.names = AddrOf(MemAlloc(static_cast<int32_t>(room)));
  char* buffer = HostPtr<char>(entry.names);
  CopyStringBounded(buffer, HostPtr<const char>(at), static_cast<int32_t>(room - 1));
  size_t length = std::strlen(buffer);
  entry.length = static_cast<uint16_t>(length);
  entry.count = length == 0 ? 0 : 1;
  for (size_t i = 0; i < length; ++i)
    if (buffer[i] == ',') ++entry.count;
  // The signature of the copied names is kept in the entry's cleared field.
  entry.cleared = CalcSignature(kSignatureSeed, buffer, buffer + length);
  RenameArrayFields(*r, buffer);
  return r->next;
}
