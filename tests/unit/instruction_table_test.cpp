/*
 * Checks the instruction table and how names are looked up in it. Each named instruction's
 * case-insensitive CRC sits once in a hash table kept in signed CRC order. FindInstruction maps a
 * name in any letter case back to its index and gives 0 for any other word, even one whose CRC
 * matches a name's. The other tests check that the index constants, parameter specs and their
 * letter form, compile handlers and parse hooks agree with the table, and that a declaration
 * compiles to no record.
 */
#include "statements/instruction_count.h"
#include "statements/instruction_table.h"

#include "crc_forge.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "base/checksums.h"
#include "base/diagnostics.h"
#include "statements/handlers/charger.h"
#include "statements/handlers/end_of_program.h"
#include "statements/handlers/keypad_menu.h"
#include "statements/handlers/modbus.h"
#include "statements/handlers/mqtt_messaging.h"
#include "statements/handlers/other_logger.h"
#include "statements/handlers/pipeline_analysis.h"
#include "statements/handlers/scan.h"
#include "statements/handlers/statement_keywords.h"
#include "statements/handlers/subroutines.h"
#include "statements/handlers/xmd_analog.h"
#include "statements/handlers/xmd_vibrating_wire.h"
#include "statements/instruction_index.h"
#include "statements/param_letters.h"
#include "base/process_exit.h"
#include "values/statement_record.h"

