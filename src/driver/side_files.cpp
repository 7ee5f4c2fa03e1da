/*
 * Checks and stores the program name, tells whether a path is the program file itself, and writes
 * the -b module image into a file beside the program. The image comes only from the first bus
 * module in the list.
 */
#include "driver/side_files.h"

#include <sys/stat.h>

#include <cstring>

#include "base/diagnostics.h"
#include "base/format.h"
#include "base/process_exit.h"
#include "driver/entry.h"
#include "measure/measure_services.h"

// The name part is stored before the length is checked, so gProgramName holds it even when the
// check fails. For example, a 62-character name reports "by 3" and returns 1.
int CheckProgramName(const char* path, int checkOnly) {
  const char* part = path + DirectoryLength(path);
  size_t length = std::strlen(part);
  if (checkOnly == 0) {
    size_t n = length < kPathSize - 1 ? length : kPathSize - 1;
    std::memcpy(gProgramName, part, n);
    gProgramName[n] = 0;
  }
  if (length > kMaxProgramNameLength) {
    ReportError("Program name exceeds maximum allowable characters by %d.",
                static_cast<int>(length - kMaxProgramNameLength));
    return 1;
  }
  return 0;
}

bool IsProgramFile(const std::string& path) {
  struct stat program {}, other {};
  // An empty program path, or one that cannot be stat'ed, makes every path compare false.
  if (gProgramPath[0] == 0 || stat(gProgramPath, &program) != 0) return false;
  if (stat(path.c_str(), &other) != 0) return false;
  // Device and inode match the same file even when it is reached by another spelling or a link.
  return program.st_dev == other.st_dev && program.st_ino == other.st_ino;
}

void WriteModuleImage(const char* name) {
  std::FILE* f = OpenBesideProgram(name, "wb", 0);
  if (f == nullptr) {
    WriteLineBoth("Unable to create binary file: %s\r\n", name);
    return;
  }
  // With no bus modules the created file stays empty.
  if (gBusModules == 0) {
    WriteLineBoth("No XMD devices used in this program \r\n");
    CloseAtExit(f);  // closed by the process end
    return;
  }
  const auto* module = HostPtr<BusModuleRecord>(gBusModules);
  int address = static_cast<int>(module->addressWord & kBusAddressMask);
  WriteLineBoth("Creating XMD binary image for %s at address %d. \r\n",
                ModuleTypeNameOr(module->typeCode, "NULL"), address);
  // A module whose image was never finished (the program had errors) writes no bytes.
  if (module->image != 0 && module->imageLength > 0 && InRegion(HostPtr<uint8_t>(module->image)) &&
      InRegion(HostPtr<uint8_t>(module->image) + module->imageLength - 1))
    std::fwrite(HostPtr<uint8_t>(module->image), 1, static_cast<size_t>(module->imageLength), f);
  std::fclose(f);
  // Only the first module's image is written; a further module only produces this message.
  if (module->next != 0) WriteLineBoth("Only one XMD image allowed with -b option. \r\n");
}
