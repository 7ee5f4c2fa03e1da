// The GOES table message builder on fields whose values cannot be found: "/" fills, the label line, the
// separators of the formats and the end of the message.
#include "comms/goes_tables.h"

#include <gtest/gtest.h>

#include <string>

#include "comms/satellite_transmitters.h"
#include "comms_fixture.h"

namespace {

class GoesMessageTest : public CommsTest {
 protected:
  GoesFieldRecord* Field(const char* label, int32_t width, int32_t count) {
    auto* f = static_cast<GoesFieldRecord*>(MemAlloc(sizeof(GoesFieldRecord)));
    f->label.value = StaticText(label);
    f->widthNow = width;
    f->countNow = count;
    f->stepNow = 1;
    f->tableIndex = 9999;
    return f;
  }
  std::string Build(int32_t format, std::initializer_list<GoesFieldRecord*> list) {
    AllocTransmitBuffers();
    auto* r = static_cast<GoesTableRecord*>(MemAlloc(sizeof(GoesTableRecord)));
    r->tableIndex = 9999;
    r->result.value = AddressOf("S");
    r->resultLength = 20;
    r->port.value = Constant(65);
    r->format.value = Constant(format);
    r->grouping.value = Constant(0);
    r->order.value = Constant(0);
    r->kind.value = Constant(0);
    r->selector.value = Constant(0);
    r->fieldCount = r->placed = static_cast<int32_t>(list.size());
    auto* array = static_cast<LoggerAddr*>(MemAlloc(static_cast<uint32_t>(list.size()) * 4));
    int i = 0;
    for (GoesFieldRecord* f : list) array[i++] = AddrOf(f);
    r->fieldArray = AddrOf(array);
    int32_t length = BuildGoesMessage(r);
    return std::string(HostPtr<char>(r->messageStart), static_cast<size_t>(length));
  }
  static LoggerAddr Constant(int32_t v) {
    auto* at = static_cast<int32_t*>(MemAlloc(4));
    *at = v;
    return AddrOf(at);
  }
};

TEST_F(GoesMessageTest, MissingValuesAndLabels) {
  EXPECT_EQ(Build(2, {Field("A", 5, 0), Field("B", 3, 0)}), "\r\nA B\r\n///// ///\r\n");
  // Format 3 keeps its separators; one label present makes the others "??".
  EXPECT_EQ(Build(3, {Field("A", 2, 0), Field("", 1, 0)}), "\r\nA,??,\r\n//,/,\r\n");
  // Formats 0 and 1 write nothing for a value that cannot be found.
  EXPECT_EQ(Build(0, {Field("", 4, 0)}), "");
  // Three rows of one field with a record count, then a field without one.
  EXPECT_EQ(Build(2, {Field("", 2, 3)}), "\r\n//\r\n//\r\n//\r\n");
  EXPECT_EQ(Build(3, {Field("", 2, 2), Field("", 1, 0)}), "\r\n//,\r\n//,\r\n/,\r\n");
}

}  // namespace
