/*
 * Maps each instruction index to its row: the word, its parameter letters as Params<...>, the
 * handler that compiles the statement, and a hook that is PipeLineAnalysis, BuildPq900StatusTable,
 * CheckQrbBeginPort or nullptr. FindInstruction finds a word's index by its CRC and then confirms
 * it against InstructionTable[index].name, so each row must carry the word its index stands for. A
 * handler may serve several rows (CompileTherm41 serves Therm41, Therm42 and Therm43), and
 * DeclarationNoOp serves rows whose work is done elsewhere. The checks after the table compare the
 * rows with the index lists at compile time, and a row out of place stops the build naming the
 * word at fault.
 */
#include "statements/instruction_table.h"

#include <iterator>

#include "base/row_checks.h"
#include "statements/instruction_count.h"
#include "statements/param_letters.h"
#include "statements/handlers/ac_power.h"
#include "statements/handlers/accepted_instructions.h"
#include "statements/handlers/analog_measurement.h"
#include "statements/handlers/averages.h"
#include "statements/handlers/background_sequence.h"
#include "statements/handlers/bus_analysers.h"
#include "statements/handlers/bus_instructions.h"
#include "statements/handlers/card_files.h"
#include "statements/handlers/charger.h"
#include "statements/handlers/clock_instructions.h"
#include "statements/handlers/control_structures.h"
#include "statements/handlers/conversion_instructions.h"
#include "statements/handlers/covariance_median.h"
#include "statements/handlers/current_thermistor.h"
#include "statements/handlers/dnp3_objects.h"
#include "statements/handlers/dnp3_sessions.h"
#include "statements/handlers/end_of_program.h"
#include "statements/handlers/evapotranspiration.h"
#include "statements/handlers/extremes.h"
#include "statements/handlers/fft.h"
#include "statements/handlers/field_calibration.h"
#include "statements/handlers/file_instructions.h"
#include "statements/handlers/general_instructions.h"
#include "statements/handlers/goes_tables.h"
#include "statements/handlers/histogram.h"
#include "statements/handlers/hydra_probe.h"
#include "statements/handlers/keypad_menu.h"
#include "statements/handlers/log_ring_instructions.h"
#include "statements/handlers/modbus.h"
#include "statements/handlers/move.h"
#include "statements/handlers/mqtt_messaging.h"
#include "statements/handlers/network_setup.h"
#include "statements/handlers/other_logger.h"
#include "statements/handlers/peer_exchange.h"
#include "statements/handlers/period_mux.h"
#include "statements/handlers/pipeline_analysis.h"
#include "statements/handlers/pulse_port.h"
#include "statements/handlers/qrb_can.h"
#include "statements/handlers/qrb_control.h"
#include "statements/handlers/qrb_devices.h"
#include "statements/handlers/qrb_reflectometer.h"
#include "statements/handlers/qrb_sonic_gas.h"
#include "statements/handlers/qrb_timer.h"
#include "statements/handlers/rainflow.h"
#include "statements/handlers/record_transfer.h"
#include "statements/handlers/road_weather.h"
#include "statements/handlers/running_statistics.h"
#include "statements/handlers/sample.h"
#include "statements/handlers/satellite_transmitters.h"
#include "statements/handlers/scan.h"
#include "statements/handlers/scan_triggers.h"
#include "statements/handlers/sdi12.h"
#include "statements/handlers/serial_instructions.h"
#include "statements/handlers/serial_record_capture.h"
#include "statements/handlers/setting_assign.h"
#include "statements/handlers/settings_instructions.h"
#include "statements/handlers/solar_position.h"
#include "statements/handlers/spatial_statistics.h"
#include "statements/handlers/split_str.h"
#include "statements/handlers/statement_keywords.h"
#include "statements/handlers/subroutines.h"
#include "statements/handlers/subscan.h"
#include "statements/handlers/switched_outputs.h"
#include "statements/handlers/table_instructions.h"
#include "statements/handlers/table_references.h"
#include "statements/handlers/terminal_functions.h"
#include "statements/handlers/timed_control.h"
#include "statements/handlers/voice_modem.h"
#include "statements/handlers/web_pages.h"
#include "statements/handlers/wind_vector.h"
#include "statements/handlers/wireless.h"
#include "statements/handlers/xmd_analog.h"
#include "statements/handlers/xmd_factory_cal.h"
#include "statements/handlers/xmd_filters.h"
#include "statements/handlers/xmd_outputs.h"
#include "statements/handlers/xmd_power_tc.h"
#include "statements/handlers/xmd_vibrating_wire.h"

