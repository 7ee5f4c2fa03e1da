// The voice modem on port Com517: the voice sequence (VoiceBeg .. EndVoice) with VoiceSpeak,
// VoicePhrases and VoiceHangup, the modem settings of VoiceSetup, the voice word list "VOICE.TXT" and
// the phrase codes of numbers. A phrase code names one recorded word by its line in the word list: the
// byte 1, the line number (from 0) in decimal and "&". Speaking is the modem's work; the records carry
// what it needs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"

constexpr int32_t kMaxVoicePhrases = 32;
constexpr int32_t kSpeechBufferSize = 4000;

// Phrase codes of the numbers.
constexpr int32_t kVoiceZero = 0;        // 1..19 are the numbers one to nineteen
constexpr int32_t kVoiceTensBase = 18;   // twenty .. ninety: tens digit + 18
constexpr int32_t kVoiceHundred = 28;
constexpr int32_t kVoiceThousand = 29;
constexpr int32_t kVoiceMillion = 30;
constexpr int32_t kVoiceMinus = 67;

// Word-list states.
constexpr uint8_t kWordListLoaded = 2;
constexpr uint8_t kWordListMissing = 5;

struct VoicePhrasesRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;      // value address, 0 when known only at run time
  LoggerAddr destinationCode;
  LoggerAddr destinationEnd;
  LoggerAddr phrases[kMaxVoicePhrases];  // phrase texts built while compiling
  LoggerAddr source;           // the phrase text: value address and code
  LoggerAddr sourceCode;
  uint16_t phraseCount;
  uint8_t warned;              // the out-of-bounds warning has been given
  uint8_t pad;
  uint32_t destinationOffset;  // the destination's word offset
  uint32_t elementSize;        // the string size of one destination element
};
static_assert(sizeof(VoicePhrasesRecord) == 172);
static_assert(offsetof(VoicePhrasesRecord, phrases) == 24);
static_assert(offsetof(VoicePhrasesRecord, phraseCount) == 160);

struct VoiceSpeakRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr value;        // the expression's value address and code
  LoggerAddr code;
  LoggerAddr voiceCode;    // the same text compiled as voice phrase text
  uint8_t flags[4];        // 1, the precision "0".."7", a blank
  LoggerAddr sub;          // the SubRecord it lies in, 0 outside a Sub
};
static_assert(sizeof(VoiceSpeakRecord) == 32);

// What VoiceSetup stored; the first three start as 0x80000000 (not set).
struct VoiceSettings {
  int32_t values[3];
  int32_t fourthPlus10;
  uint8_t byte;
  uint8_t pad[3];
  LoggerAddr variable;
};
static_assert(sizeof(VoiceSettings) == 24);

// Writes the phrase codes of the value at `valueSlot` into `result` and returns the end of the text
// written (its terminator). Operation 497: the slot holds a LONG; any other: a FLOAT. `result` must
// hold kVoiceNumberTextSize bytes.
constexpr int32_t kVoiceNumberTextSize = 128;
char* FormatNumberAsVoicePhrases(char* result, const void* valueSlot, int32_t operation);

// The word's number in the word list (loaded by LoadVoiceWordList), or -1.
int32_t FindVoiceWord(const char* word);
// Appends the word's phrase code to `phrase` (grown; null starts a text) and returns it, or returns
// `phrase` unchanged when the word is not in the list or the list is unavailable.
char* LoadVoiceWordList(const char* word, char* phrase);
// The word-list state: 0 not tried yet, kWordListLoaded or kWordListMissing.
uint8_t VoiceWordListState();
// Splits `text` at commas. Without a destination each phrase's words are looked up and their codes
// form the record's phrase texts; with one each phrase's own text goes into the next destination
// element. Returns the number of phrases (at most 32).
int32_t BuildVoicePhrases(VoicePhrasesRecord* record, LoggerAddr destination, const char* text);

// The address of a whole text variable whose code is its load alone (GetParam leaves those to run
// time): `value` when known, else the variable's first element, else 0.
LoggerAddr KnownVariableAddress(LoggerAddr value, LoggerAddr code);

LoggerAddr VoiceSequenceRecord();
const VoiceSettings& StoredVoiceSettings();
LoggerAddr SpeechBuffer();

// Run time.
LoggerAddr ExecVoicePhrases(LoggerAddr record);
