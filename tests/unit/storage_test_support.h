// Tables laid out for the run-time storage tests, and calls of them without a compiled program.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "statements/executors.h"
#include "table_test_support.h"
#include "tables/table_instructions.h"
#include "tables/table_sizing.h"
#include "tables/table_storage.h"

namespace table_test {

constexpr LoggerAddr kNoRecord = 0xFFFFFFFFu;
// The frame stamp every table of a host run gets (base 0 gives 1).
constexpr uint32_t kStamp = 0x00010000;

struct StoredTable {
  TableRecord* table;
  DataTableNode* node;
  LoggerAddr end;  // the EndTable record
};

class StorageFixture : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    clock_ = static_cast<uint32_t*>(MemAlloc(8));
  }

  // A called table of one field of `recordBytes` with the memory of `size` records; with an interval
  // (seconds) or lapses a DataInterval. The tables are finished at once: declare one per test.
  StoredTable Declare(const std::string& name, int32_t size, int32_t recordBytes, int32_t lapses = 0,
                      int32_t intervalSec = 0) {
    auto* node = HostPtr<DataTableNode>(OpenTable(name, size));
    if (lapses != 0 || intervalSec != 0)
      Compile(kDataInterval, {Long(0), Long(intervalSec != 0 ? intervalSec : 10), Long(2), Long(lapses)});
    AddOutput(1, recordBytes);
    LoggerAddr end = CloseTable();
    TableRecord* t = &node->table;
    t->flags |= kTableCalled;
    FinishDataTables();
    EXPECT_EQ(gErrorCount, 0u) << Messages();
    node->next = end;
    node->timeBase = node->stampSource = AddrOf(clock_);
    return {t, node, end};
  }

  int32_t Number(const StoredTable& s) const { return s.node->tableNumber; }

  void SetClock(uint32_t seconds, uint32_t subSecond) {
    clock_[0] = seconds;
    clock_[1] = subSecond;
  }
  // An hour-timed table reads the clock as {hours, units within the hour}.
  void SetHourClock(uint32_t hours, uint32_t within) { SetClock(hours, within); }

  // The table's chain without timing: the output step, the value, the end of the chain. The record's
  // place, or kNoRecord when nothing was stored.
  LoggerAddr Store(const StoredTable& s, int32_t value) {
    return Finish(s, TableOutputStep(s.node, nullptr), value);
  }
  // The same through the node's executor, which times the table from its first call.
  LoggerAddr Call(const StoredTable& s, int32_t value) {
    return Finish(s, RunExecutor(AddrOf(s.node)), value);
  }

  uint32_t* clock_ = nullptr;

 private:
  LoggerAddr Finish(const StoredTable& s, LoggerAddr, int32_t value) {
    TableRecord& t = *s.table;
    LoggerAddr place = t.outputPosition;
    bool stored =
        place != kNoRecord && (place < gScratchRecord || place >= gScratchRecord + t.recordBytes + 1);
    if (place != kNoRecord) {
      std::memset(HostPtr<uint8_t>(place), 0, static_cast<size_t>(t.recordBytes));
      std::memcpy(HostPtr<uint8_t>(place), &value, std::min<size_t>(4, static_cast<size_t>(t.recordBytes)));
      t.outputPosition += static_cast<uint32_t>(t.recordBytes);
    }
    RunEndTable(s.end);
    return stored ? place : kNoRecord;
  }
};

}  // namespace table_test
