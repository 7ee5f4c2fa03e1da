// Card files of the tests live in a directory of the test's own: a logger path ("C:\crd\Name.dat",
// "CRD:Out0.dat") becomes one file name there, and the card streams open through OpenInDirectory.
#pragma once

#include <cstdio>
#include <string>

namespace card_test {

inline std::string gCardDirectory;

inline std::string HostPathOf(const char* path) {
  std::string name = path;
  for (char& c : name)
    if (c == ':' || c == '\\' || c == '/') c = '_';
  return gCardDirectory + "/" + name;
}
inline std::FILE* OpenInDirectory(const char* path, const char* mode) {
  return std::fopen(HostPathOf(path).c_str(), mode);
}

}  // namespace card_test
