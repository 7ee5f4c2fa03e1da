/*
 * Builds structure types as one-record tables at compile time, tracks the variables declared with
 * them as instances, turns each instance and its nested members into tables, and at run time
 * stamps, reads and change-flags their records. OpenStructureType sets gCurrentStructureType, and
 * while it is set DeclareStructureVariable adds members through AddStructureMember, which flattens
 * the member's fields into the open type and records NestedMember entries. Outside a declaration,
 * FindStructureType(create) leaves a pending instance in gFreshInstance that the next
 * DeclareStructureVariable completes or drops. RegisterStructureTables then registers complete
 * instances. StampTableRecord and MarkStructureElementChanged set change flags,
 * SnapshotChangeFlags moves them to the snapshot and NextChangedRun scans it; all lists and ids
 * are cleared by ResetStructureTypes.
 */
#include "tables/structure_types.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/clock.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "base/format.h"
#include "base/text_util.h"
#include "base/host_platform.h"
#include "program/program_services.h"
#include "values/variables.h"

// Head of the StructureTypeNode list; new nodes are pushed at the head, so walks go from newest to
// oldest.
LoggerAddr gStructureTypes = 0;
// Head of the StructureInstance list, newest first, holding variables, pending instances and the
// member-table copies that RegisterMemberTable pushes.
LoggerAddr gStructureInstances = 0;
// Ids start at 1, so 0 can mean "no type" in FindStructureType, StructureTypeOf and
// SameStructureType.
uint32_t gNextStructureTypeId = 1;

