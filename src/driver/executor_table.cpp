#include "statements/executors.h"

#include "statements/executor_count.h"

#include <array>
#include <cstddef>

#include "comms/dnp3_sessions.h"
#include "comms/modbus.h"
#include "comms/road_weather.h"
#include "comms/serial_instructions.h"
#include "comms/serial_record_capture.h"
#include "comms/network_setup.h"
#include "comms/goes_tables.h"
#include "comms/record_transfer.h"
#include "comms/voice_modem.h"
#include "comms/wireless.h"
#include "comms/mqtt_messaging.h"
#include "comms/web_pages.h"
#include "comms/satellite_transmitters.h"
#include "program/log_ring_instructions.h"
#include "program/program_services.h"
#include "base/host_platform.h"
#include "driver/entry.h"
#include "program/control_structures.h"
#include "measure/analog_measurement.h"
#include "measure/background_sequence.h"
#include "measure/bus_analysers.h"
#include "measure/bus_instructions.h"
#include "measure/xmd_analog.h"
#include "measure/xmd_outputs.h"
#include "measure/xmd_power_tc.h"
#include "measure/xmd_factory_cal.h"
#include "measure/xmd_filters.h"
#include "measure/xmd_vibrating_wire.h"
#include "measure/charger.h"
#include "measure/field_calibration.h"
#include "measure/sdi12.h"
#include "measure/current_thermistor.h"
#include "measure/other_logger.h"
#include "measure/period_mux.h"
#include "measure/pulse_port.h"
#include "measure/qrb_control.h"
#include "measure/qrb_can.h"
#include "measure/qrb_devices.h"
#include "measure/qrb_sonic_gas.h"
#include "measure/qrb_reflectometer.h"
#include "measure/qrb_timer.h"
#include "measure/switched_outputs.h"
#include "measure/terminal_functions.h"
#include "program/move.h"
#include "program/running_statistics.h"
#include "program/scan_executors.h"
#include "program/scan_triggers.h"
#include "program/spatial_statistics.h"
#include "program/subscan.h"
#include "program/statement_keywords.h"
#include "program/subroutines.h"
#include "program/clock_instructions.h"
#include "program/conversion_instructions.h"
#include "program/file_instructions.h"
#include "program/general_instructions.h"
#include "program/ac_power.h"
#include "program/hydra_probe.h"
#include "program/solar_position.h"
#include "program/setting_assign.h"
#include "program/split_str.h"
#include "program/timed_control.h"
#include "tables/averages.h"
#include "tables/covariance_median.h"
#include "tables/extremes.h"
#include "tables/sample.h"
#include "tables/table_references.h"
#include "tables/table_runtime.h"
#include "tables/table_storage.h"
#include "tables/table_file_task.h"
#include "tables/evapotranspiration.h"
#include "tables/fft.h"
#include "tables/histogram.h"
#include "tables/rainflow.h"
#include "tables/tables_services.h"
#include "tables/wind_vector.h"

