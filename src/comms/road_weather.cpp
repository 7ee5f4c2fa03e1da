/*
 * Maps road-weather (ESS) objects and SNMP identifiers onto program variables at compile time, and
 * reads and writes them at run time. CheckEssVariables walks EssObjectList, checking or declaring
 * a global for each object with a dimension. ParseSnmpVariable reads a statement naming a
 * variable, an identifier, a type and access. It inserts a record into a table kept in ascending
 * identifier order, with a parallel entry table naming the variable. Built-in records head that
 * table, which must not exist before CheckEssVariables runs. At run time an object is found and
 * selected, then SnmpGet or SnmpSet act on the selection.
 */
#include "comms/road_weather.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "comms/comms_services.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/road_weather.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "base/text_util.h"
#include "base/text_util.h"
#include "values/address_lookup.h"
#include "values/data_types.h"
#include "values/variables.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"

// One row per ESS object: value type, dimension (1 a single value, 10 or 20 a column of that many,
// 0 no variable), name, block code (negative for block objects) and error value. CheckEssVariables
// copies the block code to the entry's data offset and the error value to its constant. For
// objects that get a variable, the offset is then replaced by the variable's.
const EssObject EssObjectList[kEssObjectCount] = {
    {kEssLong, 1, "essTypeofStation", 0, 0},
    {kEssLong, 1, "essAtmosphericPressure", 0, 65535},
    {kEssLong, 1, "essAvgWindDirection", 0, 361},
    {kEssLong, 1, "essAvgWindSpeed", 0, 65535},
    {kEssLong, 1, "essMaxWindGustSpeed", 0, 65535},
    {kEssLong, 1, "essMaxWindGustDir", 0, 361},
    {kEssLong, 1, "essRelativeHumidity", 0, 101},
    {kEssLong, 1, "essPrecipRate", 0, 65535},
    {kEssLong, 1, "essSnowfallAccumRate", 0, 0},
    {kEssLong, 1, "essPrecipitationOneHour", 0, 65535},
    {kEssLong, 1, "essPrecipitationThreeHours", 0, 65535},
    {kEssLong, 1, "essPrecipitationSixHours", 0, 65535},
    {kEssLong, 1, "essPrecipitationTwelveHours", 0, 65535},
    {kEssLong, 1, "essPrecipitation24Hours", 0, 65535},
    {kEssLong, 1, "essInstantaneousTerrestrialRadiation", 0, 0},
    {kEssLong, 1, "essInstantaneousSolarRadiation", 0, 0},
    {kEssLong, 1, "essSolarRadiation", 0, 0},
    {kEssLong, 1, "essTotalRadiation", 0, 0},
    {kEssLong, 1, "essTotalSun", 0, 0},
    {kEssLong, 1, "essNtcipCategory", 0, 0},
    {kEssString, 1, "essNtcipSiteDescription", 0, 0},
    {kEssLong, 1, "essLatitude", 0, 90000001},
    {kEssLong, 1, "essLongitude", 0, 180000001},
    {kEssLong, 1, "essVehicleSpeed", 0, 65535},
    {kEssLong, 1, "essVehicleBearing", 0, 0},
    {kEssLong, 1, "essOdometer", 0, 0},
    {kEssLong, 1, "essReferenceHeight", 0, 1001},
    {kEssLong, 1, "essPressureHeight", 0, 1001},
    {kEssLong, 1, "essWindSensorHeight", 0, 1001},
    {kEssLong, 1, "essSpotWindDirection", 0, 361},
    {kEssLong, 1, "essSpotWindSpeed", 0, 65535},
    {kEssLong, 1, "essWindSituation", 0, 0},
    {kEssLong, 1, "windSensorTableNumSensors", 0, 0},
    {kEssLong, 0, "windSensorIndex", 0, 0},
    {kEssLong, 10, "windSensorHeight", 0, 1001},
    {kEssString, 10, "windSensorLocation", 0, 0},
    {kEssLong, 10, "windSensorAvgSpeed", 0, 65535},
    {kEssLong, 10, "windSensorAvgDirection", 0, 361},
    {kEssLong, 10, "windSensorSpotSpeed", 0, 65535},
    {kEssLong, 10, "windSensorSpotDirection", 0, 361},
    {kEssLong, 10, "windSensorGustSpeed", 0, 65535},
    {kEssLong, 10, "windSensorGustDirection", 0, 361},
    {kEssLong, 10, "windSensorSituation", 0, 0},
    {kEssLong, 1, "essNumTemperatureSensors", 0, 0},
    {kEssLong, 0, "essTemperatureSensorIndex", 0, 0},
    {kEssLong, 10, "essTemperatureSensorHeight", 0, 1001},
    {kEssLong, 10, "essAirTemperature", 0, 1001},
    {kEssLong, 1, "essWetbulbTemp", 0, 1001},
    {kEssLong, 1, "essDewpointTemp", 0, 1001},
    {kEssLong, 1, "essMaxTemp", 0, 1001},
    {kEssLong, 1, "essMinTemp", 0, 1001},
    {kEssLong, 1, "essWaterDepth", 0, 0},
    {kEssLong, 1, "essAdjacentSnowDepth", 0, 0},
    {kEssLong, 1, "essRoadwaySnowDepth", 0, 0},
    {kEssLong, 1, "essRoadwaySnowPackDepth", 0, 0},
    {kEssLong, 1, "essPrecipYesNo", 0, 0},
    {kEssLong, 1, "essPrecipSituation", 0, 0},
    {kEssLong, 1, "essIceThickness", 0, 0},
    {kEssLong, 1, "essPrecipitationStartTime", 0, 0},
    {kEssLong, 1, "essPrecipitationEndTime", 0, 0},
    {kEssLong, 1, "precipitationSensorModelInformation", 0, 0},
    {kEssLong, 1, "waterLevelSensorTableNumSensors", 0, 0},
    {kEssLong, 0, "waterLevelSensorIndex", 0, 0},
    {kEssLong, 10, "waterLevelSensorReading", 0, 0},
    {kEssLong, 1, "essCloudSituation", 0, 0},
    {kEssLong, 1, "essTotalRadiationPeriod", 0, 0},
    {kEssLong, 1, "essVisibility", 0, 0},
    {kEssLong, 1, "essVisibilitySituation", 0, 0},
    {kEssLong, 1, "numEssPavementSensors", 0, 0},
    {kEssLong, 0, "essPavementSensorIndex", 0, 0},
    {kEssString, 10, "essPavementSensorLocation", 0, 0},
    {kEssLong, 10, "essPavementType", 0, 0},
    {kEssLong, 10, "essPavementElevation", 0, 0},
    {kEssLong, 10, "essPavementExposure", 0, 0},
    {kEssLong, 10, "essPavementSensorType", 0, 0},
    {kEssLong, 10, "essSurfaceStatus", 0, 0},
    {kEssLong, 10, "essSurfaceTemperature", 0, 1001},
    {kEssLong, 10, "essPavementTemperature", 0, 1001},
    {kEssLong, 10, "essSurfaceWaterDepth", 0, 0},
    {kEssLong, 10, "essSurfaceSalinity", 0, 0},
    {kEssLong, 10, "essSurfaceConductivity", 0, 0},
    {kEssLong, 10, "essSurfaceFreezePoint", 0, 0},
    {kEssLong, 10, "essSurfaceBlackIceSignal", 0, 0},
    {kEssLong, 10, "essPavementSensorError", 0, 0},
    {kEssLong, 10, "essSurfaceIceOrWaterDepth", 0, 0},
    {kEssLong, 10, "essSurfaceConductivityV2", 0, 0},
    {kEssLong, 10, "pavementSensorModelInformation", 0, 0},
    {kEssLong, 10, "pavementSensorTemperatureDepth", 0, 0},
    {kEssLong, 1, "numEssSubSurfaceSensors", 0, 0},
    {kEssLong, 0, "essSubSurfaceSensorIndex", 0, 0},
    {kEssString, 20, "essSubSurfaceSensorLocation", 0, 0},
    {kEssLong, 20, "essSubSurfaceType", 0, 0},
    {kEssLong, 20, "essSubSurfaceSensorDepth", 0, 0},
    {kEssLong, 20, "essSubSurfaceTemperature", 0, 1001},
    {kEssLong, 20, "essSubSurfaceMoisture", 0, 0},
    {kEssLong, 20, "essSubSurfaceSensorError", 0, 0},
    {kEssString, 0, "essPavementBlock", -4, 0},
    {kEssString, 0, "essSubsurfaceData", -5, 0},
    {kEssString, 0, "essPavementV3Block", -10, 0},
    {kEssLong, 1, "essMobileFriction", 0, 0},
    {kEssLong, 1, "essMobileObservationGroundState", 0, 0},
    {kEssLong, 1, "essMobileObservationPavement", 0, 0},
    {kEssLong, 1, "numEssTreatments", 0, 0},
    {kEssLong, 0, "essPavementTreatmentIndex", 0, 0},
    {kEssLong, 10, "essPaveTreatProductType", 0, 0},
    {kEssLong, 10, "essPaveTreatProductForm", 0, 0},
    {kEssLong, 10, "essPercentProductMix", 0, 0},
    {kEssLong, 1, "essPaveTreatmentAmount", 0, 0},
    {kEssLong, 1, "essPaveTreatmentWidth", 0, 0},
    {kEssString, 0, "pavementTreatmentBlock", -6, 0},
    {kEssLong, 1, "ptsOperationalMode", 0, 0},
    {kEssLong, 1, "ptsCommandState", 0, 0},
    {kEssLong, 1, "ptsSprayerState", 0, 0},
    {kEssLong, 1, "ptsSignalDuration", 0, 0},
    {kEssLong, 1, "ptsSignalEventCount", 0, 0},
    {kEssLong, 1, "ptsLastSignalEvent", 0, 0},
    {kEssLong, 1, "ptsActiveEventCount", 0, 0},
    {kEssLong, 1, "ptsInactiveEventCount", 0, 0},
    {kEssLong, 1, "ptsLastActiveEvent", 0, 0},
    {kEssLong, 1, "ptsLastInactiveEvent", 0, 0},
    {kEssLong, 1, "ptsError", 0, 0},
    {kEssLong, 1, "ptsMonitoringDetectors", 0, 0},
    {kEssLong, 1, "ptsOperationalModeV3", 0, 0},
    {kEssLong, 1, "ptsCommandStateV3", 0, 0},
    {kEssLong, 1, "essCO", 0, 0},
    {kEssLong, 1, "essCO2", 0, 0},
    {kEssLong, 1, "essNO", 0, 0},
    {kEssLong, 1, "essNO2", 0, 0},
    {kEssLong, 1, "essSO2", 0, 0},
    {kEssLong, 1, "essO3", 0, 0},
    {kEssLong, 1, "essPM10", 0, 0},
    {kEssString, 0, "essAirQualityData", -7, 0},
    {kEssLong, 1, "essSnapshotNumberOfCameras", 0, 0},
    {kEssLong, 0, "essSnapshotCameraIndex", 0, 0},
    {kEssString, 10, "essSnapshotCameraDescription", 0, 0},
    {kEssString, 10, "essSnapshotCameraStoragePath", 0, 0},
    {kEssLong, 10, "essSnapshotCameraCommand", 0, 0},
    {kEssLong, 10, "essSnapshotCameraError", 0, 0},
    {kEssString, 10, "essSnapshotCameraFilename", 0, 0},
    {kEssLong, 1, "essDoorStatus", 0, 0},
    {kEssLong, 1, "essBatteryStatus", 0, 0},
    {kEssLong, 1, "essLineVolts", 0, 0},
    {kEssString, 0, "essStationMetaDataBlock", -1, 0},
    {kEssString, 0, "essWeatherBlock", -2, 0},
    {kEssString, 0, "essMobileBlock", -3, 0},
    {kEssString, 0, "essStationMetaDataV3Block", -8, 0},
    {kEssString, 0, "essWeatherV3Block", -9, 0},
    {kEssLong, 1, "globalSetIDParameter", 0, 0},
    {kEssLong, 1, "globalMaxModules", 0, 0},
    {kEssLong, 0, "moduleNumber", 0, 0},
    {kEssOid, 20, "moduleDeviceNode", 0, 0},
    {kEssString, 20, "moduleMake", 0, 0},
    {kEssString, 20, "moduleModel", 0, 0},
    {kEssString, 20, "moduleVersion", 0, 0},
    {kEssLong, 20, "moduleType", 0, 0},
    {kEssString, 1, "controller_baseStandards", 0, 0},
    {kEssLong, 1, "dbCreateTransaction", 0, 0},
    {kEssLong, 1, "dbVerifyStatus", 0, 0},
    {kEssString, 1, "dbVerifyError", 0, 0},
    {kEssLong, 1, "globalTime", 0, 0},
    {kEssLong, 1, "globalDaylightSaving", 0, 0},
    {kEssLong, 1, "maxTimeBaseScheduleEntries", 0, 0},
    {kEssLong, 0, "timeBaseScheduleNumber", 0, 0},
    {kEssLong, 10, "timeBaseScheduleMonth", 0, 0},
    {kEssLong, 10, "timeBaseScheduleDay", 0, 0},
    {kEssLong, 10, "timeBaseScheduleDate", 0, 0},
    {kEssLong, 10, "timeBaseScheduleDayPlan", 0, 0},
    {kEssLong, 1, "maxDayPlans", 0, 0},
    {kEssLong, 1, "maxDayPlanEvents", 0, 0},
    {kEssLong, 0, "dayPlanNumber", 0, 0},
    {kEssLong, 10, "dayPlanEventNumber", 0, 0},
    {kEssLong, 10, "dayPlanHour", 0, 0},
    {kEssLong, 10, "dayPlanMinute", 0, 0},
    {kEssOid, 10, "dayPlanActionNumberOID", 0, 0},
    {kEssLong, 1, "dayPlanStatus", 0, 0},
    {kEssLong, 1, "timeBaseScheduleTable_status", 0, 0},
    {kEssLong, 1, "globalLocalTimeDifferential", 0, 0},
    {kEssLong, 1, "controller_standardTimeZone", 0, 0},
    {kEssLong, 1, "controller_localTime", 0, 0},
    {kEssLong, 1, "maxEventLogConfigs", 0, 0},
    {kEssLong, 0, "eventConfigID", 0, 0},
    {kEssLong, 10, "eventConfigClass", 0, 0},
    {kEssLong, 10, "eventConfigMode", 0, 0},
    {kEssLong, 10, "eventConfigCompareValue", 0, 0},
    {kEssLong, 10, "eventConfigCompareValue2", 0, 0},
    {kEssOid, 10, "eventConfigCompareOID", 0, 0},
    {kEssOid, 10, "eventConfigLogOID", 0, 0},
    {kEssLong, 10, "eventConfigAction", 0, 0},
    {kEssLong, 10, "eventConfigStatus", 0, 0},
    {kEssLong, 1, "maxEventLogSize", 0, 0},
    {kEssLong, 10, "eventLogClass", 0, 0},
    {kEssLong, 0, "eventLogNumber", 0, 0},
    {kEssLong, 10, "eventLogID", 0, 0},
    {kEssLong, 10, "eventLogTime", 0, 0},
    {kEssLong, 10, "eventLogValue", 0, 0},
    {kEssLong, 1, "maxEventClasses", 0, 0},
    {kEssLong, 0, "eventClassNumber", 0, 0},
    {kEssLong, 10, "eventClassLimit", 0, 0},
    {kEssLong, 10, "eventClassClearTime", 0, 0},
    {kEssString, 10, "eventClassDescription", 0, 0},
    {kEssLong, 10, "eventClassNumRowsInLog", 0, 0},
    {kEssLong, 10, "eventClassNumEvents", 0, 0},
    {kEssLong, 1, "numEvents", 0, 0},
    {kEssString, 1, "communityNameAdmin", 0, 0},
    {kEssLong, 1, "communityNamesMax", 0, 0},
    {kEssLong, 0, "communityNameIndex", 0, 0},
    {kEssString, 10, "communityNameUser", 0, 0},
    {kEssLong, 10, "communityNameAccessMask", 0, 0},
    {kEssLong, 1, "AuxIOTable_numDigitalPorts", 0, 0},
    {kEssLong, 1, "AuxIOTable_numAnalogPorts", 0, 0},
    {kEssLong, 1, "auxIO_portType", 0, 0},
    {kEssLong, 1, "auxIO_portNumber", 0, 0},
    {kEssString, 1, "auxIO_description", 0, 0},
    {kEssLong, 1, "auxIO_resolution", 0, 0},
    {kEssLong, 1, "auxIO_value", 0, 0},
    {kEssLong, 1, "auxIO_portDirection", 0, 0},
    {kEssLong, 1, "auxIO_lastCommandedState", 0, 0},
};