namespace {

// The instance FindStructureType(create) made for the DeclareStructureVariable that follows; 0 when
// there is none to complete.
LoggerAddr gFreshInstance = 0;

// Longest variable name DeclareStructureVariable accepts, since the name becomes the table name.
constexpr int32_t kStructureNameLimit = 20;
// NestedMember names are formatted into this many characters plus the terminator, so deeper paths
// are cut off.
constexpr int32_t kNestedNameLimit = 20;
// Character limit of the "parent.member" name given to a member table.
constexpr int32_t kMemberTableNameLimit = 18;
// Set on a table once StampTableRecord has written a stamp into it.
constexpr uint32_t kTableStamped = 0x8000000;
// Option bit 30 of ReadStructureRecords: count back from the oldest record instead of from `back`.
constexpr uint32_t kOldestRecordOption = 1u << 30;

// Drops both lists, the id counter and any pending or open declaration without freeing blocks, so
// the next compile numbers types from 1 again; registered through gStructureTypesReset below.
void ResetStructureTypes() {
  gStructureTypes = 0;
  gStructureInstances = 0;
  gNextStructureTypeId = 1;
  gFreshInstance = 0;
  gCurrentStructureType = 0;
}
CompileStateReset gStructureTypesReset(&ResetStructureTypes);

// A request computed in 64 bits: one past the allocation limit ends the compile as MemAlloc does.
void* AllocBytes(int64_t bytes) { return MemAlloc(bytes > kMaxAllocation ? -1 : static_cast<int32_t>(bytes)); }
// Like AllocBytes for a grown block: a 64-bit size past kMaxAllocation goes to MemAlloc(-1) rather
// than being truncated into a small int32 request.
void* GrowBytes(void* block, int64_t bytes) {
  if (bytes > kMaxAllocation) return MemAlloc(-1);
  return MemGrow(block, static_cast<int32_t>(bytes));
}

// Linear search of the type list by id; null when the id was never issued or the list was reset.
StructureTypeNode* TypeNode(uint32_t typeId) {
  for (LoggerAddr a = gStructureTypes; a != 0;) {
    auto* node = HostPtr<StructureTypeNode>(a);
    if (node->typeId == typeId) return node;
    a = node->next;
  }
  return nullptr;
}

// Calls f for every instance, newest first, until it returns true; returns that instance or null.
template <typename F>
StructureInstance* FindInstance(F f) {
  for (LoggerAddr a = gStructureInstances; a != 0;) {
    auto* s = HostPtr<StructureInstance>(a);
    // f takes the instance by reference, so a caller can change each instance and return false to
    // visit the whole list, as SnapshotChangeFlags does.
    if (f(*s)) return s;
    a = s->next;
  }
  return nullptr;
}

// An instance is complete once it has its flag arrays; only complete instances are variables.
bool IsComplete(const StructureInstance& s) { return s.changed != 0; }

// Matches by address, so `table` must be the TableRecord embedded in an instance (the one
// RegisterTable was given), not a copy of it.
StructureInstance* InstanceOfTable(const TableRecord* table) {
  return FindInstance([&](const StructureInstance& s) { return &s.record == table; });
}

// Case-insensitive linear search over the record's fields; null when there is no field array or no
// match.
FieldRecord* FieldNamed(const TableRecord& record, const char* name) {
  auto* fields = HostPtr<FieldRecord>(record.fields);
  for (int32_t i = 0; fields != nullptr && i < record.fieldCount; ++i)
    if (StrEqualNoCase(FieldName(&fields[i]), name) == 0) return &fields[i];
  return nullptr;
}

// One block of 2 * count bytes holds both arrays: changed flags first, snapshot flags right after.
// For count 5 the block is 10 bytes and snapshot is changed + 5. Once changed is non-zero the
// instance counts as complete.
void AllocFlags(StructureInstance& s, int32_t count) {
  auto* flags = static_cast<uint8_t*>(AllocBytes(2 * static_cast<int64_t>(count)));
  s.changed = AddrOf(flags);
  s.snapshot = AddrOf(flags) + static_cast<LoggerAddr>(count);
}

// The pending instance can only be unlinked while it is still the list head; otherwise it stays in
// the list, but with no flag arrays IsComplete skips it. gFreshInstance is cleared either way, so
// the next declaration needs a new FindStructureType.
void DropFreshInstance() {
  if (gFreshInstance != 0 && gStructureInstances == gFreshInstance)
    gStructureInstances = HostPtr<StructureInstance>(gFreshInstance)->next;
  gFreshInstance = 0;
}

// A member of structure type `typeId` (count elements) added to the open type.
void AddStructureMember(uint32_t typeId, const char* name, int32_t count) {
  auto* open = HostPtr<StructureTypeRecord>(gCurrentStructureType);
  StructureTypeNode* typeNode = TypeNode(typeId);
  StructureTypeNode* openNode = nullptr;
  // The open type has a node from NewStructureType; it is found by its record address, since the
  // open declaration is known only by gCurrentStructureType.
  for (LoggerAddr a = gStructureTypes; a != 0 && openNode == nullptr;) {
    auto* node = HostPtr<StructureTypeNode>(a);
    if (node->record == gCurrentStructureType) openNode = node;
    a = node->next;
  }
  // An unknown type id, or no node for the open type, adds nothing and reports nothing.
  if (typeNode == nullptr || openNode == nullptr) return;
  auto* type = HostPtr<StructureTypeRecord>(typeNode->record);
  // A member of the type being declared would copy the type into itself, doubling it with every
  // such line.
  if (typeNode->record == gCurrentStructureType) {
    ReportError("Structure %s cannot contain itself.", type->name);
    return;
  }
  // first is the index the member's first appended field will get; the NestedMember entries below
  // use it to locate the member inside the open type.
  const int32_t typeFields = type->fieldCount;
  const LoggerAddr typeMembers = typeNode->members;
  const int32_t first = open->fieldCount;
  std::vector<uint8_t> initial;
  // Flattens the member into the open type: for member p of count 2 over a type with fields x and
  // y, the fields p(1).x, p(1).y, p(2).x, p(2).y are appended; with count 1 they are p.x and p.y.
  for (int32_t i = 1; i <= count; ++i) {
    char index[16] = "";
    if (count > 1) FormatBounded(index, sizeof index, "(%d)", static_cast<int>(i));
    for (int32_t f = 0; f < typeFields; ++f) {
      FieldRecord field = HostPtr<FieldRecord>(type->fields)[f];
      // The initial value comes from the member type's one record, past its header at the field's
      // offset, so each element starts with the type's declared initial values.
      const uint8_t* values = HostPtr<uint8_t>(type->ring.start) + kStructureRecordHeaderBytes + field.offset;
      initial.assign(values, values + field.bytes);
      const char* fieldName = FieldName(&field);
      // The 2 extra bytes are the '.' and the terminator.
      size_t length = std::strlen(name) + std::strlen(index) + std::strlen(fieldName) + 2;
      auto* text = static_cast<char*>(AllocBytes(static_cast<int64_t>(length)));
      FormatBounded(text, static_cast<int>(length), "%s%s.%s", name, index, fieldName);
      FieldRecord* added = AddStructureField(open, &field, initial.data());
      // AddStructureField copied the type's own field name; the new field gets the flattened name
      // instead.
      added->name = AddrOf(text);
    }
  }
  // The members of the member's type that are structures themselves, found in the open type from the
  // member's first field on.
  for (LoggerAddr a = typeMembers; a != 0;) {
    auto* inner = HostPtr<NestedMember>(a);
    auto* entry = static_cast<NestedMember*>(MemAlloc(sizeof(NestedMember)));
    // Rebases an inner structure member onto the open type: an inner member at field 2 of a type
    // that starts at field 3 here gets firstField 5.
    entry->firstField = first + inner->firstField;
    entry->fieldCount = inner->fieldCount;
    entry->count = inner->count;
    FormatBounded(entry->name, kNestedNameLimit + 1, "%s.%s", name, inner->name);
    entry->next = openNode->members;
    openNode->members = AddrOf(entry);
    a = inner->next;
  }
  // The entry for the member itself, pushed after its inner members, so it is the newest entry of
  // the open type's member list.
  auto* entry = static_cast<NestedMember*>(MemAlloc(sizeof(NestedMember)));
  entry->firstField = first;
  entry->fieldCount = typeFields;
  entry->count = count;
  StrCopyBounded(entry->name, name, sizeof entry->name);
  entry->next = openNode->members;
  openNode->members = AddrOf(entry);
}

// The table of a nested member: it shares the memory of its parent's record.
void RegisterMemberTable(StructureInstance& parent, const NestedMember& member) {
  TableRecord& p = parent.record;
  // A member whose field range is empty or reaches outside the parent's fields gets no table.
  if (member.fieldCount < 1 || member.firstField < 0 || member.firstField + member.fieldCount > p.fieldCount)
    return;
  // The copy shares the parent's flag arrays, typeNode and type id, and is pushed onto the
  // instance list so InstanceOfTable finds it when the member table is stamped or read.
  auto* copy = static_cast<StructureInstance*>(MemAlloc(sizeof(StructureInstance)));
  *copy = parent;
  copy->next = gStructureInstances;
  gStructureInstances = AddrOf(copy);

  const FieldRecord* parentFields = HostPtr<FieldRecord>(p.fields) + member.firstField;
  const uint32_t firstOffset = parentFields[0].offset;
  const FieldRecord& last = parentFields[member.fieldCount - 1];
  // One frame of the member: from its first field's offset to the end of its last field, plus 16.
  // Fields at offsets 8 and 12, the last 4 bytes long, give 12 + 4 - 8 + 16 = 24.
  int64_t b = static_cast<int64_t>(last.offset) + last.bytes - firstOffset + 16;
  // The member's own fields, their offsets counted from the member's first field.
  auto* fields = static_cast<FieldRecord*>(AllocBytes(static_cast<int64_t>(member.fieldCount) * 64));
  // Field offsets are rebased so the member's first field has offset 0 in the member table.
  for (int32_t i = 0; i < member.fieldCount; ++i) {
    fields[i] = parentFields[i];
    fields[i].offset -= firstOffset;
  }
  char name[kTableNameLimit + 1];
  // kMemberTableNameLimit bounds the formatted name, so a long parent or member name is cut to
  // that length.
  FormatBounded(name, kMemberTableNameLimit + 1, "%s.%s", p.name, member.name);

  TableRecord& c = copy->record;
  // The member flag and the head address of the parent's record are what the stamping, marking,
  // reading and run-scan functions use to reach the parent.
  c.flags |= kTableStructureMember;
  c.head = AddrOf(&p);
  // Numbered with gTableCount before RegisterTable, the same way RegisterStructureTables numbers
  // parent tables.
  copy->tableNumber = static_cast<uint16_t>(gTableCount);
  LoggerAddr start = p.ring.start + firstOffset;
  RegisterTable(member.count, &c, member.fieldCount, start, ClampToInt(b), name, AddrOf(fields), 1);
  // The member's frames never reach past its parent's memory.
  if (c.ring.end > p.ring.end || c.ring.end < start) {
    c.ring.end = std::max(p.ring.end, start);
    c.ring.bytes = static_cast<int32_t>(c.ring.end - start);
  }
}

// The record stamp: the running scan's time, or the clock (a new stamp).
LoggerSeconds StampTime(bool* fresh) {
  *fresh = false;
  LoggerSeconds now{};
  int32_t sequence = CurrentSequenceOrNone();
  // Sequences 1 to 5 use their own scan clock once its timing has started; sequence 0 uses clock 0
  // while a main scan runs; anything else reads the OS clock and counts as a new stamp.
  if (sequence > 0 && sequence < 6 && gScanClocks[sequence].timingStarted != 0) {
    now = gScanClocks[sequence].second;
  } else if (sequence == 0 && gCurrentMainScan != 0) {
    now = gScanClocks[0].second;
  } else {
    now = OsGetTime();
    *fresh = true;
  }
  // The sub-second part is divided by 100 on every path, so stamps from the scan clocks and from
  // the OS clock compare in the same units.
  now.subSecond /= 100;
  return now;
}

}  // namespace

