// Subs and Functions: the call checks and the flags a call takes over, the argument transfer of a call at
// run time with its conversions and bounds, and Functions run by the evaluator.
#include "program/subroutines.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/compile_state.h"
#include "driver/compile_driver.h"
#include "values/constants.h"
#include "statements/declarations.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/subroutines.h"
#include "base/process_exit.h"
#include "expr/evaluator.h"
#include "driver/entry.h"
#include "program/statement_keywords.h"
#include "program/task_memory.h"
#include "values/variables.h"
#include "values/address_lookup.h"
#include "tables/data_table.h"

namespace {

namespace fs = std::filesystem;

// Fixture that writes a program text into a fresh temporary directory, compiles it through
// CompileDriver, and then runs chosen records of the compiled main sequence by hand. SetUp and
// TearDown both clear variables, compile state and gCurrentSub, so no test sees what an earlier
// one compiled or set.
class RoutineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before anything compiles, so every later step in the test runs with end-of-process made
    // to throw.
    SetEndProcessThrows(true);
    ResetVariables();
    ResetCompileState();
    InitConstTable();
    gCurrentSub = nullptr;
    // The directory name joins the process id and the test name, so parallel test processes and
    // different tests never write into the same directory. It is removed first in case an earlier
    // run left it behind.
    dir_ = fs::temp_directory_path() /
           ("orlc_sub_" + std::to_string(getpid()) + "_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    gRunState = kRunStateCompiling;
    ResetVariables();
    ResetCompileState();
    gCurrentSub = nullptr;
    fs::remove_all(dir_);
  }

  // Writes the text in binary mode so newlines reach the compiler unchanged. It then points
  // gProgramPath at the file; snprintf cuts the path to the buffer's size. Diagnostics are reset
  // first, so the returned text holds only this compile's messages, and an empty string means the
  // program compiled without any message.
  std::string Compile(const std::string& text) {
    std::ofstream(dir_ / "PROG.ORL", std::ios::binary) << text;
    std::snprintf(gProgramPath, sizeof gProgramPath, "%s", (dir_ / "PROG.ORL").string().c_str());
    ResetDiagnostics();
    CompileDriver();
    return gMessageBuffer;
  }
  // The value of a variable, or of a parameter or local of `routine`.
  static uint8_t* Value(const char* name, const char* routine = nullptr) {
    // FindVariable resolves names against gCurrentSub, so setting it here lets a parameter or
    // local of the routine be found. It is cleared again at once so later lookups see only
    // globals.
    gCurrentSub = routine != nullptr ? FindSub(routine) : nullptr;
    FieldRecord* d = FindVariable(name, nullptr, nullptr);
    gCurrentSub = nullptr;
    EXPECT_NE(d, nullptr) << name;
    // A missing name has already failed the EXPECT above; returning null then makes the caller's
    // load or store fail visibly.
    return d == nullptr ? nullptr : HostPtr<uint8_t>(VariableValueAddress(*VariableRecordOf(d)));
  }
  // The records of the main sequence with the executor `executor`, in order.
  static std::vector<LoggerAddr> Records(uint32_t executor) {
    // Follows the next links from gBeginProgRecord until a zero link. Records are collected in
    // program order, so index 0 is the first matching statement.
    std::vector<LoggerAddr> found;
    for (LoggerAddr r = gBeginProgRecord; r != 0; r = HostPtr<RecordHead>(r)->next)
      if (HostPtr<RecordHead>(r)->executor == executor) found.push_back(r);
    return found;
  }
  // Runs a call on the logger: the call, the body, and the end that returns to the call's next record.
  static void RunCall(LoggerAddr record) {
    // ExecCall copies the arguments in and returns the body's first record. Executors are then
    // stepped until one returns the call's own next record, which is where the routine's end
    // should hand control back. The 100-step cap stops a wrong link from looping forever, and the
    // EXPECT then reports it.
    gRunState = kRunStateRunning;
    auto* call = HostPtr<CallRecord>(record);
    LoggerAddr r = ExecCall(record);
    for (int steps = 0; r != 0 && r != call->head.next && steps < 100; ++steps) r = RunExecutor(r);
    EXPECT_EQ(r, call->head.next);
  }
  // Runs a single record in the running state and ignores the record it returns.
  static void RunAtRunTime(LoggerAddr record) {
    gRunState = kRunStateRunning;
    RunExecutor(record);
  }
  fs::path dir_;
};