namespace {

// Each routine stands beside the index it serves, so that families adding executors cannot shift
// another family's rows.
// A row's routine, marked when the row gives nullptr for it: such a row does not compile (below), since
// its records would end their chains silently. The mark goes by the type of what is given, since a
// routine's address is no constant to compare with null in the sanitizer build.
struct RowRoutine {
  Executor routine = nullptr;
  bool none = false;
  constexpr RowRoutine(Executor given) : routine(given) {}
  constexpr RowRoutine(std::nullptr_t) : none(true) {}
};

struct ExecutorRow {
  uint32_t index;
  RowRoutine routine;
};

constexpr ExecutorRow kExecutorRows[] = {
    {kExecutorEndOfProgram, RunEndOfProgram},
    // Scans and sequences.
    {kExecutorBeginProg, ExecBeginProg},
    {kExecutorSequence, ExecSequence},
    {kExecutorEndSequence, ExecEndSequence},
    {kExecutorScanPipeLine, ExecScanPipeLine},
    {kExecutorScanSequential, ExecScanSequential},
    {kExecutorNextScanPipeLine, ExecNextScanPipeLine},
    {kExecutorNextScanSequential, ExecNextScanSequential},
    {kExecutorExitScan, ExecExitScan},
    {kExecutorContinueScan, ExecContinueScan},
    {kExecutorExpression, ExecExpression},
    {kExecutorExpressionSwath, ExecExpressionSwath},
    // Data tables: OpenInterval, FillStop, DataTime and ApplyAndRestartSequence pass on;
    // EndApplyAndRestartSequence ends its chain.
    {kExecutorNextRecord, RunNextRecord},
    {kExecutorEndChain, RunEndChain},
    {kExecutorDataTableNode, RunDataTableNode},
    {kExecutorTableNode, RunTableNode},
    {kExecutorEndTable, RunEndTable},
    {kExecutorCardOut, RunCardOut},
    {kExecutorCallTable, RunCallTable},
    {kExecutorEditTable, RunEditTable},
    {kExecutorEndEditTable, EndEditTable},
    {kExecutorResetTable, RunResetTable},
    {kExecutorFileMark, RunFileMark},
    {kExecutorDataEvent, RunDataEvent},
    {kExecutorWorstCase, RunWorstCase},
    {kExecutorMetaData, RunMetaData},
    {kExecutorDataTableNames, RunDataTableNames},
    // Subroutines and functions.
    {kExecutorRoutine, ExecRoutine},
    {kExecutorCall, ExecCall},
    {kExecutorRoutineEnd, ExecRoutineEnd},
    {kExecutorReturn, ExecReturn},
    // The log ring switch.
    {kExecutorMessagesEnable, RunMessagesEnable},
    // Control structures.
    {kExecutorIf, ExecIf},
    {kExecutorSelect, ExecSelect},
    {kExecutorAlternative, ExecAlternative},
    {kExecutorEndIf, ExecEndIf},
    {kExecutorDo, ExecDo},
    {kExecutorLoop, ExecLoop},
    {kExecutorForLong, ExecForLong},
    {kExecutorForFloat, ExecForFloat},
    {kExecutorForDouble, ExecForDouble},
    {kExecutorNextLong, ExecNextLong},
    {kExecutorNextFloat, ExecNextFloat},
    {kExecutorNextDouble, ExecNextDouble},
    {kExecutorExitDo, ExecExitDo},
    {kExecutorExitFor, ExecExitFor},
    {kExecutorStop, ExecStop},
    // Local analog measurements and the background sequence.
    {kExecutorLocalAnalog, ExecLocalAnalogMeasurement},
    {kExecutorBattery, ExecBattery},
    {kExecutorPanelTemp, ExecPanelTemp},
    {kExecutorCalibrate, ExecCalibrate},
    // Current, thermistor, thermocouple, period, multiplexer, pulse, port, output, terminal-function and
    // other logger instructions; PWM, TimerInput, PortPairConfig, Quadrature, LEDOff and MinionsTest have
    // only hardware work and pass on.
    {kExecutorCurrentSe, ExecCurrentSe},
    {kExecutorThermistor, ExecThermistor},
    {kExecutorTCCalc, ExecTCCalc},
    {kExecutorPeriodAvg, ExecPeriodAvg},
    {kExecutorWR830, ExecWR830},
    {kExecutorMX32T, ExecMX32T},
    {kExecutorPulseCount, ExecPulseCount},
    {kExecutorPulseCountReset, ExecPulseCountReset},
    {kExecutorPortGet, ExecPortGet},
    {kExecutorReadIO, ExecReadIO},
    {kExecutorWriteIO, ExecWriteIO},
    {kExecutorPortsConfig, ExecPortsConfig},
    {kExecutorPulsePort, ExecPulsePort},
    {kExecutorSwitchedOutput, ExecSwitchedOutput},
    {kExecutorExciteV, ExecExciteV},
    {kExecutorSetDac, ExecSetDac},
    {kExecutorPwm, RunNextRecord},
    {kExecutorTimerInput, RunNextRecord},
    {kExecutorPortPairConfig, RunNextRecord},
    {kExecutorQuadrature, RunNextRecord},
    {kExecutorBusOpen, ExecBusOpen},
    {kExecutorBusRead, ExecBusRead},
    {kExecutorBusWrite, ExecBusWrite},
    {kExecutorAbortScan, ExecAbortScan},
    {kExecutorFactCal, ExecFactCal},
    {kExecutorRTCData, ExecRTCData},
    {kExecutorLEDOff, RunNextRecord},
    {kExecutorMinionsTest, RunNextRecord},
    // Sensor conversions, the soil probe, the sun's position and AC power.
    {kExecutorPrt, ExecPrt},
    {kExecutorSatVP, ExecSatVP},
    {kExecutorVaporPressure, ExecVaporPressure},
    {kExecutorDewPoint, ExecDewPoint},
    {kExecutorWetDryBulb, ExecWetDryBulb},
    {kExecutorStrainCalc, ExecStrainCalc},
    {kExecutorRectPolar, ExecRectPolar},
    {kExecutorPeakValley, ExecPeakValley},
    {kExecutorHydraProbe, ExecHydraProbe},
    {kExecutorSolarPosition, ExecSolarPosition},
    {kExecutorACPower, ExecACPower},
    // Delay, the clock and the Data list.
    {kExecutorDelay, ExecDelay},
    {kExecutorRealTime, ExecRealTime},
    {kExecutorClockSet, ExecClockSet},
    {kExecutorRead, ExecRead},
    {kExecutorRestore, ExecRestore},
    // Files.
    {kExecutorFileManage, ExecFileManage},
    {kExecutorCalFile, ExecCalFile},
    {kExecutorNewFile, ExecNewFile},
    {kExecutorCardFlush, ExecCardFlush},
    // Status and setting assignments.
    {kExecutorSetFloat, ExecSetFloat},
    {kExecutorSetLong, ExecSetLong},
    {kExecutorSetString, ExecSetString},
    // TimedControl and SplitStr.
    {kExecutorTimedControl, ExecTimedControl},
    {kExecutorSplitStr, ExecSplitStr},
    // The other general instructions: most pass on; ShutdownEnd ends the shutdown chain.
    {kExecutorMatrix, RunNextRecord},
    {kExecutorSemaphore, RunNextRecord},
    {kExecutorShutdownBegin, RunNextRecord},
    {kExecutorShutdownEnd, RunEndChain},
    {kExecutorIPRoute, ExecIPRoute},
    {kExecutorDebugBreak, ExecDebugBreak},
    {kExecutorTcpConnections, RunNextRecord},
    {kExecutorRestart, RunNextRecord},
    {kExecutorRandomize, ExecRandomize},
    {kExecutorBreak, ExecBreak},
    {kExecutorStationName, RunNextRecord},
    // Table references.
    {kExecutorGetRecord, RunGetRecord},
    // Histograms, rainflow and level crossings, FFT and evapotranspiration.
    {kExecutorHistogram, RunHistogram},
    {kExecutorHistogram4D, RunHistogram4D},
    {kExecutorRainFlow, RunRainFlow},
    {kExecutorLevelCrossing, RunLevelCrossing},
    {kExecutorFFT, RunFFT},
    {kExecutorETsz, RunETsz},
    // Sample and SampleFieldCal.
    {kExecutorSampleCopy, RunSampleCopy},
    {kExecutorSampleConvert, RunSampleConvert},
    {kExecutorSampleUint2, RunSampleUint2},
    {kExecutorSampleTableInfo, RunSampleTableInfo},
    {kExecutorSampleEvaluate, RunSampleEvaluate},
    {kExecutorSampleLongToNsec, RunSampleLongToNsec},
    {kExecutorSampleFloatToNsec, RunSampleFloatToNsec},
    {kExecutorSampleRecord, RunSampleRecord},
    {kExecutorSampleFieldCal, RunSampleFieldCal},
    // Move, MoveBytes and Erase.
    {kExecutorMoveMixed, ExecMoveMixed},
    {kExecutorMoveStringToString, ExecMoveStringToString},
    {kExecutorMoveLongToString, ExecMoveLongToString},
    {kExecutorMoveBooleanToString, ExecMoveBooleanToString},
    {kExecutorMoveFloatToString, ExecMoveFloatToString},
    {kExecutorMoveSameType, ExecMoveSameType},
    {kExecutorMoveToBoolean, ExecMoveToBoolean},
    {kExecutorMoveStringToBoolean, ExecMoveStringToBoolean},
    {kExecutorMoveLongToFloat, ExecMoveLongToFloat},
    {kExecutorMoveStringToFloat, ExecMoveStringToFloat},
    {kExecutorMoveFloatToLong, ExecMoveFloatToLong},
    {kExecutorMoveStringToLong, ExecMoveStringToLong},
    {kExecutorMoveBytesFirst, ExecMoveBytesFirst},
    {kExecutorMoveBytes, ExecMoveBytes},
    {kExecutorErase, ExecErase},
    // Spatial and running statistics.
    {kExecutorSpatialStatFloat, ExecSpatialStatFloat},
    {kExecutorSpatialStatLong, ExecSpatialStatLong},
    {kExecutorSortSpa, ExecSortSpa},
    {kExecutorRunningAvg, ExecRunningAvg},
    {kExecutorRunningMax, ExecRunningMax},
    // SubScans.
    {kExecutorSubScanPipeLine, ExecSubScanPipeLine},
    {kExecutorSubScanSequential, ExecSubScanSequential},
    {kExecutorNextSubScanPipeLine, ExecNextSubScanPipeLine},
    {kExecutorNextSubScanSequential, ExecNextSubScanSequential},
    // Scan triggers, priority blocks and multiplexer selection.
    {kExecutorWaitDigTrig, ExecWaitDigTrig},
    {kExecutorWaitDigTrigSetMode, ExecWaitDigTrigSetMode},
    {kExecutorWaitDigTrigWait, ExecWaitDigTrigWait},
    {kExecutorTriggerSequence, ExecTriggerSequence},
    {kExecutorWaitTriggerSequence, ExecWaitTriggerSequence},
    {kExecutorProcHiPri, ExecProcHiPri},
    {kExecutorEndProcHiPri, ExecEndProcHiPri},
    {kExecutorMuxSelect, ExecMuxSelect},
    // Modem blocks and Modbus.
    {kExecutorEndDialSequence, ExecEndDialSequence},
    {kExecutorModBusMaster, RunModBusMaster},
    // DNP3.
    {kExecutorDnp, RunDnp},
    {kExecutorDnpUpdate, RunDnpUpdate},
    // Table files.
    {kExecutorTableFile, TableFileExecute},
    // Averages, extremes, covariance, median and wind vector.
    {kExecutorAverageFamily, RunAverageFamily},
    {kExecutorMaxMin, RunMaxMin},
    {kExecutorSampleMaxMin, RunSampleMaxMin},
    {kExecutorCovariance, RunCovariance},
    {kExecutorMedian, RunMedian},
    {kExecutorWindVector, RunWindVector},
    // Peer network: record transfer, table readers, network set-up.
    {kExecutorGetDataRecordArray, RunGetDataRecordArray},
    {kExecutorTableReader, RunTableReader},
    {kExecutorRoutersNeighbors, RunRoutersNeighbors},
    {kExecutorNodixClock, RunNodixClock},
    {kExecutorDataGram, RunDataGram},
    {kExecutorGPS, RunGPS},
    // Voice modem, wireless network and field renaming.
    {kExecutorVoicePhrases, ExecVoicePhrases},
    {kExecutorWBX20, ExecWBX20},
    {kExecutorNewFieldNames, ExecNewFieldNames},
    // Peripheral-bus modules and bus-level instructions.
    {kExecutorXmdAnalog, ExecXmdAnalog},
    {kExecutorKxbStandby, ExecKxbStandby},
    {kExecutorKxbSpeed, ExecKxbSpeed},
    {kExecutorKxbFileSend, ExecKxbFileSend},
    // Road-weather and SNMP variables.
    {kExecutorESSInitialize, ExecEssInitialize},
    // Web pages, HTTP output and MQTT tables.
    {kExecutorWebPageBegin, ExecWebPageBegin},
    {kExecutorWebPageEnd, ExecWebPageEnd},
    {kExecutorHttpOut, ExecHttpOut},
    {kExecutorMqttPublishTable, ExecMqttPublishTable},
    // The charger, field calibration and SDI-12.
    {kExecutorPQ900SendOS, ExecPQ900SendOS},
    {kExecutorFieldCal, ExecFieldCal},
    {kExecutorSDI12SensorSetup, ExecSDI12SensorSetup},
    {kExecutorSDI12SensorResponse, ExecSDI12SensorResponse},
    {kExecutorSDI12Recorder, ExecSDI12Recorder},
    // Serial-device bus: bus control, output, counter and switch, general I/O and raw devices.
    {kExecutorQrbSpeed, ExecQrbSpeed},
    {kExecutorQrbTrigger, ExecQrbTrigger},
    {kExecutorQrbTriggerFrame, QrbTriggerFrame},
    {kExecutorQrbDelay, ExecQrbDelay},
    {kExecutorQrbDelayStep, QrbDelayStep},
    {kExecutorQrbAnalogOut, ExecQrbAnalogOut},
    {kExecutorQrbAnalogOutSend, QrbAnalogOutSend},
    {kExecutorQrbAnalogOutReset, QrbAnalogOutReset},
    {kExecutorQrbAckAnalogOut, ExecQrbAckAnalogOut},
    {kExecutorQrbAckAnalogOutSend, QrbAckAnalogOutSend},
    {kExecutorQrbAckAnalogOutReset, QrbAckAnalogOutReset},
    {kExecutorQrbControlOut, ExecQrbControlOut},
    {kExecutorQrbTimedControlOut, ExecQrbTimedControlOut},
    {kExecutorQrbControlOutSend, QrbControlOutSend},
    {kExecutorQrbControlOutReset, QrbControlOutReset},
    {kExecutorQrbSwitch, ExecQrbSwitch},
    {kExecutorQrbSwitchTransfer, QrbSwitchTransfer},
    {kExecutorQrbRaw, ExecQrbRaw},
    {kExecutorQrbRawTransfer, QrbRawTransfer},
    {kExecutorQrbSerialIo, ExecQrbSerialIo},
    {kExecutorQrbGeneralIo, ExecQrbGeneralIo},
    {kExecutorQrbByteOut, ExecQrbByteOut},
    {kExecutorQrbByteOutChain, QrbByteOutChain},
    {kExecutorQrbByteOutReset, QrbByteOutReset},
    {kExecutorQrbSelector, ExecQrbSelector},
    {kExecutorQrbSelectorSend, QrbSelectorSend},
    // Serial-device bus: the interval timer, the CAN interface, the reflectometers, serial record capture
    // and block output.
    {kExecutorQrbTimer, ExecQrbTimer},
    {kExecutorQrbTimerTransfer, QrbTimerTransfer},
    {kExecutorQrbCan, ExecQrbCan},
    {kExecutorQrbCanBlock, ExecQrbCanBlock},
    {kExecutorQrbCanTransfer, QrbCanTransfer},
    {kExecutorQrbCanBlockTransfer, QrbCanBlockTransfer},
    {kExecutorQrbCanPass, QrbCanPass},
    {kExecutorRfl, ExecRfl},
    {kExecutorRfl50Transfer, Rfl50Transfer},
    {kExecutorRfl60Transfer, Rfl60Transfer},
    {kExecutorSerialInRecord, ExecSerialInRecord},
    {kExecutorSerialInRecordTransfer, SerialInRecordTransfer},
    {kExecutorSerialOutBlockPass, SerialOutBlockPass},
    // Satellite transmitters and GOES tables.
    {kExecutorGoesStatus, RunGoesStatus},
    {kExecutorGoesSetup, RunGoesSetup},
    {kExecutorGoesGps, RunGoesGps},
    {kExecutorInsatData, RunInsatData},
    {kExecutorStatusArray, RunStatusArray},
    {kExecutorInsatSetup, RunInsatSetup},
    {kExecutorTelmarixRandomSetup, RunTelmarixRandomSetup},
    {kExecutorTelmarixData, RunTelmarixData},
    {kExecutorArgosData, RunArgosData},
    {kExecutorGoesTable, RunGoesTable},
    {kExecutorGoesField, RunGoesField},
    {kExecutorGoesCommand, RunGoesCommand},
    // Peripheral-bus module power, period, thermocouple and offset instructions.
    {kExecutorXmdBattery, ExecXmdBattery},
    {kExecutorXmdAcPower, ExecXmdAcPower},
    {kExecutorXmdPeriodAvg, ExecXmdPeriodAvg},
    {kExecutorXmdTcComp, ExecXmdTcComp},
    {kExecutorXmdOffsetRd, ExecXmdOffsetRd},
    // Peripheral-bus module delay, excitation, multiplexer, pulse and switch instructions.
    {kExecutorXmdDelay, ExecXmdDelay},
    {kExecutorXmdExcite, ExecXmdExcite},
    {kExecutorXmdMuxSelect, ExecXmdMuxSelect},
    {kExecutorXmdPulsePort, ExecXmdPulsePort},
    {kExecutorXmdSwitch, ExecXmdSwitch},
    // Vibrating-wire and spectrum modules, module factory calibration.
    {kExecutorXmdVx520Read, ExecXmdVx520Read},
    {kExecutorXmdVx520RainFlow, ExecXmdVx520RainFlow},
    {kExecutorRainFlowSample, ExecRainFlowSample},
    {kExecutorXmdFilt, ExecXmdFilt},
    {kExecutorXmdFftFilt, ExecXmdFftFilt},
    {kExecutorXmdCalRead, ExecXmdCalRead},
    {kExecutorXmdFactCal, ExecXmdFactCal},
    // Analysers on the module bus; sonic anemometers and gas analysers on the serial-device bus.
    {kExecutorGxa900, ExecGxa900},
    {kExecutorVelox2, ExecVelox2},
    {kExecutorSonx7bKxb, ExecSonx7bKxb},
    {kExecutorSonx7, ExecSonx7},
    {kExecutorSonx7Transfer, Sonx7Transfer},
    {kExecutorSonx7bQrb, ExecSonx7bQrb},
    {kExecutorSonx7bQrbTransfer, Sonx7bQrbTransfer},
    {kExecutorGx640, ExecGx640},
    {kExecutorGx640Transfer, Gx640Transfer},
    {kExecutorGxa, ExecGxa},
    {kExecutorGxaTransfer, GxaTransfer},
    {kExecutorGx520, ExecGx520},
    {kExecutorGx520Transfer, Gx520Transfer},
    {kExecutorGx520Config, ExecGx520Config},
    {kExecutorGx520ConfigTransfer, Gx520ConfigTransfer},
};

constexpr std::array<Executor, kExecutorCount> BuildExecutorTable() {
  std::array<Executor, kExecutorCount> table{};
  for (const ExecutorRow& row : kExecutorRows) table[row.index] = row.routine.routine;
  return table;
}

// The checks of the rows name the first index at fault where they fail: the index is the template
// argument the compiler prints (`ExecutorTakenTwice<kExecutorGx520>`), of the logger's list or of
// ORLC_ADDED_EXECUTORS (`AddedExecutorWithoutRow<kExecutorBeep>`); kExecutorCount stands for none.
//  - without a row: an index named but served by no routine would end its chain silently at run time;
//    every index but the invalid and the reserved one has its routine (RunNextRecord for a record that
//    only passes on);
//  - taken twice: a second row for an index, or a row for the invalid or the reserved index;
//  - without a routine: a row written with nullptr for its routine (RowRoutine's mark).
struct FirstIndexesAtFault {
  uint32_t withoutRow = kExecutorCount;
  uint32_t takenTwice = kExecutorCount;
  uint32_t withoutRoutine = kExecutorCount;
};
constexpr FirstIndexesAtFault FindIndexesAtFault() {
  FirstIndexesAtFault first;
  std::array<bool, kExecutorCount> taken{};
  taken[kExecutorInvalid] = taken[kExecutorReserved] = true;
  for (const ExecutorRow& row : kExecutorRows) {
    if (taken[row.index] && first.takenTwice == kExecutorCount) first.takenTwice = row.index;
    if (row.routine.none && first.withoutRoutine == kExecutorCount) first.withoutRoutine = row.index;
    taken[row.index] = true;
  }
  for (uint32_t index = kExecutorReserved + 1; index < kExecutorCount && first.withoutRow == kExecutorCount; ++index)
    if (!taken[index]) first.withoutRow = index;
  return first;
}
constexpr FirstIndexesAtFault kAtFault = FindIndexesAtFault();

// The index as one of the logger's list, or as an added one; the other gives the value that stands for
// none.
constexpr ExecutorIndex AsLoggerIndex(uint32_t index) {
  return static_cast<ExecutorIndex>(index < kExecutorFirstAdded ? index : kExecutorFirstAdded);
}
constexpr AddedExecutorIndex AsAddedIndex(uint32_t index) {
  return static_cast<AddedExecutorIndex>(index >= kExecutorFirstAdded ? index : kExecutorCount);
}

// Each check is a template pair, ExecutorWithoutRow and AddedExecutorWithoutRow for the first, and so on.
#define ORLC_EXECUTOR_INDEX_CHECK(Check, first, what)                                      \
  template <ExecutorIndex Index>                                                          \
  struct Executor##Check {                                                                \
    static_assert(Index == kExecutorFirstAdded, "this executor index " what);             \
    static constexpr bool ok = true;                                                      \
  };                                                                                      \
  template <AddedExecutorIndex Index>                                                     \
  struct AddedExecutor##Check {                                                           \
    static_assert(Index == kExecutorCount, "this executor of ORLC_ADDED_EXECUTORS " what); \
    static constexpr bool ok = true;                                                      \
  };                                                                                      \
  static_assert(Executor##Check<AsLoggerIndex(kAtFault.first)>::ok &&                     \
                AddedExecutor##Check<AsAddedIndex(kAtFault.first)>::ok);
ORLC_EXECUTOR_INDEX_CHECK(WithoutRow, withoutRow, "has no row in kExecutorRows")
ORLC_EXECUTOR_INDEX_CHECK(TakenTwice, takenTwice,
                          "has a second row in kExecutorRows (the invalid and the reserved index have none)")
ORLC_EXECUTOR_INDEX_CHECK(WithoutRoutine, withoutRoutine, "has a row in kExecutorRows whose routine is nullptr")
#undef ORLC_EXECUTOR_INDEX_CHECK

}  // namespace