// Pushes the node at the head of the type list and post-increments the counter, so the first type
// gets id 1.
uint32_t NewStructureType(StructureTypeRecord* record) {
  auto* node = static_cast<StructureTypeNode*>(MemAlloc(sizeof(StructureTypeNode)));
  node->typeId = gNextStructureTypeId++;
  node->record = AddrOf(record);
  node->members = 0;
  node->next = gStructureTypes;
  gStructureTypes = AddrOf(node);
  record->timeIntoSec = 1;
  return node->typeId;
}

// The record is a table of one record whose 16-byte frame grows as AddStructureField adds members;
// making it gCurrentStructureType routes later DeclareStructureVariable calls to
// AddStructureMember.
void OpenStructureType(const char* name) {
  auto* record = static_cast<StructureTypeRecord*>(MemAlloc(sizeof(StructureTypeRecord)));
  record->ring.size = 1;
  // The record of a type without members is its 16-byte frame.
  record->ring.start = AddrOf(MemAlloc(16));
  CheckTableName(record->name, name);
  NewStructureType(record);
  gCurrentStructureType = AddrOf(record);
}

// Appends fields back to back: each new field's offset is the old recordBytes. With recordBytes 8
// and a 4-byte field, the offset is 8, recordBytes becomes 12, the buffer is grown to 28 bytes and
// a 4-byte zero footer follows the values. The fields array is regrown on each call, so callers
// use the returned pointer before adding the next field.
FieldRecord* AddStructureField(StructureTypeRecord* record, const FieldRecord* field, const void* initial) {
  FieldRecord copy = *field;
  int32_t index = record->fieldCount;
  auto* fields = static_cast<FieldRecord*>(
      GrowBytes(HostPtr<void>(record->fields), (static_cast<int64_t>(index) + 1) * 64));
  record->fields = record->fieldCursor = AddrOf(fields);
  record->fieldCount = index + 1;
  copy.offset = static_cast<uint32_t>(record->recordBytes);
  fields[index] = copy;
  int64_t bytes = static_cast<int64_t>(record->recordBytes) + copy.bytes;
  auto* buffer = static_cast<uint8_t*>(GrowBytes(HostPtr<void>(record->ring.start), bytes + 16));
  record->recordBytes = static_cast<int32_t>(bytes);
  record->ring.start = AddrOf(buffer);
  uint8_t* at = buffer + kStructureRecordHeaderBytes + copy.offset;
  if (initial != nullptr)
    std::memcpy(at, initial, copy.bytes);
  else
    std::memset(at, 0, copy.bytes);
  // The footer after the values.
  std::memset(buffer + kStructureRecordHeaderBytes + bytes, 0, 4);
  // Points into the array just grown.
  return &fields[index];
}

