// Stand-ins for interfaces that other pieces of the compiler define, so that the pass-1 tests link
// before those pieces are merged. Every definition here is weak: once the real one is linked in, it wins.
// Delete each stand-in when its real definition lands (instruction table and statement buffer; the
// entry function's file helpers).
#include <cstdio>
#include <cstring>
#include <string>

#include "core/diagnostics.h"
#include "core/instruction_table.h"
#include "core/pass1_host.h"
#include "core/statement_record.h"
#include "core/text_search.h"

#define WEAK __attribute__((weak))

WEAK uint32_t* gStatementBuffer = nullptr;
WEAK int32_t gStatementCursor = 0;
WEAK int32_t gStatementCount = 0;

WEAK wchar_t gProgramPath[kPathCapacity];
WEAK std::FILE* gPreprocFile = nullptr;
WEAK int32_t gExpandIncludes = 0;

namespace {
std::string Bytes(const wchar_t* w) {
  std::string s;
  for (; *w != 0; ++w) s.push_back(static_cast<char>(*w));
  return s;
}
}  // namespace

WEAK std::FILE* OpenBesideProgram(const wchar_t* name, const wchar_t* mode, int base) {
  std::string n = Bytes(name);
  if (base == 0 && n.find(':') == std::string::npos) {
    std::string program = Bytes(gProgramPath);
    size_t slash = program.find_last_of('/');
    if (slash != std::string::npos) n = program.substr(0, slash + 1) + n;
  }
  return std::fopen(n.c_str(), Bytes(mode).c_str());
}

WEAK int CheckProgramName(const wchar_t* path, int) {
  const wchar_t* part = path;
  for (const wchar_t* p = path; *p != 0; ++p)
    if (*p == L'/' || *p == L'\\' || *p == L':') part = p + 1;
  int length = static_cast<int>(std::wcslen(part));
  if (length < 60) return 0;
  ReportError("Program name exceeds maximum allowable characters by %d.", length - 59);
  return 1;
}

WEAK int FindInstruction(const char* word) {
  int n = static_cast<int>(std::strlen(word));
  if (n == 0) return 0;
  for (int i = 1; i < kInstructionCount - 1; ++i)
    if (static_cast<int>(std::strlen(InstructionTable[i].name)) == n &&
        EqualNoCase(word, InstructionTable[i].name, n))
      return i;
  return 0;
}


