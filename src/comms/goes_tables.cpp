#include "comms/goes_tables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "comms/satellite_encodings.h"
#include "comms/satellite_transmitters.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/goes_tables.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "measure/param_values.h"
#include "base/host_platform.h"
#include "values/address_lookup.h"
#include "base/clock.h"
#include "base/numeric.h"
#include "tables/card_files.h"
#include "tables/tables_services.h"
#include "values/variables.h"

namespace {

// The GoesTable of the table being declared, and that table's index.
GoesTableRecord* gCurrentGoesTable = nullptr;
int32_t gCurrentGoesTableIndex = -1;

void ResetGoesTableState() {
  gCurrentGoesTable = nullptr;
  gCurrentGoesTableIndex = -1;
}
CompileStateReset gGoesTableStateReset(&ResetGoesTableState);

// A DataTable starts without a current GoesTable: one made for another table does not count.
GoesTableRecord* CurrentGoesTable() {
  return gCurrentGoesTableIndex == gTableCount ? gCurrentGoesTable : nullptr;
}

bool IsConstant(uint32_t word) {
  return word != 0 && word != kOmittedParam && (word & kParamNotConstant) == 0;
}

// A number parameter's value now, read by the declared type of the variable holding it (a UINT1 element
// is its one byte); a constant or an expression holds a LONG.
int32_t LongOf(const Operand& o) { return OperandIntValue(o.value, o.code, kParamLong); }

LoggerAddr AddressOf(const Operand& o) {
  return o.value != 0 ? o.value : (o.code != 0 ? EvaluateExpression(o.code, 0, 0) : 0);
}

// The serial port of a GoesTable or GoesCommand port value: 65 is the QX I/O port and 1..14 the serial
// ports; every other value names no port task and stays as it is (the worker then runs at once). The
// index wraps as a 32-bit word: -2147483648 gives 2147483647, which names no port either.
int32_t PortIndex(int32_t value) {
  if (value == kQxPortValue) return 1;
  if (value < 15) return static_cast<int32_t>(static_cast<uint32_t>(value) - 1u);
  return value;
}

// Appends to the message, never at or past its end.
class MessageWriter {
 public:
  MessageWriter(char* start, char* end) : start_(start), at_(start), end_(end) {}
  void Put(char c) {
    if (at_ < end_) *at_++ = c;
  }
  void Put(const char* text) {
    while (*text != '\0') Put(*text++);
  }
  void Repeat(char c, int32_t n) {
    for (int32_t i = 0; i < n; ++i) Put(c);
  }
  char* At() const { return at_; }
  void MoveTo(char* at) { at_ = at; }
  int32_t Length() const { return static_cast<int32_t>(at_ - start_); }
  char Last() const { return at_ > start_ ? at_[-1] : '\0'; }
  void DropLast() {
    if (at_ > start_) --at_;
  }
  // True once a value has brought the message to its end less the two bytes of the closing line end;
  // a value that ran past that point is cut there, so that the line end still fits.
  bool CutWhenFull() {
    if (end_ - at_ > kLineEndBytes) return false;
    if (end_ - start_ >= kLineEndBytes) at_ = std::min(at_, end_ - kLineEndBytes);
    return true;
  }
  char* End() const { return end_; }