// Names match case-insensitively; the first matching node in list order answers. Creation happens
// only outside an open declaration, so a member type lookup inside StructureType makes no
// instance.
uint32_t FindStructureType(const char* name, int32_t create) {
  for (LoggerAddr a = gStructureTypes; a != 0;) {
    auto* node = HostPtr<StructureTypeNode>(a);
    auto* record = HostPtr<StructureTypeRecord>(node->record);
    if (StrEqualNoCase(record->name, name) == 0) {
      // The instance starts as a copy of the type's record, including its buffer address, so
      // RegisterStructureTables later fills each frame from the type's initial values.
      if (create != 0 && gCurrentStructureType == 0) {
        auto* s = static_cast<StructureInstance*>(MemAlloc(sizeof(StructureInstance)));
        s->record = *record;
        s->typeId = static_cast<uint16_t>(node->typeId);
        s->typeNode = a;
        s->next = gStructureInstances;
        gStructureInstances = AddrOf(s);
        gFreshInstance = AddrOf(s);
      }
      return node->typeId;
    }
    a = node->next;
  }
  return 0;
}

// Inside a declaration the call adds a member; outside, it completes the instance
// FindStructureType(create) left pending and does nothing when there is none.
void DeclareStructureVariable(uint32_t typeId, const char* name, int32_t count, uint8_t kind,
                              int32_t position) {
  // A count below 1 is treated as one element.
  count = std::max(count, 1);
  if (gCurrentStructureType != 0) {
    AddStructureMember(typeId, name, count);
    return;
  }
  if (gFreshInstance == 0) return;
  // Duplicates are judged per routine: 0 at program level, else the routine being compiled.
  LoggerAddr owner = gCurrentSub != nullptr ? AddrOf(gCurrentSub) : 0;
  if (FindInstance([&](const StructureInstance& s) {
        return s.owner == owner && StrEqualNoCase(s.record.name, name) == 0;
      }) != nullptr) {
    ReportError("Duplicate variable name %s", name);
    DropFreshInstance();
    return;
  }
  // The name becomes the name of the variable's table.
  if (std::strlen(name) > static_cast<size_t>(kStructureNameLimit)) {
    ReportError("Name %s is too large, limit is %d characters.", name, kStructureNameLimit);
    DropFreshInstance();
    return;
  }
  auto* s = HostPtr<StructureInstance>(gFreshInstance);
  // Cleared before completion, so one FindStructureType(create) serves exactly one declaration.
  gFreshInstance = 0;
  // The element count becomes the ring size, and the flag arrays make the instance complete.
  s->record.ring.size = count;
  AllocFlags(*s, count);
  s->kind = kind;
  s->position = static_cast<uint8_t>(position);
  StrCopyBounded(s->record.name, name, kStructureNameLimit + 1);
  // Only locals keep an owner; other kinds keep owner 0, which StructureTableOfOtherRoutine treats
  // as belonging to no routine.
  if (kind == kKindLocal) s->owner = owner;
  if (kind == kKindDim || kind == kKindLocal) s->record.flags |= kStructureHiddenFlag;
}

