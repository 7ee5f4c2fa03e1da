#include "statements/instruction_table.h"

#include "statements/instruction_count.h"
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
// the program. A row for an added instruction goes at the end, after the end-of-program entry.
const InstructionRecord InstructionTable[kInstructionCount] = {
    {"", "", CompileEndOfProgram, nullptr},  // 0
    {"SlowSequence", "108", CompileSlowSequence, nullptr},  // 1
    {"Scan", "1,39,1,1", CompileScan, PipeLineAnalysis},  // 2
    {"SubScan", "1,1,1", CompileSubScan, nullptr},  // 3
    {"Call", "6,13", CompileCall, nullptr},  // 4
    {"Calibrate", "108,4", CompileCalibrate, PipeLineAnalysis},  // 5
    {"Expr", "7", CompileExpr, nullptr},  // 6
    {"If", "7", CompileIf, PipeLineAnalysis},  // 7
    {"WHILE", "7", CompileWHILE, PipeLineAnalysis},  // 8
    {"BEGINPROG", "", CompileBeginProg, nullptr},  // 9
    {"ENDPROG", "", DeclarationNoOp, nullptr},  // 10
    {"CONST", "", DeclarationNoOp, nullptr},  // 11
    {"SELECT", "7", CompileSELECT, PipeLineAnalysis},  // 12
    {"CASE", "7", CompileCASE, nullptr},  // 13
    {"Data", "", DeclarationNoOp, nullptr},  // 14
    {"DataLong", "", DeclarationNoOp, nullptr},  // 15
    {"Do", "4,7", CompileDo, PipeLineAnalysis},  // 16
    {"Loop", "4,7", CompileLoop, PipeLineAnalysis},  // 17
    {"Else", "4,7", CompileElse, nullptr},  // 18
    {"PulseCountReset", "", CompilePulseCountReset, nullptr},  // 19
    {"Pulsecount", "8,1,1,2,1,42,42", CompilePulsecount, PipeLineAnalysis},  // 20
    {"WaitDigTrig", "1,1", CompileWaitDigTrig, nullptr},  // 21
    {"SDI12SensorSetup", "1,1,26,25,126", CompileSDI12SensorSetup, nullptr},  // 22
    {"SDI12SensorResponse", "27", CompileSDI12SensorResponse, nullptr},  // 23
    {"ReadIO", "29,25,101", CompileReadIO, nullptr},  // 24
    {"WriteIO", "1,25,101", CompileWriteIO, PipeLineAnalysis},  // 25
    {"AddPrecise", "8,2", CompileAddPrecise, nullptr},  // 26
    {"MovePrecise", "8,2", CompileMovePrecise, nullptr},  // 27
    {"PortsConfig", "1,2,101", CompilePortsConfig, nullptr},  // 28
    {"CardTest", "8,1", CompileCardTest, nullptr},  // 29
    {"FactCal", "8,1,28,1", CompileFactCal, nullptr},  // 30
    {"PWM", "2,1,28,1", CompilePWM, nullptr},  // 31
    {"GPS", "47,1,1,25,127", CompileGPS, nullptr},  // 32
    {"KXBStandby", "2", CompileKXBStandby, nullptr},  // 33
    {"KXBSpeed", "2,101", CompileKXBSpeed, nullptr},  // 34
    {"KXBFileSend", "8,8,2,2,26", CompileKXBFileSend, nullptr},  // 35
    {"KXBAddModule", "1,1,26,1", CompileKXBAddModule, nullptr},  // 36
    {"XMD_VX520RainFlow", "1,8,8,108,108,108,108,108,108", CompileXMD_VX520RainFlow, nullptr},  // 37
    {"XMD_VX520Dynamic", "1,29,29", CompileXMD_VX520Dynamic, nullptr},  // 38
    {"XMD_VX520Static", "1,8,8,8", CompileXMD_VX520Dynamic, nullptr},  // 39
    {"XMD_VX520Config", "1,1,1,29,29,29,29,29,29,29,29,29,29,129,129,129,129,129,129", CompileXMD_VX520Config,
     nullptr},  // 40
    {"XMD_ACPower", "1,1,8,1,1,1,5,5,1,5,5,1,108", CompileXMD_ACPower, PipeLineAnalysis},  // 41
    {"XMD_Battery", "1,1,8", CompileXMD_Battery, PipeLineAnalysis},  // 42
    {"XMD_BrFull", "1,1,8,1,1,1,1,1,1,1,1,1,5,42,42", CompileXMD_BrFull, PipeLineAnalysis},  // 43
    {"XMD_BrFull6W", "1,1,8,1,1,1,1,1,1,1,1,1,1,5,42,42", CompileXMD_BrFull6W, PipeLineAnalysis},  // 44
    {"XMD_BrHalf", "1,1,8,1,1,1,1,1,1,1,1,5,42,42", CompileXMD_BrHalf, PipeLineAnalysis},  // 45
    {"XMD_BrHalf3W", "1,1,8,1,1,1,1,1,1,1,1,5,42,42", CompileXMD_BrHalf3W, PipeLineAnalysis},  // 46
    {"XMD_BrHalf4W", "1,1,8,1,1,1,1,1,1,1,1,1,1,5,42,42", CompileXMD_BrFull6W, PipeLineAnalysis},  // 47
    {"XMD_BridgeFilt", "1,1,47,1,1,1,1,1,1,42,42", CompileXMD_BridgeFilt, PipeLineAnalysis},  // 48
    {"XMD_CalRead", "1,1,47,1", CompileXMD_CalRead, PipeLineAnalysis},  // 49
    {"XMD_CANOutCfg", "1,1,1,1,1", CompileXMD_CANOutCfg, nullptr},  // 50
    {"XMD_CurrentDiff", "1,1,8,1,1,1,1,1,5,42,42", CompileXMD_CurrentDiff, PipeLineAnalysis},  // 51
    {"XMD_Delay", "1,1,1,28,1", CompileXMD_Delay, PipeLineAnalysis},  // 52
    {"XMD_ExciteI", "1,1,1,2,1", CompileXMD_ExciteI, PipeLineAnalysis},  // 53
    {"XMD_ExciteV", "1,1,1,2,1", CompileXMD_ExciteI, PipeLineAnalysis},  // 54
    {"XMD_FactCal", "1,1,8,1,28,1", CompileXMD_FactCal, nullptr},  // 55
    {"XMD_FFTFilt", "1,1,47,1,1,1,1,1,5,1,1,1,1,5,1,1,1", CompileXMD_FFTFilt, PipeLineAnalysis},  // 56
    {"XMD_MuxSelect", "1,1,1,1,1,2,1", CompileXMD_MuxSelect, PipeLineAnalysis},  // 57
    {"XMD_OffsetRd", "1,1,8", CompileXMD_OffsetRd, nullptr},  // 58
    {"XMD_PanelTemp", "1,1,8,1,1,5", CompileXMD_PanelTemp, PipeLineAnalysis},  // 59
    {"XMD_PeriodAvg", "1,1,8,1,1,1,1,1,1,1,42,42", CompileXMD_PeriodAvg, PipeLineAnalysis},  // 60
    {"XMD_PulsePort", "1,1,1,1", CompileXMD_PulsePort, PipeLineAnalysis},  // 61
    {"XMD_Resistance", "1,1,8,1,1,1,1,1,1,1,1,1,5,42,42,101", CompileXMD_Resistance, PipeLineAnalysis},  // 62
    {"XMD_Resistance3W", "1,1,8,1,1,1,1,1,1,1,1,5,42,42,101", CompileXMD_Resistance3W, PipeLineAnalysis},  // 63
    {"XMD_SW12", "1,1,1,2,4", CompileXMD_SW12, PipeLineAnalysis},  // 64
    {"XMD_SW5", "1,1,1,2,4", CompileXMD_SW5, PipeLineAnalysis},  // 65
    {"XMD_SWPower", "1,1,2,4", CompileXMD_SWPower, PipeLineAnalysis},  // 66
    {"XMD_TCComp", "1,1,8,1,1,1,5,1", CompileXMD_TCComp, PipeLineAnalysis},  // 67
    {"XMD_TCDiff", "1,1,8,1,1,1,1,42,1,1,5,42,42", CompileXMD_TCDiff, PipeLineAnalysis},  // 68
    {"XMD_TCSe", "1,1,8,1,1,1,1,42,1,1,5,42,42", CompileXMD_TCSe, PipeLineAnalysis},  // 69
    {"XMD_Therm41", "1,1,8,1,1,1,1,5,42,42", CompileXMD_Therm41, PipeLineAnalysis},  // 70
    {"XMD_Therm42", "1,1,8,1,1,1,1,5,42,42", CompileXMD_Therm41, PipeLineAnalysis},  // 71
    {"XMD_Therm43", "1,1,8,1,1,1,1,5,42,42", CompileXMD_Therm41, PipeLineAnalysis},  // 72
    {"XMD_VoltDiff", "1,1,8,1,1,1,1,1,5,42,42", CompileXMD_CurrentDiff, PipeLineAnalysis},  // 73
    {"XMD_VoltSe", "1,1,8,1,1,1,1,1,5,42,42", CompileXMD_VoltSe, PipeLineAnalysis},  // 74
    {"XMD_VoltFilt", "1,1,47,1,1,1,1,1,42,42", CompileXMD_BridgeFilt, PipeLineAnalysis},  // 75
    {"GXA900", "1,29,29,1", CompileGXA900, PipeLineAnalysis},  // 76
    {"GXA900Status", "1,29,1", CompileGXA900, PipeLineAnalysis},  // 77
    {"GXA900Config", "1,1,29,29", CompileGXA900Config, PipeLineAnalysis},  // 78
    {"Velox2", "1,29,1", CompileVelox2, PipeLineAnalysis},  // 79
    {"Velox2Monitor", "1,29", CompileVelox2, PipeLineAnalysis},  // 80
    {"Velox2Configure", "1,1,29,29", CompileVelox2Configure, PipeLineAnalysis},  // 81
    {"SequentialMode", "", CompileSequentialMode, nullptr},  // 82
    {"AllowSpecialComms", "", DeclarationNoOp, nullptr},  // 83
    {"PipeLineMode", "", DeclarationNoOp, nullptr},  // 84
    {"TimerInput", "8,1,6,6,1,1", CompileTimerInput, nullptr},  // 85
    {"PortPairConfig", "1,24,101", CompilePortPairConfig, nullptr},  // 86
    {"RTCData", "24", CompileRTCData, nullptr},  // 87
    {"MinionsTest", "8,1,33", CompileMinionsTest, nullptr},  // 88
    {"CurrentSe", "8,1,1,1,1,1,20,42,42", CompileCurrentSe, PipeLineAnalysis},  // 89
    {"SwVx", "1,2,1,4", CompileSwVx, PipeLineAnalysis},  // 90
    {"WR830", "8,1,1,1,1,42,42", CompileWR830, PipeLineAnalysis},  // 91
    {"SetDac", "1", CompileSetDac, PipeLineAnalysis},  // 92
    {"MuxSelect", "1,1,1,25,1", CompileMuxSelect, PipeLineAnalysis},  // 93
    {"MX32T", "8,1,1,1,1,1,8,1,1,1,1,1,20,42,42", CompileMX32T, PipeLineAnalysis},  // 94
    {"BrHalf", "8,1,1,1,1,1,1,19,1,20,42,42", CompileBrHalf, PipeLineAnalysis},  // 95
    {"BrHalf3W", "8,1,1,1,1,1,1,19,1,20,42,42", CompileBrHalf3W, PipeLineAnalysis},  // 96
    {"BrHalf4W", "8,1,1,1,1,1,1,1,1,1,1,20,42,42", CompileBrHalf4W, PipeLineAnalysis},  // 97
    {"BrFull6W", "8,1,1,1,1,1,1,1,1,1,1,20,42,42", CompileBrHalf4W, PipeLineAnalysis},  // 98
    {"BrFull", "8,1,1,1,1,1,1,19,1,1,20,42,42", CompileBrFull, PipeLineAnalysis},  // 99
    {"VoltSe", "8,1,1,1,1,1,20,42,42", CompileVoltSe, PipeLineAnalysis},  // 100
    {"VoltDiff", "8,1,1,1,1,1,20,42,42", CompileVoltDiff, PipeLineAnalysis},  // 101
    {"PeriodAvg", "8,1,1,1,1,1,1,1,42,42", CompilePeriodAvg, PipeLineAnalysis},  // 102
    {"TCSe", "8,1,1,1,1,42,1,1,20,42,42", CompileTCSe, PipeLineAnalysis},  // 103
    {"TCDiff", "8,1,1,1,1,42,1,1,20,42,42", CompileTCDiff, PipeLineAnalysis},  // 104
    {"TCCalc", "8,1,42,1,42,42,42", CompileTCCalc, nullptr},  // 105
    {"Therm41", "8,1,1,1,1,20,42,42", CompileTherm41, PipeLineAnalysis},  // 106
    {"Therm42", "8,1,1,1,1,20,42,42", CompileTherm41, PipeLineAnalysis},  // 107
    {"Therm43", "8,1,1,1,1,20,42,42", CompileTherm41, PipeLineAnalysis},  // 108
    {"ExciteV", "1,2,1,101", CompileExciteV, PipeLineAnalysis},  // 109
    {"ACPower", "8,1,1,1,5,38,1,5,38,1,108", CompileACPower, PipeLineAnalysis},  // 110
    {"PanelTemp", "8,20", CompilePanelTemp, PipeLineAnalysis},  // 111
    {"Battery", "8", CompileBattery, PipeLineAnalysis},  // 112
    {"PulsePort", "1,1", CompilePulsePort, PipeLineAnalysis},  // 113
    {"PortGet", "29,1,4", CompilePortGet, PipeLineAnalysis},  // 114
    {"PortSet", "1,2,4", CompilePortSet, PipeLineAnalysis},  // 115
    {"GOESData", "8,6,25,25,25", CompileGOESData, nullptr},  // 116
    {"GOESStatus", "8,1", CompileGOESStatus, nullptr},  // 117
    {"GOESSetup", "8,25,25,25,25,25,25,26,26,26", CompileGOESSetup, nullptr},  // 118
    {"GOESGPS", "8,8", CompileGOESGPS, nullptr},  // 119
    {"SDI12Recorder", "27,1,26,26,42,42,101,101,101", CompileSDI12Recorder, nullptr},  // 120
    {"ProcHiPri", "", CompileProcHiPri, nullptr},  // 121
    {"EndProcHiPri", "", CompileEndProcHiPri, nullptr},  // 122
    {"PQ900Status", "1,39", CompilePQ900Status, BuildPq900StatusTable},  // 123
    {"PQ900SendOS", "8,26", CompilePQ900SendOS, nullptr},  // 124
    {"LEDOff", "", CompileLEDOff, nullptr},  // 125
    {"CANTableOut", "1,1", CompileCANTableOut, nullptr},  // 126
    {"Quadrature", "29,1,1,2", CompileQuadrature, nullptr},  // 127
    {"Sw12", "1,2,4", CompileSw12, PipeLineAnalysis},  // 128
    {"QRBBeginPort", "1", CompileQRBBeginPort, CheckQrbBeginPort},  // 129
    {"I2COpen", "1,1", CompileI2COpen, nullptr},  // 130
    {"I2CRead", "1,1,28,25,1", CompileI2CRead, nullptr},  // 131
    {"I2CWrite", "1,1,28,25,1", CompileI2CWrite, nullptr},  // 132
    {"SPIOpen", "1,1,1", CompileSPIOpen, nullptr},  // 133
    {"SPIRead", "1,28,25", CompileSPIRead, nullptr},  // 134
    {"SPIWrite", "1,28,25", CompileSPIWrite, nullptr},  // 135
    {"AbortScan", "", CompileAbortScan, nullptr},  // 136
    {"Totalize", "1,11,1,40", CompileTotalize, nullptr},  // 137
    {"Average", "1,11,1,40", CompileAverage, nullptr},  // 138
    {"Maximum", "1,11,1,40,1", CompileMaxMin, nullptr},  // 139
    {"Minimum", "1,11,1,40,1", CompileMaxMin, nullptr},  // 140
    {"SampleMaxMin", "1,11,1,40", CompileSampleMaxMin, nullptr},  // 141
    {"StdDev", "1,11,1,40", CompileStdDev, nullptr},  // 142
    {"Moment", "1,11,1,1,40", CompileMoment, nullptr},  // 143
    {"Sample", "1,11,1,101", CompileSample, nullptr},  // 144
    {"Histogram", "11,1,2,1,1,2,2,2", CompileHistogram, nullptr},  // 145
    {"Histogram4D", "11,1,2,1,1,1,1,1,2,2,2,2,2,2,2,2,2", CompileHistogram4D, nullptr},  // 146
    {"FFT", "11,1,1,5,1,1", CompileFFT, nullptr},  // 147
    {"Covariance", "1,11,1,40,1", CompileCovariance, nullptr},  // 148
    {"RainFlow", "11,1,2,1,1,2,2,2,1", CompileRainFlow, nullptr},  // 149
    {"LevelCrossing", "11,1,2,1,1,2,2,2,1", CompileLevelCrossing, nullptr},  // 150
    {"WindVector", "1,11,2,1,40,1,1,1", CompileWindVector, nullptr},  // 151
    {"Median", "1,11,1,1,40", CompileMedian, nullptr},  // 152
    {"RainFlowSample", "32,11,1", CompileRainFlowSample, nullptr},  // 153
    {"ETsz", "11,2,2,2,2,2,2,2,1,1,2", CompileETsz, nullptr},  // 154
    {"ETClearSky", "11,2,2,2,2,2,2,2,1,1,2", CompileETsz, nullptr},  // 155
    {"SampleFieldCal", "", CompileSampleFieldCal, nullptr},  // 156
    {"Include", "", DeclarationNoOp, nullptr},  // 157
    {"Alias", "", DeclarationNoOp, nullptr},  // 158
    {"FieldNames", "26", DeclarationNoOp, nullptr},  // 159
    {"Units", "6", DeclarationNoOp, nullptr},  // 160
    {"PRT", "8,1,2,42,42", CompilePRT, nullptr},  // 161
    {"PRTCalc", "8,1,2,1,42,42", CompilePRT, nullptr},  // 162
    {"Delay", "1,28,1", CompileDelay, PipeLineAnalysis},  // 163
    {"DIM", "9", DeclarationNoOp, nullptr},  // 164
    {"PUBLIC", "10", DeclarationNoOp, nullptr},  // 165
    {"Read", "27", CompileRead, nullptr},  // 166
    {"Restore", "", CompileRestore, nullptr},  // 167
    {"RealTime", "29", CompileRealTime, nullptr},  // 168
    {"Move", "27,25,41,25", CompileMove, nullptr},  // 169
    {"MoveBytes", "27,25,28,25,25,101", CompileMoveBytes, nullptr},  // 170
    {"Erase", "27", CompileErase, nullptr},  // 171
    {"RMSSpa", "29,25,28", CompileRMSSpa, nullptr},  // 172
    {"StdDevSpa", "29,25,28", CompileStdDevSpa, nullptr},  // 173
    {"MaxSpa", "29,25,28", CompileMaxSpa, nullptr},  // 174
    {"MinSpa", "29,25,28", CompileMinSpa, nullptr},  // 175
    {"AvgSpa", "29,25,28", CompileAvgSpa, nullptr},  // 176
    {"CovSpa", "8,1,25,2,28", CompileCovSpa, nullptr},  // 177
    {"FFTSpa", "8,1,8,5,1,1,108", CompileFFT, nullptr},  // 178
    {"AvgRun", "8,1,2,1,125,124", CompileAvgRun, nullptr},  // 179
    {"TotalRun", "8,1,2,1,125,124", CompileTotalRun, nullptr},  // 180
    {"MaxRun", "8,1,2,1,125", CompileMaxRun, nullptr},  // 181
    {"MinRun", "8,1,2,1,125", CompileMinRun, nullptr},  // 182
    {"SortSpa", "29,1,28,125", CompileSortSpa, nullptr},  // 183
    {"FOR", "3", CompileFOR, PipeLineAnalysis},  // 184
    {"NEXT", "17", CompileNEXT, PipeLineAnalysis},  // 185
    {"End", "16", CompileEnd, PipeLineAnalysis},  // 186
    {"EndIf", "", CompileEndIf, PipeLineAnalysis},  // 187
    {"EndSelect", "36", CompileEndIf, PipeLineAnalysis},  // 188
    {"ElseIf", "7", CompileElseIf, nullptr},  // 189
    {"WEND", "", CompileWEND, PipeLineAnalysis},  // 190
    {"DataTable", "6,2,1", CompileDataTable, nullptr},  // 191
    {"ConstTable", "137,137", DeclarationNoOp, nullptr},  // 192
    {"EndConstTable", "", DeclarationNoOp, nullptr},  // 193
    {"TableFile", "26,1,1,25,25,1,28,28", CompileTableFile, nullptr},  // 194
    {"CardOut", "1,1", CompileCardOut, nullptr},  // 195
    {"CardFlush", "", CompileCardFlush, nullptr},  // 196
    {"FillStop", "", CompileFillStop, nullptr},  // 197
    {"DataTime", "1", CompileDataTime, nullptr},  // 198
    {"OpenInterval", "", CompileOpenInterval, nullptr},  // 199
    {"DataInterval", "1,1,1,1", CompileDataInterval, nullptr},  // 200
    {"WorstCase", "6,1,1,2,2", CompileWorstCase, nullptr},  // 201
    {"FileMark", "6", CompileFileMark, nullptr},  // 202
    {"ClockSet", "28", CompileClockSet, nullptr},  // 203
    {"NEXTSCAN", "", CompileNextScan, PipeLineAnalysis},  // 204
    {"NEXTSUBSCAN", "", CompileNextSubScan, nullptr},  // 205
    {"ENDTABLE", "", CompileEndTable, nullptr},  // 206
    {"CallTable", "6,125", CompileCallTable, nullptr},  // 207
    {"EditTable", "6,25", CompileEditTable, nullptr},  // 208
    {"ResetTable", "6,125", CompileResetTable, nullptr},  // 209
    {"GetRecord", "27,6,25,125", CompileGetRecord, nullptr},  // 210
    {"HUD9", "2,1", CompileHUD9, nullptr},  // 211
    {"Sub", "12", CompileSub, nullptr},  // 212
    {"EndSub", "14", CompileEndSub, nullptr},  // 213
    {"ExitScan", "", CompileExitScan, nullptr},  // 214
    {"ContinueScan", "", CompileContinueScan, nullptr},  // 215
    {"ExitSub", "", CompileExitSub, nullptr},  // 216
    {"ExitDo", "", CompileExitDo, nullptr},  // 217
    {"ExitFor", "", CompileExitFor, nullptr},  // 218
    {"Exit", "16", CompileExit, nullptr},  // 219
    {"StationName", "6", CompileStationName, nullptr},  // 220
    {"RectPolar", "2,2", CompileRectPolar, nullptr},  // 221
    {"SONX7", "2,1,1,1,1", CompileSONX7, PipeLineAnalysis},  // 222
    {"SONX7B", "2,1,1,1", CompileSONX7B, PipeLineAnalysis},  // 223
    {"SONX7BMonitor", "2,1,1", CompileSONX7B, PipeLineAnalysis},  // 224
    {"QRBPLX7", "29,1,1,1,1,1,1,1,42,42", CompileQRBPLX7, nullptr},  // 225
    {"QRBTMZ5", "2,1,1,1,1,1,1,2,2,2", CompileQRBTMZ5, PipeLineAnalysis},  // 226
    {"GXA", "2,1,1,1", CompileGXA, PipeLineAnalysis},  // 227
    {"GX520", "2,1,1", CompileGX520, PipeLineAnalysis},  // 228
    {"GX520Configure", "29,25,2,2", CompileGX520Configure, PipeLineAnalysis},  // 229
    {"GX640", "2,1,1,1", CompileGX640, PipeLineAnalysis},  // 230
    {"LI7200", "2,1,1,1", CompileGX640, PipeLineAnalysis},  // 231
    {"LI7700", "2,1,1,1", CompileGX640, PipeLineAnalysis},  // 232
    {"QRBCAN", "2,1,1,1,1,1,1,1,1,1,42,42", CompileQRBCAN, PipeLineAnalysis},  // 233
    {"QRBDQ6", "2,1,1", CompileQRBDQ6, PipeLineAnalysis},  // 234
    {"QRBWKP3", "2,1,1,1", CompileQRBDQ6, PipeLineAnalysis},  // 235
    {"QRBDQ6R", "27,29,1,1,1,1", CompileQRBDQ6R, PipeLineAnalysis},  // 236
    {"QRBHB22VT", "24,1,1", CompileQRBHB22VT, PipeLineAnalysis},  // 237
    {"QRBHB22MASK", "25,25,1", CompileQRBHB22VT, PipeLineAnalysis},  // 238
    {"QRBHB5N", "25,1,1,1", CompileQRBHB5N, PipeLineAnalysis},  // 239
    {"RFL50", "8,1,1,1,2,2,1,42,2,2,2,2,2", CompileRFL50, PipeLineAnalysis},  // 240
    {"RFL60", "8,1,1,1,2,2,1,42,2,2,2,2,2,5,5,5", CompileRFL50, PipeLineAnalysis},  // 241
    {"QRBY62", "1,1", CompileQRBY62, PipeLineAnalysis},  // 242
    {"QRBGP24", "24,24,1,1,1,1,1,1,42,42", CompileQRBGP24, PipeLineAnalysis},  // 243
    {"QRBTrigger", "", CompileQRBTrigger, PipeLineAnalysis},  // 244
    {"QRBSpeed", "2", CompileQRBSpeed, nullptr},  // 245
    {"QRBGeneric", "27,1,1,1,28,1,1,1,1", CompileQRBGeneric, PipeLineAnalysis},  // 246
    {"RunProgram", "26,1", CompileRunProgram, nullptr},  // 247
    {"CalFile", "8,1,26,2", CompileCalFile, nullptr},  // 248
    {"FileManage", "26,1", CompileRunProgram, nullptr},  // 249
    {"Randomize", "2", CompileRandomize, nullptr},  // 250
    {"MemoryTest", "8", CompileMemoryTest, nullptr},  // 251
    {"StrainCalc", "8,1,42,42,1,42,2", CompileStrainCalc, nullptr},  // 252
    {"BeginBurstTrigger", "", CompileBeginBurstTrigger, nullptr},  // 253
    {"EndBurstTrigger", "2,1", CompileEndBurstTrigger, nullptr},  // 254
    {"DataEvent", "1,2,2,1", CompileDataEvent, nullptr},  // 255
    {"PeakValley", "8,8,1,8,2", CompilePeakValley, nullptr},  // 256
    {"QRBKC5B", "8,1,1,1,1,42,42", CompileQRBKC5B, PipeLineAnalysis},  // 257
    {"Break", "1", CompileBreak, nullptr},  // 258
    {"RS232LoopBack", "8", CompileRS232LoopBack, nullptr},  // 259
    {"DisplayMenu", "6,1,101", CompileDisplayMenu, nullptr},  // 260
    {"SubMenu", "6,101", CompileSubMenu, nullptr},  // 261
    {"MenuItem", "26,28", CompileMenuItem, nullptr},  // 262
    {"DisplayValue", "26,28", CompileMenuItem, nullptr},  // 263
    {"MenuRecompile", "26,27", CompileMenuItem, nullptr},  // 264
    {"DisplayLine", "26", CompileMenuItem, nullptr},  // 265
    {"MenuPick", "18", CompileMenuPick, nullptr},  // 266
    {"EndSubMenu", "", CompileEndSubMenu, nullptr},  // 267
    {"EndMenu", "", CompileEndMenu, nullptr},  // 268
    {"SatVP", "8,2", CompileSatVP, nullptr},  // 269
    {"VaporPressure", "8,2,2", CompileVaporPressure, nullptr},  // 270
    {"DewPoint", "8,2,2", CompileDewPoint, nullptr},  // 271
    {"WetDryBulb", "8,2,2,2", CompileWetDryBulb, nullptr},  // 272
    {"SetStatus", "26,28", CompileSetStatus, nullptr},  // 273
    {"SetSetting", "26,28", CompileSetSetting, nullptr},  // 274
    {"HydraProbe", "8,2,1,1,2,2", CompileHydraProbe, nullptr},  // 275
    {"SplitStr", "27,26,26,25,1", CompileSplitStr, nullptr},  // 276
    {"InstructionTimes", "27", CompileInstructionTimes, nullptr},  // 277
    {"AngleDegrees", "", DeclarationNoOp, nullptr},  // 278
    {"PreserveVariables", "", CompilePreserveVariables, nullptr},  // 279
    {"FieldCal", "1,8,2,2,2,8,2,2,2", CompileFieldCal, nullptr},  // 280
    {"FieldCalStrain", "1,8,2,2,2,8,2,2,2,2,2", CompileFieldCal, nullptr},  // 281
    {"TimedControl", "28,28,1,28,29,28,1", CompileTimedControl, nullptr},  // 282
    {"MessagesEnable", "27", CompileMessagesEnable, nullptr},  // 283
    {"ShutdownBegin", "", CompileShutdownBegin, nullptr},  // 284
    {"ShutdownEnd", "", CompileShutdownEnd, nullptr},  // 285
    {"SemaphoreGet", "1", CompileSemaphoreGet, nullptr},  // 286
    {"SemaphoreRelease", "1", CompileSemaphoreRelease, nullptr},  // 287
    {"EndSequence", "", CompileEndSequence, nullptr},  // 288
    {"ExitFunction", "", CompileExitSub, nullptr},  // 289
    {"Function", "35", CompileSub, nullptr},  // 290
    {"Return", "34", CompileReturn, nullptr},  // 291
    {"EndFunction", "14", CompileEndSub, nullptr},  // 292
    {"SerialOutBlock", "25,28,25", CompileSerialOutBlock, PipeLineAnalysis},  // 293
    {"SerialInRecord", "25,27,1,1,1,29,1", CompileSerialInRecord, PipeLineAnalysis},  // 294
    {"SerialIn", "33,25,1,28,25", CompileSerialIn, nullptr},  // 295
    {"SolarPosition", "8,28,25,2,2,2,2,2", CompileSolarPosition, nullptr},  // 296
    {"NewFieldNames", "28,26", CompileNewFieldNames, nullptr},  // 297
    {"GetVariables", "29,25,2,2,25,1,26,26,27,25", CompileGetVariables, nullptr},  // 298
    {"SendVariables", "29,25,2,2,25,1,26,26,28,25", CompileSendVariables, nullptr},  // 299
    {"GetDataRecord", "29,25,2,2,25,1,1,1,11,127", CompileGetDataRecord, nullptr},  // 300
    {"AcceptDataRecords", "1,1,11", CompileAcceptDataRecords, nullptr},  // 301
    {"ModemCallback", "29,1,1,25,26,26,1,1,24", CompileModemCallback, nullptr},  // 302
    {"SendFile", "29,25,2,2,25,1,26,26", CompileSendFile, nullptr},  // 303
    {"GetFile", "29,25,2,2,25,1,26,26", CompileGetFile, nullptr},  // 304
    {"ClockReport", "25,2,2", CompileClockReport, nullptr},  // 305
    {"BroadCast", "25,1", CompileBroadCast, nullptr},  // 306
    {"SendGetVariables", "29,25,2,2,25,1,28,1,27,1", CompileSendGetVariables, nullptr},  // 307
    {"Network", "29,1,28,2,2,1,1,27,1,28", CompileNetwork, nullptr},  // 308
    {"DialSequence", "1", CompileDialSequence, nullptr},  // 309
    {"EndDialSequence", "2", CompileEndDialSequence, nullptr},  // 310
    {"SendData", "25,2,2,11,125", CompileSendData, nullptr},  // 311
    {"SendTableDef", "25,2,2,11", CompileSendTableDef, nullptr},  // 312
    {"SerialBrk", "25,25", CompileSerialBrk, nullptr},  // 313
    {"SetSecurity", "1,1,1", CompileSetSecurity, nullptr},  // 314
    {"ModBusMaster", "29,25,1,25,25,28,25,25,1,1,127", CompileModBusMaster, nullptr},  // 315
    {"ModBusClient", "29,25,1,25,25,28,25,25,1,1,127", CompileModBusMaster, nullptr},  // 316
    {"ModBusSlave", "25,1,25,27,24,127", CompileModBusSlave, nullptr},  // 317
    {"ModBusServer", "25,1,25,27,24,127", CompileModBusSlave, nullptr},  // 318
    {"ModemHangup", "1", CompileModemHangup, nullptr},  // 319
    {"EndModemHangup", "", CompileEndModemHangup, nullptr},  // 320
    {"NodixNodes", "1", CompileNodixNodes, nullptr},  // 321
    {"NodixClock", "25", CompileNodixClock, nullptr},  // 322
    {"VoiceBeg", "", CompileVoiceBeg, nullptr},  // 323
    {"EndVoice", "", CompileEndVoice, nullptr},  // 324
    {"VoiceSpeak", "30,1", CompileVoiceSpeak, nullptr},  // 325
    {"VoiceHangup", "", CompileVoiceHangup, nullptr},  // 326
    {"VoiceSetup", "1,1,1,1,1,25", CompileVoiceSetup, nullptr},  // 327
    {"VoicePhrases", "33,26", CompileVoicePhrases, nullptr},  // 328
    {"INSATData", "29,6,25,25", CompileINSATData, nullptr},  // 329
    {"INSATStatus", "29", CompileINSATStatus, nullptr},  // 330
    {"INSATSetup", "29,25,25", CompileINSATSetup, nullptr},  // 331
    {"TelmarixSTSetup", "29,29,25,25,25,25,26,26", CompileTelmarixSTSetup, nullptr},  // 332
    {"TelmarixRandomSetup", "29,25,25,25,26,25", CompileTelmarixRandomSetup, nullptr},  // 333
    {"TelmarixData", "29,6,25,25,25", CompileTelmarixData, nullptr},  // 334
    {"TelmarixStatus", "29", CompileTelmarixStatus, nullptr},  // 335
    {"ArgosData", "29,1,6,1,26", CompileArgosData, nullptr},  // 336
    {"ArgosSetup", "29,1,1,1,1", CompileArgosSetup, nullptr},  // 337
    {"ArgosDataRepeat", "29,1,1,28", CompileArgosDataRepeat, nullptr},  // 338
    {"ArgosTransmit", "29,1", CompileArgosTransmit, nullptr},  // 339
    {"ArgosError", "33", CompileArgosError, nullptr},  // 340
    {"Routes", "8", CompileRoutes, nullptr},  // 341
    {"NewFile", "29,27,127", CompileNewFile, nullptr},  // 342
    {"DataGram", "25,1,1,1,1", CompileDataGram, nullptr},  // 343
    {"StaticRoute", "1,1,1", CompileStaticRoute, nullptr},  // 344
    {"DNP", "1,1,125,125,125,101", CompileDNP, nullptr},  // 345
    {"DNPVariable", "27,1,1,1,1,28,28,1", CompileDNPVariable, nullptr},  // 346
    {"DNPUpdate", "25,25,125,125,125", CompileDNPUpdate, nullptr},  // 347
    {"DnpMaster", "29,25,1,25,25,27,29,29,25,25,25,25,25,25,25", CompileDnpMaster, nullptr},  // 348
    {"EthernetPower", "2", CompileEthernetPower, nullptr},  // 349
    {"IPNetPower", "1,25,125", CompileIPNetPower, nullptr},  // 350
    {"ESSVariables", "", DeclarationNoOp, nullptr},  // 351
    {"ESSInitialize", "127", CompileESSInitialize, nullptr},  // 352
    {"HttpOut", "26", CompileHttpOut, nullptr},  // 353
    {"WebPageBegin", "26,27", CompileWebPageBegin, nullptr},  // 354
    {"WebPageEnd", "", CompileWebPageEnd, nullptr},  // 355
    {"TableHide", "", CompileTableHide, nullptr},  // 356
    {"VWR40", "29,25,2,2,8,25,25,25,25,25,25,1,42,42,108", CompileVWR40, nullptr},  // 357
    {"WBX20", "1,8,127", CompileWBX20, nullptr},  // 358
    {"WBX20RSSI", "1", CompileWBX20RSSI, nullptr},  // 359
    {"WBX20Routes", "1,33", CompileWBX20Routes, nullptr},  // 360
    {"WBX20Diagnostics", "1,29", CompileWBX20Diagnostics, nullptr},  // 361
    {"WaitTriggerSequence", "", CompileWaitTriggerSequence, nullptr},  // 362
    {"TriggerSequence", "1,25,125", CompileTriggerSequence, nullptr},  // 363
    {"RoutersNeighbors", "29", CompileRoutersNeighbors, nullptr},  // 364
    {"IPRoute", "26,25,125", CompileIPRoute, nullptr},  // 365
    {"DHCPRenew", "", CompileDHCPRenew, nullptr},  // 366
    {"EncryptExempt", "1,1", CompileEncryptExempt, nullptr},  // 367
    {"ReadOnly", "", DeclarationNoOp, nullptr},  // 368
    {"SnmpVariable", "", DeclarationNoOp, nullptr},  // 369
    {"ApplyAndRestartSequence", "", CompileApplyAndRestartSequence, nullptr},  // 370
    {"EndApplyAndRestartSequence", "", CompileEndApplyAndRestartSequence, nullptr},  // 371
    {"Debug", "1,1,25,25,26", CompileDebug, nullptr},  // 372
    {"DebugBreak", "", CompileDebugBreak, nullptr},  // 373
    {"DataTableNames", "26", CompileDataTableNames, nullptr},  // 374
    {"MonitorComms", "26,25,25", CompileMonitorComms, nullptr},  // 375
    {"StructureType", "45", DeclarationNoOp, nullptr},  // 376
    {"EndStructureType", "46", DeclarationNoOp, nullptr},  // 377
    {"PortBridge", "25,25", CompilePortBridge, nullptr},  // 378
    {"GoesTable", "26,25,25,25,25,25,25", CompileGoesTable, nullptr},  // 379
    {"GoesField", "25,25,25,25,26", CompileGoesField, nullptr},  // 380
    {"TCPActiveConnections", "26,25,25", CompileTCPActiveConnections, nullptr},  // 381
    {"Restart", "", CompileRestart, nullptr},  // 382
    {"MetaData", "1,26,101,101", CompileMetaData, nullptr},  // 383
    {"LogIP", "26,25", CompileLogIP, nullptr},  // 384
    {"Matrix", "1,27,28,8", CompileMatrix, nullptr},  // 385
    {"GoesCommand", "26,25,25,26", CompileGoesCommand, nullptr},  // 386
    {"MQTTPublishTable", "1,2,2,2,1,148,148,148", CompileMQTTPublishTable, nullptr},  // 387
    {"MQTTConnect", "28", CompileMQTTConnect, nullptr},  // 388
    {"MQTTPublishConstTable", "1", CompileMQTTPublishConstTable, nullptr},  // 389
    {"FactoryDefaultSettings", "", CompileFactoryDefaultSettings, nullptr},  // 390
    {"SMSSend", "29,25,28,28", CompileSMSSend, nullptr},  // 391
    {"", "", CompileEndOfProgram, nullptr},  // 392, instr::kEndOfProgram
};