 private:
  static constexpr int32_t kLineEndBytes = 2;
  char* start_;
  char* at_;
  char* end_;
};

constexpr char kSeparators[7] = {0, 0, ' ', ',', 0, 0, ' '};

// Formats 0 and 1 send FP2, whose decimal places come with the value: a field's width and decimal
// places shape only the values of formats 2 to 6.
uint32_t ValueMode(int32_t format, const GoesFieldRecord& f) {
  if (format <= 1 || (f.widthNow == 0 && f.decimalsNow == 0)) return static_cast<uint32_t>(format);
  return static_cast<uint32_t>(format) + static_cast<uint32_t>(f.widthNow & 0xF) * 16u +
         static_cast<uint32_t>(std::max(f.decimalsNow, 0)) * 256u;
}

struct MessageContext {
  GoesTableRecord* table;
  TableRecord* data;
  int32_t format;
  char separator;
  // The record last fetched into the record buffer, and whether it was found.
  int64_t fetched = -1;
  bool fetchedFound = false;
};

// The number of the record that holds the field's next value: current record number - 1 - step counter
// + record step.
int64_t GoesRecordNumber(const MessageContext& c, const GoesFieldRecord& f) {
  return c.data != nullptr ? static_cast<int64_t>(c.data->ring.recordNumber) - 1 - f.stepCounter + f.stepNow : -1;
}

// Locates the field's next value's record into the record buffer; false when there is none. Its time goes
// to *time when asked.
bool LocateGoesRecord(MessageContext& c, const GoesFieldRecord& f, LoggerSeconds* time) {
  auto* image = HostPtr<uint8_t>(c.table->recordBuffer);
  if (f.stepCounter < 1 || image == nullptr || c.data == nullptr) return false;
  int64_t number = GoesRecordNumber(c, f);
  if (number < 0) return false;
  int32_t located[4] = {};
  LocateTableRecord(located, image, static_cast<uint32_t>(number), static_cast<uint32_t>(f.tableIndex), 0,
                    c.data->recordBytes, 0);
  if (located[3] <= 0) return false;
  if (time != nullptr) *time = {static_cast<uint32_t>(located[0]), static_cast<uint32_t>(located[1])};
  return true;
}

// The age in whole minutes of the record that the field's run starts with, by the current scan time; 0
// when there is none.
int32_t RecordAgeMinutes(MessageContext& c, const GoesFieldRecord& f) {
  LoggerSeconds time{};
  if (!LocateGoesRecord(c, f, &time)) return 0;
  int64_t seconds = static_cast<int64_t>(CurrentScanTimestamp()->seconds) - time.seconds;
  return seconds > 0 ? ClampToInt(seconds / 60) : 0;
}

// One value of one field: from a newly fetched record, or from the record in the buffer, which is the
// one the field wants.
void AppendGoesValue(MessageContext& c, MessageWriter& w, GoesFieldRecord& f, bool newRecord, bool endOfRow) {
  auto* image = HostPtr<uint8_t>(c.table->recordBuffer);
  bool present = f.stepCounter >= 1 && image != nullptr && c.data != nullptr;
  if (present && newRecord) {
    c.fetched = GoesRecordNumber(c, f);
    c.fetchedFound = present = LocateGoesRecord(c, f, nullptr);
  } else if (present) {
    present = c.fetchedFound;
  }
  const auto* fields = c.data != nullptr ? HostPtr<const FieldRecord>(c.data->fields) : nullptr;
  if (fields == nullptr || f.dataField < 0 || f.dataField >= c.data->fieldCount) present = false;
  if (!present) {
    if (c.format > 1) w.Repeat('/', f.widthNow);
  } else {
    const FieldRecord& field = fields[f.dataField];
    char* at = w.At();
    char* out = FormatTransmitRecord(ValueMode(c.format, f), &field, image + field.offset, at, w.End(), c.separator);
    // The separator parts the field's values; the last one is followed by the field's separator or row
    // end below instead.
    if (c.separator != 0 && out > at && out[-1] == c.separator) --out;
    w.MoveTo(out);
  }
  if (c.format == 2 || c.format == 3 || c.format == 6) {
    if (endOfRow) {
      if (c.format == 3) w.Put(',');
      w.Put("\r\n");
    } else {
      w.Put(c.separator);
    }
  }
}

void AppendHeading(MessageContext& c, MessageWriter& w, const GoesFieldRecord& f, const char* label) {
  char text[96];
  int32_t intervalMinutes = c.data != nullptr ? c.data->intervalSec / 60 : 0;
  if (c.format == 6) {
    snprintf(text, sizeof text, " :%.40s %d #%d ", label, std::min(RecordAgeMinutes(c, f), 1440),
             intervalMinutes);
    w.Put(text);
  } else if (c.format == 5) {
    // "B", the block (1 self-timed, 2 random), the age in minutes up to 255 with 0 sent as 1.
    w.Put('B');
    w.Put(static_cast<char>(LongOf(c.table->selector) == 0 ? 1 : 2));
    w.Put(static_cast<char>(std::clamp(RecordAgeMinutes(c, f), 1, 255)));
  } else if (label[0] != '\0') {
    w.Put(label);
    if (c.separator != 0) w.Put(c.separator);
  }
}

}  // namespace