namespace {

// The cast to unsigned char keeps a byte above 127 from reaching toupper as a negative value,
// which is undefined.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Seed 0 and no case, as the hash table's CRCs are built (checked below), so "Scan", "SCAN" and
// "sCaN" give one key.
uint32_t NameCrc(const std::string& s) { return Crc32NoCase(s.data(), static_cast<int32_t>(s.size()), 0); }

TEST(InstructionTable, HashTableIsSortedUniqueAndHoldsEveryNamedIndex) {
  std::set<int> seen;
  for (int i = 0; i < kInstructionHashCount; ++i) {
    const InstructionHashPair& p = InstructionHashTable[i];
    // Index 0 is the lookup's "not found" answer, so no hash entry may point at it or past the
    // last named instruction.
    ASSERT_GE(p.index, 1);
    ASSERT_LE(p.index, kLastNamedInstruction);
    EXPECT_EQ(p.crc, NameCrc(InstructionTable[p.index].name)) << InstructionTable[p.index].name;
    EXPECT_TRUE(seen.insert(p.index).second) << p.index;
    if (i > 0) {
      // The order checked is signed: a CRC of 0x80000000 or above sorts before 1, and a search of
      // this table has to use the same order.
      EXPECT_LT(static_cast<int32_t>(InstructionHashTable[i - 1].crc), static_cast<int32_t>(p.crc)) << i;
    }
  }
  // With the uniqueness check above, this proves the table holds each named index exactly once.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kNamedInstructionCount));
}

TEST(InstructionTable, EveryNameFindsItsOwnIndexInAnyCase) {
  for (int i = 1; i <= kLastNamedInstruction; ++i) {
    // EndOfProgram has an empty name (checked below), so there is nothing to look up for it.
    if (i == instr::kEndOfProgram) continue;
    std::string name = InstructionTable[i].name;
    ASSERT_FALSE(name.empty()) << i;
    std::string mixed = name;
    // Flips the case of every second letter, starting with the first: "Scan" becomes "scAn".
    for (size_t k = 0; k < mixed.size(); k += 2) {
      unsigned char c = static_cast<unsigned char>(mixed[k]);
      mixed[k] = static_cast<char>(std::islower(c) ? std::toupper(c) : std::tolower(c));
    }
    EXPECT_EQ(FindInstruction(name.c_str()), i) << name;
    EXPECT_EQ(FindInstruction(Upper(name).c_str()), i) << name;
    EXPECT_EQ(FindInstruction(Lower(name).c_str()), i) << name;
    EXPECT_EQ(FindInstruction(mixed.c_str()), i) << mixed;
  }
  EXPECT_EQ(FindInstruction("scan"), 2);
  EXPECT_EQ(FindInstruction("SCAN"), 2);
  EXPECT_EQ(FindInstruction("sCaN"), 2);
  EXPECT_EQ(FindInstruction("endprog"), 10);
}

TEST(InstructionTable, WordsThatAreNoInstructionGiveZero) {
  EXPECT_STREQ(InstructionTable[0].name, "");
  EXPECT_STREQ(InstructionTable[instr::kEndOfProgram].name, "");
  // Only the whole word matches, with case ignored: spaces, prefixes, longer words and the empty
  // string all give 0.
  for (const char* w : {"", "Scan ", " Scan", "Sca", "Scans", "x", "Temperature", "EndProgram"}) {
    EXPECT_EQ(FindInstruction(w), 0) << '"' << w << '"';
  }
  EXPECT_EQ(FindInstruction(nullptr), 0);
}

TEST(InstructionTable, AWordWhoseCrcCollidesWithANameIsNoInstruction) {
  for (int index : {2, 164, 391}) {
    uint32_t crc = NameCrc(InstructionTable[index].name);
    // CollidingWord gives a different word with the same CRC. The CRC alone finds the entry, yet
    // FindInstruction still answers 0, so a CRC match alone is not taken as a name match.
    std::string word = CollidingWord(crc);
    ASSERT_FALSE(word.empty());
    ASSERT_EQ(NameCrc(word), crc);
    EXPECT_EQ(FindInstructionIndex(InstructionHashTable, 0, kInstructionHashCount - 1, crc), index);
    EXPECT_EQ(FindInstruction(word.c_str()), 0) << InstructionTable[index].name;
  }
}

TEST(InstructionTable, IndexConstantsNameTheirEntries) {
  int named = 0;
// The list macros expand this check once for each index constant, comparing the entry's name with
// the constant's own word. The first list must cover exactly indexes 1 to kEndOfProgram - 1, and
// the added list brings the count up to every named instruction.
#define ORLC_CHECK_INDEX(word)                                \
  EXPECT_STREQ(InstructionTable[instr::k##word].name, #word); \
  ++named;
  ORLC_INSTRUCTION_INDEXES(ORLC_CHECK_INDEX)
  EXPECT_EQ(named, instr::kEndOfProgram - 1);
  ORLC_ADDED_INSTRUCTIONS(ORLC_CHECK_INDEX)
#undef ORLC_CHECK_INDEX
  EXPECT_EQ(named, kNamedInstructionCount);
  // The logger's own numbers, which the compiled program's index words hold.
  EXPECT_EQ(instr::kScan, 2);
  EXPECT_EQ(instr::kSMSSend, 391);
  EXPECT_EQ(instr::kEndOfProgram, 392);
}

TEST(InstructionTable, EntriesHaveHandlersAndValidSpecs) {
  int pipeline = 0;
  for (int i = 0; i < kInstructionCount; ++i) {
    const InstructionRecord& r = InstructionTable[i];
    EXPECT_NE(r.handler, nullptr) << i;
    ASSERT_NE(r.spec, nullptr) << i;
    int32_t codes[kMaxSpecCodes + 1];
    // codes has room for kMaxSpecCodes plus one. A spec parses to no codes exactly when it is the
    // empty string.
    int n = ParseParamSpec(r.spec, codes);
    EXPECT_EQ(n == 0, r.spec[0] == '\0') << i;
    for (int k = 0; k < n; ++k) {
      // A code at or above kOptionalParam is the optional form of a kind, and subtracting gives
      // the kind itself.
      int32_t kind = codes[k] >= kOptionalParam ? codes[k] - kOptionalParam : codes[k];
      EXPECT_TRUE(IsParamKind(kind)) << i << " code " << codes[k];
    }
    if (r.hook == PipeLineAnalysis) ++pipeline;
  }
  // This count changes whenever an instruction gains or loses the PipeLineAnalysis hook.
  EXPECT_EQ(pipeline, 108);
  // Index 0 and EndOfProgram share one handler.
  EXPECT_EQ(InstructionTable[0].handler, CompileEndOfProgram);
  EXPECT_EQ(InstructionTable[instr::kEndOfProgram].handler, CompileEndOfProgram);
}

// Every kind the parser knows has its one letter, so that any spec can be written with letters.
TEST(InstructionTable, EveryParamKindHasALetter) {
  for (int32_t kind = 0; kind < kOptionalParam; ++kind) {
    int letters = 0;
    for (const ParamLetter& p : kParamLetters) letters += p.kind == kind;
    // Valid kinds have exactly one letter each and other kinds none, so a letter spec converts to
    // codes without ambiguity.
    EXPECT_EQ(letters, IsParamKind(kind) ? 1 : 0) << "kind " << kind;
  }
  static_assert(std::string_view(Params<"">).empty());
  // V alone is 8 (next line) and V? is 108: a ? after a letter adds 100 to its code. In "fz?_A",
  // five characters give four codes.
  static_assert(std::string_view(Params<"V?">) == "108");
  static_assert(std::string_view(Params<"VCCECRR">) == "8,1,1,2,1,42,42");
  static_assert(std::string_view(Params<"fz?_A">) == "3,148,32,13");
}

TEST(InstructionTable, SpotChecksAgainstTheLanguage) {
  struct Row {
    int index;
    const char* name;
    const char* paramSpec;
    CompileHandler handler;
    ParseHook hook;
  };
  // A handler can be shared with another name: XMD_VX520Static compiles with
  // CompileXMD_VX520Dynamic and XMD_BrHalf4W with CompileXMD_BrFull6W, so an entry's name is no
  // guide to its handler.
  const Row rows[] = {
      {1, "SlowSequence", "108", CompileSlowSequence, nullptr},
      {2, "Scan", "1,39,1,1", CompileScan, PipeLineAnalysis},
      {4, "Call", "6,13", CompileCall, nullptr},
      {10, "ENDPROG", "", DeclarationNoOp, nullptr},
      {39, "XMD_VX520Static", "1,8,8,8", CompileXMD_VX520Dynamic, nullptr},
      {40, "XMD_VX520Config", "1,1,1,29,29,29,29,29,29,29,29,29,29,129,129,129,129,129,129",
       CompileXMD_VX520Config, nullptr},
      {47, "XMD_BrHalf4W", "1,1,8,1,1,1,1,1,1,1,1,1,1,5,42,42", CompileXMD_BrFull6W, PipeLineAnalysis},
      {129, "QRBBeginPort", "1", CompileQRBBeginPort, CheckQrbBeginPort},
      {263, "DisplayValue", "26,28", CompileMenuItem, nullptr},
      {265, "DisplayLine", "26", CompileMenuItem, nullptr},
      {290, "Function", "35", CompileSub, nullptr},
      {316, "ModBusClient", "29,25,1,25,25,28,25,25,1,1,127", CompileModBusMaster, nullptr},
      {192, "ConstTable", "137,137", DeclarationNoOp, nullptr},
      {376, "StructureType", "45", DeclarationNoOp, nullptr},
      {391, "SMSSend", "29,25,28,28", CompileSMSSend, nullptr},
  };
  for (const Row& r : rows) {
    const InstructionRecord& e = InstructionTable[r.index];
    EXPECT_STREQ(e.name, r.name) << r.index;
    EXPECT_STREQ(e.spec, r.paramSpec) << r.index;
    EXPECT_EQ(e.handler, r.handler) << r.index;
    EXPECT_EQ(e.hook, r.hook) << r.index;
  }
  // PQ900Status has no fixed index here, so it is found by scanning names, and 0 would mean it is
  // absent.
  int status = -1;
  for (int i = 0; i < kInstructionCount; ++i) {
    if (std::strcmp(InstructionTable[i].name, "PQ900Status") == 0) status = i;
  }
  ASSERT_GT(status, 0);
  EXPECT_EQ(InstructionTable[status].hook, BuildPq900StatusTable);
}

TEST(InstructionTable, DeclarationsCompileToNothing) {
  // A fatal error then throws instead of ending the test run.
  SetEndProcessThrows(true);
  ResetDiagnostics();
  uint32_t record[6] = {12, MakeHeader(2, 6), 1, 1, 1, 1};
  // The handler is given the header word, not the word before it. It adds no record (0) and
  // reports no error.
  EXPECT_EQ(DeclarationNoOp(&record[1]), 0u);
  EXPECT_EQ(gErrorCount, 0u);
}

}  // namespace