namespace {

// Bytes of each ESS string, terminator included; the error message speaks of 255 characters.
constexpr uint32_t kStringBytes = 256;
// Longs held per element of an OID-typed object.
constexpr uint32_t kOidLongs = 16;
// Top bit of an entry's constant marks a variable bound by ParseSnmpVariable; its low 16 bits then
// hold the string length.
constexpr uint32_t kSnmpVariableMark = 0x80000000u;
// valueKind of records whose values are integers; SnmpSet range-checks only these.
constexpr uint32_t kValueInteger = 2;
constexpr uint32_t kValueOctets = 3;

// A built-in record: identifier, value type, access, and an optional single low-high range for
// sets.
struct BuiltinOid {
  std::vector<uint16_t> oid;
  uint8_t type;
  uint16_t access;
  bool ranged;
  int32_t low, high;
};
const BuiltinOid kBuiltinOids[] = {
    {{1, 3, 6, 1, 2, 1, 1, 1, 0}, kEssString, kSnmpReadOnly, true, 0, 255},
    {{1, 3, 6, 1, 2, 1, 1, 2, 0}, kEssOid, kSnmpReadOnly, false, 0, 0},
    {{1, 3, 6, 1, 2, 1, 1, 3, 0}, 0, kSnmpReadOnly, false, 0, 0},
    {{1, 3, 6, 1, 2, 1, 1, 4, 0}, kEssString, kSnmpReadWrite, true, 0, 255},
    {{1, 3, 6, 1, 2, 1, 1, 5, 0}, kEssString, kSnmpReadWrite, true, 0, 255},
    {{1, 3, 6, 1, 2, 1, 1, 6, 0}, kEssString, kSnmpReadWrite, true, 0, 255},
    {{1, 3, 6, 1, 2, 1, 1, 7, 0}, kEssLong, kSnmpReadOnly, true, 0, 127},
    {{1, 3, 6, 1, 4, 1, 1206, 4, 2, 5, 1, 2, 1, 0}, kEssLong, kSnmpReadOnly, true, 0, 3},
};
// Without ESS variables the first seven built-in records head the table, with them only the first.
// The record at index 7 is the ESS object, used only as a bound in PlaceSnmpRecord.
constexpr int kBuiltinWithoutEss = 7;
constexpr int kBuiltinWithEss = 1;
constexpr int kEssObjectRecord = 7;
// No declared identifier may sort below this one.
const uint16_t kLowestUserOid[] = {1, 3, 6, 1, 2, 1, 1, 7, 0};

struct RoadWeatherState {
  LoggerAddr essList;  // kEssObjectCount entries and a terminator
  int32_t essCount;
  LoggerAddr records;  // SnmpOidRecord
  LoggerAddr entries;  // one EssVariableEntry per record
  int32_t recordCount;
  int32_t belowEss;    // SnmpVariable objects below the ESS object
};
RoadWeatherState gRoadWeather;
LoggerAddr gEmptyCommunityNames = 0;

// A new compile starts with no ESS list and no record table.
void ResetRoadWeather() { gRoadWeather = RoadWeatherState{}; }
CompileStateReset gReset(&ResetRoadWeather);

// Type word for error messages: OID objects are declared as Long, each element being a block of
// longs.
const char* TypeWord(uint8_t type) {
  return type == kEssString ? "String" : type == kEssLong || type == kEssOid ? "Long" : "Float";
}

// Heap copy of a name with its terminator, given as a logger address.
LoggerAddr CopyName(const char* name) {
  size_t n = std::strlen(name);
  auto* copy = static_cast<char*>(MemAlloc(static_cast<int32_t>(n + 1)));
  std::memcpy(copy, name, n + 1);
  return AddrOf(copy);
}

// Elements of a variable: strings count whole strings.
uint32_t ElementCount(const VariableRecord& v) {
  if (v.descriptor.type != kTypeString) return v.count;
  // For strings the count is divided by the string length: 768 bytes of 256-byte strings give 3,
  // and a length of 0 or less gives 0.
  int32_t length = InnermostDimension(&v.descriptor);
  return length > 0 ? v.count / static_cast<uint32_t>(length) : 0;
}

// Records and entries are parallel arrays: index i of one belongs to index i of the other.
SnmpOidRecord* Records() { return HostPtr<SnmpOidRecord>(gRoadWeather.records); }
EssVariableEntry* Entries() { return HostPtr<EssVariableEntry>(gRoadWeather.entries); }

// Zeroes the record first so unused identifier parts and checks are 0; a ranged record gets one
// inclusive range, which SnmpSetCheck applies.
void FillRecord(SnmpOidRecord* r, const BuiltinOid& b) {
  std::memset(r, 0, sizeof *r);
  r->length = static_cast<uint8_t>(b.oid.size());
  std::copy(b.oid.begin(), b.oid.end(), r->oid);
  r->type = b.type;
  r->access = b.access;
  r->valueKind = b.type == kEssString ? kValueOctets : kValueInteger;
  if (b.ranged) {
    r->checkMode = 1;
    r->checkCount = 1;
    r->checks[0] = b.low;
    r->checks[1] = b.high;
  }
}

// The record table with the built-in records that head it.
void MakeRecordTable() {
  // With ESS variables declared, one built-in record heads the table, otherwise seven.
  int count = gRoadWeather.essList != 0 ? kBuiltinWithEss : kBuiltinWithoutEss;
  auto* records = static_cast<SnmpOidRecord*>(MemAlloc(count * static_cast<int32_t>(sizeof(SnmpOidRecord))));
  auto* entries =
      static_cast<EssVariableEntry*>(MemAlloc(count * static_cast<int32_t>(sizeof(EssVariableEntry))));
  for (int i = 0; i < count; ++i) FillRecord(records + i, kBuiltinOids[i]);
  // The second record becomes writable; the table holds one only without road-weather variables.
  if (count >= 2) records[1].access = kSnmpReadWrite;
  gRoadWeather.records = AddrOf(records);
  gRoadWeather.entries = AddrOf(entries);
  gRoadWeather.recordCount = count;
}

// The statement's words, split as pass 1 splits statements.
std::vector<std::string> Tokens(const char* text) {
  // Carriage returns split words as the statement separators do, and runs of them make no empty
  // words.
  std::vector<std::string> tokens;
  const char* p = text;
  while (*p != '\0') {
    while (*p != '\0' && (*p == '\r' || std::strchr(kStatementSeparators, *p) != nullptr)) ++p;
    const char* start = p;
    while (*p != '\0' && *p != '\r' && std::strchr(kStatementSeparators, *p) == nullptr) ++p;
    if (p > start) tokens.emplace_back(start, p);
  }
  return tokens;
}

// The whole word must be a base-10 number: '12' reads 12, while '12x' and '' fail and leave *value
// as it was. Values beyond 32 bits are clamped to INT32_MIN or INT32_MAX.
bool ReadNumber(const std::string& token, int32_t* value) {
  const char* p = token.c_str();
  char* end = nullptr;
  long long v = std::strtoll(p, &end, 10);
  if (end == p || *end != '\0') return false;
  *value = static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
  return true;
}

// The components of a dotted identifier (at most 18); false when it is none.
bool ReadOid(const std::string& token, std::vector<uint16_t>* oid) {
  // A leading dot is skipped, so '.1.3.6' and '1.3.6' read alike. Each part must be 1 to 5 digits
  // and at most 65535, so '1..3', '1.3.' and '1.70000' all fail. On failure *oid keeps the parts
  // read so far, which ParseSnmpVariable clears.
  size_t i = token[0] == '.' ? 1 : 0;
  while (i <= token.size()) {
    size_t dot = token.find('.', i);
    if (dot == std::string::npos) dot = token.size();
    std::string part = token.substr(i, dot - i);
    if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos)
      return false;
    unsigned long v = std::strtoul(part.c_str(), nullptr, 10);
    // A 19th part fails.
    if (v > 0xFFFF || oid->size() >= 18) return false;
    oid->push_back(static_cast<uint16_t>(v));
    i = dot + 1;
  }
  return !oid->empty();
}