// ---- compile handlers ----

LoggerAddr CompileGoesTable(uint32_t* header) {
  if (CheckInTableDeclaration("GoesTable") != 0) return 0;
  auto* r = NewRecord<GoesTableRecord>(kExecutorGoesTable);
  r->finaliser = {kFinishGoesTable, 0, AddrOf(r)};
  AppendFinaliser(&r->finaliser);
  r->tableIndex = gTableCount;
  gCurrentGoesTable = r;
  gCurrentGoesTableIndex = gTableCount;
  StatementParams params(header);
  uint32_t typeClass = 0;
  r->result.value = GetParamType(&r->result.code, params.Word(0), &typeClass);
  if (r->result.value != 0) {
    const auto* descriptor = HostPtr<const FieldRecord>(FindVariableByAddress(r->result.value));
    if (descriptor != nullptr) r->resultLength = InnermostDimension(descriptor);
  }
  uint32_t grouping = params.Word(0);
  r->grouping.value = GetParam(&r->grouping.code, grouping);
  r->kind.value = GetParam(&r->kind.code, params.Word(0));
  uint32_t selector = params.Word(0);
  r->selector.value = GetParam(&r->selector.code, selector);
  r->port.value = GetParam(&r->port.code, params.Word(0));
  r->order.value = GetParam(&r->order.code, params.Word(0));
  r->format.value = GetParam(&r->format.code, params.Word(0));
  if (IsConstant(grouping) && r->grouping.value != 0)
    gTransmitMode = static_cast<uint8_t>(LoadAt<int32_t>(HostPtr(r->grouping.value)));
  if (IsConstant(selector)) r->selector.code = 0;
  return AddrOf(r);
}

LoggerAddr CompileGoesField(uint32_t* header) {
  if (CheckInTableDeclaration("GoesField") != 0) return 0;
  auto* r = NewRecord<GoesFieldRecord>(kExecutorGoesField);
  r->finaliser = {kFinishGoesField, 0, AddrOf(r)};
  AppendFinaliser(&r->finaliser);
  GoesTableRecord* table = CurrentGoesTable();
  if (table == nullptr) ReportError("GoesTable not active.");
  r->dataField = gOpenFieldCount;
  StatementParams params(header);
  r->count.value = GetParam(&r->count.code, params.Word(0));
  r->step.value = GetParam(&r->step.code, params.Word(0));
  r->decimals.value = GetParam(&r->decimals.code, params.Word(0));
  uint32_t width = params.Word(0);
  r->width.value = GetParam(&r->width.code, width);
  r->label.value = GetParam(&r->label.code, params.Word(0));
  if (IsConstant(width) && r->width.value != 0 && LoadAt<int32_t>(HostPtr(r->width.value)) > kGoesMaxWidth)
    ReportError("Max width is 13");
  r->tableIndex = gTableCount;
  // Without a GoesTable there is no count to add to.
  if (table != nullptr) {
    r->goesTable = AddrOf(table);
    ++table->fieldCount;
  }
  return AddrOf(r);
}

LoggerAddr CompileGoesCommand(uint32_t* header) {
  StatementParams params(header);
  auto* r = NewRecord<GoesCommandRecord>(kExecutorGoesCommand);
  r->text.value = GetParam(&r->text.code, params.Word(0));
  r->port.value = GetParam(&r->port.code, params.Word(0));
  r->value.value = GetParam(&r->value.code, params.Word(0));
  r->command.value = GetParam(&r->command.code, params.Word(0));
  if (r->text.value != 0) {
    r->elementEnd = ElementEndAddress(r->text.value);
    r->variableEnd = VariableEndAddress(r->text.value);
    r->descriptor = FindVariableByAddress(r->text.value);
  }
  return AddrOf(r);
}

// ---- finalisers ----