// With N = 4, the first call sets a = 4 + 1 = 5 into X, and b = 0 goes back into N. The second
// call passes the constant 7, so X = 8 each time.
TEST_F(RoutineTest, CallCopiesArgumentsInAndByReferenceBack) {
  ASSERT_EQ(Compile("Dim X, N As Long\n"
                    "Sub Store(a, b As Long)\n"
                    "  a = b + 1\n"
                    "  b = 0\n"
                    "EndSub\n"
                    "BeginProg\n"
                    "  Call Store(X, N)\n"
                    "  Store(X, 7)\n"
                    "EndProg\n"),
            "");
  // The form with Call and the bare form both compile to a call record, so there are two.
  std::vector<LoggerAddr> calls = Records(kExecutorCall);
  ASSERT_EQ(calls.size(), 2u);
  // N is declared As Long, so its value is stored as a 32-bit integer, while X, with no type, is
  // read as a float.
  StoreAt<int32_t>(Value("N"), 4);
  RunCall(calls[0]);
  EXPECT_EQ(LoadAt<float>(Value("X")), 5.0f);
  EXPECT_EQ(LoadAt<int32_t>(Value("N")), 0);  // b went back to N
  // A constant is no variable: nothing goes back into it, and the next call still sees 7.
  RunCall(calls[1]);
  EXPECT_EQ(LoadAt<float>(Value("X")), 8.0f);
  RunCall(calls[1]);
  EXPECT_EQ(LoadAt<float>(Value("X")), 8.0f);
  // After a complete call has returned, the Sub's busy count is back at 0.
  EXPECT_EQ(HostPtr<SubRecord>(HostPtr<CallRecord>(calls[1])->sub)->busy, 0u);
}

// The record of a Sub's declaration stands before its body and is linked into no sequence: a call goes
// straight to the body's first record (through the declaration's next link), so no running program
// reaches the declaration's executor. Run on the record itself, it only goes on with that first body
// record and changes nothing.
TEST_F(RoutineTest, DeclarationRecordGoesOnWithTheBody) {
  // Twice both doubles its by-reference argument and counts in N, so each effect shows whether the
  // body really ran.
  ASSERT_EQ(Compile("Dim X, N As Long\n"
                    "Sub Twice(a)\n"
                    "  a = a * 2\n"
                    "  N = N + 1\n"
                    "EndSub\n"
                    "BeginProg\n"
                    "  X = 3\n"
                    "  Call Twice(X)\n"
                    "EndProg\n"),
            "");
  // No record in the main sequence has the declaration's executor.
  EXPECT_TRUE(Records(kExecutorRoutine).empty());
  SubRecord* sub = FindSub("Twice");
  ASSERT_NE(sub, nullptr);
  ASSERT_NE(sub->bodyStart, 0u);
  // bodyStart holds the address of the declaration's next field. Subtracting that field's offset
  // therefore gives the address of the declaration record itself.
  LoggerAddr declaration = sub->bodyStart - offsetof(RecordHead, next);
  ASSERT_EQ(HostPtr<RecordHead>(declaration)->executor, static_cast<uint32_t>(kExecutorRoutine));
  LoggerAddr body = HostPtr<RecordHead>(declaration)->next;
  ASSERT_NE(body, 0u);
  StoreAt<float>(Value("X"), 3.0f);
  gRunState = kRunStateRunning;
  // Running the declaration only returns the body's first record; X, N and busy below show that
  // nothing else changed.
  EXPECT_EQ(RunExecutor(declaration), body);
  EXPECT_EQ(LoadAt<float>(Value("X")), 3.0f);
  EXPECT_EQ(LoadAt<int32_t>(Value("N")), 0);
  EXPECT_EQ(sub->busy, 0u);
  // The call runs the same body: X = 3 x 2 = 6, N = 0 + 1.
  RunCall(Records(kExecutorCall).at(0));
  EXPECT_EQ(LoadAt<float>(Value("X")), 6.0f);
  EXPECT_EQ(LoadAt<int32_t>(Value("N")), 1);
}

