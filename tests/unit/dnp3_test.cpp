// DNP3: the descriptors that DNPVariable builds, the DNP port and its time-outs, the update sessions, the
// master polls' receive buffers, and the run-time event rings with the events waiting per session.
#include <gtest/gtest.h>

#include <cstring>

#include "comms/com_ports.h"
#include "comms/dnp3_objects.h"
#include "comms/dnp3_sessions.h"
#include "comms_fixture.h"
#include "base/clock.h"
#include "statements/executors.h"
#include "tables/settings.h"

namespace {

class Dnp3Test : public CommsTest {
 protected:
  static std::vector<const DnpObjectDescriptor*> Objects(LoggerAddr head) {
    std::vector<const DnpObjectDescriptor*> list;
    for (auto* d = HostPtr<const DnpObjectDescriptor>(head); d != nullptr;
         d = HostPtr<const DnpObjectDescriptor>(d->next))
      list.push_back(d);
    return list;
  }
};

TEST_F(Dnp3Test, DescriptorsKeepTheMapInStatementOrder) {
  Compile({"DNPVariable(Coil, 8, 1, 2, 0, 0, 0, 0)", "DNPVariable(Coil(3), 4, 2, 3, 2, R, En, 25)",
           "DNPVariable(SA(2), 2, 110, 1, 0, 0, 0, 0)", "DNPVariable(A(2), 4, 30, 5, 0, L, 7, 0)"});
  EXPECT_EQ(Messages(), "");
  EXPECT_TRUE(records.empty());
  auto objects = Objects(gDnpObjects);
  ASSERT_EQ(objects.size(), 3u);
  const DnpObjectDescriptor& binary = *objects[0];
  EXPECT_EQ(binary.source, AddressOf("Coil"));
  EXPECT_EQ(binary.swath, 8);
  EXPECT_EQ(binary.firstIndex, 0);
  EXPECT_EQ(binary.objectId, 102);
  EXPECT_EQ(binary.typeClass, kParamLong | kParamBoolean);
  // A constant flag of 0 names a fixed 1; a constant trigger other than -1 is none.
  ASSERT_NE(binary.flag, 0u);
  EXPECT_EQ(LoadAt<int32_t>(HostPtr(binary.flag)), 1);
  EXPECT_EQ(binary.flagEnd, 0u);
  EXPECT_EQ(binary.trigger, 0u);

  const DnpObjectDescriptor& events = *objects[1];
  EXPECT_EQ(events.source, AddressOf("Coil") + 8);
  EXPECT_EQ(events.firstIndex, 2);
  EXPECT_EQ(events.objectId, 203);
  EXPECT_EQ(events.eventClass, 2);
  EXPECT_EQ(events.eventCount, 25);
  EXPECT_EQ(events.flag, AddressOf("R"));
  EXPECT_EQ(events.flagEnd, AddressOf("R") + 40);
  EXPECT_EQ(events.trigger, AddressOf("En"));
  EXPECT_EQ(events.triggerEnd, AddressOf("En") + 4);

  const DnpObjectDescriptor& analog = *objects[2];
  EXPECT_EQ(analog.firstIndex, 1);
  EXPECT_EQ(analog.typeClass, 0u);
  EXPECT_EQ(analog.flag, AddressOf("L"));
  EXPECT_EQ(analog.trigger, 0u);
  EXPECT_EQ(DnpGroupPoints(1), 8);
  EXPECT_EQ(DnpGroupPoints(2), 4);
  EXPECT_EQ(FindDnpObject(nullptr, 2, 0), objects[1]);
  EXPECT_EQ(FindDnpObject(nullptr, 1, 1), nullptr);

  // Octet strings go to their own list with the string size in place of the first index.
  auto strings = Objects(gDnpStringObjects);
  ASSERT_EQ(strings.size(), 1u);
  EXPECT_EQ(strings[0]->source, AddressOf("SA") + 8);
  EXPECT_EQ(strings[0]->firstIndex, 8);
  EXPECT_EQ(strings[0]->objectId, 0);
  EXPECT_EQ(strings[0]->group, 110);
}

TEST_F(Dnp3Test, OnlyTheChecksUpToTheClassRefuseAnObject) {
  // The refused statements of lines 1 and 2 leave group 1 without points for line 3; a flag, trigger or
  // event count fault (line 4) is reported, but the object is kept and gives line 5 its point.
  Compile({"DNPVariable(Coil, 9, 1, 1, 0, 0, 0, 0)", "DNPVariable(Coil, 1, 1, 1, 1, 0, 0, 0)",
           "DNPVariable(Coil, 1, 2, 1, 1, 0, 0, 4)", "DNPVariable(Coil, 1, 1, 1, 0, X, 0, 5)",
           "DNPVariable(Coil, 1, 2, 1, 1, 0, 0, 4)", "DNPVariable(L, 1, 110, 1, 0, 0, 0, 0)"});
  // A LONG scalar in group 110 has no string size: it is refused by its type, not divided by zero.
  EXPECT_EQ(Messages(),
            "line 1: Swath parameter illegal, must be 1..8\r\n"
            "line 2: Static Data Class: must be 0\r\n"
            "line 3: Must assign group 1 before using group 2.\r\n"
            "line 4: Flag paramter must be of type LONG\r\n"
            "line 4: 5 Events allocated for a non-Event object\r\n"
            "line 6: For DNP3 group 110 variable must be of type String.\r\n");
  auto objects = Objects(gDnpObjects);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]->group, 1);
  EXPECT_EQ(objects[1]->group, 2);
  EXPECT_EQ(gDnpStringObjects, 0u);
}

