// Run-time executors. Word 0 of every CompiledRecord names the routine that runs it on the logger, as
// an index into ExecutorTable (statements/executor_count.h): 0 is invalid (also "no record") and 1 is
// reserved. An executor takes the record and returns the record to run next (0 ends the chain). The
// families name their executors by these constants; the list is left as it is so that the files naming
// them are not rebuilt when an executor is added at the end of ORLC_ADDED_EXECUTORS.
#pragma once

#include <cstdint>

#include "base/memory.h"

using Executor = LoggerAddr (*)(LoggerAddr record);

enum ExecutorIndex : uint32_t {
  kExecutorInvalid = 0,
  kExecutorReserved = 1,
  kExecutorEndOfProgram,
  kExecutorBeginProg,
  kExecutorSequence,
  kExecutorEndSequence,
  kExecutorScanPipeLine,
  kExecutorScanSequential,
  kExecutorNextScanPipeLine,
  kExecutorNextScanSequential,
  kExecutorExitScan,
  kExecutorContinueScan,
  kExecutorExpression,
  kExecutorExpressionSwath,
  // Data tables.
  kExecutorNextRecord,   // passes on to the next record
  kExecutorDataTableNode,
  kExecutorTableNode,
  kExecutorEndTable,
  kExecutorCardOut,
  kExecutorCallTable,
  kExecutorEditTable,
  kExecutorResetTable,
  kExecutorFileMark,
  kExecutorDataEvent,
  kExecutorWorstCase,
  kExecutorMetaData,
  kExecutorDataTableNames,
  kExecutorEndEditTable,  // a CallTable or EditTable record while its table's chain runs
  kExecutorEndChain,    // ends the chain it stands in
  // Subroutines and functions.
  kExecutorRoutine,     // Sub, Function: goes on with the body
  kExecutorCall,
  kExecutorRoutineEnd,  // EndSub, ExitSub, EndFunction, ExitFunction
  kExecutorReturn,
  // The log ring switch.
  kExecutorMessagesEnable,
  // Control structures.
  kExecutorIf,
  kExecutorSelect,
  kExecutorAlternative,
  kExecutorEndIf,
  kExecutorDo,
  kExecutorLoop,
  kExecutorForLong,
  kExecutorForFloat,
  kExecutorForDouble,
  kExecutorNextLong,
  kExecutorNextFloat,
  kExecutorNextDouble,
  kExecutorExitDo,
  kExecutorExitFor,
  kExecutorStop,
  kExecutorLocalAnalog,
  kExecutorBattery,
  kExecutorPanelTemp,
  kExecutorCalibrate,
  // Current, thermistor, thermocouple, period, multiplexer, pulse, port, output, terminal-function and
  // other logger instructions.
  kExecutorCurrentSe,
  kExecutorThermistor,
  kExecutorTCCalc,
  kExecutorPeriodAvg,
  kExecutorWR830,
  kExecutorMX32T,
  kExecutorPulseCount,
  kExecutorPulseCountReset,
  kExecutorPortGet,
  kExecutorReadIO,
  kExecutorWriteIO,
  kExecutorPortsConfig,
  kExecutorPulsePort,
  kExecutorSwitchedOutput,
  kExecutorExciteV,
  kExecutorSetDac,
  kExecutorPwm,
  kExecutorTimerInput,
  kExecutorPortPairConfig,
  kExecutorQuadrature,
  kExecutorBusOpen,
  kExecutorBusRead,
  kExecutorBusWrite,
  kExecutorAbortScan,
  kExecutorFactCal,
  kExecutorRTCData,
  kExecutorLEDOff,
  kExecutorMinionsTest,
  // Sensor conversions, the soil probe, the sun's position and AC power.
  kExecutorPrt,
  kExecutorSatVP,
  kExecutorVaporPressure,
  kExecutorDewPoint,
  kExecutorWetDryBulb,
  kExecutorStrainCalc,
  kExecutorRectPolar,
  kExecutorPeakValley,
  kExecutorHydraProbe,
  kExecutorSolarPosition,
  kExecutorACPower,
  // Delay, the clock and the Data list.
  kExecutorDelay,
  kExecutorRealTime,
  kExecutorClockSet,
  kExecutorRead,
  kExecutorRestore,
  // Files.
  kExecutorFileManage,
  kExecutorCalFile,
  kExecutorNewFile,
  kExecutorCardFlush,
  // Status and setting assignments.
  kExecutorSetFloat,
  kExecutorSetLong,
  kExecutorSetString,
  // TimedControl and SplitStr.
  kExecutorTimedControl,
  kExecutorSplitStr,
  // The other general instructions.
  kExecutorMatrix,
  kExecutorSemaphore,
  kExecutorShutdownBegin,
  kExecutorShutdownEnd,
  kExecutorIPRoute,
  kExecutorDebugBreak,
  kExecutorTcpConnections,
  kExecutorRestart,
  kExecutorRandomize,
  kExecutorBreak,
  kExecutorStationName,
  // Table references.
  kExecutorGetRecord,
  // Histograms, rainflow and level crossings, FFT and evapotranspiration.
  kExecutorHistogram,
  kExecutorHistogram4D,
  kExecutorRainFlow,
  kExecutorLevelCrossing,
  kExecutorFFT,
  kExecutorETsz,
  // Sample and SampleFieldCal.
  kExecutorSampleCopy,
  kExecutorSampleConvert,
  kExecutorSampleUint2,
  kExecutorSampleTableInfo,
  kExecutorSampleEvaluate,
  kExecutorSampleLongToNsec,
  kExecutorSampleFloatToNsec,
  kExecutorSampleRecord,
  kExecutorSampleFieldCal,
  // Move, MoveBytes and Erase.
  kExecutorMoveMixed,
  kExecutorMoveStringToString,
  kExecutorMoveLongToString,
  kExecutorMoveBooleanToString,
  kExecutorMoveFloatToString,
  kExecutorMoveSameType,
  kExecutorMoveToBoolean,
  kExecutorMoveStringToBoolean,
  kExecutorMoveLongToFloat,
  kExecutorMoveStringToFloat,
  kExecutorMoveFloatToLong,
  kExecutorMoveStringToLong,
  kExecutorMoveBytesFirst,
  kExecutorMoveBytes,
  kExecutorErase,
  // Spatial and running statistics.
  kExecutorSpatialStatFloat,
  kExecutorSpatialStatLong,
  kExecutorSortSpa,
  kExecutorRunningAvg,
  kExecutorRunningMax,
  // SubScans.
  kExecutorSubScanPipeLine,
  kExecutorSubScanSequential,
  kExecutorNextSubScanPipeLine,
  kExecutorNextSubScanSequential,
  // Scan triggers, priority blocks and multiplexer selection.
  kExecutorWaitDigTrig,
  kExecutorWaitDigTrigSetMode,
  kExecutorWaitDigTrigWait,
  kExecutorTriggerSequence,
  kExecutorWaitTriggerSequence,
  kExecutorProcHiPri,
  kExecutorEndProcHiPri,
  kExecutorMuxSelect,
  // Modem blocks and Modbus.
  kExecutorEndDialSequence,
  kExecutorModBusMaster,
  // DNP3.
  kExecutorDnp,
  kExecutorDnpUpdate,
  // Table files.
  kExecutorTableFile,
  // Averages, extremes, covariance, median and wind vector.
  kExecutorAverageFamily,
  kExecutorMaxMin,
  kExecutorSampleMaxMin,
  kExecutorCovariance,
  kExecutorMedian,
  kExecutorWindVector,
  // Peer network: record transfer, table readers, network set-up.
  kExecutorGetDataRecordArray,
  kExecutorTableReader,
  kExecutorRoutersNeighbors,
  kExecutorNodixClock,
  kExecutorDataGram,
  kExecutorGPS,
  // Voice modem, wireless network and field renaming.
  kExecutorVoicePhrases,
  kExecutorWBX20,
  kExecutorNewFieldNames,
  // Peripheral-bus modules and bus-level instructions.
  kExecutorXmdAnalog,
  kExecutorKxbStandby,
  kExecutorKxbSpeed,
  kExecutorKxbFileSend,
  // Road-weather and SNMP variables.
  kExecutorESSInitialize,
  // Web pages, HTTP output and MQTT tables.
  kExecutorWebPageBegin,
  kExecutorWebPageEnd,
  kExecutorHttpOut,
  kExecutorMqttPublishTable,
  // The charger, field calibration and SDI-12.
  kExecutorPQ900SendOS,
  kExecutorFieldCal,
  kExecutorSDI12SensorSetup,
  kExecutorSDI12SensorResponse,
  kExecutorSDI12Recorder,
  // Serial-device bus: bus control, output, counter and switch, general I/O and raw devices (executors,
  // chain functions and reset routines).
  kExecutorQrbSpeed,
  kExecutorQrbTrigger,
  kExecutorQrbTriggerFrame,
  kExecutorQrbDelay,
  kExecutorQrbDelayStep,
  kExecutorQrbAnalogOut,
  kExecutorQrbAnalogOutSend,
  kExecutorQrbAnalogOutReset,
  kExecutorQrbAckAnalogOut,
  kExecutorQrbAckAnalogOutSend,
  kExecutorQrbAckAnalogOutReset,
  kExecutorQrbControlOut,
  kExecutorQrbTimedControlOut,
  kExecutorQrbControlOutSend,
  kExecutorQrbControlOutReset,
  kExecutorQrbSwitch,
  kExecutorQrbSwitchTransfer,
  kExecutorQrbRaw,
  kExecutorQrbRawTransfer,
  kExecutorQrbSerialIo,
  kExecutorQrbGeneralIo,
  kExecutorQrbByteOut,
  kExecutorQrbByteOutChain,
  kExecutorQrbByteOutReset,
  kExecutorQrbSelector,
  kExecutorQrbSelectorSend,
  // Serial-device bus: the interval timer, the CAN interface, the reflectometers, serial record capture
  // and block output.
  kExecutorQrbTimer,
  kExecutorQrbTimerTransfer,
  kExecutorQrbCan,
  kExecutorQrbCanBlock,
  kExecutorQrbCanTransfer,
  kExecutorQrbCanBlockTransfer,
  kExecutorQrbCanPass,
  kExecutorRfl,
  kExecutorRfl50Transfer,
  kExecutorRfl60Transfer,
  kExecutorSerialInRecord,
  kExecutorSerialInRecordTransfer,
  kExecutorSerialOutBlockPass,
  // Satellite transmitters and GOES tables.
  kExecutorGoesStatus,
  kExecutorGoesSetup,
  kExecutorGoesGps,
  kExecutorInsatData,
  kExecutorStatusArray,
  kExecutorInsatSetup,
  kExecutorTelmarixRandomSetup,
  kExecutorTelmarixData,
  kExecutorArgosData,
  kExecutorGoesTable,
  kExecutorGoesField,
  kExecutorGoesCommand,
  kExecutorXmdBattery,
  kExecutorXmdAcPower,
  kExecutorXmdPeriodAvg,
  kExecutorXmdTcComp,
  kExecutorXmdOffsetRd,
  kExecutorXmdDelay,
  kExecutorXmdExcite,
  kExecutorXmdMuxSelect,
  kExecutorXmdPulsePort,
  kExecutorXmdSwitch,
  // Vibrating-wire and spectrum modules, module factory calibration.
  kExecutorXmdVx520Read,
  kExecutorXmdVx520RainFlow,
  kExecutorRainFlowSample,
  kExecutorXmdFilt,
  kExecutorXmdFftFilt,
  kExecutorXmdCalRead,
  kExecutorXmdFactCal,
  // Analysers on the module bus; sonic anemometers and gas analysers on the serial-device bus (executors
  // and chain functions).
  kExecutorGxa900,
  kExecutorVelox2,
  kExecutorSonx7bKxb,
  kExecutorSonx7,
  kExecutorSonx7Transfer,
  kExecutorSonx7bQrb,
  kExecutorSonx7bQrbTransfer,
  kExecutorGx640,
  kExecutorGx640Transfer,
  kExecutorGxa,
  kExecutorGxaTransfer,
  kExecutorGx520,
  kExecutorGx520Transfer,
  kExecutorGx520Config,
  kExecutorGx520ConfigTransfer,
  // A new executor goes into ORLC_ADDED_EXECUTORS (statements/executor_count.h), which starts here.
  kExecutorFirstAdded
};

// Runs the executor named by word 0 of `record`; an invalid or unknown index ends the chain (0).
LoggerAddr RunExecutor(LoggerAddr record);

// The logger's run loop over a chain of records; returns 0. The compiler never calls it.
LoggerAddr RunRecordChain(LoggerAddr first);
// Finishes the tables, switches to the running state and runs the chain; returns the last executor's
// result. The compiler never calls it: it is the only place that sets the running state.
LoggerAddr RunCompiledProgram(LoggerAddr first);

// Executors whose records are built by the compiler core.
LoggerAddr RunEndOfProgram(LoggerAddr record);
// Returns the next record (word 1).
LoggerAddr RunNextRecord(LoggerAddr record);
// Returns 0.
LoggerAddr RunEndChain(LoggerAddr record);