// Both calls pass the structure s to p, and p's members are copied back into s after the body. The
// optional q takes its default 5 in the first call and the given 2 in the second.
TEST_F(RoutineTest, StructureArgumentsCopyInAndBackAndLaterParametersCount) {
  ASSERT_EQ(Compile("StructureType ST\n"
                    "  A As Long\n"
                    "  B\n"
                    "EndStructureType\n"
                    "Public s As ST, r\n"
                    "Sub Foo (p As ST, Optional q = 5)\n"
                    "  p.B = q\n"
                    "  r = q\n"
                    "EndSub\n"
                    "BeginProg\n"
                    "  Call Foo (s)\n"
                    "  Foo (s, 2)\n"
                    "EndProg\n"),
            "");
  std::vector<LoggerAddr> calls = Records(kExecutorCall);
  ASSERT_EQ(calls.size(), 2u);
  // The records of s and of the parameter p: A (LONG) then B (FLOAT) after the record header.
  auto values = [](LoggerAddr table) {
    // Address of the first member value of a structure table's record, just past the record header
    // in the table's ring.
    return HostPtr<uint8_t>(HostPtr<TableRecord>(table)->ring.start) + kStructureRecordHeaderBytes;
  };
  uint8_t* caller = values(gTables[FindStructureVariable("s")]);
  // The call's first argument entry names the table that holds the parameter p. Because it differs
  // from s's table, the call must copy s in and copy p back out.
  const auto* argument = HostPtr<ArgumentEntry>(HostPtr<CallRecord>(calls[0])->arguments);
  uint8_t* parameter = values(argument->structureTable);
  ASSERT_NE(caller, parameter);
  StoreAt<int32_t>(caller, 3);
  RunCall(calls[0]);
  EXPECT_EQ(LoadAt<int32_t>(parameter), 3);     // in
  // B sits 4 bytes after the start, right after the 4-byte LONG A.
  EXPECT_EQ(LoadAt<float>(caller + 4), 5.0f);  // the default of q, back in s
  EXPECT_EQ(LoadAt<float>(Value("r")), 5.0f);
  StoreAt<int32_t>(caller, 4);
  RunCall(calls[1]);
  // The parameter's copy now shows the 4 stored into s before the second call.
  EXPECT_EQ(LoadAt<int32_t>(parameter), 4);
  EXPECT_EQ(LoadAt<float>(caller + 4), 2.0f);
  EXPECT_EQ(LoadAt<float>(Value("r")), 2.0f);
}

// Members are read back as LONG A at offset 0, FLOAT B at 4 and LONG C at 8. With A = 4 and C = 10
// the body gives B = 4 + 1 = 5 and C = 4 × 2 + 10 = 18, both written back into s.
TEST_F(RoutineTest, StructureParameterMembersReadInArithmetic) {
  ASSERT_EQ(Compile("StructureType ST\n"
                    "  A As Long\n"
                    "  B\n"
                    "  C As Long\n"
                    "EndStructureType\n"
                    "Public s As ST\n"
                    "Sub Foo (p As ST)\n"
                    "  p.B = p.A + 1\n"
                    "  p.C = p.A * 2 + p.C\n"
                    "EndSub\n"
                    "BeginProg\n"
                    "  Call Foo (s)\n"
                    "EndProg\n"),
            "");
  std::vector<LoggerAddr> calls = Records(kExecutorCall);
  ASSERT_EQ(calls.size(), 1u);
  uint8_t* caller = HostPtr<uint8_t>(HostPtr<TableRecord>(gTables[FindStructureVariable("s")])->ring.start) +
                    kStructureRecordHeaderBytes;
  StoreAt<int32_t>(caller, 4);
  StoreAt<int32_t>(caller + 8, 10);
  RunCall(calls[0]);
  EXPECT_EQ(LoadAt<float>(caller + 4), 5.0f);
  EXPECT_EQ(LoadAt<int32_t>(caller + 8), 18);
}