bool SameWord(const std::string& token, const char* word) { return StrEqualNoCase(token.c_str(), word) == 0; }

}  // namespace

int CompareOid(const uint16_t* a, int countA, const uint16_t* b, int countB) {
  for (int i = 0; i < std::min(countA, countB); ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return countA == countB ? 0 : countA < countB ? -1 : 1;
}

// A negative index means no global of that name.
int32_t FindGlobalVariableByName(const char* name) { return FindGlobalVariableIndex(name, true); }

// Builds the ESS list and binds each object with a dimension to the global of the same name. An
// existing global must have the right type, 256-byte strings and the right element count, or an
// error names the fault and the entry keeps its block code as offset. A missing global is
// declared. Must run before any SNMP variable statement, or the check at the end reports it.
void CheckEssVariables(int32_t declaringKind) {
  auto* list = static_cast<EssVariableEntry*>(
      MemAlloc((kEssObjectCount + 1) * static_cast<int32_t>(sizeof(EssVariableEntry))));
  gRoadWeather.essList = AddrOf(list);
  gRoadWeather.essCount = kEssObjectCount;
  for (int i = 0; i < kEssObjectCount; ++i) {
    const EssObject& object = EssObjectList[i];
    EssVariableEntry& entry = list[i];
    entry.type = object.type;
    entry.dimension = object.dimension;
    entry.name = CopyName(object.name);
    entry.dataOffset = object.blockCode;
    entry.constant = object.errorValue;
    // Objects with dimension 0, such as the index and block objects, get no variable.
    if (object.dimension == 0) continue;

    DataType type = object.type == kEssString ? kTypeString : kTypeLong;
    // An OID object needs 16 longs per element: moduleDeviceNode, dimension 20, needs 320.
    uint32_t elements = object.type == kEssOid ? object.dimension * kOidLongs : object.dimension;
    int32_t index = FindGlobalVariableByName(object.name);
    if (index >= 0) {
      VariableRecord& v = gVariables[index];
      if (v.descriptor.type != type) {
        ReportError("ESS variable %s must be declared as %s", object.name, TypeWord(object.type));
      } else if (type == kTypeString && InnermostDimension(&v.descriptor) != static_cast<int32_t>(kStringBytes)) {
        ReportError("ESS variable of type string must be of size %d", static_cast<int>(kStringBytes - 1));
      } else if (ElementCount(v) != elements) {
        ReportError("ESS variable %s must be dimensioned as %d", object.name, static_cast<int>(elements));
      } else {
        entry.dataOffset = static_cast<int32_t>(v.wordOffset * 4);
        entry.area = static_cast<uint8_t>(v.area);
      }
      // The variable is marked referenced whether or not it passed the checks.
      v.flags = static_cast<uint16_t>(v.flags & ~kVariableNotReferenced);
      continue;
    }
    uint32_t dims[3] = {elements, 1, 1};
    // windSensorLocation (10 strings) gets dimCount 2 and 256-byte elements; essLatitude gets
    // dimCount 0 and 4 bytes.
    uint32_t dimCount = type == kTypeString ? (elements > 1 ? 2 : 1) : (elements > 1 ? 1 : 0);
    uint32_t size = type == kTypeString ? kStringBytes : 4;
    // The dimension count goes in the top byte of the kind word, with the caller's declaring kind
    // below it.
    FieldRecord* d = CreateVariable(dims, object.name, nullptr, (dimCount << 24) | static_cast<uint32_t>(declaringKind),
                                    size, 0, type, -1, 0);
    // When declaring fails the entry keeps its block code as its offset.
    if (d == nullptr) continue;
    VariableRecord* v = VariableRecordOf(d);
    entry.dataOffset = static_cast<int32_t>(v->wordOffset * 4);
    entry.area = static_cast<uint8_t>(v->area);
    v->flags = static_cast<uint16_t>(v->flags & ~kVariableNotReferenced);
  }
  if (gRoadWeather.records != 0) ReportError("SNMP variables already declared.");
}

namespace {

// The record's place among the table's ascending identifiers, the tables grown to hold it. An identifier
// below the lowest one allowed, or one declared already, is reported and keeps the record and entry it
// was given: the statement is still read through, so that its variable is declared and checked like any
// other, with a record of its own outside the table.
void PlaceSnmpRecord(const std::vector<uint16_t>& oid, SnmpOidRecord** record, EssVariableEntry** entry) {
  // The built-in records are made with the first SNMP variable; whether the ESS list exists by
  // then sets how many.
  if (gRoadWeather.records == 0) MakeRecordTable();
  const bool ess = gRoadWeather.essList != 0;
  const uint16_t* essOid = kBuiltinOids[kEssObjectRecord].oid.data();
  const int essLength = static_cast<int>(kBuiltinOids[kEssObjectRecord].oid.size());
  const int length = static_cast<int>(oid.size());
  // With ESS variables too the bound is the last system object: an identifier between it and the ESS
  // object is taken, and counted as below the ESS subtree.
  if (CompareOid(oid.data(), length, kLowestUserOid, static_cast<int>(std::size(kLowestUserOid))) < 0) {
    ReportError("SNMP OID must be greater than 1.3.6.1.2.1.1.7");
    return;
  }
  int32_t count = gRoadWeather.recordCount;
  // The table is kept in ascending order: the place is found by halving, so that a program's identifiers,
  // usually declared in ascending order, cost no more each than the last.
  int32_t place = 0;
  // With records A < B < C and a new one between A and B: middle 1 (B) sorts above it, so end
  // becomes 1. Middle 0 (A) sorts below, so place becomes 1, and the record goes in at 1.
  for (int32_t end = count; place < end;) {
    const int32_t middle = place + (end - place) / 2;
    const SnmpOidRecord& r = Records()[middle];
    const int c = CompareOid(oid.data(), length, r.oid, r.length);
    if (c == 0) {
      ReportError("Illegal OID since already declared.");
      return;
    }
    if (c < 0) end = middle;
    else place = middle + 1;
  }
  // MemGrow may move both arrays, so every pointer from Records() or Entries() taken before this
  // is stale; the new addresses go back into gRoadWeather below.
  auto* records = static_cast<SnmpOidRecord*>(
      MemGrow(Records(), (count + 1) * static_cast<int32_t>(sizeof(SnmpOidRecord))));
  auto* entries = static_cast<EssVariableEntry*>(
      MemGrow(Entries(), (count + 1) * static_cast<int32_t>(sizeof(EssVariableEntry))));
  // Both arrays shift in step to stay parallel. The opened slot still holds old bytes, which
  // ParseSnmpVariable and BindSnmpVariable clear.
  std::memmove(records + place + 1, records + place, static_cast<size_t>(count - place) * sizeof *records);
  std::memmove(entries + place + 1, entries + place, static_cast<size_t>(count - place) * sizeof *entries);
  gRoadWeather.records = AddrOf(records);
  gRoadWeather.entries = AddrOf(entries);
  gRoadWeather.recordCount = count + 1;
  if (ess && CompareOid(oid.data(), length, essOid, essLength) < 0) gRoadWeather.belowEss += 1;
  *record = &records[place];
  *entry = &entries[place];
}

// The value type: a keyword, or the variable's own. Answers whether a FLOAT value goes as an octet string.
bool ReadSnmpType(const std::vector<std::string>& tokens, size_t& at, int32_t index, SnmpOidRecord& record) {
  DataType variableType = index >= 0 ? gVariables[index].descriptor.type : 0;
  bool floatFlag = false;
  bool typed = true;
  // The keyword, when present, is used up by moving at past it; FLOAT is sent with the
  // octet-string type code.
  if (at < tokens.size() && SameWord(tokens[at], "INTEGER")) record.type = 2;
  else if (at < tokens.size() && SameWord(tokens[at], "STRING")) record.type = 4;
  else if (at < tokens.size() && SameWord(tokens[at], "COUNTER")) record.type = 0x41;
  else if (at < tokens.size() && SameWord(tokens[at], "TIMETICKS")) record.type = 0x43;
  else if (at < tokens.size() && SameWord(tokens[at], "OPAQUE")) record.type = 0x44;
  else if (at < tokens.size() && SameWord(tokens[at], "GAUGE")) record.type = 0x42;
  else if (at < tokens.size() && SameWord(tokens[at], "FLOAT")) record.type = 4, floatFlag = true;
  else typed = false;
  if (typed) {
    ++at;
  } else {
    // Without a keyword, a string or float variable gets the octet code; any other variable, or
    // none declared, gets the integer code.
    bool textual = variableType == kTypeString || variableType == kTypeFloat;
    record.type = index >= 0 && textual ? 4 : 2;
    floatFlag = index >= 0 && variableType == kTypeFloat;
  }
  return floatFlag;
}

// Write access and the values that a set may give.
void ReadSnmpAccess(const std::vector<std::string>& tokens, size_t at, SnmpOidRecord& record) {
  // Scans the rest of the statement. RWRITE makes the record writable and, unless it carries
  // octets, gives it the full 32-bit range so any integer set passes. RANGES takes low-high pairs
  // and VALUES single values, up to kSnmpChecks numbers, ending at the first non-number; either
  // ends the scan. 'RANGES 0 10 20' keeps one range and leaves 20 unused.
  bool writable = false;
  for (; at < tokens.size(); ++at) {
    if (SameWord(tokens[at], "RWRITE")) {
      writable = true;
      record.access = kSnmpReadWrite;
      if (record.type != 4) {
        record.checkMode = 1;
        record.checkCount = 1;
        record.checks[0] = INT32_MIN;
        record.checks[1] = INT32_MAX;
      }
      continue;
    }
    bool ranges = SameWord(tokens[at], "RANGES");
    if (ranges || SameWord(tokens[at], "VALUES")) {
      uint32_t n = 0;
      for (++at; at < tokens.size() && n < kSnmpChecks; ++at) {
        int32_t v = 0;
        if (!ReadNumber(tokens[at], &v)) break;
        record.checks[n++] = v;
      }
      // Mode 1 counts pairs, mode 2 single values.
      record.checkMode = ranges ? 1 : 2;
      record.checkCount = ranges ? n / 2 : n;
      break;
    }
    // Any other word after RWRITE turns checking off (mode 0), which also lets every value
    // through.
    if (writable) record.checkMode = 0;
  }
}

// The variable behind the object: the declared one (`index`) checked against it, or one made for it;
// the entry then names it.
void BindSnmpVariable(const std::string& name, int32_t index, int32_t dimension, const SnmpOidRecord& record,
                      bool floatFlag, EssVariableEntry& entry) {
  // The entry starts cleared, so when no variable can be had it stays empty and EntryValueAddress
  // finds no value for it.
  std::memset(&entry, 0, sizeof entry);
  VariableRecord* v = nullptr;
  if (index >= 0) {
    v = &gVariables[index];
    // A declared variable needs at least the stated number of elements.
    if (dimension > static_cast<int32_t>(v->count))
      ReportError("Variable array must be dimensioned at least %d", dimension);
    DataType variableType = v->descriptor.type;
    bool textual = variableType == kTypeString || variableType == kTypeFloat;
    // An octet object needs a string variable unless FLOAT was given; an integer object refuses
    // string and float variables. A float variable with FLOAT passes both tests.
    if ((record.type == 4 && variableType != kTypeString && !floatFlag) || (record.type != 4 && textual))
      ReportError("Miss match of types");
  } else {
    // The variable takes the stated dimension; only the list entry's byte holds at most 255.
    uint32_t elements = static_cast<uint32_t>(std::max(dimension, 1));
    uint32_t dims[3] = {elements, 1, 1};
    // FLOAT makes a float variable, an octet type a string, anything else a long.
    DataType type = floatFlag ? kTypeFloat : record.type == 4 ? kTypeString : kTypeLong;
    uint32_t dimCount = type == kTypeString ? (elements > 1 ? 2 : 1) : (elements > 1 ? 1 : 0);
    uint32_t size = type == kTypeString ? kStringBytes : 4;
    FieldRecord* d = CreateVariable(dims, name.c_str(), nullptr, (dimCount << 24) | kKindPublic, size, 0, type, -1, 0);
    if (d != nullptr) v = VariableRecordOf(d);
  }
  if (v == nullptr) return;
  entry.name = v->descriptor.name;
  // The entry's byte holds at most 255, so a 300-element array is recorded as 255 elements and
  // instances above 255 fall outside it.
  entry.dimension = static_cast<uint8_t>(std::min<uint32_t>(ElementCount(*v), 255));
  entry.type = static_cast<uint8_t>(v->descriptor.type);
  entry.dataOffset = static_cast<int32_t>(v->wordOffset * 4);
  entry.area = static_cast<uint8_t>(v->area);
  // Marked as an SNMP variable; a string variable's byte length goes in the low bits for
  // EntryStringLength.
  entry.constant = kSnmpVariableMark;
  if (v->descriptor.type == kTypeString)
    entry.constant |= static_cast<uint32_t>(std::max(InnermostDimension(&v->descriptor), 0));
}

}  // namespace

// Reads a statement of words: name, optional dimension, identifier, optional type, then access
// words. It declares or checks the variable and places its record in the table. A refused
// identifier, or one already taken, leaves the record in locals that are dropped at return.
void ParseSnmpVariable(const char* text) {
  std::vector<std::string> tokens = Tokens(text);
  size_t at = 0;
  if (tokens.empty()) {
    ReportError("Illegal object id.");
    return;
  }
  const std::string name = tokens[at++];
  int32_t index = FindGlobalVariableByName(name.c_str());
  uint32_t declared = index >= 0 ? ElementCount(gVariables[index]) : 0;

  int32_t dimension = 1;
  // A word without a dot is taken as the dimension; if it is not a number the dimension stays 1
  // and the word is still used up.
  if (at < tokens.size() && tokens[at].find('.') == std::string::npos) {
    ReadNumber(tokens[at++], &dimension);
  }
  std::vector<uint16_t> oid;
  // An identifier missing, without a ".", or refused for its parts (more than 18, or one above 65535)
  // leaves the record out of the table, but the statement is read through, so that its variable is
  // declared and checked all the same.
  const bool present = at < tokens.size() && tokens[at].find('.') != std::string::npos;
  const bool readable = present && ReadOid(tokens[at], &oid);
  if (!readable) {
    ReportError("Illegal object id.");
    oid.clear();
  }
  // The word where the identifier should be is used up even when it was refused.
  if (at < tokens.size()) ++at;
  if (index >= 0 && dimension > static_cast<int32_t>(declared))
    ReportError("Dimension %d is > than already declared %d", dimension, static_cast<int>(declared));
  // The identifier gets one more part: 0 for a single value, or 255 for an array whose instances
  // are 1-based element numbers. Dimension 4 with 1.3.6.1.4.1.9 is stored as 1.3.6.1.4.1.9.255.
  oid.push_back(dimension < 2 ? 0 : 255);

  SnmpOidRecord unplacedRecord{};
  EssVariableEntry unplacedEntry{};
  SnmpOidRecord* placed = &unplacedRecord;
  EssVariableEntry* placedEntry = &unplacedEntry;
  // PlaceSnmpRecord leaves both pointers on the locals when it reports an error.
  if (readable) PlaceSnmpRecord(oid, &placed, &placedEntry);

  SnmpOidRecord& record = *placed;
  std::memset(&record, 0, sizeof record);
  std::copy(oid.begin(), oid.end(), record.oid);
  record.length = static_cast<uint8_t>(oid.size());
  record.access = kSnmpReadOnly;
  const bool floatFlag = ReadSnmpType(tokens, at, index, record);
  // Only the octet type code is stored as octets; every other type is integer and range-checked on
  // set.
  record.valueKind = record.type == 4 ? kValueOctets : kValueInteger;
  ReadSnmpAccess(tokens, at, record);
  BindSnmpVariable(name, index, dimension, record, floatFlag, *placedEntry);
}

// The count is 0 until CheckEssVariables has run, then kEssObjectCount.
const EssVariableEntry* EssVariables(int32_t* count) {
  *count = gRoadWeather.essCount;
  return HostPtr<const EssVariableEntry>(gRoadWeather.essList);
}

// Count and base of the record table, in ascending identifier order.
const SnmpOidRecord* SnmpRecords(int32_t* count) {
  *count = gRoadWeather.recordCount;
  return Records();
}

const EssVariableEntry* SnmpRecordEntries() { return Entries(); }

// Linear scan of the ascending table, where base is a record's identifier without its last part (0
// or 255). An exact lookup needs the request to start with base and name a valid instance: for an
// array with dimension 4, base.3 is found and base.5 is not. A single value matches base or
// base.0. A next lookup returns an array record while the request's instance is below its
// dimension. Otherwise it returns the first record whose whole identifier sorts after the request,
// or -1.
int32_t FindSnmpObject(const uint16_t* oid, int length, bool next) {
  for (int32_t i = 0; i < gRoadWeather.recordCount; ++i) {
    const SnmpOidRecord& r = Records()[i];
    int base = std::max(r.length - 1, 0);
    int c = CompareOid(oid, std::min(length, base), r.oid, base);
    if (length >= base && c == 0) {
      // A table object's instance is a 1-based element of its variable.
      const EssVariableEntry& e = Entries()[i];
      bool table = r.oid[base] == 255;
      int32_t instance = length > base ? oid[base] : 0;
      bool inside = table ? instance >= 1 && instance <= std::max<int32_t>(e.dimension, 1) : instance == 0;
      if (!next) return inside ? i : -1;
      if (table && length > base && instance < e.dimension) return i;
      continue;
    }
    if (next && CompareOid(oid, length, r.oid, r.length) < 0) return i;
  }
  return -1;
}

// Returns 0 to let a set through and 10 to refuse it. Mode 0 accepts anything. Mode 1 needs an
// inclusive range holding the value and mode 2 an equal value, the count capped to the checks
// array. With ranges 0-10 and 20-30, 15 is refused and 25 accepted.
int32_t SnmpSetCheck(const SnmpOidRecord& r, int32_t value) {
  constexpr int32_t kWrongValue = 10;
  if (r.checkMode == 0) return 0;
  uint32_t n = std::min<uint32_t>(r.checkCount, r.checkMode == 1 ? kSnmpChecks / 2 : kSnmpChecks);
  for (uint32_t i = 0; i < n; ++i) {
    if (r.checkMode == 1 && value >= r.checks[2 * i] && value <= r.checks[2 * i + 1]) return 0;
    if (r.checkMode == 2 && value == r.checks[i]) return 0;
  }
  return kWrongValue;
}

namespace {

// Record chosen by SelectSnmpObject; SnmpGet and SnmpSet act on it, so a select must come first.
// -1 means none.
int32_t gSelectedRecord = -1;
CompileStateReset gSnmpSelectionReset([] { gSelectedRecord = -1; });

constexpr int64_t kSecondsFrom1970To1990 = 631152000;
constexpr int32_t kDaylightSavingEnabled = 3;

// The value of an entry's variable at element `element`, 0 when it has none.
LoggerAddr EntryValueAddress(const EssVariableEntry& e, int32_t element) {
  // Index and block objects have dimension 0 and so no value; a negative offset is a block code.
  if (e.dimension == 0 || e.dataOffset < 0 || element < 0 || element >= e.dimension) return 0;
  // The low bit of the area picks one of two data-area bases.
  LoggerAddr base = gDataAreaBase[e.area & 1];
  if (base == 0) return 0;
  int32_t elementBytes = e.type == kEssString ? static_cast<int32_t>(EntryStringLength(e)) : 4;
  // An OID element spans 16 longs, so element 2 of an OID object lies 128 bytes past its offset; a
  // string element spans its string length.
  int32_t step = e.type == kEssOid ? static_cast<int32_t>(kOidLongs) * 4 : elementBytes;
  return base + static_cast<uint32_t>(e.dataOffset) + static_cast<uint32_t>(element * step);
}

// A LONG of the ESS variable list by its object name (0 when it is not declared).
int32_t EssLong(const char* name) {
  int32_t count = 0;
  const EssVariableEntry* list = EssVariables(&count);
  // Linear search by exact, case-sensitive name; element 0 is read.
  for (int32_t i = 0; list != nullptr && i < count; ++i) {
    if (list[i].name == 0 || std::strcmp(HostPtr<const char>(list[i].name), name) != 0) continue;
    LoggerAddr at = EntryValueAddress(list[i], 0);
    return at != 0 ? LoadAt<int32_t>(HostPtr(at)) : 0;
  }
  return 0;
}

// The 0-based element that a request's instance names, -1 outside the object.
int32_t ElementOf(const SnmpOidRecord& r, const EssVariableEntry& e, int32_t instance) {
  // Same instance rule as FindSnmpObject: an array record (last part 255) maps instance k to
  // element k-1 for k from 1 to its dimension, and a single value maps only instance 0 to element
  // 0.
  bool table = r.length > 0 && r.oid[r.length - 1] == 255;
  if (!table) return instance == 0 ? 0 : -1;
  return instance >= 1 && instance <= std::max<int32_t>(e.dimension, 1) ? instance - 1 : -1;
}

}  // namespace

// ESS list entries hold their error value in constant, without the mark, so their strings take 256
// bytes; a marked entry with length 0 does too.
uint32_t EntryStringLength(const EssVariableEntry& e) {
  if ((e.constant & kSnmpVariableMark) != 0 && (e.constant & 0xFFFF) != 0) return e.constant & 0xFFFF;
  return kStringBytes;
}

// An index outside the table leaves the selection as it was and returns false; either
// out-parameter may be null.
bool SelectSnmpObject(int32_t index, const uint16_t** oid, int* length) {
  if (index < 0 || index >= gRoadWeather.recordCount) return false;
  gSelectedRecord = index;
  const SnmpOidRecord& r = Records()[index];
  if (oid != nullptr) *oid = r.oid;
  if (length != nullptr) *length = r.length;
  return true;
}

int32_t SelectedSnmpObject() { return gSelectedRecord; }

// -1 when nothing is found, and the selection is then unchanged.
int32_t FindAndSelectSnmpObject(const uint16_t* oid, int length, bool next) {
  int32_t index = FindSnmpObject(oid, length, next);
  if (!SelectSnmpObject(index, nullptr, nullptr)) return -1;
  return index;
}

// Fills value from the selected record's variable. Access comes from bit 0x10 of the record's
// access and the type is the record's type code. Strings are copied as text, bounded by the string
// length and the text buffer; floats are printed with %.7g; anything else fills the integer. An
// instance outside the object gives no-such-instance.
int32_t SnmpGet(int32_t instance, SnmpValue* value) {
  if (gSelectedRecord < 0 || gSelectedRecord >= gRoadWeather.recordCount) return kSnmpNoSuchInstance;
  const SnmpOidRecord& r = Records()[gSelectedRecord];
  const EssVariableEntry& e = Entries()[gSelectedRecord];
  *value = SnmpValue{};
  value->access = (r.access & 0x10) != 0 ? kSnmpAccessReadWrite : kSnmpAccessReadOnly;
  value->type = r.type;
  int32_t element = ElementOf(r, e, instance);
  if (element < 0) return kSnmpNoSuchInstance;
  LoggerAddr at = EntryValueAddress(e, element);
  if (at == 0) return 0;  // an object without a variable of its own has no value here
  if (e.type == kEssString) {
    CopyStringBounded(value->text, HostPtr<const char>(at),
                      static_cast<int32_t>(std::min<uint32_t>(EntryStringLength(e), kSnmpTextBytes - 1)));
  } else if (e.type == kTypeFloat) {
    std::snprintf(value->text, sizeof value->text, "%.7g", static_cast<double>(LoadAt<float>(HostPtr(at))));
  } else {
    value->integer = LoadAt<int32_t>(HostPtr(at));
  }
  return 0;
}

// Turns the object's time into logger clock seconds. The value is read unsigned, the 1970-1990
// offset is taken off, the differential is added, and one hour more when daylight saving is 3.
// globalTime 631152100 with differential -3600 and daylight saving 3 gives 100 seconds, with
// sub-seconds 0.
LoggerSeconds GlobalTimeToClock(int32_t globalTime, int32_t differential, int32_t daylightSaving) {
  int64_t seconds = static_cast<int64_t>(static_cast<uint32_t>(globalTime)) - kSecondsFrom1970To1990 +
                    differential + (daylightSaving == kDaylightSavingEnabled ? 3600 : 0);
  return {static_cast<uint32_t>(seconds), 0};
}

// Writes one element of the entry's variable: strings are copied bounded by their length less the
// terminator, floats are parsed from the text, anything else takes the integer.
int32_t SetEssObject(const EssVariableEntry& e, int32_t element, const SnmpValue& value) {
  LoggerAddr at = EntryValueAddress(e, element);
  if (at == 0) return kSnmpNoSuchInstance;
  if (e.type == kEssString) {
    CopyStringBounded(HostPtr<char>(at), value.text, static_cast<int32_t>(EntryStringLength(e)) - 1);
  } else if (e.type == kTypeFloat) {
    StoreAt<float>(HostPtr(at), static_cast<float>(std::strtod(value.text, nullptr)));
  } else {
    StoreAt<int32_t>(HostPtr(at), value.integer);
  }
  // Setting globalTime also sets the logger clock from the differential and daylight-saving values
  // currently in the ESS list.
  if (e.name != 0 && std::strcmp(HostPtr<const char>(e.name), "globalTime") == 0)
    OsSetTime(GlobalTimeToClock(value.integer, EssLong("globalLocalTimeDifferential"),
                                EssLong("globalDaylightSaving")));
  return 0;
}

int32_t SnmpSet(int32_t instance, const SnmpValue& value) {
  if (gSelectedRecord < 0 || gSelectedRecord >= gRoadWeather.recordCount) return kSnmpNoSuchInstance;
  const SnmpOidRecord& r = Records()[gSelectedRecord];
  const EssVariableEntry& e = Entries()[gSelectedRecord];
  int32_t element = ElementOf(r, e, instance);
  if (element < 0) return kSnmpNoSuchInstance;
  // Range checks apply only to integer records; octet records go straight to SetEssObject.
  if (r.valueKind == kValueInteger && SnmpSetCheck(r, value.integer) != 0) return kSnmpWrongValue;
  return SetEssObject(e, element, value);
}

// Binds the community-names parameter. With none, one 256-byte buffer is allocated the first time
// and shared by every such statement. Otherwise the parameter must be a string, and the record is
// returned even after that error.
LoggerAddr CompileESSInitialize(uint32_t* header) {
  auto* record = NewRecord<EssInitializeRecord>(kExecutorESSInitialize);
  if (header[1] == 0 || header[1] == kOmittedParam) {
    // Without names of its own the agent gets an empty table: no community is built in.
    if (gEmptyCommunityNames == 0) gEmptyCommunityNames = AddrOf(StaticAlloc(kStringBytes));
    record->names = gEmptyCommunityNames;
    return AddrOf(record);
  }
  uint32_t typeClass = 0;
  record->names = GetParamType(&record->namesCode, header[1], &typeClass);
  if ((typeClass & kParamString) == 0) ReportError("Community Names parameter is of type string");
  return AddrOf(record);
}

// At run time this record does nothing but pass on to the next.
LoggerAddr ExecEssInitialize(LoggerAddr record) { return HostPtr<EssInitializeRecord>(record)->next; }
