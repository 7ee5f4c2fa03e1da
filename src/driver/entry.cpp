/*
 * Runs one compile from a command line: names are checked for length and against the program file
 * before the output file opens, then CompileDriver runs and the side files, table data and result
 * lines follow. User messages go to standard output and, once it is open, to the output file. Each
 * file opened here is passed to CloseAtExit, and each explicit close first passes it to
 * ForgetAtExit.
 */
#include "driver/entry.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "base/compile_state.h"
#include "driver/compile_driver.h"
#include "base/diagnostics.h"
#include "base/format.h"
#include "statements/pass1.h"
#include "base/process_exit.h"
#include "driver/command_line.h"
#include "driver/list_file.h"
#include "program/program_services.h"
#include "tables/tables_services.h"
#include "comms/table_definitions.h"

char gProgramName[kPathSize];
std::FILE* gPreprocFile = nullptr;
int32_t gShowSignature = 0;
int32_t gExpandIncludes = 0;

namespace {

// Writes nothing while gOutputFile is null, that is, before the output file opens or after it
// closes.
void WriteOutputBytes(const char* text, size_t n) {
  if (gOutputFile != nullptr) std::fwrite(text, 1, n, gOutputFile);
}

void WriteBoth(const char* text) {
  size_t n = std::strlen(text);
  std::fwrite(text, 1, n, stdout);
  WriteOutputBytes(text, n);
}

// Does nothing when the file is already closed; clearing the pointer makes later WriteOutputBytes
// calls write nothing.
void CloseOutputFile() {
  if (gOutputFile == nullptr) return;
  ForgetAtExit(gOutputFile);
  std::fclose(gOutputFile);
  gOutputFile = nullptr;
}

// Copies a name into a fixed path buffer; false when it does not fit.
bool CopyName(char (&to)[kPathSize], const std::string& from) {
  if (from.size() >= static_cast<size_t>(kPathSize)) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

// Refuses a name that does not fit its buffer, before anything is written.
bool NameFits(const std::string& name, int size) {
  // A name must be shorter than size to leave room for its terminating zero: with a size of 260,
  // names of up to 259 characters pass.
  if (name.size() < static_cast<size_t>(size)) return true;
  std::printf("File name exceeds %d characters.\r\n", size - 1);
  return false;
}

// Refuses an output or side file that would overwrite the program file.
bool NotTheProgram(const std::string& path) {
  if (!IsProgramFile(path)) return true;
  std::printf("File %s is the program file.\r\n", path.c_str());
  return false;
}

bool CheckSideFile(const OptionFile& f) {
  if (!f.given) return true;
  if (!NameFits(f.name, kOptionNameSize)) return false;
  std::string joined;
  if (!JoinBesideProgram(f.name.c_str(), 0, joined)) return true;  // refused when it is opened
  return NotTheProgram(joined);
}

// Registered with gEntryReset; returns the option flags, the file pointers and the run state that
// this file sets to their starting values.
void ResetEntryState() {
  gOutputFile = gPreprocFile = nullptr;
  SetRecordDumpFile(nullptr);
  gShowSignature = gShowTimes = gWarnUnused = gExpandIncludes = 0;
  gRunState = 0;
  gProgramName[0] = 0;
}
CompileStateReset gEntryReset(&ResetEntryState);

}  // namespace

void WriteLineBoth(const char* format, ...) {
  // Holds two paths plus text; FormatBoundedV cuts anything longer.
  char line[kPathSize * 2 + 256];
  va_list ap;
  va_start(ap, format);
  FormatBoundedV(line, sizeof line, format, ap);
  va_end(ap);
  WriteBoth(line);
}

// The failure line and gMessageBuffer are written, then exit code 1 goes to EndProcess.
void CompileFailedExit() {
  // Before the output file exists, the failure goes to standard output only.
  WriteLineBoth("%s -- Compile Failed!\r\n\n", gProgramName);
  WriteBoth(gMessageBuffer);
  CloseOutputFile();
  EndProcess(1);
}

// Problems found before the output file opens return 1 with a printed line; later failures go
// through CompileFailedExit.
int OrlcMain(int argc, char** argv) {
  std::string compilerPath = argc > 0 ? argv[0] : "";
  if (!NameFits(compilerPath, kPathSize)) return 1;
  CopyName(gCompilerPath, compilerPath);

  CommandLine cl = ParseCommandLine(argc, argv);
  if (cl.missingNameOption != 0) {
    std::printf("Missing file name for option -%c.\r\n", cl.missingNameOption);
    return 1;
  }
  // More than two file arguments end the run with code 1 and no message.
  if (cl.files.size() > 2) return 1;
  if (cl.memoryLog) EnableMemoryLog();
  gShowSignature = cl.showSignature;
  gShowTimes = cl.showTimes;
  gWarnUnused = cl.warnUnused;
  gExpandIncludes = cl.expandIncludes;

  std::string programPath = cl.files.empty() ? "" : cl.files[0];
  std::string outputName = cl.files.size() == 2 ? cl.files[1] : kDefaultOutputFile;
  if (!NameFits(programPath, kPathSize) || !NameFits(outputName, kOptionNameSize)) return 1;
  CopyName(gProgramPath, programPath);
  // The output name is checked as given, while side files are first joined beside the program.
  if (!NotTheProgram(outputName)) return 1;
  for (const OptionFile* f : {&cl.moduleImage, &cl.channelList, &cl.preprocessed, &cl.listFile,
                              &cl.tableDefinitions})
    if (!CheckSideFile(*f)) return 1;

  // The output file is created by its name exactly as given.
  gOutputFile = std::fopen(outputName.c_str(), "wb");
  if (gOutputFile == nullptr) {
    std::fputs("Unable to open output file.", stdout);
    return 1;
  }
  CloseAtExit(gOutputFile);

  if (CheckProgramName(gProgramPath, 0) != 0) CompileFailedExit();

  // -d ends the run after the version line with code 0, before any compile.
  if (cl.version) {
    WriteOutputOnly("[Version]");
    WriteLineBoth("%s VERSION:%s  DATE:%s\r\n", gCompilerPath, kVersionText, kVersionDate);
    if (cl.endAfterVersion) {
      CloseOutputFile();
      return 0;
    }
  }
  if (cl.showTimes) WriteOutputOnly("[Times]");
  if (cl.preprocessed.given) {
    // A preprocessed file that cannot be opened is only reported; the compile goes on with
    // gPreprocFile null.
    gPreprocFile = OpenBesideProgram(cl.preprocessed.name.c_str(), "w", 0);
    if (gPreprocFile == nullptr)
      WriteLineBoth("Unable to preprocess file: %s\r\n", cl.preprocessed.name.c_str());
    else
      CloseAtExit(gPreprocFile);
  }

  // CompileDriver runs even after earlier errors; it skips pass 2 itself when errors are counted
  // after pass 1 and the reset.
  if (gErrorCount == 0) IndexSettingsTable();
  CompileDriver();

  if (gPreprocFile != nullptr) {
    ForgetAtExit(gPreprocFile);
    std::fclose(gPreprocFile);
    gPreprocFile = nullptr;
  }
  if (cl.tableDefinitions.given) {
    std::FILE* tdf = OpenBesideProgram(cl.tableDefinitions.name.c_str(), "wb", 0);
    if (tdf == nullptr) {
      WriteLineBoth("Unable to create list file: %s\r\n", cl.tableDefinitions.name.c_str());
    } else {
      std::fputc(1, tdf);  // the format version byte; the definitions follow when the tables are finished
      CloseAtExit(tdf);
      SetRecordDumpFile(tdf);
    }
  }
  if (gErrorCount == 0) {
    FinishDataTables();
    if (cl.listFile.given) WriteListFile(cl.listFile.name.c_str());
    if (cl.channelList.given) WriteListFile(cl.channelList.name.c_str());
  }
  // The module image is written whenever -b was given, even after errors.
  if (cl.moduleImage.given) WriteModuleImage(cl.moduleImage.name.c_str());

  // Errors counted by the file writers above also end in the failure output.
  if (gErrorCount != 0) CompileFailedExit();
  const char* mode = gSequentialMode == 0 ? "Pipeline" : "Sequential";
  WriteLineBoth("%s -- Compiled in %sMode.\r\n", gProgramName, mode);
  if (gShowSignature != 0) WriteLineBoth("ProgSignature =  %d.\r\n", static_cast<int>(gProgSignature));
  if (gWarningCount != 0) WriteBoth(gMessageBuffer);
  CloseOutputFile();
  return 0;
}