// Takes the newest instance of that name, complete or not; if it is the pending one,
// gFreshInstance is cleared so it is not completed a second time.
void AllocStructureFlags(const char* name, int32_t count) {
  StructureInstance* s =
      FindInstance([&](const StructureInstance& i) { return StrEqualNoCase(i.record.name, name) == 0; });
  if (s == nullptr) return;
  count = std::max(count, 1);
  if (s == HostPtr<StructureInstance>(gFreshInstance)) gFreshInstance = 0;
  s->record.ring.size = count;
  AllocFlags(*s, count);
}

// Bit 31 is masked off first; table number 0 is what unregistered instances hold, so it answers 0
// at once.
uint32_t StructureTypeOf(uint32_t tableNumber) {
  tableNumber &= 0x7FFFFFFF;
  if (tableNumber == 0) return 0;
  StructureInstance* s =
      FindInstance([&](const StructureInstance& i) { return i.tableNumber == tableNumber; });
  return s != nullptr ? HostPtr<StructureTypeNode>(s->typeNode)->typeId : 0;
}

uint32_t StructureTypeOfRecord(LoggerAddr table) {
  StructureInstance* s = table != 0 ? InstanceOfTable(HostPtr<const TableRecord>(table)) : nullptr;
  return s != nullptr ? HostPtr<StructureTypeNode>(s->typeNode)->typeId : 0;
}

// Both tables must resolve to a non-zero type, so two tables that are not structures never compare
// as the same type.
int32_t SameStructureType(uint32_t tableA, uint32_t tableB) {
  uint32_t a = StructureTypeOf(tableA);
  return a != 0 && a == StructureTypeOf(tableB) ? 1 : 0;
}