LoggerAddr FinishGoesTable(LoggerAddr record) {
  auto* r = HostPtr<GoesTableRecord>(record);
  if (r->fieldCount > 0) r->fieldArray = AddrOf(MemAlloc(static_cast<uint32_t>(r->fieldCount) * 4u));
  gCurrentGoesTable = r;
  gCurrentGoesTableIndex = r->tableIndex;
  return r->finaliser.next;
}

LoggerAddr FinishGoesField(LoggerAddr record) {
  auto* r = HostPtr<GoesFieldRecord>(record);
  auto* table = HostPtr<GoesTableRecord>(r->goesTable);
  if (table == nullptr || table->fieldArray == 0 || table->placed >= table->fieldCount) {
    ReportError("GoesField declared without a GoesTable declaration.");
    return r->finaliser.next;
  }
  HostPtr<LoggerAddr>(table->fieldArray)[table->placed++] = record;
  if (table->placed == table->fieldCount) {
    AllocTransmitBuffers();
    TableRecord* data = r->tableIndex < gTableCount ? TableAt(r->tableIndex) : nullptr;
    int32_t bytes = data != nullptr && data->recordBytes > 0 ? data->recordBytes : 4;
    if (table->recordBuffer == 0) table->recordBuffer = AddrOf(MemAlloc(static_cast<uint32_t>(bytes)));
    if (data != nullptr && r->dataField == data->fieldCount) ReportError("GoesFields() must precede a data field");
  }
  return r->finaliser.next;
}

// ---- run time ----

int32_t SendGoesMessage(const char*, int32_t) { return 0; }