WEAK extern const InstructionRecord InstructionTable[kInstructionCount] = {
    {"", "", nullptr, nullptr},  // 0
    {"SlowSequence", "108", nullptr, nullptr},  // 1
    {"Scan", "1,39,1,1", nullptr, nullptr},  // 2
    {"SubScan", "1,1,1", nullptr, nullptr},  // 3
    {"Call", "6,13", nullptr, nullptr},  // 4
    {"Calibrate", "108,4", nullptr, nullptr},  // 5
    {"Expr", "7", nullptr, nullptr},  // 6
    {"If", "7", nullptr, nullptr},  // 7
    {"WHILE", "7", nullptr, nullptr},  // 8
    {"BEGINPROG", "", nullptr, nullptr},  // 9
    {"ENDPROG", "", nullptr, nullptr},  // 10
    {"CONST", "", nullptr, nullptr},  // 11
    {"SELECT", "7", nullptr, nullptr},  // 12
    {"CASE", "7", nullptr, nullptr},  // 13
    {"Data", "", nullptr, nullptr},  // 14
    {"DataLong", "", nullptr, nullptr},  // 15
    {"Do", "4,7", nullptr, nullptr},  // 16
    {"Loop", "4,7", nullptr, nullptr},  // 17
    {"Else", "4,7", nullptr, nullptr},  // 18
    {"PulseCountReset", "", nullptr, nullptr},  // 19
    {"Pulsecount", "8,1,1,2,1,2,2", nullptr, nullptr},  // 20
    {"WaitDigTrig", "1,1", nullptr, nullptr},  // 21
    {"SDI12SensorSetup", "1,1,26,25,126", nullptr, nullptr},  // 22
    {"SDI12SensorResponse", "27", nullptr, nullptr},  // 23
    {"ReadIO", "29,25,101", nullptr, nullptr},  // 24
    {"WriteIO", "1,25,101", nullptr, nullptr},  // 25
    {"AddPrecise", "8,2", nullptr, nullptr},  // 26
    {"MovePrecise", "8,2", nullptr, nullptr},  // 27
    {"PortsConfig", "1,2,101", nullptr, nullptr},  // 28
    {"CardTest", "8,1", nullptr, nullptr},  // 29
    {"FactCal", "8,1,28,1", nullptr, nullptr},  // 30
    {"PWM", "2,1,28,1", nullptr, nullptr},  // 31
    {"GPS", "47,1,1,25,127", nullptr, nullptr},  // 32
    {"KXBStandby", "2", nullptr, nullptr},  // 33
    {"KXBSpeed", "2,101", nullptr, nullptr},  // 34
    {"KXBFileSend", "8,8,2,2,26", nullptr, nullptr},  // 35
    {"KXBAddModule", "1,1,26,1", nullptr, nullptr},  // 36
    {"XMD_VX520RainFlow", "1,8,8,108,108,108,108,108,108", nullptr, nullptr},  // 37
    {"XMD_VX520Dynamic", "1,29,29", nullptr, nullptr},  // 38
    {"XMD_VX520Static", "1,8,8,8", nullptr, nullptr},  // 39
    {"XMD_VX520Config", "1,1,1,29,29,29,29,29,29,29,29,29,29,129,129,129,129,129,129", nullptr,
     nullptr},  // 40
    {"XMD_ACPower", "1,1,8,1,1,1,5,5,1,5,5,1,108", nullptr, nullptr},  // 41
    {"XMD_Battery", "1,1,8", nullptr, nullptr},  // 42
    {"XMD_BrFull", "1,1,8,1,1,1,1,1,1,1,1,1,5,2,2", nullptr, nullptr},  // 43
    {"XMD_BrFull6W", "1,1,8,1,1,1,1,1,1,1,1,1,1,5,2,2", nullptr, nullptr},  // 44
    {"XMD_BrHalf", "1,1,8,1,1,1,1,1,1,1,1,5,2,2", nullptr, nullptr},  // 45
    {"XMD_BrHalf3W", "1,1,8,1,1,1,1,1,1,1,1,5,2,2", nullptr, nullptr},  // 46
    {"XMD_BrHalf4W", "1,1,8,1,1,1,1,1,1,1,1,1,1,5,2,2", nullptr, nullptr},  // 47
    {"XMD_BridgeFilt", "1,1,47,1,1,1,1,1,1,2,2", nullptr, nullptr},  // 48
    {"XMD_CalRead", "1,1,47,1", nullptr, nullptr},  // 49
    {"XMD_CANOutCfg", "1,1,1,1,1", nullptr, nullptr},  // 50
    {"XMD_CurrentDiff", "1,1,8,1,1,1,1,1,5,2,2", nullptr, nullptr},  // 51
    {"XMD_Delay", "1,1,1,28,1", nullptr, nullptr},  // 52
    {"XMD_ExciteI", "1,1,1,2,1", nullptr, nullptr},  // 53
    {"XMD_ExciteV", "1,1,1,2,1", nullptr, nullptr},  // 54
    {"XMD_FactCal", "1,1,8,1,28,1", nullptr, nullptr},  // 55
    {"XMD_FFTFilt", "1,1,47,1,1,1,1,1,5,1,1,1,1,5,1,1,1", nullptr, nullptr},  // 56
    {"XMD_MuxSelect", "1,1,1,1,1,2,1", nullptr, nullptr},  // 57
    {"XMD_OffsetRd", "1,1,8", nullptr, nullptr},  // 58
    {"XMD_PanelTemp", "1,1,8,1,1,5", nullptr, nullptr},  // 59
    {"XMD_PeriodAvg", "1,1,8,1,1,1,1,1,1,1,2,2", nullptr, nullptr},  // 60
    {"XMD_PulsePort", "1,1,1,1", nullptr, nullptr},  // 61
    {"XMD_Resistance", "1,1,8,1,1,1,1,1,1,1,1,1,5,2,2,101", nullptr, nullptr},  // 62
    {"XMD_Resistance3W", "1,1,8,1,1,1,1,1,1,1,1,5,2,2,101", nullptr, nullptr},  // 63
    {"XMD_SW12", "1,1,1,2,4", nullptr, nullptr},  // 64
    {"XMD_SW5", "1,1,1,2,4", nullptr, nullptr},  // 65
    {"XMD_SWPower", "1,1,2,4", nullptr, nullptr},  // 66
    {"XMD_TCComp", "1,1,8,1,1,1,5,1", nullptr, nullptr},  // 67
    {"XMD_TCDiff", "1,1,8,1,1,1,1,2,1,1,5,2,2", nullptr, nullptr},  // 68
    {"XMD_TCSe", "1,1,8,1,1,1,1,2,1,1,5,2,2", nullptr, nullptr},  // 69
    {"XMD_Therm41", "1,1,8,1,1,1,1,5,2,2", nullptr, nullptr},  // 70
    {"XMD_Therm42", "1,1,8,1,1,1,1,5,2,2", nullptr, nullptr},  // 71
    {"XMD_Therm43", "1,1,8,1,1,1,1,5,2,2", nullptr, nullptr},  // 72
    {"XMD_VoltDiff", "1,1,8,1,1,1,1,1,5,2,2", nullptr, nullptr},  // 73
    {"XMD_VoltSe", "1,1,8,1,1,1,1,1,5,2,2", nullptr, nullptr},  // 74
    {"XMD_VoltFilt", "1,1,47,1,1,1,1,1,2,2", nullptr, nullptr},  // 75
    {"GXA900", "1,29,29,1", nullptr, nullptr},  // 76
    {"GXA900Status", "1,29,1", nullptr, nullptr},  // 77
    {"GXA900Config", "1,1,29,29", nullptr, nullptr},  // 78
    {"Velox2", "1,29,1", nullptr, nullptr},  // 79
    {"Velox2Monitor", "1,29", nullptr, nullptr},  // 80
    {"Velox2Configure", "1,1,29,29", nullptr, nullptr},  // 81
    {"SequentialMode", "", nullptr, nullptr},  // 82
    {"AllowSpecialComms", "", nullptr, nullptr},  // 83
    {"PipeLineMode", "", nullptr, nullptr},  // 84
    {"TimerInput", "8,1,6,6,1,1", nullptr, nullptr},  // 85
    {"PortPairConfig", "1,24,101", nullptr, nullptr},  // 86
    {"RTCData", "24", nullptr, nullptr},  // 87
    {"MinionsTest", "8,1,33", nullptr, nullptr},  // 88
    {"CurrentSe", "8,1,1,1,1,1,20,2,2", nullptr, nullptr},  // 89
    {"SwVx", "1,2,1,4", nullptr, nullptr},  // 90
    {"WR830", "8,1,1,1,1,2,2", nullptr, nullptr},  // 91
    {"SetDac", "1", nullptr, nullptr},  // 92
    {"MuxSelect", "1,1,1,25,1", nullptr, nullptr},  // 93
    {"MX32T", "8,1,1,1,1,1,8,1,1,1,1,1,20,2,2", nullptr, nullptr},  // 94
    {"BrHalf", "8,1,1,1,1,1,1,19,1,20,2,2", nullptr, nullptr},  // 95
    {"BrHalf3W", "8,1,1,1,1,1,1,19,1,20,2,2", nullptr, nullptr},  // 96
    {"BrHalf4W", "8,1,1,1,1,1,1,1,1,1,1,20,2,2", nullptr, nullptr},  // 97
    {"BrFull6W", "8,1,1,1,1,1,1,1,1,1,1,20,2,2", nullptr, nullptr},  // 98
    {"BrFull", "8,1,1,1,1,1,1,19,1,1,20,2,2", nullptr, nullptr},  // 99
    {"VoltSe", "8,1,1,1,1,1,20,2,2", nullptr, nullptr},  // 100
    {"VoltDiff", "8,1,1,1,1,1,20,2,2", nullptr, nullptr},  // 101
    {"PeriodAvg", "8,1,1,1,1,1,1,1,2,2", nullptr, nullptr},  // 102
    {"TCSe", "8,1,1,1,1,2,1,1,20,2,2", nullptr, nullptr},  // 103
    {"TCDiff", "8,1,1,1,1,2,1,1,20,2,2", nullptr, nullptr},  // 104
    {"TCCalc", "8,1,2,1,2,2,2", nullptr, nullptr},  // 105
    {"Therm41", "8,1,1,1,1,20,2,2", nullptr, nullptr},  // 106
    {"Therm42", "8,1,1,1,1,20,2,2", nullptr, nullptr},  // 107
    {"Therm43", "8,1,1,1,1,20,2,2", nullptr, nullptr},  // 108
    {"ExciteV", "1,2,1,101", nullptr, nullptr},  // 109
    {"ACPower", "8,1,1,1,5,38,1,5,38,1,108", nullptr, nullptr},  // 110
    {"PanelTemp", "8,20", nullptr, nullptr},  // 111
    {"Battery", "8", nullptr, nullptr},  // 112
    {"PulsePort", "1,1", nullptr, nullptr},  // 113
    {"PortGet", "29,1,4", nullptr, nullptr},  // 114
    {"PortSet", "1,2,4", nullptr, nullptr},  // 115
    {"GOESData", "8,6,25,25,25", nullptr, nullptr},  // 116
    {"GOESStatus", "8,1", nullptr, nullptr},  // 117
    {"GOESSetup", "8,25,25,25,25,25,25,26,26,26", nullptr, nullptr},  // 118
    {"GOESGPS", "8,8", nullptr, nullptr},  // 119
    {"SDI12Recorder", "27,1,26,26,2,2,101,101,101", nullptr, nullptr},  // 120
    {"ProcHiPri", "", nullptr, nullptr},  // 121
    {"EndProcHiPri", "", nullptr, nullptr},  // 122
    {"PQ900Status", "1,39", nullptr, nullptr},  // 123
    {"PQ900SendOS", "8,26", nullptr, nullptr},  // 124
    {"LEDOff", "", nullptr, nullptr},  // 125
    {"CANTableOut", "1,1", nullptr, nullptr},  // 126
    {"Quadrature", "29,1,1,2", nullptr, nullptr},  // 127
    {"Sw12", "1,2,4", nullptr, nullptr},  // 128
    {"QRBBeginPort", "1", nullptr, nullptr},  // 129
    {"I2COpen", "1,1", nullptr, nullptr},  // 130
    {"I2CRead", "1,1,28,25,1", nullptr, nullptr},  // 131
    {"I2CWrite", "1,1,28,25,1", nullptr, nullptr},  // 132
    {"SPIOpen", "1,1,1", nullptr, nullptr},  // 133
    {"SPIRead", "1,28,25", nullptr, nullptr},  // 134
    {"SPIWrite", "1,28,25", nullptr, nullptr},  // 135
    {"AbortScan", "", nullptr, nullptr},  // 136
    {"Totalize", "1,11,1,40", nullptr, nullptr},  // 137
    {"Average", "1,11,1,40", nullptr, nullptr},  // 138
    {"Maximum", "1,11,1,40,1", nullptr, nullptr},  // 139
    {"Minimum", "1,11,1,40,1", nullptr, nullptr},  // 140
    {"SampleMaxMin", "1,11,1,40", nullptr, nullptr},  // 141
    {"StdDev", "1,11,1,40", nullptr, nullptr},  // 142
    {"Moment", "1,11,1,1,40", nullptr, nullptr},  // 143
    {"Sample", "1,11,1,101", nullptr, nullptr},  // 144
    {"Histogram", "11,1,2,1,1,2,2,2", nullptr, nullptr},  // 145
    {"Histogram4D", "11,1,2,1,1,1,1,1,2,2,2,2,2,2,2,2,2", nullptr, nullptr},  // 146
    {"FFT", "11,1,1,5,1,1", nullptr, nullptr},  // 147
    {"Covariance", "1,11,1,40,1", nullptr, nullptr},  // 148
    {"RainFlow", "11,1,2,1,1,2,2,2,1", nullptr, nullptr},  // 149
    {"LevelCrossing", "11,1,2,1,1,2,2,2,1", nullptr, nullptr},  // 150
    {"WindVector", "1,11,2,1,40,1,1,1", nullptr, nullptr},  // 151
    {"Median", "1,11,1,1,40", nullptr, nullptr},  // 152
    {"RainFlowSample", "32,11,1", nullptr, nullptr},  // 153
    {"ETsz", "11,2,2,2,2,2,2,2,1,1,2", nullptr, nullptr},  // 154
    {"ETClearSky", "11,2,2,2,2,2,2,2,1,1,2", nullptr, nullptr},  // 155
    {"SampleFieldCal", "", nullptr, nullptr},  // 156
    {"Include", "", nullptr, nullptr},  // 157
    {"Alias", "", nullptr, nullptr},  // 158
    {"FieldNames", "26", nullptr, nullptr},  // 159
    {"Units", "6", nullptr, nullptr},  // 160
    {"PRT", "8,1,2,2,2", nullptr, nullptr},  // 161
    {"PRTCalc", "8,1,2,1,2,2", nullptr, nullptr},  // 162
    {"Delay", "1,28,1", nullptr, nullptr},  // 163
    {"DIM", "9", nullptr, nullptr},  // 164
    {"PUBLIC", "10", nullptr, nullptr},  // 165
    {"Read", "27", nullptr, nullptr},  // 166
    {"Restore", "", nullptr, nullptr},  // 167
    {"RealTime", "29", nullptr, nullptr},  // 168
    {"Move", "27,25,41,25", nullptr, nullptr},  // 169
    {"MoveBytes", "27,25,28,25,25,101", nullptr, nullptr},  // 170
    {"Erase", "27", nullptr, nullptr},  // 171
    {"RMSSpa", "29,25,28", nullptr, nullptr},  // 172
    {"StdDevSpa", "29,25,28", nullptr, nullptr},  // 173
    {"MaxSpa", "29,25,28", nullptr, nullptr},  // 174
    {"MinSpa", "29,25,28", nullptr, nullptr},  // 175
    {"AvgSpa", "29,25,28", nullptr, nullptr},  // 176
    {"CovSpa", "8,1,25,2,28", nullptr, nullptr},  // 177
    {"FFTSpa", "8,1,8,5,1,1,108", nullptr, nullptr},  // 178
    {"AvgRun", "8,1,2,1,125,124", nullptr, nullptr},  // 179
    {"TotalRun", "8,1,2,1,125,124", nullptr, nullptr},  // 180
    {"MaxRun", "8,1,2,1,125", nullptr, nullptr},  // 181
    {"MinRun", "8,1,2,1,125", nullptr, nullptr},  // 182
    {"SortSpa", "29,1,28,125", nullptr, nullptr},  // 183
    {"FOR", "3", nullptr, nullptr},  // 184
    {"NEXT", "17", nullptr, nullptr},  // 185
    {"End", "16", nullptr, nullptr},  // 186
    {"EndIf", "", nullptr, nullptr},  // 187
    {"EndSelect", "36", nullptr, nullptr},  // 188
    {"ElseIf", "7", nullptr, nullptr},  // 189
    {"WEND", "", nullptr, nullptr},  // 190
    {"DataTable", "6,2,1", nullptr, nullptr},  // 191
    {"ConstTable", "137", nullptr, nullptr},  // 192
    {"EndConstTable", "", nullptr, nullptr},  // 193
    {"TableFile", "26,1,1,25,25,1,28,28", nullptr, nullptr},  // 194
    {"CardOut", "1,1", nullptr, nullptr},  // 195
    {"CardFlush", "", nullptr, nullptr},  // 196
    {"FillStop", "", nullptr, nullptr},  // 197
    {"DataTime", "1", nullptr, nullptr},  // 198
    {"OpenInterval", "", nullptr, nullptr},  // 199
    {"DataInterval", "1,1,1,1", nullptr, nullptr},  // 200
    {"WorstCase", "6,1,1,2,2", nullptr, nullptr},  // 201
    {"FileMark", "6", nullptr, nullptr},  // 202
    {"ClockSet", "28", nullptr, nullptr},  // 203
    {"NEXTSCAN", "", nullptr, nullptr},  // 204
    {"NEXTSUBSCAN", "", nullptr, nullptr},  // 205
    {"ENDTABLE", "", nullptr, nullptr},  // 206
    {"CallTable", "6,125", nullptr, nullptr},  // 207
    {"EditTable", "6,25", nullptr, nullptr},  // 208
    {"ResetTable", "6,125", nullptr, nullptr},  // 209
    {"GetRecord", "27,6,25,125", nullptr, nullptr},  // 210
    {"HUD9", "2,1", nullptr, nullptr},  // 211
    {"Sub", "12", nullptr, nullptr},  // 212
    {"EndSub", "14", nullptr, nullptr},  // 213
    {"ExitScan", "", nullptr, nullptr},  // 214
    {"ContinueScan", "", nullptr, nullptr},  // 215
    {"ExitSub", "", nullptr, nullptr},  // 216
    {"ExitDo", "", nullptr, nullptr},  // 217
    {"ExitFor", "", nullptr, nullptr},  // 218
    {"Exit", "16", nullptr, nullptr},  // 219
    {"StationName", "6", nullptr, nullptr},  // 220
    {"RectPolar", "2,2", nullptr, nullptr},  // 221
    {"SONX7", "2,1,1,1,1", nullptr, nullptr},  // 222
    {"SONX7B", "2,1,1,1", nullptr, nullptr},  // 223
    {"SONX7BMonitor", "2,1,1", nullptr, nullptr},  // 224
    {"QRBPLX7", "29,1,1,1,1,1,1,1,2,2", nullptr, nullptr},  // 225
    {"QRBTMZ5", "2,1,1,1,1,1,1,2,2,2", nullptr, nullptr},  // 226
    {"GXA", "2,1,1,1", nullptr, nullptr},  // 227
    {"GX520", "2,1,1", nullptr, nullptr},  // 228
    {"GX520Configure", "29,25,2,2", nullptr, nullptr},  // 229
    {"GX640", "2,1,1,1", nullptr, nullptr},  // 230
    {"LI7200", "2,1,1,1", nullptr, nullptr},  // 231
    {"LI7700", "2,1,1,1", nullptr, nullptr},  // 232
    {"QRBCAN", "2,1,1,1,1,1,1,1,1,1,2,2", nullptr, nullptr},  // 233
    {"QRBDQ6", "2,1,1", nullptr, nullptr},  // 234
    {"QRBWKP3", "2,1,1,1", nullptr, nullptr},  // 235
    {"QRBDQ6R", "27,29,1,1,1,1", nullptr, nullptr},  // 236
    {"QRBHB22VT", "24,1,1", nullptr, nullptr},  // 237
    {"QRBHB22MASK", "25,25,1", nullptr, nullptr},  // 238
    {"QRBHB5N", "25,1,1,1", nullptr, nullptr},  // 239
    {"RFL50", "8,1,1,1,2,2,1,2,2,2,2,2,2", nullptr, nullptr},  // 240
    {"RFL60", "8,1,1,1,2,2,1,2,2,2,2,2,2,5,5,5", nullptr, nullptr},  // 241
    {"QRBY62", "1,1", nullptr, nullptr},  // 242
    {"QRBGP24", "24,24,1,1,1,1,1,1,2,2", nullptr, nullptr},  // 243
    {"QRBTrigger", "", nullptr, nullptr},  // 244
    {"QRBSpeed", "2", nullptr, nullptr},  // 245
    {"QRBGeneric", "27,1,1,1,28,1,1,1,1", nullptr, nullptr},  // 246
    {"RunProgram", "26,1", nullptr, nullptr},  // 247
    {"CalFile", "8,1,26,2", nullptr, nullptr},  // 248
    {"FileManage", "26,1", nullptr, nullptr},  // 249
    {"Randomize", "2", nullptr, nullptr},  // 250
    {"MemoryTest", "8", nullptr, nullptr},  // 251
    {"StrainCalc", "8,1,2,2,1,2,2", nullptr, nullptr},  // 252
    {"BeginBurstTrigger", "", nullptr, nullptr},  // 253
    {"EndBurstTrigger", "2,1", nullptr, nullptr},  // 254
    {"DataEvent", "1,2,2,1", nullptr, nullptr},  // 255
    {"PeakValley", "8,8,1,8,2", nullptr, nullptr},  // 256
    {"QRBKC5B", "8,1,1,1,1,2,2", nullptr, nullptr},  // 257
    {"Break", "1", nullptr, nullptr},  // 258
    {"RS232LoopBack", "8", nullptr, nullptr},  // 259
    {"DisplayMenu", "6,1,101", nullptr, nullptr},  // 260
    {"SubMenu", "6,101", nullptr, nullptr},  // 261
    {"MenuItem", "26,28", nullptr, nullptr},  // 262
    {"DisplayValue", "26,28", nullptr, nullptr},  // 263
    {"MenuRecompile", "26,27", nullptr, nullptr},  // 264
    {"DisplayLine", "26", nullptr, nullptr},  // 265
    {"MenuPick", "18", nullptr, nullptr},  // 266
    {"EndSubMenu", "", nullptr, nullptr},  // 267
    {"EndMenu", "", nullptr, nullptr},  // 268
    {"SatVP", "8,2", nullptr, nullptr},  // 269
    {"VaporPressure", "8,2,2", nullptr, nullptr},  // 270
    {"DewPoint", "8,2,2", nullptr, nullptr},  // 271
    {"WetDryBulb", "8,2,2,2", nullptr, nullptr},  // 272
    {"SetStatus", "26,28", nullptr, nullptr},  // 273
    {"SetSetting", "26,28", nullptr, nullptr},  // 274
    {"HydraProbe", "8,2,1,1,2,2", nullptr, nullptr},  // 275
    {"SplitStr", "27,26,26,25,1", nullptr, nullptr},  // 276
    {"InstructionTimes", "27", nullptr, nullptr},  // 277
    {"AngleDegrees", "", nullptr, nullptr},  // 278
    {"PreserveVariables", "", nullptr, nullptr},  // 279
    {"FieldCal", "1,8,2,2,2,8,2,2,2", nullptr, nullptr},  // 280
    {"FieldCalStrain", "1,8,2,2,2,8,2,2,2,2,2", nullptr, nullptr},  // 281
    {"TimedControl", "28,28,1,28,29,28,1", nullptr, nullptr},  // 282
    {"MessagesEnable", "27", nullptr, nullptr},  // 283
    {"ShutdownBegin", "", nullptr, nullptr},  // 284
    {"ShutdownEnd", "", nullptr, nullptr},  // 285
    {"SemaphoreGet", "1", nullptr, nullptr},  // 286
    {"SemaphoreRelease", "1", nullptr, nullptr},  // 287
    {"EndSequence", "", nullptr, nullptr},  // 288
    {"ExitFunction", "", nullptr, nullptr},  // 289
    {"Function", "35", nullptr, nullptr},  // 290
    {"Return", "34", nullptr, nullptr},  // 291
    {"EndFunction", "14", nullptr, nullptr},  // 292
    {"SerialOutBlock", "25,28,25", nullptr, nullptr},  // 293
    {"SerialInRecord", "25,27,1,1,1,29,1", nullptr, nullptr},  // 294
    {"SerialIn", "33,25,1,28,25", nullptr, nullptr},  // 295
    {"SolarPosition", "8,28,25,2,2,2,2,2", nullptr, nullptr},  // 296
    {"NewFieldNames", "28,26", nullptr, nullptr},  // 297
    {"GetVariables", "29,25,2,2,25,1,26,26,27,25", nullptr, nullptr},  // 298
    {"SendVariables", "29,25,2,2,25,1,26,26,28,25", nullptr, nullptr},  // 299
    {"GetDataRecord", "29,25,2,2,25,1,1,1,11,127", nullptr, nullptr},  // 300
    {"AcceptDataRecords", "1,1,11", nullptr, nullptr},  // 301
    {"ModemCallback", "29,1,1,25,26,26,1,1,24", nullptr, nullptr},  // 302
    {"SendFile", "29,25,2,2,25,1,26,26", nullptr, nullptr},  // 303
    {"GetFile", "29,25,2,2,25,1,26,26", nullptr, nullptr},  // 304
    {"ClockReport", "25,2,2", nullptr, nullptr},  // 305
    {"BroadCast", "25,1", nullptr, nullptr},  // 306
    {"SendGetVariables", "29,25,2,2,25,1,28,1,27,1", nullptr, nullptr},  // 307
    {"Network", "29,1,28,2,2,1,1,27,1,28", nullptr, nullptr},  // 308
    {"DialSequence", "1", nullptr, nullptr},  // 309
    {"EndDialSequence", "2", nullptr, nullptr},  // 310
    {"SendData", "25,2,2,11,125", nullptr, nullptr},  // 311
    {"SendTableDef", "25,2,2,11", nullptr, nullptr},  // 312
    {"SerialBrk", "25,25", nullptr, nullptr},  // 313
    {"SetSecurity", "1,1,1", nullptr, nullptr},  // 314
    {"ModBusMaster", "29,25,1,25,25,28,25,25,1,1,127", nullptr, nullptr},  // 315
    {"ModBusClient", "29,25,1,25,25,28,25,25,1,1,127", nullptr, nullptr},  // 316
    {"ModBusSlave", "25,1,25,27,24,127", nullptr, nullptr},  // 317
    {"ModBusServer", "25,1,25,27,24,127", nullptr, nullptr},  // 318
    {"ModemHangup", "1", nullptr, nullptr},  // 319
    {"EndModemHangup", "", nullptr, nullptr},  // 320
    {"NodixNodes", "1", nullptr, nullptr},  // 321
    {"NodixClock", "25", nullptr, nullptr},  // 322
    {"VoiceBeg", "", nullptr, nullptr},  // 323
    {"EndVoice", "", nullptr, nullptr},  // 324
    {"VoiceSpeak", "30,1", nullptr, nullptr},  // 325
    {"VoiceHangup", "", nullptr, nullptr},  // 326
    {"VoiceSetup", "1,1,1,1,1,25", nullptr, nullptr},  // 327
    {"VoicePhrases", "33,26", nullptr, nullptr},  // 328
    {"INSATData", "29,6,25,25", nullptr, nullptr},  // 329
    {"INSATStatus", "29", nullptr, nullptr},  // 330
    {"INSATSetup", "29,25,25", nullptr, nullptr},  // 331
    {"TelmarixSTSetup", "29,29,25,25,25,25,26,26", nullptr, nullptr},  // 332
    {"TelmarixRandomSetup", "29,25,25,25,26,25", nullptr, nullptr},  // 333
    {"TelmarixData", "29,6,25,25,25", nullptr, nullptr},  // 334
    {"TelmarixStatus", "29", nullptr, nullptr},  // 335
    {"ArgosData", "29,1,6,1,26", nullptr, nullptr},  // 336
    {"ArgosSetup", "29,1,1,1,1", nullptr, nullptr},  // 337
    {"ArgosDataRepeat", "29,1,1,28", nullptr, nullptr},  // 338
    {"ArgosTransmit", "29,1", nullptr, nullptr},  // 339
    {"ArgosError", "33", nullptr, nullptr},  // 340
    {"Routes", "8", nullptr, nullptr},  // 341
    {"NewFile", "29,27,127", nullptr, nullptr},  // 342
    {"DataGram", "25,1,1,1,1", nullptr, nullptr},  // 343
    {"StaticRoute", "1,1,1", nullptr, nullptr},  // 344
    {"DNP", "1,1,125,125,125,101", nullptr, nullptr},  // 345
    {"DNPVariable", "27,1,1,1,1,28,28,1", nullptr, nullptr},  // 346
    {"DNPUpdate", "25,25,125,125,125", nullptr, nullptr},  // 347
    {"DnpMaster", "29,25,1,25,25,27,29,29,25,25,25,25,25,25,25", nullptr, nullptr},  // 348
    {"EthernetPower", "2", nullptr, nullptr},  // 349
    {"IPNetPower", "1,25,125", nullptr, nullptr},  // 350
    {"ESSVariables", "", nullptr, nullptr},  // 351
    {"ESSInitialize", "127", nullptr, nullptr},  // 352
    {"HttpOut", "26", nullptr, nullptr},  // 353
    {"WebPageBegin", "26,27", nullptr, nullptr},  // 354
    {"WebPageEnd", "", nullptr, nullptr},  // 355
    {"TableHide", "", nullptr, nullptr},  // 356
    {"VWR40", "29,25,2,2,8,25,25,25,25,25,25,1,2,2,108", nullptr, nullptr},  // 357
    {"WBX20", "1,8,127", nullptr, nullptr},  // 358
    {"WBX20RSSI", "1", nullptr, nullptr},  // 359
    {"WBX20Routes", "1,33", nullptr, nullptr},  // 360
    {"WBX20Diagnostics", "1,29", nullptr, nullptr},  // 361
    {"WaitTriggerSequence", "", nullptr, nullptr},  // 362
    {"TriggerSequence", "1,25,125", nullptr, nullptr},  // 363
    {"RoutersNeighbors", "29", nullptr, nullptr},  // 364
    {"IPRoute", "26,25,125", nullptr, nullptr},  // 365
    {"DHCPRenew", "", nullptr, nullptr},  // 366
    {"EncryptExempt", "1,1", nullptr, nullptr},  // 367
    {"ReadOnly", "", nullptr, nullptr},  // 368
    {"SnmpVariable", "", nullptr, nullptr},  // 369
    {"ApplyAndRestartSequence", "", nullptr, nullptr},  // 370
    {"EndApplyAndRestartSequence", "", nullptr, nullptr},  // 371
    {"Debug", "1,1,25,25,26", nullptr, nullptr},  // 372
    {"DebugBreak", "", nullptr, nullptr},  // 373
    {"DataTableNames", "26", nullptr, nullptr},  // 374
    {"MonitorComms", "26,25,25", nullptr, nullptr},  // 375
    {"StructureType", "45", nullptr, nullptr},  // 376
    {"EndStructureType", "46", nullptr, nullptr},  // 377
    {"PortBridge", "25,25", nullptr, nullptr},  // 378
    {"GoesTable", "26,25,25,25,25,25,25", nullptr, nullptr},  // 379
    {"GoesField", "25,25,25,25,26", nullptr, nullptr},  // 380
    {"TCPActiveConnections", "26,25,25", nullptr, nullptr},  // 381
    {"Restart", "", nullptr, nullptr},  // 382
    {"MetaData", "1,26,101,101", nullptr, nullptr},  // 383
    {"LogIP", "26,25", nullptr, nullptr},  // 384
    {"Matrix", "1,27,28,8", nullptr, nullptr},  // 385
    {"GoesCommand", "26,25,25,26", nullptr, nullptr},  // 386
    {"MQTTPublishTable", "1,2,2,2,1,148,148,148", nullptr, nullptr},  // 387
    {"MQTTConnect", "28", nullptr, nullptr},  // 388
    {"MQTTPublishConstTable", "1", nullptr, nullptr},  // 389
    {"FactoryDefaultSettings", "", nullptr, nullptr},  // 390
    {"SMSSend", "29,25,28,28", nullptr, nullptr},  // 391
    {"", "", nullptr, nullptr},  // 392
};