// Only complete instances match, newest first. With a value address, recordBytes bytes are moved
// into the instance's value memory past its header before the id is built.
uint32_t StructureInstanceId(LoggerAddr owner, int32_t position, LoggerAddr value) {
  StructureInstance* s = FindInstance([&](const StructureInstance& i) {
    return IsComplete(i) && i.owner == owner && i.position == position;
  });
  if (s == nullptr) return 0;
  if (value != 0 && s->record.ring.start != 0 && s->record.recordBytes > 0) {
    std::memmove(HostPtr<uint8_t>(s->record.ring.start) + kStructureRecordHeaderBytes, HostPtr<uint8_t>(value),
                 static_cast<size_t>(s->record.recordBytes));
  }
  // Table number in the high 16 bits, type id in the low: table 7 of type 3 gives 0x00070003.
  return (static_cast<uint32_t>(s->tableNumber) << 16) | HostPtr<StructureTypeNode>(s->typeNode)->typeId;
}

// Searches the newest complete instance of that type; after registration the member-table copies
// also carry the type id, and the newest one is searched first.
FieldRecord* FindStructureField(const char* name, uint32_t typeId) {
  StructureInstance* s = FindInstance([&](const StructureInstance& i) {
    return IsComplete(i) && HostPtr<StructureTypeNode>(i.typeNode)->typeId == typeId;
  });
  return s != nullptr ? FieldNamed(s->record, name) : nullptr;
}

FieldRecord* FindOpenStructureMember(const char* name) {
  if (gCurrentStructureType == 0) return nullptr;
  return FieldNamed(*HostPtr<StructureTypeRecord>(gCurrentStructureType), name);
}

// Indexes the changed array, which a member table shares with its parent, so the bound is the
// parent's element count.
void MarkStructureElementChanged(const TableRecord* table, int32_t element) {
  StructureInstance* s = InstanceOfTable(table);
  if (s == nullptr || s->changed == 0 || element < 0) return;
  // Member tables share their parent's flags, one per element of the parent.
  const TableRecord* owner = (s->record.flags & kTableStructureMember) != 0 ? HostPtr<TableRecord>(s->record.head)
                                                                           : &s->record;
  // For a parent ring of 5 elements, elements 0 to 4 are marked and anything else is ignored.
  if (owner == nullptr || element >= owner->ring.size) return;
  HostPtr<uint8_t>(s->changed)[element] = 1;
}

// Walks from the list head toward older entries, so the member copies RegisterMemberTable pushes
// at the head are not visited; pending instances and member copies are skipped.
void RegisterStructureTables() {
  for (LoggerAddr a = gStructureInstances; a != 0;) {
    auto* s = HostPtr<StructureInstance>(a);
    LoggerAddr successor = s->next;
    if (!IsComplete(*s) || (s->record.flags & kTableStructureMember) != 0) {
      a = successor;
      continue;
    }
    TableRecord& r = s->record;
    const int32_t size = std::max(r.ring.size, 1);
    // One frame is the record's values plus 16 bytes; size * b is computed in 64 bits before
    // AllocBytes checks it.
    const int64_t b = static_cast<int64_t>(r.recordBytes) + 16;
    auto* buffer = static_cast<uint8_t*>(AllocBytes(size * b));
    s->tableNumber = static_cast<uint16_t>(gTableCount);
    const uint8_t* values = HostPtr<uint8_t>(r.ring.start);
    // Each frame starts as a copy of the type's frame (header, values, footer), then its time
    // field is overwritten with the current record time.
    for (int32_t k = 0; k < size; ++k) {
      uint8_t* record = buffer + k * b;
      if (values != nullptr) std::memcpy(record, values, static_cast<size_t>(b));
      LoggerSeconds now = OsGetRecordTime();
      std::memcpy(record, &now, sizeof now);
    }
    r.flags |= kTableStructure;
    char name[kTableNameLimit + 1];
    StrCopyBounded(name, r.name, sizeof name);
    RegisterTable(size, &r, r.fieldCount, AddrOf(buffer), ClampToInt(b), name, r.fields, 1);
    auto* node = HostPtr<StructureTypeNode>(s->typeNode);
    // Member tables are registered after their parent, since they point into the parent's new
    // buffer and ring.
    for (LoggerAddr m = node != nullptr ? node->members : 0; m != 0;) {
      const NestedMember& member = *HostPtr<NestedMember>(m);
      RegisterMemberTable(*s, member);
      m = member.next;
    }
    a = successor;
  }
}

