// The file built-ins at run time. A program opens a file on one of the logger's drives and gets a file
// number; the other functions take that number. The open-file table and the file system belong to the
// host platform, whose lookup finds no open file here, so every function that takes a number answers
// its no-file value. While compiling none of them reaches the host: program text never opens, reads,
// writes, renames or copies a file of the machine that compiles it.
#pragma once

#include <cstdint>

#include "base/memory.h"

constexpr int32_t kOpenFileCount = 68;
// The host handle of each file number 1 to 68 (index 0 unused); 0 for a number with no open file.
extern int32_t gOpenFileTable[kOpenFileCount + 1];
// The host handle of a file number, 0 when none is open under it.
int32_t FileHandleOf(int32_t number);

// The bytes FILEWRITE writes from `data`: `length`, or the data's text length for a length of 0 or less,
// never past the end of the variable that holds the data.
int32_t FileWriteLength(LoggerAddr data, int32_t length);
// The bytes FILEREAD may read into `destination`: at most `length`, never past the end of its variable.
int32_t FileReadLength(LoggerAddr destination, int32_t length);
// FILEOPEN's mode: the first three characters lowered into `lowered` (4 bytes); true when it opens for
// writing (it begins with a or w, or its second character is +).
bool FileModeWrites(const char* mode, char lowered[4]);

uint32_t BuiltinFileWrite(uint32_t*& stk);     // 51
uint32_t BuiltinFileOpen(uint32_t*& stk);      // 52
uint32_t BuiltinFileClose(uint32_t*& stk);     // 53
uint32_t BuiltinFileSize(uint32_t*& stk);      // 54
uint32_t BuiltinFileTime(uint32_t*& stk);      // 55
uint32_t BuiltinFileRename(uint32_t*& stk);    // 56
uint32_t BuiltinFileCopy(uint32_t*& stk);      // 57
uint32_t BuiltinFileRead(uint32_t*& stk);      // 58
uint32_t BuiltinFileReadLine(uint32_t*& stk);  // 59
uint32_t BuiltinFileList(uint32_t*& stk);      // 79
uint32_t BuiltinFileEncrypt(uint32_t*& stk);   // 82

// FILEENCRYPT: scrambles the named file in place; -1 when it was scrambled, 0 otherwise (always 0 while
// compiling).
int32_t FileEncrypt(const char* name);