namespace {

// The fields of one message in their order, and what their counts and labels make of its layout.
struct GoesLayout {
  std::vector<GoesFieldRecord*> fields;
  int32_t rows = 0;  // the longest field's span of records
  bool anyLabel = false;
  // Every counted field has the same step of two or more (formats 2 and up): a row holds only the
  // values that are due, without fill for the others.
  bool uniform = false;
  int32_t lastCounted = -1;  // the last field with a count
};

// The table's placed fields, each with its label for this format and its step counter set for the
// first row.
GoesLayout LayOutGoesFields(const MessageContext& c, const GoesTableRecord* r, int32_t order) {
  GoesLayout l;
  for (int32_t i = 0; i < r->placed; ++i) {
    auto* f = HostPtr<GoesFieldRecord>(HostPtr<LoggerAddr>(r->fieldArray)[i]);
    if (f != nullptr) l.fields.push_back(f);
  }
  int32_t sharedStep = -1;
  bool uniform = c.format >= 2;
  for (GoesFieldRecord* field : l.fields) {
    GoesFieldRecord& f = *field;
    LoggerAddr label = AddressOf(f.label);
    f.labelText = c.format == 4 || c.format == 5 ? 0 : label;
    l.rows = std::max(l.rows, ClampToInt(static_cast<int64_t>(f.countNow) * f.stepNow));
    f.stepCounter = order == 0 ? std::max(ClampToInt(static_cast<int64_t>(f.stepNow) * f.countNow), 1) : f.stepNow;
    if (f.labelText != 0 && *HostPtr<char>(f.labelText) != '\0') l.anyLabel = true;
    if (f.countNow > 0) {
      if (sharedStep == -1) sharedStep = f.stepNow;
      if (f.stepNow != sharedStep) uniform = false;
    }
  }
  l.uniform = uniform && sharedStep >= 2;
  for (int32_t i = 0; i < static_cast<int32_t>(l.fields.size()); ++i)
    if (l.fields[i]->countNow > 0) l.lastCounted = i;
  return l;
}

// A field's label; an empty one is "??" once any field has a label, and always in format 6.
const char* LabelOf(const MessageContext& c, const GoesLayout& l, const GoesFieldRecord& f) {
  const char* text = f.labelText != 0 ? HostPtr<const char>(f.labelText) : "";
  if (text[0] == '\0' && (l.anyLabel || c.format == 6)) return "??";
  return text;
}

// The row of labels: the counted fields' first, then the others'.
void AppendLabelRow(const MessageContext& c, MessageWriter& w, const GoesLayout& l) {
  for (int pass = 0; pass < 2; ++pass)
    for (const GoesFieldRecord* f : l.fields)
      if ((f->countNow > 0) == (pass == 0)) {
        w.Put(LabelOf(c, l, *f));
        if (c.separator != 0) w.Put(c.separator);
      }
  if (c.format != 3 && c.separator != 0) w.DropLast();
  w.Put("\r\n");
}

// One value of each field without a record count; stops where the message is full, short of the two
// bytes that its closing line end needs.
void AppendCurrentValues(MessageContext& c, MessageWriter& w, const GoesLayout& l) {
  for (GoesFieldRecord* f : l.fields) {
    if (f->countNow > 0) continue;
    AppendGoesValue(c, w, *f, true, false);
    if (w.CutWhenFull()) return;
  }
}

// Values by rows: in each row every counted field's value that is due, fill ("/") for one that is not
// (unless the layout is uniform); then one value of each field without a count. Stops where the message
// is full.
void AppendRows(MessageContext& c, MessageWriter& w, const GoesLayout& l, int32_t order) {
  const auto n = static_cast<int32_t>(l.fields.size());
  const int32_t rows = l.rows;
  bool cut = false;
  bool rowBreaks = c.format == 2 || c.format == 3 || c.format == 6;
  for (int32_t k = rows; k >= 1 && !cut; --k) {
    if (c.format == 1) w.Put("\r\n");
    bool firstDone = false;
    for (int32_t i = 0; i < n && !cut; ++i) {
      GoesFieldRecord& f = *l.fields[i];
      if (f.countNow <= 0) continue;
      int32_t row = rows - k + 1;
      bool due = order == 0 ? f.stepCounter == k : f.stepCounter == row;
      if (due) {
        // The first due field of the row fetches its record; a later one only when it wants another.
        AppendGoesValue(c, w, f, !firstDone || GoesRecordNumber(c, f) != c.fetched, i == l.lastCounted);
        firstDone = true;
        f.stepCounter += order == 0 ? -f.stepNow : f.stepNow;
      } else if (!l.uniform) {
        w.Repeat('/', f.widthNow);
        if (rowBreaks && i == l.lastCounted) {
          if (c.format == 3) w.Put(',');
          w.Put("\r\n");
        } else if (c.separator != 0) {
          w.Put(c.separator);
        }
      }
      cut = w.CutWhenFull();
    }
  }
  if (!cut) AppendCurrentValues(c, w, l);
}

// Values by fields: each counted field's heading and all its values; then, in the formats with rows, one
// value of each field without a count. Stops where the message is full.
void AppendGroups(MessageContext& c, MessageWriter& w, const GoesLayout& l, int32_t order) {
  const auto n = static_cast<int32_t>(l.fields.size());
  bool cut = false;
  for (int32_t i = 0; i < n && !cut; ++i) {
    GoesFieldRecord& f = *l.fields[i];
    if (f.countNow <= 0) continue;
    AppendHeading(c, w, f, LabelOf(c, l, f));
    for (int32_t v = 0; v < f.countNow && !cut; ++v) {
      AppendGoesValue(c, w, f, true, false);
      f.stepCounter += order == 0 ? -f.stepNow : f.stepNow;
      cut = w.CutWhenFull();
    }
  }
  if (!cut && (c.format == 2 || c.format == 3 || c.format == 6)) AppendCurrentValues(c, w, l);
}

// The formats with rows end on a line end: a trailing separator goes (format 3 keeps its comma).
void EndMessageRows(const MessageContext& c, MessageWriter& w, bool uniform) {
  if (w.Length() > 0 && (c.format == 2 || c.format == 3 || c.format == 6)) {
    char last = w.Last();
    if (last == ',' || last == ' ') {
      if (c.format != 3 || last != ',') w.DropLast();
      if (!uniform) w.Put("\r\n");
    } else if (last != '\n') {
      w.Put("\r\n");
    }
  }
}

}  // namespace