// True only for a structure table owned by a routine, where that routine is not the one being
// compiled (owner 0 at program level).
bool StructureTableOfOtherRoutine(const TableRecord* table) {
  if (table == nullptr || (table->flags & kTableStructure) == 0) return false;
  const StructureInstance* s = InstanceOfTable(table);
  return s != nullptr && s->owner != 0 && s->owner != (gCurrentSub != nullptr ? AddrOf(gCurrentSub) : 0);
}

// -1 is the true value; incomplete pending instances do not count.
int32_t IsStructureVariable(const char* name) {
  return FindInstance([&](const StructureInstance& s) {
           return IsComplete(s) && StrEqualNoCase(s.record.name, name) == 0;
         }) != nullptr
             ? -1
             : 0;
}

// ---- run time ----

void StampTableRecord(LoggerAddr tableAddress, LoggerAddr recordAddress) {
  auto* table = HostPtr<TableRecord>(tableAddress);
  if (table == nullptr) return;
  // A member table shares its parent's records: the parent's record that holds the address is stamped.
  if ((table->flags & kTableStructureMember) != 0) {
    table = HostPtr<TableRecord>(table->head);
    if (table == nullptr) return;
    if (recordAddress != 0) {
      // An address outside the parent's ring, or a parent with no frame size, stamps nothing.
      if (recordAddress < table->ring.start || recordAddress >= table->ring.end || table->frameBytes <= 0) return;
      // Rounds the address down to the start of its parent frame: start 1000, frame 24, address
      // 1050 gives 1000 + 2 * 24 = 1048.
      recordAddress = table->ring.start +
                      (recordAddress - table->ring.start) / static_cast<uint32_t>(table->frameBytes) *
                          static_cast<uint32_t>(table->frameBytes);
    }
  }
  const int64_t fb = table->frameBytes;
  const int64_t start = table->ring.start;
  const int64_t end = table->ring.end;
  // A ring shorter than one frame has nothing to stamp.
  if (fb <= 0 || end - start < fb) return;
  // Address 0 starts at the newest frame, the last one before the ring's end.
  int64_t record = recordAddress != 0 ? recordAddress : end - fb;
  if (record < start || record + fb > end) return;

  bool fresh = false;
  LoggerSeconds now = StampTime(&fresh);
  // A stamp taken from a scan clock that equals the stamp already there means this scan has
  // stamped the record, so nothing is written or marked.
  if (!fresh && std::memcmp(HostPtr<void>(static_cast<LoggerAddr>(record)), &now, sizeof now) == 0) return;
  // With a given address only that frame is stamped; with 0 every frame is stamped, from newest
  // back to the first.
  for (;;) {
    std::memcpy(HostPtr<void>(static_cast<LoggerAddr>(record)), &now, sizeof now);
    // Elements count back from the newest frame: end 1096, frame 24 and record 1048 give (1095 -
    // 1048) / 24 = 1.
    MarkStructureElementChanged(table, static_cast<int32_t>((end - 1 - record) / fb));
    if (recordAddress != 0 || record - fb < start) break;
    record -= fb;
  }
  table->flags |= kTableStamped;
}