// F and G are floats and go into a String * 16 and a LONG parameter; k is left to its default.
// Only ExecCall runs here, so the arguments are copied in but the (empty) body never runs.
TEST_F(RoutineTest, ArgumentsConvertToTheParameterTypeAndBack) {
  ASSERT_EQ(Compile("Dim F, G, B As Long\n"
                    "Sub T(t As String * 16, n As Long, Optional k As Long = 9)\n"
                    "EndSub\n"
                    "BeginProg\n"
                    "  Call T(F, G)\n"
                    "EndProg\n"),
            "");
  std::vector<LoggerAddr> calls = Records(kExecutorCall);
  ASSERT_EQ(calls.size(), 1u);
  StoreAt<float>(Value("F"), 1.5f);
  // A float NaN bit pattern. The next checks show that it reaches the LONG parameter n as
  // 0x80000000.
  StoreAt<uint32_t>(Value("G"), 0x7FC00000u);  // a NaN
  gRunState = kRunStateRunning;
  ExecCall(calls[0]);
  EXPECT_STREQ(reinterpret_cast<char*>(Value("t", "T")), "1.5");
  EXPECT_EQ(LoadAt<uint32_t>(Value("n", "T")), 0x80000000u);
  EXPECT_EQ(LoadAt<int32_t>(Value("k", "T")), 9);
  // On the way back the text becomes a number again and the LONG NaN a FLOAT NaN.
  std::strcpy(reinterpret_cast<char*>(Value("t", "T")), "2.25");
  // A copy-out on its own, as the routine's end would do it: the string "2.25" parses back into
  // the float F.
  TransferArguments(HostPtr<CallRecord>(calls[0]), TransferDirection::kOut);
  EXPECT_EQ(LoadAt<float>(Value("F")), 2.25f);
  EXPECT_TRUE(std::isnan(LoadAt<float>(Value("G"))));
}

// A has six elements and A(5) is its fifth, so only A(5) and A(6) lie between the argument and A's
// end. The four-element v therefore takes just two values.
TEST_F(RoutineTest, ByReferenceArrayStopsAtTheCallersEnd) {
  ASSERT_EQ(Compile("Dim A(6), Z\n"
                    "Sub Arr(v(4))\n"
                    "EndSub\n"
                    "BeginProg\n"
                    "  Call Arr(A(5))\n"
                    "EndProg\n"),
            "");
  auto* a = reinterpret_cast<float*>(Value("A"));
  // A holds 1 to 6, so A(5) = 5 and A(6) = 6.
  for (int i = 0; i < 6; ++i) a[i] = static_cast<float>(i + 1);
  StoreAt<float>(Value("Z"), 7.0f);
  auto* v = reinterpret_cast<float*>(Value("v", "Arr"));
  // -1 marks elements of v that the copy-in must leave alone.
  for (int i = 0; i < 4; ++i) v[i] = -1.0f;
  gRunState = kRunStateRunning;
  auto* call = HostPtr<CallRecord>(Records(kExecutorCall).at(0));
  ExecCall(AddrOf(call));
  // Two elements from A(5) on go in; the rest of v is not touched.
  EXPECT_EQ(v[0], 5.0f);
  EXPECT_EQ(v[1], 6.0f);
  EXPECT_EQ(v[2], -1.0f);
  for (int i = 0; i < 4; ++i) v[i] = 10.0f + i;
  // Only v[0] and v[1] go back, into A(5) and A(6). Z is declared right after A and keeps its 7,
  // so v[2] and v[3] never reach it.
  TransferArguments(call, TransferDirection::kOut);
  EXPECT_EQ(a[4], 10.0f);
  EXPECT_EQ(a[5], 11.0f);
  EXPECT_EQ(LoadAt<float>(Value("Z")), 7.0f);
}