int32_t BuildGoesMessage(GoesTableRecord* r) {
  int32_t selector = LongOf(r->selector);
  LoggerAddr result = AddressOf(r->result);
  if (result == 0) return 0;
  TransmitterConfig& block = selector == 0 ? gSelfTimedConfig : gRandomConfig;
  if (block.transmitBuffer == 0) return 0;
  int32_t kind = LongOf(r->kind);
  char* start = HostPtr<char>(block.transmitBuffer) + kGoesMessageOffset;
  char* end = HostPtr<char>(block.transmitBuffer) + kTransmitBufferBytes;
  if (kind == 3) end = std::min(end, start + std::max(TransmitFrameLimit(&block), 0));
  int32_t portValue = LongOf(r->port);
  if (PortIndex(portValue) < 0) {
    ReportWarning("GoesTable: %d is illegal Comport", portValue);
    return 0;
  }
  MessageContext c{r, r->tableIndex < gTableCount ? TableAt(r->tableIndex) : nullptr, LongOf(r->format), 0};
  c.format = std::clamp(c.format, 0, 6);
  c.separator = kSeparators[c.format];
  int32_t order = LongOf(r->order);
  int32_t grouping = LongOf(r->grouping);
  if (c.format == 5 || c.format == 6) order = grouping = -1;
  const GoesLayout l = LayOutGoesFields(c, r, order);

  MessageWriter w(start, end);
  if (c.format == 2 || c.format == 3 || c.format == 6) w.Put("\r\n");
  if ((l.anyLabel || c.format == 6) && grouping == 0) AppendLabelRow(c, w, l);
  if (grouping == 0) AppendRows(c, w, l, order);
  else AppendGroups(c, w, l, order);
  EndMessageRows(c, w, l.uniform);

  r->messageStart = AddrOf(start);
  r->messageEnd = AddrOf(w.At());
  int32_t code = SendGoesMessage(start, w.Length());
  if (code != 0) {
    if (code != -1) r->status = 0;
    char* text = HostPtr<char>(result);
    int32_t room = r->resultLength > 0 ? r->resultLength : 1;
    TransmitterStatusText(code, text, text + room);
  }
  return w.Length();
}

namespace {
void GoesTableWorker(LoggerAddr record) { BuildGoesMessage(HostPtr<GoesTableRecord>(record)); }
void GoesCommandWorker(LoggerAddr) {}
struct GoesWorkers {
  GoesWorkers() {
    SetTransmitterWorker(kWorkerGoesTable, GoesTableWorker);
    SetTransmitterWorker(kWorkerGoesCommand, GoesCommandWorker);
  }
} gGoesWorkers;
}  // namespace

// The table has stored a record: the message is built on the port's task (or here).
void RunGoesTableRecordAdded(LoggerAddr record) {
  auto* r = HostPtr<GoesTableRecord>(record);
  RunForPort(PortIndex(LongOf(r->port)), record, kWorkerGoesTable);
}

LoggerAddr RunGoesTable(LoggerAddr record) {
  auto* r = HostPtr<GoesTableRecord>(record);
  if (r->callbackLink == 0 && r->tableIndex < gTableCount && TableAt(r->tableIndex) != nullptr) {
    // First run: the record joins the table's output callbacks at their head, keeping the old head behind
    // it; from now on the table calls it back after each stored record.
    TableRecord* table = TableAt(r->tableIndex);
    auto* node = static_cast<TableCallback*>(MemAlloc(static_cast<int32_t>(sizeof(TableCallback))));
    *node = {kCallbackGoesTableRecordAdded, record, table->callbacks};
    table->callbacks = AddrOf(node);
    r->callbackLink = AddrOf(node);
  }
  return r->next;
}

LoggerAddr RunGoesField(LoggerAddr record) {
  auto* r = HostPtr<GoesFieldRecord>(record);
  r->decimalsNow = LongOf(r->decimals);
  r->widthNow = std::clamp(LongOf(r->width), 0, kGoesMaxWidth);
  r->countNow = std::max(LongOf(r->count), 0);
  r->stepNow = std::max(LongOf(r->step), 1);
  return r->next;
}

LoggerAddr RunGoesCommand(LoggerAddr record) {
  auto* r = HostPtr<GoesCommandRecord>(record);
  // The QX I/O port's task takes the request; elsewhere the worker runs here. No command is sent.
  if (LongOf(r->port) == kQxPortValue) RunOnPortTask(kQxPortQueue, record, kWorkerGoesCommand);
  return r->next;
}