// Position is the instruction index, as the lists of statements/instruction_index.h and
// statements/instruction_count.h give it; entries 0 and instr::kEndOfProgram (392) stand for the end of
// the program. A row for an added instruction goes at the end, after the end-of-program entry. The table
// is sized by its rows, so that an index of the lists without its row does not compile (below): the
// entry would have no handler, and a program using the word would crash the compiler.
constexpr InstructionRecord InstructionTable[] = {
    {"", Params<"">, CompileEndOfProgram, nullptr},  // 0
    {"SlowSequence", Params<"V?">, CompileSlowSequence, nullptr},  // 1
    {"Scan", Params<"CiCC">, CompileScan, PipeLineAnalysis},  // 2
    {"SubScan", Params<"CCC">, CompileSubScan, nullptr},  // 3
    {"Call", Params<"NA">, CompileCall, nullptr},  // 4
    {"Calibrate", Params<"V?K">, CompileCalibrate, PipeLineAnalysis},  // 5
    {"Expr", Params<"Q">, CompileExpr, nullptr},  // 6
    {"If", Params<"Q">, CompileIf, PipeLineAnalysis},  // 7
    {"WHILE", Params<"Q">, CompileWHILE, PipeLineAnalysis},  // 8
    {"BEGINPROG", Params<"">, CompileBeginProg, nullptr},  // 9
    {"ENDPROG", Params<"">, DeclarationNoOp, nullptr},  // 10
    {"CONST", Params<"">, DeclarationNoOp, nullptr},  // 11
    {"SELECT", Params<"Q">, CompileSELECT, PipeLineAnalysis},  // 12
    {"CASE", Params<"Q">, CompileCASE, nullptr},  // 13
    {"Data", Params<"">, DeclarationNoOp, nullptr},  // 14
    {"DataLong", Params<"">, DeclarationNoOp, nullptr},  // 15
    {"Do", Params<"KQ">, CompileDo, PipeLineAnalysis},  // 16
    {"Loop", Params<"KQ">, CompileLoop, PipeLineAnalysis},  // 17
    {"Else", Params<"KQ">, CompileElse, nullptr},  // 18
    {"PulseCountReset", Params<"">, CompilePulseCountReset, nullptr},  // 19
    {"Pulsecount", Params<"VCCECRR">, CompilePulsecount, PipeLineAnalysis},  // 20
    {"WaitDigTrig", Params<"CC">, CompileWaitDigTrig, nullptr},  // 21
    {"SDI12SensorSetup", Params<"CCTLT?">, CompileSDI12SensorSetup, nullptr},  // 22
    {"SDI12SensorResponse", Params<"y">, CompileSDI12SensorResponse, nullptr},  // 23
    {"ReadIO", Params<"vLC?">, CompileReadIO, nullptr},  // 24
    {"WriteIO", Params<"CLC?">, CompileWriteIO, PipeLineAnalysis},  // 25
    {"AddPrecise", Params<"VE">, CompileAddPrecise, nullptr},  // 26
    {"MovePrecise", Params<"VE">, CompileMovePrecise, nullptr},  // 27
    {"PortsConfig", Params<"CEC?">, CompilePortsConfig, nullptr},  // 28
    {"CardTest", Params<"VC">, CompileCardTest, nullptr},  // 29
    {"FactCal", Params<"VCdC">, CompileFactCal, nullptr},  // 30
    {"PWM", Params<"ECdC">, CompilePWM, nullptr},  // 31
    {"GPS", Params<"wCCLy?">, CompileGPS, nullptr},  // 32
    {"KXBStandby", Params<"E">, CompileKXBStandby, nullptr},  // 33
    {"KXBSpeed", Params<"EC?">, CompileKXBSpeed, nullptr},  // 34
    {"KXBFileSend", Params<"VVEET">, CompileKXBFileSend, nullptr},  // 35
    {"KXBAddModule", Params<"CCTC">, CompileKXBAddModule, nullptr},  // 36
    {"XMD_VX520RainFlow", Params<"CVVV?V?V?V?V?V?">, CompileXMD_VX520RainFlow, nullptr},  // 37
    {"XMD_VX520Dynamic", Params<"Cvv">, CompileXMD_VX520Dynamic, nullptr},  // 38
    {"XMD_VX520Static", Params<"CVVV">, CompileXMD_VX520Dynamic, nullptr},  // 39
    {"XMD_VX520Config", Params<"CCCvvvvvvvvvvv?v?v?v?v?v?">, CompileXMD_VX520Config,
     nullptr},  // 40
    {"XMD_ACPower", Params<"CCVCCCFFCFFCV?">, CompileXMD_ACPower, PipeLineAnalysis},  // 41
    {"XMD_Battery", Params<"CCV">, CompileXMD_Battery, PipeLineAnalysis},  // 42
    {"XMD_BrFull", Params<"CCVCCCCCCCCCFRR">, CompileXMD_BrFull, PipeLineAnalysis},  // 43
    {"XMD_BrFull6W", Params<"CCVCCCCCCCCCCFRR">, CompileXMD_BrFull6W, PipeLineAnalysis},  // 44
    {"XMD_BrHalf", Params<"CCVCCCCCCCCFRR">, CompileXMD_BrHalf, PipeLineAnalysis},  // 45
    {"XMD_BrHalf3W", Params<"CCVCCCCCCCCFRR">, CompileXMD_BrHalf3W, PipeLineAnalysis},  // 46
    {"XMD_BrHalf4W", Params<"CCVCCCCCCCCCCFRR">, CompileXMD_BrFull6W, PipeLineAnalysis},  // 47
    {"XMD_BridgeFilt", Params<"CCwCCCCCCRR">, CompileXMD_BridgeFilt, PipeLineAnalysis},  // 48
    {"XMD_CalRead", Params<"CCwC">, CompileXMD_CalRead, PipeLineAnalysis},  // 49
    {"XMD_CANOutCfg", Params<"CCCCC">, CompileXMD_CANOutCfg, nullptr},  // 50
    {"XMD_CurrentDiff", Params<"CCVCCCCCFRR">, CompileXMD_CurrentDiff, PipeLineAnalysis},  // 51
    {"XMD_Delay", Params<"CCCdC">, CompileXMD_Delay, PipeLineAnalysis},  // 52
    {"XMD_ExciteI", Params<"CCCEC">, CompileXMD_ExciteI, PipeLineAnalysis},  // 53
    {"XMD_ExciteV", Params<"CCCEC">, CompileXMD_ExciteI, PipeLineAnalysis},  // 54
    {"XMD_FactCal", Params<"CCVCdC">, CompileXMD_FactCal, nullptr},  // 55
    {"XMD_FFTFilt", Params<"CCwCCCCCFCCCCFCCC">, CompileXMD_FFTFilt, PipeLineAnalysis},  // 56
    {"XMD_MuxSelect", Params<"CCCCCEC">, CompileXMD_MuxSelect, PipeLineAnalysis},  // 57
    {"XMD_OffsetRd", Params<"CCV">, CompileXMD_OffsetRd, nullptr},  // 58
    {"XMD_PanelTemp", Params<"CCVCCF">, CompileXMD_PanelTemp, PipeLineAnalysis},  // 59
    {"XMD_PeriodAvg", Params<"CCVCCCCCCCRR">, CompileXMD_PeriodAvg, PipeLineAnalysis},  // 60
    {"XMD_PulsePort", Params<"CCCC">, CompileXMD_PulsePort, PipeLineAnalysis},  // 61
    {"XMD_Resistance", Params<"CCVCCCCCCCCCFRRC?">, CompileXMD_Resistance, PipeLineAnalysis},  // 62
    {"XMD_Resistance3W", Params<"CCVCCCCCCCCFRRC?">, CompileXMD_Resistance3W, PipeLineAnalysis},  // 63
    {"XMD_SW12", Params<"CCCEK">, CompileXMD_SW12, PipeLineAnalysis},  // 64
    {"XMD_SW5", Params<"CCCEK">, CompileXMD_SW5, PipeLineAnalysis},  // 65
    {"XMD_SWPower", Params<"CCEK">, CompileXMD_SWPower, PipeLineAnalysis},  // 66
    {"XMD_TCComp", Params<"CCVCCCFC">, CompileXMD_TCComp, PipeLineAnalysis},  // 67
    {"XMD_TCDiff", Params<"CCVCCCCRCCFRR">, CompileXMD_TCDiff, PipeLineAnalysis},  // 68
    {"XMD_TCSe", Params<"CCVCCCCRCCFRR">, CompileXMD_TCSe, PipeLineAnalysis},  // 69
    {"XMD_Therm41", Params<"CCVCCCCFRR">, CompileXMD_Therm41, PipeLineAnalysis},  // 70
    {"XMD_Therm42", Params<"CCVCCCCFRR">, CompileXMD_Therm41, PipeLineAnalysis},  // 71
    {"XMD_Therm43", Params<"CCVCCCCFRR">, CompileXMD_Therm41, PipeLineAnalysis},  // 72
    {"XMD_VoltDiff", Params<"CCVCCCCCFRR">, CompileXMD_CurrentDiff, PipeLineAnalysis},  // 73
    {"XMD_VoltSe", Params<"CCVCCCCCFRR">, CompileXMD_VoltSe, PipeLineAnalysis},  // 74
    {"XMD_VoltFilt", Params<"CCwCCCCCRR">, CompileXMD_BridgeFilt, PipeLineAnalysis},  // 75
    {"GXA900", Params<"CvvC">, CompileGXA900, PipeLineAnalysis},  // 76
    {"GXA900Status", Params<"CvC">, CompileGXA900, PipeLineAnalysis},  // 77
    {"GXA900Config", Params<"CCvv">, CompileGXA900Config, PipeLineAnalysis},  // 78
    {"Velox2", Params<"CvC">, CompileVelox2, PipeLineAnalysis},  // 79
    {"Velox2Monitor", Params<"Cv">, CompileVelox2, PipeLineAnalysis},  // 80
    {"Velox2Configure", Params<"CCvv">, CompileVelox2Configure, PipeLineAnalysis},  // 81
    {"SequentialMode", Params<"">, CompileSequentialMode, nullptr},  // 82
    {"AllowSpecialComms", Params<"">, DeclarationNoOp, nullptr},  // 83
    {"PipeLineMode", Params<"">, DeclarationNoOp, nullptr},  // 84
    {"TimerInput", Params<"VCNNCC">, CompileTimerInput, nullptr},  // 85
    {"PortPairConfig", Params<"ClC?">, CompilePortPairConfig, nullptr},  // 86
    {"RTCData", Params<"l">, CompileRTCData, nullptr},  // 87
    {"MinionsTest", Params<"VCt">, CompileMinionsTest, nullptr},  // 88
    {"CurrentSe", Params<"VCCCCCGRR">, CompileCurrentSe, PipeLineAnalysis},  // 89
    {"SwVx", Params<"CECK">, CompileSwVx, PipeLineAnalysis},  // 90
    {"WR830", Params<"VCCCCRR">, CompileWR830, PipeLineAnalysis},  // 91
    {"SetDac", Params<"C">, CompileSetDac, PipeLineAnalysis},  // 92
    {"MuxSelect", Params<"CCCLC">, CompileMuxSelect, PipeLineAnalysis},  // 93
    {"MX32T", Params<"VCCCCCVCCCCCGRR">, CompileMX32T, PipeLineAnalysis},  // 94
    {"BrHalf", Params<"VCCCCCCxCGRR">, CompileBrHalf, PipeLineAnalysis},  // 95
    {"BrHalf3W", Params<"VCCCCCCxCGRR">, CompileBrHalf3W, PipeLineAnalysis},  // 96
    {"BrHalf4W", Params<"VCCCCCCCCCCGRR">, CompileBrHalf4W, PipeLineAnalysis},  // 97
    {"BrFull6W", Params<"VCCCCCCCCCCGRR">, CompileBrHalf4W, PipeLineAnalysis},  // 98
    {"BrFull", Params<"VCCCCCCxCCGRR">, CompileBrFull, PipeLineAnalysis},  // 99
    {"VoltSe", Params<"VCCCCCGRR">, CompileVoltSe, PipeLineAnalysis},  // 100
    {"VoltDiff", Params<"VCCCCCGRR">, CompileVoltDiff, PipeLineAnalysis},  // 101
    {"PeriodAvg", Params<"VCCCCCCCRR">, CompilePeriodAvg, PipeLineAnalysis},  // 102
    {"TCSe", Params<"VCCCCRCCGRR">, CompileTCSe, PipeLineAnalysis},  // 103
    {"TCDiff", Params<"VCCCCRCCGRR">, CompileTCDiff, PipeLineAnalysis},  // 104
    {"TCCalc", Params<"VCRCRRR">, CompileTCCalc, nullptr},  // 105
    {"Therm41", Params<"VCCCCGRR">, CompileTherm41, PipeLineAnalysis},  // 106
    {"Therm42", Params<"VCCCCGRR">, CompileTherm41, PipeLineAnalysis},  // 107
    {"Therm43", Params<"VCCCCGRR">, CompileTherm41, PipeLineAnalysis},  // 108
    {"ExciteV", Params<"CECC?">, CompileExciteV, PipeLineAnalysis},  // 109
    {"ACPower", Params<"VCCCFmCFmCV?">, CompileACPower, PipeLineAnalysis},  // 110
    {"PanelTemp", Params<"VG">, CompilePanelTemp, PipeLineAnalysis},  // 111
    {"Battery", Params<"V">, CompileBattery, PipeLineAnalysis},  // 112
    {"PulsePort", Params<"CC">, CompilePulsePort, PipeLineAnalysis},  // 113
    {"PortGet", Params<"vCK">, CompilePortGet, PipeLineAnalysis},  // 114
    {"PortSet", Params<"CEK">, CompilePortSet, PipeLineAnalysis},  // 115
    {"GOESData", Params<"VNLLL">, CompileGOESData, nullptr},  // 116
    {"GOESStatus", Params<"VC">, CompileGOESStatus, nullptr},  // 117
    {"GOESSetup", Params<"VLLLLLLTTT">, CompileGOESSetup, nullptr},  // 118
    {"GOESGPS", Params<"VV">, CompileGOESGPS, nullptr},  // 119
    {"SDI12Recorder", Params<"yCTTRRC?C?C?">, CompileSDI12Recorder, nullptr},  // 120
    {"ProcHiPri", Params<"">, CompileProcHiPri, nullptr},  // 121
    {"EndProcHiPri", Params<"">, CompileEndProcHiPri, nullptr},  // 122
    {"PQ900Status", Params<"Ci">, CompilePQ900Status, BuildPq900StatusTable},  // 123
    {"PQ900SendOS", Params<"VT">, CompilePQ900SendOS, nullptr},  // 124
    {"LEDOff", Params<"">, CompileLEDOff, nullptr},  // 125
    {"CANTableOut", Params<"CC">, CompileCANTableOut, nullptr},  // 126
    {"Quadrature", Params<"vCCE">, CompileQuadrature, nullptr},  // 127
    {"Sw12", Params<"CEK">, CompileSw12, PipeLineAnalysis},  // 128
    {"QRBBeginPort", Params<"C">, CompileQRBBeginPort, CheckQrbBeginPort},  // 129
    {"I2COpen", Params<"CC">, CompileI2COpen, nullptr},  // 130
    {"I2CRead", Params<"CCdLC">, CompileI2CRead, nullptr},  // 131
    {"I2CWrite", Params<"CCdLC">, CompileI2CWrite, nullptr},  // 132
    {"SPIOpen", Params<"CCC">, CompileSPIOpen, nullptr},  // 133
    {"SPIRead", Params<"CdL">, CompileSPIRead, nullptr},  // 134
    {"SPIWrite", Params<"CdL">, CompileSPIWrite, nullptr},  // 135
    {"AbortScan", Params<"">, CompileAbortScan, nullptr},  // 136
    {"Totalize", Params<"CSCM">, CompileTotalize, nullptr},  // 137
    {"Average", Params<"CSCM">, CompileAverage, nullptr},  // 138
    {"Maximum", Params<"CSCMC">, CompileMaxMin, nullptr},  // 139
    {"Minimum", Params<"CSCMC">, CompileMaxMin, nullptr},  // 140
    {"SampleMaxMin", Params<"CSCM">, CompileSampleMaxMin, nullptr},  // 141
    {"StdDev", Params<"CSCM">, CompileStdDev, nullptr},  // 142
    {"Moment", Params<"CSCCM">, CompileMoment, nullptr},  // 143
    {"Sample", Params<"CSCC?">, CompileSample, nullptr},  // 144
    {"Histogram", Params<"SCECCEEE">, CompileHistogram, nullptr},  // 145
    {"Histogram4D", Params<"SCECCCCCEEEEEEEEE">, CompileHistogram4D, nullptr},  // 146
    {"FFT", Params<"SCCFCC">, CompileFFT, nullptr},  // 147
    {"Covariance", Params<"CSCMC">, CompileCovariance, nullptr},  // 148
    {"RainFlow", Params<"SCECCEEEC">, CompileRainFlow, nullptr},  // 149
    {"LevelCrossing", Params<"SCECCEEEC">, CompileLevelCrossing, nullptr},  // 150
    {"WindVector", Params<"CSECMCCC">, CompileWindVector, nullptr},  // 151
    {"Median", Params<"CSCCM">, CompileMedian, nullptr},  // 152
    {"RainFlowSample", Params<"_SC">, CompileRainFlowSample, nullptr},  // 153
    {"ETsz", Params<"SEEEEEEECCE">, CompileETsz, nullptr},  // 154
    {"ETClearSky", Params<"SEEEEEEECCE">, CompileETsz, nullptr},  // 155
    {"SampleFieldCal", Params<"">, CompileSampleFieldCal, nullptr},  // 156
    {"Include", Params<"">, DeclarationNoOp, nullptr},  // 157
    {"Alias", Params<"">, DeclarationNoOp, nullptr},  // 158
    {"FieldNames", Params<"T">, DeclarationNoOp, nullptr},  // 159
    {"Units", Params<"N">, DeclarationNoOp, nullptr},  // 160
    {"PRT", Params<"VCERR">, CompilePRT, nullptr},  // 161
    {"PRTCalc", Params<"VCECRR">, CompilePRT, nullptr},  // 162
    {"Delay", Params<"CdC">, CompileDelay, PipeLineAnalysis},  // 163
    {"DIM", Params<"D">, DeclarationNoOp, nullptr},  // 164
    {"PUBLIC", Params<"P">, DeclarationNoOp, nullptr},  // 165
    {"Read", Params<"y">, CompileRead, nullptr},  // 166
    {"Restore", Params<"">, CompileRestore, nullptr},  // 167
    {"RealTime", Params<"v">, CompileRealTime, nullptr},  // 168
    {"Move", Params<"yLBL">, CompileMove, nullptr},  // 169
    {"MoveBytes", Params<"yLdLLC?">, CompileMoveBytes, nullptr},  // 170
    {"Erase", Params<"y">, CompileErase, nullptr},  // 171
    {"RMSSpa", Params<"vLd">, CompileRMSSpa, nullptr},  // 172
    {"StdDevSpa", Params<"vLd">, CompileStdDevSpa, nullptr},  // 173
    {"MaxSpa", Params<"vLd">, CompileMaxSpa, nullptr},  // 174
    {"MinSpa", Params<"vLd">, CompileMinSpa, nullptr},  // 175
    {"AvgSpa", Params<"vLd">, CompileAvgSpa, nullptr},  // 176
    {"CovSpa", Params<"VCLEd">, CompileCovSpa, nullptr},  // 177
    {"FFTSpa", Params<"VCVFCCV?">, CompileFFT, nullptr},  // 178
    {"AvgRun", Params<"VCECL?l?">, CompileAvgRun, nullptr},  // 179
    {"TotalRun", Params<"VCECL?l?">, CompileTotalRun, nullptr},  // 180
    {"MaxRun", Params<"VCECL?">, CompileMaxRun, nullptr},  // 181
    {"MinRun", Params<"VCECL?">, CompileMinRun, nullptr},  // 182
    {"SortSpa", Params<"vCdL?">, CompileSortSpa, nullptr},  // 183
    {"FOR", Params<"f">, CompileFOR, PipeLineAnalysis},  // 184
    {"NEXT", Params<"X">, CompileNEXT, PipeLineAnalysis},  // 185
    {"End", Params<"W">, CompileEnd, PipeLineAnalysis},  // 186
    {"EndIf", Params<"">, CompileEndIf, PipeLineAnalysis},  // 187
    {"EndSelect", Params<"s">, CompileEndIf, PipeLineAnalysis},  // 188
    {"ElseIf", Params<"Q">, CompileElseIf, nullptr},  // 189
    {"WEND", Params<"">, CompileWEND, PipeLineAnalysis},  // 190
    {"DataTable", Params<"NEC">, CompileDataTable, nullptr},  // 191
    {"ConstTable", Params<"I?I?">, DeclarationNoOp, nullptr},  // 192
    {"EndConstTable", Params<"">, DeclarationNoOp, nullptr},  // 193
    {"TableFile", Params<"TCCLLCdd">, CompileTableFile, nullptr},  // 194
    {"CardOut", Params<"CC">, CompileCardOut, nullptr},  // 195
    {"CardFlush", Params<"">, CompileCardFlush, nullptr},  // 196
    {"FillStop", Params<"">, CompileFillStop, nullptr},  // 197
    {"DataTime", Params<"C">, CompileDataTime, nullptr},  // 198
    {"OpenInterval", Params<"">, CompileOpenInterval, nullptr},  // 199
    {"DataInterval", Params<"CCCC">, CompileDataInterval, nullptr},  // 200
    {"WorstCase", Params<"NCCEE">, CompileWorstCase, nullptr},  // 201
    {"FileMark", Params<"N">, CompileFileMark, nullptr},  // 202
    {"ClockSet", Params<"d">, CompileClockSet, nullptr},  // 203
    {"NEXTSCAN", Params<"">, CompileNextScan, PipeLineAnalysis},  // 204
    {"NEXTSUBSCAN", Params<"">, CompileNextSubScan, nullptr},  // 205
    {"ENDTABLE", Params<"">, CompileEndTable, nullptr},  // 206
    {"CallTable", Params<"NL?">, CompileCallTable, nullptr},  // 207
    {"EditTable", Params<"NL">, CompileEditTable, nullptr},  // 208
    {"ResetTable", Params<"NL?">, CompileResetTable, nullptr},  // 209
    {"GetRecord", Params<"yNLL?">, CompileGetRecord, nullptr},  // 210
    {"HUD9", Params<"EC">, CompileHUD9, nullptr},  // 211
    {"Sub", Params<"U">, CompileSub, nullptr},  // 212
    {"EndSub", Params<"e">, CompileEndSub, nullptr},  // 213
    {"ExitScan", Params<"">, CompileExitScan, nullptr},  // 214
    {"ContinueScan", Params<"">, CompileContinueScan, nullptr},  // 215
    {"ExitSub", Params<"">, CompileExitSub, nullptr},  // 216
    {"ExitDo", Params<"">, CompileExitDo, nullptr},  // 217
    {"ExitFor", Params<"">, CompileExitFor, nullptr},  // 218
    {"Exit", Params<"W">, CompileExit, nullptr},  // 219
    {"StationName", Params<"N">, CompileStationName, nullptr},  // 220
    {"RectPolar", Params<"EE">, CompileRectPolar, nullptr},  // 221
    {"SONX7", Params<"ECCCC">, CompileSONX7, PipeLineAnalysis},  // 222
    {"SONX7B", Params<"ECCC">, CompileSONX7B, PipeLineAnalysis},  // 223
    {"SONX7BMonitor", Params<"ECC">, CompileSONX7B, PipeLineAnalysis},  // 224
    {"QRBPLX7", Params<"vCCCCCCCRR">, CompileQRBPLX7, nullptr},  // 225
    {"QRBTMZ5", Params<"ECCCCCCEEE">, CompileQRBTMZ5, PipeLineAnalysis},  // 226
    {"GXA", Params<"ECCC">, CompileGXA, PipeLineAnalysis},  // 227
    {"GX520", Params<"ECC">, CompileGX520, PipeLineAnalysis},  // 228
    {"GX520Configure", Params<"vLEE">, CompileGX520Configure, PipeLineAnalysis},  // 229
    {"GX640", Params<"ECCC">, CompileGX640, PipeLineAnalysis},  // 230
    {"LI7200", Params<"ECCC">, CompileGX640, PipeLineAnalysis},  // 231
    {"LI7700", Params<"ECCC">, CompileGX640, PipeLineAnalysis},  // 232
    {"QRBCAN", Params<"ECCCCCCCCCRR">, CompileQRBCAN, PipeLineAnalysis},  // 233
    {"QRBDQ6", Params<"ECC">, CompileQRBDQ6, PipeLineAnalysis},  // 234
    {"QRBWKP3", Params<"ECCC">, CompileQRBDQ6, PipeLineAnalysis},  // 235
    {"QRBDQ6R", Params<"yvCCCC">, CompileQRBDQ6R, PipeLineAnalysis},  // 236
    {"QRBHB22VT", Params<"lCC">, CompileQRBHB22VT, PipeLineAnalysis},  // 237
    {"QRBHB22MASK", Params<"LLC">, CompileQRBHB22VT, PipeLineAnalysis},  // 238
    {"QRBHB5N", Params<"LCCC">, CompileQRBHB5N, PipeLineAnalysis},  // 239
    {"RFL50", Params<"VCCCEECREEEEE">, CompileRFL50, PipeLineAnalysis},  // 240
    {"RFL60", Params<"VCCCEECREEEEEFFF">, CompileRFL50, PipeLineAnalysis},  // 241
    {"QRBY62", Params<"CC">, CompileQRBY62, PipeLineAnalysis},  // 242
    {"QRBGP24", Params<"llCCCCCCRR">, CompileQRBGP24, PipeLineAnalysis},  // 243
    {"QRBTrigger", Params<"">, CompileQRBTrigger, PipeLineAnalysis},  // 244
    {"QRBSpeed", Params<"E">, CompileQRBSpeed, nullptr},  // 245
    {"QRBGeneric", Params<"yCCCdCCCC">, CompileQRBGeneric, PipeLineAnalysis},  // 246
    {"RunProgram", Params<"TC">, CompileRunProgram, nullptr},  // 247
    {"CalFile", Params<"VCTE">, CompileCalFile, nullptr},  // 248
    {"FileManage", Params<"TC">, CompileRunProgram, nullptr},  // 249
    {"Randomize", Params<"E">, CompileRandomize, nullptr},  // 250
    {"MemoryTest", Params<"V">, CompileMemoryTest, nullptr},  // 251
    {"StrainCalc", Params<"VCRRCRE">, CompileStrainCalc, nullptr},  // 252
    {"BeginBurstTrigger", Params<"">, CompileBeginBurstTrigger, nullptr},  // 253
    {"EndBurstTrigger", Params<"EC">, CompileEndBurstTrigger, nullptr},  // 254
    {"DataEvent", Params<"CEEC">, CompileDataEvent, nullptr},  // 255
    {"PeakValley", Params<"VVCVE">, CompilePeakValley, nullptr},  // 256
    {"QRBKC5B", Params<"VCCCCRR">, CompileQRBKC5B, PipeLineAnalysis},  // 257
    {"Break", Params<"C">, CompileBreak, nullptr},  // 258
    {"RS232LoopBack", Params<"V">, CompileRS232LoopBack, nullptr},  // 259
    {"DisplayMenu", Params<"NCC?">, CompileDisplayMenu, nullptr},  // 260
    {"SubMenu", Params<"NC?">, CompileSubMenu, nullptr},  // 261
    {"MenuItem", Params<"Td">, CompileMenuItem, nullptr},  // 262
    {"DisplayValue", Params<"Td">, CompileMenuItem, nullptr},  // 263
    {"MenuRecompile", Params<"Ty">, CompileMenuItem, nullptr},  // 264
    {"DisplayLine", Params<"T">, CompileMenuItem, nullptr},  // 265
    {"MenuPick", Params<"O">, CompileMenuPick, nullptr},  // 266
    {"EndSubMenu", Params<"">, CompileEndSubMenu, nullptr},  // 267
    {"EndMenu", Params<"">, CompileEndMenu, nullptr},  // 268
    {"SatVP", Params<"VE">, CompileSatVP, nullptr},  // 269
    {"VaporPressure", Params<"VEE">, CompileVaporPressure, nullptr},  // 270
    {"DewPoint", Params<"VEE">, CompileDewPoint, nullptr},  // 271
    {"WetDryBulb", Params<"VEEE">, CompileWetDryBulb, nullptr},  // 272
    {"SetStatus", Params<"Td">, CompileSetStatus, nullptr},  // 273
    {"SetSetting", Params<"Td">, CompileSetSetting, nullptr},  // 274
    {"HydraProbe", Params<"VECCEE">, CompileHydraProbe, nullptr},  // 275
    {"SplitStr", Params<"yTTLC">, CompileSplitStr, nullptr},  // 276
    {"InstructionTimes", Params<"y">, CompileInstructionTimes, nullptr},  // 277
    {"AngleDegrees", Params<"">, DeclarationNoOp, nullptr},  // 278
    {"PreserveVariables", Params<"">, CompilePreserveVariables, nullptr},  // 279
    {"FieldCal", Params<"CVEEEVEEE">, CompileFieldCal, nullptr},  // 280
    {"FieldCalStrain", Params<"CVEEEVEEEEE">, CompileFieldCal, nullptr},  // 281
    {"TimedControl", Params<"ddCdvdC">, CompileTimedControl, nullptr},  // 282
    {"MessagesEnable", Params<"y">, CompileMessagesEnable, nullptr},  // 283
    {"ShutdownBegin", Params<"">, CompileShutdownBegin, nullptr},  // 284
    {"ShutdownEnd", Params<"">, CompileShutdownEnd, nullptr},  // 285
    {"SemaphoreGet", Params<"C">, CompileSemaphoreGet, nullptr},  // 286
    {"SemaphoreRelease", Params<"C">, CompileSemaphoreRelease, nullptr},  // 287
    {"EndSequence", Params<"">, CompileEndSequence, nullptr},  // 288
    {"ExitFunction", Params<"">, CompileExitSub, nullptr},  // 289
    {"Function", Params<"u">, CompileSub, nullptr},  // 290
    {"Return", Params<"r">, CompileReturn, nullptr},  // 291
    {"EndFunction", Params<"e">, CompileEndSub, nullptr},  // 292
    {"SerialOutBlock", Params<"LdL">, CompileSerialOutBlock, PipeLineAnalysis},  // 293
    {"SerialInRecord", Params<"LyCCCvC">, CompileSerialInRecord, PipeLineAnalysis},  // 294
    {"SerialIn", Params<"tLCdL">, CompileSerialIn, nullptr},  // 295
    {"SolarPosition", Params<"VdLEEEEE">, CompileSolarPosition, nullptr},  // 296
    {"NewFieldNames", Params<"dT">, CompileNewFieldNames, nullptr},  // 297
    {"GetVariables", Params<"vLEELCTTyL">, CompileGetVariables, nullptr},  // 298
    {"SendVariables", Params<"vLEELCTTdL">, CompileSendVariables, nullptr},  // 299
    {"GetDataRecord", Params<"vLEELCCCSy?">, CompileGetDataRecord, nullptr},  // 300
    {"AcceptDataRecords", Params<"CCS">, CompileAcceptDataRecords, nullptr},  // 301
    {"ModemCallback", Params<"vCCLTTCCl">, CompileModemCallback, nullptr},  // 302
    {"SendFile", Params<"vLEELCTT">, CompileSendFile, nullptr},  // 303
    {"GetFile", Params<"vLEELCTT">, CompileGetFile, nullptr},  // 304
    {"ClockReport", Params<"LEE">, CompileClockReport, nullptr},  // 305
    {"BroadCast", Params<"LC">, CompileBroadCast, nullptr},  // 306
    {"SendGetVariables", Params<"vLEELCdCyC">, CompileSendGetVariables, nullptr},  // 307
    {"Network", Params<"vCdEECCyCd">, CompileNetwork, nullptr},  // 308
    {"DialSequence", Params<"C">, CompileDialSequence, nullptr},  // 309
    {"EndDialSequence", Params<"E">, CompileEndDialSequence, nullptr},  // 310
    {"SendData", Params<"LEESL?">, CompileSendData, nullptr},  // 311
    {"SendTableDef", Params<"LEES">, CompileSendTableDef, nullptr},  // 312
    {"SerialBrk", Params<"LL">, CompileSerialBrk, nullptr},  // 313
    {"SetSecurity", Params<"CCC">, CompileSetSecurity, nullptr},  // 314
    {"ModBusMaster", Params<"vLCLLdLLCCy?">, CompileModBusMaster, nullptr},  // 315
    {"ModBusClient", Params<"vLCLLdLLCCy?">, CompileModBusMaster, nullptr},  // 316
    {"ModBusSlave", Params<"LCLyly?">, CompileModBusSlave, nullptr},  // 317
    {"ModBusServer", Params<"LCLyly?">, CompileModBusSlave, nullptr},  // 318
    {"ModemHangup", Params<"C">, CompileModemHangup, nullptr},  // 319
    {"EndModemHangup", Params<"">, CompileEndModemHangup, nullptr},  // 320
    {"NodixNodes", Params<"C">, CompileNodixNodes, nullptr},  // 321
    {"NodixClock", Params<"L">, CompileNodixClock, nullptr},  // 322
    {"VoiceBeg", Params<"">, CompileVoiceBeg, nullptr},  // 323
    {"EndVoice", Params<"">, CompileEndVoice, nullptr},  // 324
    {"VoiceSpeak", Params<"YC">, CompileVoiceSpeak, nullptr},  // 325
    {"VoiceHangup", Params<"">, CompileVoiceHangup, nullptr},  // 326
    {"VoiceSetup", Params<"CCCCCL">, CompileVoiceSetup, nullptr},  // 327
    {"VoicePhrases", Params<"tT">, CompileVoicePhrases, nullptr},  // 328
    {"INSATData", Params<"vNLL">, CompileINSATData, nullptr},  // 329
    {"INSATStatus", Params<"v">, CompileINSATStatus, nullptr},  // 330
    {"INSATSetup", Params<"vLL">, CompileINSATSetup, nullptr},  // 331
    {"TelmarixSTSetup", Params<"vvLLLLTT">, CompileTelmarixSTSetup, nullptr},  // 332
    {"TelmarixRandomSetup", Params<"vLLLTL">, CompileTelmarixRandomSetup, nullptr},  // 333
    {"TelmarixData", Params<"vNLLL">, CompileTelmarixData, nullptr},  // 334
    {"TelmarixStatus", Params<"v">, CompileTelmarixStatus, nullptr},  // 335
    {"ArgosData", Params<"vCNCT">, CompileArgosData, nullptr},  // 336
    {"ArgosSetup", Params<"vCCCC">, CompileArgosSetup, nullptr},  // 337
    {"ArgosDataRepeat", Params<"vCCd">, CompileArgosDataRepeat, nullptr},  // 338
    {"ArgosTransmit", Params<"vC">, CompileArgosTransmit, nullptr},  // 339
    {"ArgosError", Params<"t">, CompileArgosError, nullptr},  // 340
    {"Routes", Params<"V">, CompileRoutes, nullptr},  // 341
    {"NewFile", Params<"vyy?">, CompileNewFile, nullptr},  // 342
    {"DataGram", Params<"LCCCC">, CompileDataGram, nullptr},  // 343
    {"StaticRoute", Params<"CCC">, CompileStaticRoute, nullptr},  // 344
    {"DNP", Params<"CCL?L?L?C?">, CompileDNP, nullptr},  // 345
    {"DNPVariable", Params<"yCCCCddC">, CompileDNPVariable, nullptr},  // 346
    {"DNPUpdate", Params<"LLL?L?L?">, CompileDNPUpdate, nullptr},  // 347
    {"DnpMaster", Params<"vLCLLyvvLLLLLLL">, CompileDnpMaster, nullptr},  // 348
    {"EthernetPower", Params<"E">, CompileEthernetPower, nullptr},  // 349
    {"IPNetPower", Params<"CLL?">, CompileIPNetPower, nullptr},  // 350
    {"ESSVariables", Params<"">, DeclarationNoOp, nullptr},  // 351
    {"ESSInitialize", Params<"y?">, CompileESSInitialize, nullptr},  // 352
    {"HttpOut", Params<"T">, CompileHttpOut, nullptr},  // 353
    {"WebPageBegin", Params<"Ty">, CompileWebPageBegin, nullptr},  // 354
    {"WebPageEnd", Params<"">, CompileWebPageEnd, nullptr},  // 355
    {"TableHide", Params<"">, CompileTableHide, nullptr},  // 356
    {"VWR40", Params<"vLEEVLLLLLLCRRV?">, CompileVWR40, nullptr},  // 357
    {"WBX20", Params<"CVy?">, CompileWBX20, nullptr},  // 358
    {"WBX20RSSI", Params<"C">, CompileWBX20RSSI, nullptr},  // 359
    {"WBX20Routes", Params<"Ct">, CompileWBX20Routes, nullptr},  // 360
    {"WBX20Diagnostics", Params<"Cv">, CompileWBX20Diagnostics, nullptr},  // 361
    {"WaitTriggerSequence", Params<"">, CompileWaitTriggerSequence, nullptr},  // 362
    {"TriggerSequence", Params<"CLL?">, CompileTriggerSequence, nullptr},  // 363
    {"RoutersNeighbors", Params<"v">, CompileRoutersNeighbors, nullptr},  // 364
    {"IPRoute", Params<"TLL?">, CompileIPRoute, nullptr},  // 365
    {"DHCPRenew", Params<"">, CompileDHCPRenew, nullptr},  // 366
    {"EncryptExempt", Params<"CC">, CompileEncryptExempt, nullptr},  // 367
    {"ReadOnly", Params<"">, DeclarationNoOp, nullptr},  // 368
    {"SnmpVariable", Params<"">, DeclarationNoOp, nullptr},  // 369
    {"ApplyAndRestartSequence", Params<"">, CompileApplyAndRestartSequence, nullptr},  // 370
    {"EndApplyAndRestartSequence", Params<"">, CompileEndApplyAndRestartSequence, nullptr},  // 371
    {"Debug", Params<"CCLLT">, CompileDebug, nullptr},  // 372
    {"DebugBreak", Params<"">, CompileDebugBreak, nullptr},  // 373
    {"DataTableNames", Params<"T">, CompileDataTableNames, nullptr},  // 374
    {"MonitorComms", Params<"TLL">, CompileMonitorComms, nullptr},  // 375
    {"StructureType", Params<"H">, DeclarationNoOp, nullptr},  // 376
    {"EndStructureType", Params<"h">, DeclarationNoOp, nullptr},  // 377
    {"PortBridge", Params<"LL">, CompilePortBridge, nullptr},  // 378
    {"GoesTable", Params<"TLLLLLL">, CompileGoesTable, nullptr},  // 379
    {"GoesField", Params<"LLLLT">, CompileGoesField, nullptr},  // 380
    {"TCPActiveConnections", Params<"TLL">, CompileTCPActiveConnections, nullptr},  // 381
    {"Restart", Params<"">, CompileRestart, nullptr},  // 382
    {"MetaData", Params<"CTC?C?">, CompileMetaData, nullptr},  // 383
    {"LogIP", Params<"TL">, CompileLogIP, nullptr},  // 384
    {"Matrix", Params<"CydV">, CompileMatrix, nullptr},  // 385
    {"GoesCommand", Params<"TLLT">, CompileGoesCommand, nullptr},  // 386
    {"MQTTPublishTable", Params<"CEEECz?z?z?">, CompileMQTTPublishTable, nullptr},  // 387
    {"MQTTConnect", Params<"d">, CompileMQTTConnect, nullptr},  // 388
    {"MQTTPublishConstTable", Params<"C">, CompileMQTTPublishConstTable, nullptr},  // 389
    {"FactoryDefaultSettings", Params<"">, CompileFactoryDefaultSettings, nullptr},  // 390
    {"SMSSend", Params<"vLdd">, CompileSMSSend, nullptr},  // 391
    {"", Params<"">, CompileEndOfProgram, nullptr},  // 392, instr::kEndOfProgram
};