// Worked values: Twice(4) = 8, so N = 11. Half(11) = 5.5 + Twice(1) = 7.5, so X = 92.5. Name("q")
// = "q!". Wide(2) = 2 + 1 = 3 and Wide(1, 2) = 3, so D = 6.
TEST_F(RoutineTest, FunctionsRunThroughTheEvaluator) {
  ASSERT_EQ(Compile("Dim X, N As Long, S As String * 20, D As Double\n"
                    "Function Twice(p As Long) As Long\n"
                    "  Return p * 2\n"
                    "EndFunction\n"
                    "Function Half(p)\n"
                    "  Half = p / 2\n"
                    "  Half = Half + Twice(1)\n"
                    "EndFunction\n"
                    "Function Name(t As String) As String * 16\n"
                    "  Name = t & \"!\"\n"
                    "EndFunction\n"
                    "Function Wide(a As Double, Optional b As Double = 1) As Double\n"
                    "  Return a + b\n"
                    "EndFunction\n"
                    "BeginProg\n"
                    "  N = 3 + Twice(4)\n"
                    "  X = 100 - Half(N)\n"
                    "  S = Name(\"q\")\n"
                    "  D = Wide(2) + Wide(1, 2)\n"
                    "EndProg\n"),
            "");
  // Function calls stay inside expression statements rather than becoming call records, so the
  // four assignments are the four expression records.
  std::vector<LoggerAddr> statements = Records(kExecutorExpression);
  ASSERT_EQ(statements.size(), 4u);
  // While compiling a Function runs nothing and reads as 0.
  gRunState = kRunStateCompiling;
  // N = 3 + Twice(4) while compiling gives 3, which shows that Twice(4) read as 0.
  RunExecutor(statements[0]);
  EXPECT_EQ(LoadAt<int32_t>(Value("N")), 3);
  for (LoggerAddr s : statements) RunAtRunTime(s);
  EXPECT_EQ(LoadAt<int32_t>(Value("N")), 11);
  EXPECT_EQ(LoadAt<float>(Value("X")), 100.0f - (5.5f + 2.0f));
  EXPECT_STREQ(reinterpret_cast<char*>(Value("S")), "q!");
  EXPECT_EQ(LoadAt<double>(Value("D")), 6.0);
  // Half calls a Function: the flag lets the result follow the last store.
  EXPECT_NE(FindSub("Half")->flags & kSubCallsFunction, 0u);
  // Twice has returned from both its calls, so its busy count is back at 0.
  EXPECT_EQ(FindSub("Twice")->busy, 0u);
}

// The Function writes a.X = 0 into its own copy. Mix(2, Q) = 0 + 3 × 2 + 10 = 16 and Mix(1, S, 0)
// = 0 + 7 × 1 + 0 = 7, so D = 23 while Q.X stays 5.
TEST_F(RoutineTest, FunctionStructureParametersTakeACopyOfTheArgument) {
  const std::string types =
      "StructureType Pt\n  X\n  Y As Long\nEndStructureType\n"
      "StructureType Other\n  X\nEndStructureType\n"
      "Public Q As Pt, S As Pt, R As Other, D\n"
      "Function Mix(k, a As Pt, Optional m = 10) As Float\n"
      "  a.X = 0\n"
      "  Return a.X + a.Y * k + m\n"
      "EndFunction\n";
  // Both Function calls sit in one expression statement, so one record is run.
  ASSERT_EQ(Compile(types + "BeginProg\n  D = Mix(2, Q) + Mix(1, S, 0)\nEndProg\n"), "");
  std::vector<LoggerAddr> statements = Records(kExecutorExpression);
  ASSERT_EQ(statements.size(), 1u);
  auto values = [](const char* name) {
    return HostPtr<uint8_t>(HostPtr<TableRecord>(gTables[FindStructureVariable(name)])->ring.start) +
           kStructureRecordHeaderBytes;
  };
  StoreAt<float>(values("Q"), 5.0f);
  StoreAt<int32_t>(values("Q") + 4, 3);
  StoreAt<int32_t>(values("S") + 4, 7);
  RunAtRunTime(statements[0]);
  // The Function changed its own copy, never the caller's structure.
  EXPECT_EQ(LoadAt<float>(Value("D")), (3 * 2 + 10) + (7 * 1 + 0));
  EXPECT_EQ(LoadAt<float>(values("Q")), 5.0f);

  // Each compile must fail: R is of another structure type, D is a plain variable, Q.X is only a
  // member, and an empty argument cannot stand in for the required a.
  struct Case {
    const char* call;
    const char* message;
  } cases[] = {
      {"D = Mix(2, R)", "Variable type missmatch"},
      {"D = Mix(2, D)", "Variable type missmatch"},
      {"D = Mix(2, Q.X)", "Variable type missmatch"},
      {"D = Mix(2, , 1)", "Call argument required."},
  };
  for (const Case& c : cases) {
    // Compile resets only diagnostics, so variables, compile state and constants are cleared here
    // before each recompile of the same declarations.
    ResetVariables();
    ResetCompileState();
    InitConstTable();
    std::string messages = Compile(types + "BeginProg\n  " + c.call + "\nEndProg\n");
    EXPECT_NE(messages.find(c.message), std::string::npos) << c.call << ": " << messages;
  }
}