constexpr std::array<Executor, kExecutorCount> kBuiltExecutorTable = BuildExecutorTable();
const std::array<Executor, kExecutorCount> ExecutorTable = kBuiltExecutorTable;

LoggerAddr RunNextRecord(LoggerAddr record) { return LoadAt<uint32_t>(HostPtr<uint32_t>(record) + 1); }

LoggerAddr RunEndChain(LoggerAddr) { return 0; }

LoggerAddr RunExecutor(LoggerAddr record) {
  if (record == 0) return 0;
  uint32_t index = LoadAt<uint32_t>(HostPtr(record));
  if (index >= kExecutorCount || ExecutorTable[index] == nullptr) return 0;
  HostRecordRuns(record);
  return ExecutorTable[index](record);
}

LoggerAddr RunRecordChain(LoggerAddr first) {
  for (LoggerAddr r = first; r != 0;) r = RunExecutor(r);
  return 0;
}

LoggerAddr RunCompiledProgram(LoggerAddr first) {
  FinishDataTables();
  gRunState = 1;
  HostRunStarts();
  StartSlowSequenceTasks();
  LoggerAddr result = 0;
  for (LoggerAddr r = first; r != 0; r = result) result = RunExecutor(r);
  return result;
}

// When the program stops, partial frames of card tables are written out.
LoggerAddr RunEndOfProgram(LoggerAddr) {
  FlushTablesToCard(1);
  return 0;
}