namespace {

// The rows as written: 393 today (0 through 392), which equals kInstructionCount while
// ORLC_ADDED_INSTRUCTIONS is empty. It is cast to int so it compares with the int indexes of the
// lists. Every check below measures against this count rather than against kInstructionCount, so a
// table one row short or one row long is caught by the check built for that case.
constexpr int kInstructionRows = static_cast<int>(std::size(InstructionTable));
// A table whose rows do not compile (a row naming a handler that no header declares) is taken as one row
// by the compiler: that row's own error says what is wrong, and the checks below keep silent rather than
// add a false one for every line of the lists.
constexpr bool kRowsCompiled = kInstructionRows > 1;

// Each line of the lists, in index order, as its index and its word.
struct ListLine {
  // The place the row must hold: instr::k##word, from instruction_index.h or, for an added
  // instruction, its p##name place after instr::kEndOfProgram (the first added one would be 393).
  int index;
  // The list's spelling of the word, made by stringizing the macro argument; FirstRowOutOfPlace
  // compares it through SameRowName with the name of the row at index.
  const char* word;
};
// Built from the same two X-macro lists as kNamed in instruction_hash.cpp, whose static_assert
// holds that expansion to kInstructionHashCount lines, so it covers the named instructions only.
// Index 0 and instr::kEndOfProgram have no line, so their empty rows are never compared here. The
// indexes listed are exactly the ones FindInstruction can return, which is why each of their rows
// must carry its own word.
constexpr ListLine kListLines[] = {
#define ORLC_LIST_LINE(word) {instr::k##word, #word},
    ORLC_INSTRUCTION_INDEXES(ORLC_LIST_LINE) ORLC_ADDED_INSTRUCTIONS(ORLC_LIST_LINE)
#undef ORLC_LIST_LINE
};

// Every line of the lists has its row at its place: a list line without its row, or a row placed before
// the end-of-program row (which moves the rows after it), would leave the word with no handler or with
// another's, and every use of it would fail to compile. The first line at fault is named (one fault
// moves every row after it, so the lines after the first would only repeat it); -1 for none.
constexpr int FirstLineWithoutRow() {
  // Walks the lines in list order and stops at the first whose index reaches past the last row.
  // Example: with one added line (index 393) but no new row, the table still has 393 rows; since
  // 393 >= 393, 393 is returned, and the static_assert of that word fires.
  for (const ListLine& line : kListLines)
    if (line.index >= kInstructionRows) return line.index;
  // -1 when every line has a row, a value the static_asserts below treat as no fault.
  return -1;
}
// Skips the lines that FirstLineWithoutRow reports, so InstructionTable is read only within its
// rows, as a constant expression requires: reading past the end would raise an error of its own
// with no word named.
constexpr int FirstRowOutOfPlace() {
  // Example: dropping the Scan row moves SubScan to index 2. The Scan line (index 2) then meets
  // the name SubScan, so 2 is returned and the message names Scan, the first word whose row is
  // gone or moved. SameRowName, from row_checks.h, does the comparison inside this constant
  // expression.
  for (const ListLine& line : kListLines)
    if (line.index < kInstructionRows && !SameRowName(InstructionTable[line.index].name, line.word)) return line.index;
  // -1 when every row that has a list line carries that line's word.
  return -1;
}
// Both values are -1 when the rows did not compile, so the per-word asserts add nothing to the
// error of the broken row. Otherwise each holds the index of the first fault of its kind, or -1.
constexpr int kFirstWithoutRow = kRowsCompiled ? FirstLineWithoutRow() : -1;
// Kept apart from kFirstWithoutRow because the two faults can name different words, and each
// assert's message says which kind of fault it found.
constexpr int kFirstOutOfPlace = kRowsCompiled ? FirstRowOutOfPlace() : -1;
// Expands to two static_asserts per word. Each compares the word's own index with the one faulty
// index, so only the word at fault fails, and its name, stringized into the message, appears in
// the diagnostic. A single assert over the whole list could only report that some line is wrong.
// The message must be a string literal, which is why the check is written out per word rather than
// run in a loop.
#define ORLC_INSTRUCTION_ROW_CHECK(word)                                                              \
  static_assert(instr::k##word != kFirstWithoutRow, "instruction " #word " has no row in InstructionTable"); \
  static_assert(instr::k##word != kFirstOutOfPlace,                                                    \
                "the row at the place of instruction " #word " is another's: rows out of the lists' "   \
                "order, or an added instruction's row before the end-of-program row");
// Runs over both lists, in the same expansion as kListLines, so an added instruction is checked
// like every other; with ORLC_ADDED_INSTRUCTIONS empty, the second expansion produces nothing.
ORLC_INSTRUCTION_INDEXES(ORLC_INSTRUCTION_ROW_CHECK)
ORLC_ADDED_INSTRUCTIONS(ORLC_INSTRUCTION_ROW_CHECK)
#undef ORLC_INSTRUCTION_ROW_CHECK

// The row that stands at the end-of-program place, and a row past the lists' end, are named where the
// check fails.
template <RowName Row>
struct EndOfProgramRow {
  // Passes when Row.Empty() holds for the name at the end-of-program place. The row's name is part
  // of the template argument, so a failed assert shows it in the instantiation the compiler
  // reports. For example, a row Foo written just before the end-of-program row, which pushes that
  // row to 393, is reported as EndOfProgramRow<RowName("Foo")>.
  static_assert(Row.Empty(), "this instruction row stands at the end-of-program place (392): the row of an "
                             "added instruction goes after the end-of-program row");
  // Reading ok is what instantiates the class, and with it the assert above: a static_assert in a
  // class template's body is checked only when the class is instantiated.
  static constexpr bool ok = true;
};
// This is the name at index 392 when the table reaches that far. When it has fewer rows (a broken
// table taken as one row, or rows missing), the empty string is used instead, so this check stays
// silent and the length checks report the fault.
constexpr const char* kEndOfProgramRowName =
    kInstructionRows > instr::kEndOfProgram ? InstructionTable[instr::kEndOfProgram].name : "";
// Example: with a row Foo placed between row 391 and the end-of-program row, row 392 is Foo,
// RowName("Foo") is not empty, and the error names Foo. FirstRowOutOfPlace cannot name it, because
// no list line has index 392.
static_assert(EndOfProgramRow<RowName(kEndOfProgramRowName)>::ok);
// Follows the same pattern as EndOfProgramRow, for a row past the last list index: its name,
// carried in the template argument, is shown where the assert fails.
template <RowName Row>
struct RowWithoutListLine {
  // Passes when Row.Empty() holds, which is the case whenever the empty string stands in because
  // the table has no row past kInstructionCount - 1.
  static_assert(Row.Empty(), "this instruction row has no line in ORLC_ADDED_INSTRUCTIONS");
  // Read below, as with EndOfProgramRow, to force the check.
  static constexpr bool ok = true;
};
// InstructionTable[kInstructionCount] is the first row with no list line. Example: with
// ORLC_ADDED_INSTRUCTIONS empty, kInstructionCount is 393, so a row Bar written after the
// end-of-program row sits at 393 and is named. With no such row the table has 393 rows, and the
// empty string is checked instead.
static_assert(RowWithoutListLine<RowName(kInstructionRows > kInstructionCount ? InstructionTable[kInstructionCount].name
                                                                            : "")>::ok);

}  // namespace

// Catches any length mismatch the checks above leave unnamed, such as an extra row with an empty
// name, or a table one row short because the end-of-program row is missing, where no line reaches
// past the rows. It is skipped when the rows did not compile, because the count would then be 1.
static_assert(!kRowsCompiled || kInstructionRows == kInstructionCount,
              "the instruction lists and the rows of InstructionTable differ in length: an instruction of "
              "ORLC_ADDED_INSTRUCTIONS has no row, or a row no list line");