// CheckCallArguments on routines made by hand: what the called routine contains decides the messages.
class CallCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    ResetCompileState();
    ResetDiagnostics();
  }
  void TearDown() override { ResetCompileState(); }
  // Only the name, used in messages, and the flags are set; every other field is whatever MemAlloc
  // returned.
  SubRecord* Sub(uint32_t flags) {
    auto* sub = static_cast<SubRecord*>(MemAlloc(sizeof(SubRecord)));
    std::strcpy(sub->name, "S");
    sub->flags = flags;
    return sub;
  }
  static CallRecord* Call() { return static_cast<CallRecord*>(MemAlloc(sizeof(CallRecord))); }
  // CheckCallArguments takes the caller's sequence from gCurrentSequence, so that value is set
  // first.
  void CallFrom(SubRecord* sub, uint8_t sequence) {
    gCurrentSequence = sequence;
    CheckCallArguments(Call(), sub);
  }
};

TEST_F(CallCheckTest, ScanSubsStayInTheirSequenceAndTableSubsWarn) {
  // The declaring sequence is kept in the flag bits from bit 6 up, as the EndSub test below also
  // shows.
  SubRecord* scan = Sub(kSubHasScan | (2u << 6));  // declared in sequence 2
  CallFrom(scan, 2);
  EXPECT_STREQ(gMessageBuffer, "");
  CallFrom(scan, 0);
  EXPECT_STREQ(
      gMessageBuffer,
      "Sub S contains (or calls) Scan..NextScan. Scan must be called from the sequence in which it was "
      "declared.\r\n");
  ResetDiagnostics();
  // A scan Sub with sequence field 0 called from sequence 3 counts as one error.
  SubRecord* mainScan = Sub(kSubHasScan);
  CallFrom(mainScan, 3);  // one sequence, but not the declaring one
  EXPECT_EQ(gErrorCount, 1u);

  ResetDiagnostics();
  // A Sub flagged as calling a Table. Calls from a single sequence say nothing, and the warning
  // comes only once a second sequence calls it.
  SubRecord* table = Sub(0x8000u);
  CallFrom(table, 0);
  CallFrom(table, 0);
  EXPECT_EQ(gWarningCount, 0u);
  CallFrom(table, 2);
  EXPECT_STREQ(gMessageBuffer,
               "Warning: Sub S calls a Table, and should not be called from multiple sequences.\r\n");
  EXPECT_EQ(gErrorCount, 0u);
}

TEST_F(CallCheckTest, MeasurementsInSubScanAndWhatTheCallerTakesOver) {
  // The called routine has run-time work, uses a bus module and contains a scan. The call is made
  // from inside enclosing while a SubScan is open, which produces the error below.
  SubRecord* measuring = Sub(kSubRunTimeWork | kSubUsesBusModule | kSubHasScan);
  SubRecord* enclosing = Sub(0);
  CallRecord* call = Call();
  call->insideSub = 1;
  call->enclosingSub = AddrOf(enclosing);
  gInSubScan = 1;
  CheckCallArguments(call, measuring);
  EXPECT_NE(std::string(gMessageBuffer)
                .find("Cannot Call a Subroutine or Function with measurements from within "
                      "a SubScan.\r\n"),
            std::string::npos);
  // Scan and bus modules pass to the enclosing routine; measurements are its own to count.
  EXPECT_EQ(enclosing->flags, kSubUsesBusModule | kSubHasScan);
  // Even after the error, the call record is linked to the routine it calls.
  EXPECT_EQ(call->sub, AddrOf(measuring));
  EXPECT_EQ(measuring->flags & kSubSequenceMask, 1u);
}

