// Hand-built tables and a readable stream for the data-file format tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "table_test_support.h"
#include "tables/data_table.h"
#include "tables/table_instructions.h"

namespace data_file_test {

// A fresh directory under /tmp for one test's files ("/tmp/<stem>_XXXXXX"); empty when none was made.
inline std::string MakeTestDirectory(const std::string& stem) {
  std::string pattern = "/tmp/" + stem + "_XXXXXX";
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}
// Removes the directory and everything in it.
inline void RemoveTestDirectory(const std::string& directory) {
  std::error_code error;
  if (!directory.empty()) std::filesystem::remove_all(directory, error);
}

struct Field {
  const char* name;
  DataType type;
  uint32_t count;
  uint32_t d1 = 1, d2 = 1, d3 = 1;
  const char* units = "";
  const char* processing = "";
  uint32_t access = 0;
};

inline uint32_t ElementSize(const Field& f) {
  switch (f.type) {
    case kTypeUint1:
    case kTypeBool8:
    case kTypeString: return 1;
    case kTypeUint2:
    case kTypeFp2: return 2;
    case kTypeNsec:
    case kTypeDouble: return 8;
    default: return 4;
  }
}

// One kept entry of a MetaData record: records [first, end) had the value text.
struct MetaRun {
  uint32_t first, end;
  const char* text;
};

// A MetaData record of the table, linked behind the program's others: its value text and, for kinds 4
// and 5, the runs it kept (oldest first).
inline MetaDataRecord* AddMetaData(const TableRecord* table, uint8_t kind, const char* value,
                                   const std::vector<MetaRun>& runs = {}) {
  auto* m = static_cast<MetaDataRecord*>(MemAlloc(sizeof(MetaDataRecord)));
  m->kind = kind;
  for (int32_t i = 0; i < gTableCount; ++i)
    if (gTables[i] == AddrOf(table)) m->tableNumber = static_cast<uint16_t>(i);
  auto* text = static_cast<char*>(MemAlloc(static_cast<int32_t>(std::strlen(value)) + 1));
  std::strcpy(text, value);
  m->value.value = AddrOf(text);
  if (!runs.empty()) {
    m->entryCount = static_cast<int32_t>(runs.size());
    m->used = m->entryCount;
    m->cursor = m->entryCount - 1;
    auto* entries = static_cast<uint32_t*>(MemAlloc(12 * m->entryCount));
    for (size_t i = 0; i < runs.size(); ++i) {
      auto* t = static_cast<char*>(MemAlloc(static_cast<int32_t>(std::strlen(runs[i].text)) + 1));
      std::strcpy(t, runs[i].text);
      entries[3 * i] = runs[i].first;
      entries[3 * i + 1] = runs[i].end;
      entries[3 * i + 2] = AddrOf(t);
    }
    m->entries = AddrOf(entries);
  }
  LoggerAddr* link = &gMetaDataList;
  while (*link != 0) link = &HostPtr<MetaDataRecord>(*link)->link;
  *link = AddrOf(m);
  return m;
}

class DataFileTest : public table_test::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    stream_ = std::tmpfile();
  }
  void TearDown() override {
    std::fclose(stream_);
    TablesTest::TearDown();
  }

  // A table of the given fields laid out one after the other (empty names make empty slots), registered
  // at the next table number, with room for `records` records.
  TableRecord* MakeTable(const char* name, const std::vector<Field>& specs, int32_t records = 1) {
    auto* t = static_cast<TableRecord*>(MemAlloc(sizeof(TableRecord)));
    std::strcpy(t->name, name);
    auto* fields =
        static_cast<FieldRecord*>(MemAlloc(static_cast<int32_t>(sizeof(FieldRecord) * specs.size())));
    uint32_t offset = 0;
    for (size_t i = 0; i < specs.size(); ++i) {
      const Field& s = specs[i];
      FieldRecord& f = fields[i];
      if (s.count == 0) continue;
      f.count = s.count;
      f.d1 = s.d1;
      f.d2 = s.d2;
      f.d3 = s.d3;
      f.firstIndex = 1;
      f.type = s.type;
      f.access = s.access;
      f.bytes = s.count * ElementSize(s);
      f.offset = offset;
      offset += f.bytes;
      f.name = StaticText(s.name);
      f.units = StaticText(s.units);
      f.description = StaticText(s.processing);
    }
    t->fields = AddrOf(fields);
    t->fieldCount = static_cast<int32_t>(specs.size());
    t->recordBytes = static_cast<int32_t>(offset);
    t->frameBytes = t->recordBytes + 16;
    t->ring.start = AddrOf(MemAlloc(t->recordBytes * records + 16));
    GrowTableSlots(gTableCount + 1);
    gTables[gTableCount++] = AddrOf(t);
    return t;
  }
  uint8_t* Record(TableRecord* t, int32_t k = 0) {
    return HostPtr<uint8_t>(t->ring.start) + k * t->recordBytes;
  }

  // Everything written to the stream so far.
  std::string Written() {
    std::fseek(stream_, 0, SEEK_END);
    long n = std::ftell(stream_);
    std::string out(static_cast<size_t>(n), '\0');
    std::rewind(stream_);
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), stream_), out.size());
    return out;
  }
  void Clear() {
    std::fclose(stream_);
    stream_ = std::tmpfile();
  }

  // Writes a text into a Status field.
  void SetStatusText(const char* field, const char* text) {
    FieldRecord* f = FindTableField(StatusTable(), field);
    ASSERT_NE(f, nullptr);
    char* p = HostPtr<char>(StatusTable()->ring.start + 12 + f->offset);
    std::memset(p, 0, f->bytes);
    std::memcpy(p, text, std::min<size_t>(std::strlen(text), f->bytes));
  }

  // The Status values a header shows: station Home, serial 1234, OS1, program CPU:P.ORL, signature 4321.
  void SetStationStatus() {
    SetStatusText("StationName", "Home");
    SetStatusText("SerialNumber", "1234");
    SetStatusText("OSVersion", "OS1");
    SetStatusText("ProgName", "CPU:P.ORL");
    FieldRecord* f = FindTableField(StatusTable(), "ProgSignature");
    ASSERT_NE(f, nullptr);
    StoreAt<int32_t>(HostPtr(StatusTable()->ring.start + 12 + f->offset), 4321);
  }

  std::FILE* stream_ = nullptr;
};

}  // namespace data_file_test
