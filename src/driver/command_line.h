// The command line: option letters first, then the program file and the output file.
#pragma once

#include <string>
#include <vector>

// A file name given with a value option; `given` tells it apart from an empty name.
struct OptionFile {
  bool given = false;
  std::string name;
};

struct CommandLine {
  bool version = false;          // -v, -d
  bool endAfterVersion = false;  // -d
  bool showSignature = false;    // -s
  bool showTimes = false;        // -t
  bool warnUnused = false;       // -u
  bool expandIncludes = false;   // -i
  bool memoryLog = false;        // -m
  OptionFile moduleImage;        // -b
  OptionFile channelList;        // -c
  OptionFile preprocessed;       // -p, -i
  OptionFile listFile;           // -l
  OptionFile tableDefinitions;   // -z
  std::vector<std::string> files;
  char missingNameOption = 0;    // a value option given last, with no name after it
};

// Reads the options and the file arguments. An unknown letter prints "illegal option!\n" at once and
// the reading goes on.
CommandLine ParseCommandLine(int argc, char** argv);