TEST_F(CallCheckTest, EndSubRecordsTheDeclaringSequenceAndMeasurements) {
  char header[] = "A";
  // Declaring A first lets CompileSub open it and FindSub return its record.
  ASSERT_TRUE(DeclareRoutine(false, header));
  SubRecord* sub = FindSub("A");
  gCurrentSequence = 3;
  CompileSub(nullptr);
  EXPECT_EQ(gInSub, 1);
  EXPECT_EQ(gCurrentSubRecord, AddrOf(sub));
  // Emitting a task word inside the Sub is what marks it with kSubRunTimeWork at EndSub.
  EmitTaskWord("Delay", 1);
  auto* end = HostPtr<RoutineEndRecord>(CompileEndSub(nullptr));
  EXPECT_EQ(end->sub, AddrOf(sub));
  // EndSub stores gCurrentSequence, 3, in the sequence bits and adds the run-time-work flag.
  EXPECT_EQ(sub->flags, (3u << 6) | kSubRunTimeWork);
  EXPECT_EQ(gInSub, 0);
  // A second EndSub has no Sub to close.
  CompileEndSub(nullptr);
  EXPECT_STREQ(gMessageBuffer, "EndSub without Sub or nested subs.\r\n");
  EXPECT_EQ(gInSub, 0);
}

// Each case converts one element from type from with size fromSize into a buffer of toSize bytes.
// For example, FLOAT -3.7 becomes LONG -3 and DOUBLE 7.9 becomes UINT1 7, both cut toward zero.
// LONG 0x1234 keeps only its low byte 0x34 in a UINT1, and an 8-byte "abcdefg" fits a 4-byte
// string as "abc" with its terminator.
TEST(ArgumentConversionTest, ElementsConvertAsTheCallCopiesThem) {
  struct Case {
    uint32_t to, toSize, from, fromSize;
    std::vector<uint8_t> source;
    std::vector<uint8_t> expected;
  };
  // The raw bytes of any value, in host byte order.
  auto bytes = [](auto v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
  };
  // A zero-filled buffer of size bytes with the text at its start, like a fixed-length string
  // variable.
  auto text = [](const char* t, size_t size) {
    std::vector<uint8_t> b(size, 0);
    std::memcpy(b.data(), t, std::strlen(t));
    return b;
  };
  const Case cases[] = {
      {kTypeString, 8, kTypeFloat, 4, bytes(1.5f), text("1.5", 8)},
      {kTypeString, 8, kTypeLong, 4, bytes(0x80000000u), text("NAN", 8)},
      {kTypeString, 8, kTypeLong, 4, bytes(-12), text("-12", 8)},
      {kTypeString, 24, kTypeDouble, 8, bytes(0.1), text("0.1", 24)},
      {kTypeString, 4, kTypeString, 8, text("abcdefg", 8), text("abc", 4)},
      {kTypeLong, 4, kTypeFloat, 4, bytes(-3.7f), bytes(-3)},
      {kTypeLong, 4, kTypeFloat, 4, bytes(0xFFFFFFFFu), bytes(0x80000000u)},
      {kTypeLong, 4, kTypeString, 8, text("NAN", 8), bytes(0x80000000u)},
      {kTypeLong, 4, kTypeString, 8, text("42", 8), bytes(42)},
      {kTypeUint1, 1, kTypeString, 8, text("NAN", 8), {255}},
      {kTypeUint1, 1, kTypeLong, 4, bytes(0x1234), {0x34}},
      {kTypeUint1, 1, kTypeFloat, 4, bytes(0xFFFFFFFFu), {255}},
      {kTypeUint1, 1, kTypeDouble, 8, bytes(7.9), {7}},
      {kTypeFloat, 4, kTypeLong, 4, bytes(0x80000000u), bytes(0xFFFFFFFFu)},
      {kTypeFloat, 4, kTypeString, 8, text("2.5", 8), bytes(2.5f)},
      {kTypeDouble, 8, kTypeLong, 4, bytes(-2), bytes(-2.0)},
      {kTypeDouble, 8, kTypeFloat, 4, bytes(0.5f), bytes(0.5)},
  };
  for (const Case& c : cases) {
    // The output buffer is sized like the expected value and zeroed, so string results are
    // compared including their zero padding.
    std::vector<uint8_t> out(c.expected.size(), 0);
    ConvertArgumentElement(c.to, c.toSize, out.data(), c.from, c.fromSize, c.source.data());
    EXPECT_EQ(out, c.expected) << "to " << c.to << " from " << c.from;
  }
  // "NAN" reads as a NaN.
  double d = 0;
  ConvertArgumentElement(kTypeDouble, 8, reinterpret_cast<uint8_t*>(&d), kTypeString, 8,
                         text("NAN", 8).data());
  EXPECT_TRUE(std::isnan(d));
}

}  // namespace
