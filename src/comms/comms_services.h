// What the compiler core, the data tables and the expressions use of the communications subsystem.
// Filled by the communications code as its families land.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "statements/pass1_counts.h"

// Writes the definitions of all data tables to the -z stream (GetRecordDumpFile) when there is one.
void WriteAllTableDefinitions();
void LinkPeerRecordsToTables();
void InitWirelessInstances();
// Run time: brings the Status table's values up to date.
void RefreshStatusTable();
// pass 1: ESSVariables (kind 9 as Dim, 10 as Public) and SnmpVariable.
void CheckEssVariables(int32_t declaringKind);
void ParseSnmpVariable(const char* text);
// gAllowSpecialComms, set by pass 1, is in statements/pass1_counts.h.
// Appends the phrase code of `word` to the accumulated phrase text (loads VOICE.TXT on first use).
char* LoadVoiceWordList(const char* word, char* accumulated);
// Writes the voice phrase codes of a number (497: a LONG slot, else a FLOAT) and returns the text's end.
char* FormatNumberAsVoicePhrases(char* result, const void* valueSlot, int32_t operation);
// The SERIALOPEN argument steps; answers non-zero for steps 1 to 3, the state for step 5.
LoggerAddr CheckSerialOpenParameter(int32_t step, int32_t value);
int32_t CheckEmailSendArgs();
int32_t CheckEmailRecvArgs();
LoggerAddr CreateXmlParser(int32_t levels, int32_t attributes);
// MQTTPublishConstTable has been compiled.
extern uint8_t gMqttPublishConstTable;