void ReadStructureRecords(uint32_t out[4], const TableRecord* table, uint8_t* destination, int32_t back,
                          uint32_t options, int32_t offset, int32_t length) {
  out[0] = out[1] = out[2] = out[3] = 0;
  const int64_t fb = table->frameBytes;
  const int64_t start = table->ring.start;
  const int64_t end = table->ring.end;
  const int32_t r = table->ring.size;
  // An empty ring returns zeros without taking the semaphore.
  if (fb <= 0 || r < 1 || end - start < fb) return;
  int32_t semaphore = table->lockBytes[2];
  OsTakeSemaphore(semaphore, -1);

  int64_t n = back;
  // With the oldest-record option, n is how many records the ring has moved past its size.
  if ((options & kOldestRecordOption) != 0) n = static_cast<int64_t>(table->ring.recordNumber) - r;
  if (n < 1) n = 1;
  // Positions past the ring wrap around: with 10 records, n 23 becomes 22 % 10 + 1 = 3.
  if (n > r) n = (n - 1) % r + 1;
  int64_t record = end - n * fb;
  if (record < start) record = start;

  LoggerSeconds stamp{};
  const TableRecord* stampTable = table;
  if ((table->flags & kTableStructureMember) != 0 && table->head != 0) stampTable = HostPtr<TableRecord>(table->head);
  // A member table reads its stamp from the parent's frame n back, since the member's frames have
  // no header of their own.
  int64_t stampAt = stampTable->ring.end - n * static_cast<int64_t>(stampTable->frameBytes);
  if (stampAt >= stampTable->ring.start && stampAt + 8 <= stampTable->ring.end)
    std::memcpy(&stamp, HostPtr<void>(static_cast<LoggerAddr>(stampAt)), sizeof stamp);

  // Every copy stays inside the ring.
  auto copy = [&](int64_t from, int64_t bytes, int64_t to) {
    from = std::max(from, start);
    bytes = std::min(bytes, end - from);
    if (bytes > 0) std::memcpy(destination + to, HostPtr<void>(static_cast<LoggerAddr>(from)), static_cast<size_t>(bytes));
    return std::max<int64_t>(bytes, 0);
  };
  int32_t used = 1;
  offset = std::max(offset, 0);
  // A length that fits one frame is read from that frame's values at offset; a longer one
  // continues with whole earlier frames, headers included, and used counts the frames touched.
  if (length <= fb) {
    copy(record + kStructureRecordHeaderBytes + offset, length, 0);
  } else {
    int64_t from = record + kStructureRecordHeaderBytes + offset;
    int64_t done = copy(from, std::min<int64_t>(record + fb - from, length), 0);
    for (int64_t previous = record - fb; previous >= start && done < length; previous -= fb) {
      done += copy(previous, std::min<int64_t>(fb, length - done), done);
      ++used;
    }
  }
  out[0] = stamp.seconds;
  out[1] = stamp.subSecond;
  out[2] = static_cast<uint32_t>(n);
  out[3] = static_cast<uint32_t>(used);
  OsGiveSemaphore(semaphore);
}

// Inside a critical section, so no element can be marked between the copy and the clear and then
// be lost.
void SnapshotChangeFlags() {
  OsEnterCritical();
  // Returning false makes FindInstance visit every instance.
  FindInstance([](StructureInstance& s) {
    // Member tables share their parent's flags; the parent's turn takes them.
    if (IsComplete(s) && (s.record.flags & kTableStructureMember) == 0) {
      auto count = static_cast<size_t>(std::max(s.record.ring.size, 0));
      std::memcpy(HostPtr<void>(s.snapshot), HostPtr<void>(s.changed), count);
      std::memset(HostPtr<void>(s.changed), 0, count);
    }
    return false;
  });
  OsExitCritical();
}

// Scans the snapshot array, which a member table shares with its parent, so the bound is the
// parent's element count.
int32_t NextChangedRun(const TableRecord* table, int32_t* runLength, LoggerAddr* nextRun) {
  *runLength = 0;
  *nextRun = 0;
  StructureInstance* s = InstanceOfTable(table);
  if (s == nullptr || s->snapshot == 0) return 0;
  const TableRecord* owner = (s->record.flags & kTableStructureMember) != 0 ? HostPtr<TableRecord>(s->record.head)
                                                                           : &s->record;
  if (owner == nullptr) return 0;
  const int32_t count = owner->ring.size;
  const uint8_t* flags = HostPtr<uint8_t>(s->snapshot);
  // Flags 0 1 1 0 1 give first 1, a run length of 2, nextRun at snapshot + 4 and a return of 2.
  int32_t first = 0;
  while (first < count && flags[first] == 0) ++first;
  if (first == count) return 0;
  int32_t end = first;
  while (end < count && flags[end] != 0) ++end;
  *runLength = end - first;
  for (int32_t i = end; i < count; ++i) {
    if (flags[i] != 0) {
      *nextRun = s->snapshot + static_cast<LoggerAddr>(i);
      break;
    }
  }
  // 1-based, so 0 stays free to mean that no flag is set.
  return first + 1;
}
