/*
 * Turns argv into a CommandLine: arguments starting with '-' are read letter by letter, and a
 * value-option letter takes the rest of its argument, or else the next argument, as its file name
 * and ends that argument; the remaining arguments are files.
 */
#include "driver/command_line.h"

#include <cstdio>

namespace {
OptionFile* ValueOption(CommandLine& cl, char letter) {
  switch (letter) {
    case 'b': return &cl.moduleImage;
    case 'c': return &cl.channelList;
    // -i and -p fill the same OptionFile, so the name given later wins.
    case 'i':
    case 'p': return &cl.preprocessed;
    case 'l': return &cl.listFile;
    case 'z': return &cl.tableDefinitions;
    default: return nullptr;
  }
}
}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine cl;
  int a = 1;
  for (; a < argc && argv[a][0] == '-'; ++a) {
    for (const char* c = argv[a] + 1; *c != 0; ++c) {
      if (OptionFile* f = ValueOption(cl, *c)) {
        if (*c == 'i') cl.expandIncludes = true;
        // The name is the rest of the argument, or else the next argument.
        if (c[1] != 0) {
          f->name = c + 1;
        } else if (a + 1 < argc) {
          f->name = argv[++a];
        } else {
          // No name is left, so parsing stops here and the file list stays empty.
          cl.missingNameOption = *c;
          return cl;
        }
        f->given = true;
        break;
      }
      switch (*c) {
        case 'd': cl.version = cl.endAfterVersion = true; break;
        case 'v': cl.version = true; break;
        case 's': cl.showSignature = true; break;
        case 't': cl.showTimes = true; break;
        case 'u': cl.warnUnused = true; break;
        case 'm': cl.memoryLog = true; break;
        default: std::fputs("illegal option!\n", stdout); break;
      }
    }
  }
  for (; a < argc; ++a) cl.files.emplace_back(argv[a]);
  return cl;
}
