// LYN6 card files: a CardOut table (and a table whose TableFile writes LYN6 on the card) keeps a second
// ring of its frames in a file on the memory card: the LYN6 header, then a preallocated data area that
// holds the same frames as the table's memory ring. The card task copies new frames into it, wraps
// around it like a ring (complementing the frame stamp on each pass) and survives card removal.
//
// Logger run time: the compiler creates no card file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/memory.h"
#include "tables/card_files.h"
#include "tables/data_table.h"

// The card file state words of a TableRecord.
enum CardStateWord : int {
  kCardDataStart = 0,
  kCardRecordFieldOffset = 1,
  kCardStampFieldOffset = 2,
  kCardRemovalTime = 3,
  kCardWriterCardPosition = 4,
  kCardWriterMemoryPosition = 5,
  kCardPartialFrame = 6,
  kCardWriteStream = 7,
  kCardReadStream = 8,
};

constexpr uint32_t kCardEndMarker = 0x0BADC0DE;
constexpr uint16_t kFooterClosed = 0x2000;  // the file was closed at this frame
constexpr int64_t kCardFileLimit = 2147000064;
constexpr int32_t kCardClusters = 4096;
constexpr int32_t kCardClusterBytes = 1024;
constexpr int32_t kCardWriteAlign = 512;
constexpr int32_t kCardStepLimit = 8388608;

// ---- streams ----
// The streams of the card files are named in the table's words by handle (0 = none).
std::FILE* CardStream(uint32_t handle);
uint32_t AdoptCardStream(std::FILE* stream);
// Closes a table's write and read streams and forgets them.
void CloseCardStreams(TableRecord& table);
// How a card file is opened: through the host platform, which opens none; tests give their own.
using CardStreamOpener = std::FILE* (*)(const char* path, const char* mode);
void SetCardStreamOpener(CardStreamOpener opener);
std::FILE* OpenCardStream(const char* path, const char* mode);

// ---- layout ----
// Frames a card file adds to its records: 2 x unit / frame bytes + (1 or 3).
int32_t CardOverheadFrames(int32_t frameBytes);
// The next frame stamp of a new file: up by one below 0x8000 (0x7FFF to 1), down by one from it
// (0x8000 to 0xFFFE).
uint32_t NextFrameStamp(uint32_t stamp);
// The reserve kept free on the card for the user drive.
int32_t CardReserveBytes();

// ---- what a header says ----
struct CardFileInfo {
  int32_t fileSize;
  int32_t dataStart;
  int32_t stampOffset;
  int32_t recordFieldOffset;
  int32_t interval;
  int32_t frameBytes;
  int32_t stamp;
};
int32_t ReadFileStatus(std::FILE* stream, int32_t* size);
int32_t ReadCardFileInfo(std::FILE* stream, CardFileInfo* info);
int32_t ScanCardFile(std::FILE* stream, const CardFileInfo& info, TableRecord* table,
                     int32_t* closedProperly);

// ---- creating, opening and starting ----
int32_t CreateCardFiles(int32_t keepStamp);
int32_t CreateCardFile(TableRecord* table, const char* path, uint8_t* work, int32_t clusterBytes,
                       int32_t keepStamp, int32_t report);
int32_t OpenCardFiles(int32_t refill);
int32_t StartCardFiles();
int32_t PrepareTableFileCardFiles(int32_t withRing, uint32_t drive);
// Starts the next numbered card file of one LYN6 output (the file counter's number, which then goes up):
// 0, or 1 when it could not be made.
int32_t PrepareTableFileCardFile(TableFileRecord& record, int32_t withRing);
// True when the card cannot hold the table's next LYN6 file.
bool CardSpaceShort(const TableFileRecord& record, const TableRecord& table);

// ---- the copy ----
void FlushTablesToCard(int32_t force);
int32_t WriteCardBytes(const void* data, int32_t size, int32_t count, std::FILE* stream, int32_t external);
void SyncCardRing(TableRecord* table, int32_t resume, int32_t closedProperly);
int32_t RefillRingFromCard(TableRecord* table);
void StampRingFrames(TableRecord* table);
void ReportFileOpenError(const char* path, int32_t error);