TEST_F(Dnp3Test, GroupTableHelpers) {
  EXPECT_EQ(DnpMaxVariation(21), 12);
  EXPECT_EQ(DnpMaxVariation(3), 0);
  EXPECT_EQ(DnpMaxVariation(42), -1);
  EXPECT_EQ(DnpBaseGroup(2), 1);
  EXPECT_EQ(DnpBaseGroup(12), 10);
  EXPECT_EQ(DnpBaseGroup(33), 30);
  EXPECT_TRUE(DnpClassInvalid(4));
  EXPECT_FALSE(DnpClassInvalid(3));
}

TEST_F(Dnp3Test, PortOpensThroughTheSerialSteps) {
  auto* r = One<DnpRecord>("DNP(ComRS232, 9600)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(r->executor, kExecutorDnp);
  auto* state = HostPtr<SerialOpenState>(r->serialOpen);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->port, 0);
  EXPECT_EQ(state->baud, 9600);
  EXPECT_EQ(state->format, 512u);
  EXPECT_EQ(state->transmitDelay, 0);
  // Absent parameters name a zero word.
  for (const Operand* o : {&r->timeouts, &r->utcOffset, &r->option}) {
    ASSERT_NE(o->value, 0u);
    EXPECT_EQ(LoadAt<int32_t>(HostPtr(o->value)), 0);
  }
  for (const char* statement : {"DNP(0, 9600)", "DNP(100, 9600)", "DNP(-100, 9600)"}) {
    r = One<DnpRecord>(statement);
    ASSERT_NE(r, nullptr) << statement;
    EXPECT_EQ(r->serialOpen, 0u) << statement;
  }
  r = One<DnpRecord>("DNP(15, 9600)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->serialOpen, 0u);
  EXPECT_EQ(Messages(), "line 1: ComPort 15 illegal.\r\n");
}

TEST_F(Dnp3Test, ExecutorSetsTheTimeouts) {
  auto* r = One<DnpRecord>("DNP(0, 9600, L, N)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->timeouts.value, AddressOf("L"));
  struct Case {
    int32_t v, first, second;
  };
  // (v mod 1000) seconds, clamped to 0..60 s; 1000 or more in magnitude clears the first, 0 sets the
  // second to its limit.
  for (Case c : {Case{5, 5000, 5000}, Case{1005, 0, 5000}, Case{0, 0, 60000}, Case{90, 60000, 60000},
                 Case{-5, 0, 0}, Case{-1030, 0, 0}, Case{INT32_MIN, 0, 0}}) {
    SetLong("L", c.v);
    EXPECT_EQ(RunExecutor(AddrOf(r)), 0u);
    EXPECT_EQ(gDnpTimeouts[0], c.first) << c.v;
    EXPECT_EQ(gDnpTimeouts[1], c.second) << c.v;
  }
  // The fourth parameter stands in for an unset UTCOffset setting.
  SetLong("N", 3600);
  RunExecutor(AddrOf(r));
  SettingRecord* setting = FindSetting("UTCOffset");
  if (setting != nullptr && setting->offset != 0) {
    StoreAt<int32_t>(HostPtr(setting->offset), -1);
    EXPECT_EQ(DnpUtcOffset(), 3600);
    StoreAt<int32_t>(HostPtr(setting->offset), -7200);
    EXPECT_EQ(DnpUtcOffset(), -7200);
    StoreAt<int32_t>(HostPtr(setting->offset), -1);
  } else {
    EXPECT_EQ(DnpUtcOffset(), 3600);
  }
}

TEST_F(Dnp3Test, AtMostThreeUpdateSessions) {
  Compile({"DNPUpdate(1, 2, L)", "DNPVariable(R, 2, 20, 1, 0, 0, 0, 0)", "DNPUpdate(3, 4, L, N, I)",
           "DNPUpdate(5, 6, , N)", "DNPUpdate(7, 8)"});
  EXPECT_EQ(Messages(),
            "line 1: DNP3Statics and/or DNP3Events are not defined\r\n"
            "line 5: Maximum number of sessions 3 exceeded\r\n");
  ASSERT_EQ(records.size(), 3u);
  auto* first = HostPtr<DnpUpdateRecord>(records[0]);
  auto* second = HostPtr<DnpUpdateRecord>(records[1]);
  auto* third = HostPtr<DnpUpdateRecord>(records[2]);
  EXPECT_EQ(first->session, 0);
  EXPECT_EQ(second->session, 1);
  EXPECT_EQ(third->session, 2);
  EXPECT_EQ(first->third.value, AddressOf("L"));
  EXPECT_EQ(second->fifth.value, AddressOf("I"));
  // The fourth parameter is kept only after a third.
  EXPECT_EQ(third->fourth.value, 0u);
  EXPECT_EQ(gDnpSessionCount, 3);

  auto* now = const_cast<LoggerSeconds*>(CurrentScanTimestamp());
  now->seconds = 100000;
  now->subSecond = 7;
  RunExecutor(records[1]);
  EXPECT_EQ(gDnpSessions[1].sessionTime[0], 100000u - static_cast<uint32_t>(DnpUtcOffset()));
  EXPECT_EQ(gDnpSessions[1].sessionTime[1], 7u);
}

TEST_F(Dnp3Test, MasterReceiveBuffers) {
  Compile({"DnpMaster(L, 1, 3, 4, 5, X, R, Coil, 1, 1, 1, 1, 1, 1, 1)",
           "DnpMaster(L, 1, 3, 4, 5, X, R(I), Coil, 1, 1, 1, 1, 1, 1, 1)",
           "DnpMaster(L, 1, 9, 4, 5, X, N, Coil, 1, 1, 1, 1, 1, 1, 1)"});
  EXPECT_EQ(Messages(), "line 2: Illegal destination parameter.\r\n");
  ASSERT_EQ(records.size(), 3u);
  auto* first = HostPtr<DnpMasterRecord>(records[0]);
  auto* refused = HostPtr<DnpMasterRecord>(records[1]);
  auto* last = HostPtr<DnpMasterRecord>(records[2]);
  EXPECT_EQ(first->executor, kExecutorNextRecord);
  EXPECT_EQ(first->bufferEnd - first->bufferStart, 10u * 9 + 16);
  EXPECT_EQ(first->third, 3u);
  EXPECT_EQ(first->seventhEnd, AddressOf("R") + 40);
  EXPECT_EQ(first->eighthEnd, AddressOf("Coil") + 32);
  EXPECT_EQ(first->typeClass[0], kParamLong);
  EXPECT_NE(first->params[1].value, 0u);
  EXPECT_EQ(refused->bufferStart, 0u);
  EXPECT_EQ(last->bufferEnd - last->bufferStart, 1u * 9 + 16);
  // Newest first; the refused one is not in the chain.
  EXPECT_EQ(gDnpMasters, records[2]);
  EXPECT_EQ(last->nextMaster, records[0]);
  EXPECT_EQ(first->nextMaster, 0u);
}

TEST_F(Dnp3Test, CheckConstantString) {
  EXPECT_EQ(CheckDnpConstantString(0, "Name"), 1);
  EXPECT_EQ(Messages(), "Name must be a constant String.\r\n");
}

// Events of a binary group: Coil(1..2) mapped as group 1, the same two points as group 2 with a ring of
// three events, watched by two sessions.
TEST_F(Dnp3Test, EventRingsAndPendingCounts) {
  Compile({"DNPVariable(Coil, 2, 1, 1, 0, 0, 0, 0)", "DNPVariable(Coil, 2, 2, 1, 1, 0, 0, 3)",
           "DNPUpdate(1, 2)", "DNPUpdate(3, 4)"});
  ASSERT_EQ(Messages(), "");
  BuildDnpRunTimeObjects();
  auto objects = Objects(gDnpRunObjects);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_TRUE(SameDnpObjects(gDnpRunObjects, gDnpObjects));
  EXPECT_FALSE(SameDnpObjects(gDnpRunObjects, objects[1]->next));
  const DnpObjectDescriptor& static1 = *objects[0];
  const DnpObjectDescriptor& events = *objects[1];
  EXPECT_EQ(static1.eventRing, 0u);
  ASSERT_NE(events.eventRing, 0u);
  const auto* previous = HostPtr<const DnpPreviousValue>(events.previousValues);
  EXPECT_EQ(previous[1].mapped, 1u);
  EXPECT_EQ(previous[2].mapped, 0u);

  auto* now = const_cast<LoggerSeconds*>(CurrentScanTimestamp());
  now->seconds = 1000;
  now->subSecond = 5000000;
  const DnpSessionBlock& s0 = gDnpSessions[0];
  const DnpSessionBlock& s1 = gDnpSessions[1];
  auto* coil = HostPtr<int32_t>(AddressOf("Coil"));

  RecordDnpEvents();  // nothing changed
  EXPECT_EQ(DnpPendingEvents(&s0, &events, 1), 0);
  EXPECT_EQ(s0.woken, 0);

  coil[1] = -1;
  RecordDnpEvents();
  EXPECT_EQ(DnpPendingEvents(&s0, &events, 1), 1);
  EXPECT_EQ(DnpPendingEvents(&s1, &events, 1), 1);
  EXPECT_EQ(DnpPendingEvents(&s0, &events, 0), 0);
  EXPECT_EQ(s0.woken, 1);
  EXPECT_EQ(s1.woken, 1);
  // The entry: point 1 in state 1, the time in ms since 1970 most significant first, the flag 1 with the
  // state in bit 7.
  const uint8_t* entry = HostPtr<const DnpEventEntry>(events.eventRing)[1 * 3 + 0].bytes;
  uint16_t point = 0, state = 0;
  std::memcpy(&point, entry, 2);
  std::memcpy(&state, entry + 2, 2);
  EXPECT_EQ(point, 1);
  EXPECT_EQ(state, 1);
  int64_t ms = 0;
  for (int i = 0; i < 6; ++i) ms = ms << 8 | entry[kDnpEventTimeOffset + i];
  EXPECT_EQ(ms, (int64_t{631152000} + 1000 - DnpUtcOffset()) * 1000 + 5);
  EXPECT_EQ(entry[kDnpEventFlagOffset], 0x81);

  coil[1] = 0;
  RecordDnpEvents();
  EXPECT_EQ(DnpPendingEvents(&s0, &events, 1), 2);
  // The third event fills the ring up to the sessions' place, a fourth overwrites one they never read.
  auto* positions = HostPtr<DnpSessionPosition>(events.sessionPositions) + 1 * kDnpMaxSessions;
  coil[1] = -1;
  RecordDnpEvents();
  EXPECT_EQ(positions[0].read, kDnpOverflowMark);
  EXPECT_EQ(DnpPendingEvents(&s0, &events, 1), 3);
  coil[1] = 0;
  RecordDnpEvents();
  EXPECT_EQ(positions[0].read, kDnpLostMark);
  EXPECT_EQ(positions[1].read, kDnpLostMark);
  EXPECT_EQ(DnpPendingEvents(&s1, &events, 1), 3);

  // A session that read past the place where the writer wrapped: write 1, read 2 of 3 leaves 2.
  positions[0].read = 2;
  EXPECT_EQ(HostPtr<const int32_t>(events.eventPositions)[1], 1);
  EXPECT_EQ(DnpPendingEvents(&s0, &events, 1), 2);
}

}  // namespace
