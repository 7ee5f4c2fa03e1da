// Drives the formatter (bounded argument list) and the scanner with arbitrary formats and inputs into
// small buffers allocated to their exact size, so any write past them is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/string_scanner.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void FuzzFormat(const std::string& format, uint8_t sizeByte, uint8_t countByte) {
  static const FormatArg kArgs[] = {
      FormatArg::Int(-1),          FormatArg::Real(1e30),      FormatArg::Text("a\"\\/\x01\x7f\xff"),
      FormatArg::Int(INT64_MIN),   FormatArg::Real(-0.0),      FormatArg::Text(nullptr),
      FormatArg::Real(1e-45),      FormatArg::Int(0x7FFFFFFF), FormatArg::Real(__builtin_nan("")),
      FormatArg::Real(-1e308),     FormatArg::Int(123456789),  FormatArg::Real(5e-324),
  };
  int count = countByte % (sizeof kArgs / sizeof kArgs[0] + 1);
  int size = sizeByte % 40;
  std::vector<char> buf(static_cast<size_t>(size > 0 ? size : 1));
  char* p = size > 0 ? buf.data() : nullptr;
  if (p == nullptr) {
    Check(FormatBoundedArgs(nullptr, 0, format.c_str(), kArgs, count) == 0);
    return;
  }
  int n = FormatBoundedArgs(p, size, format.c_str(), kArgs, count);
  Check(n >= 0 && n <= size - 1 && p[n] == 0);
}

void FuzzScan(const std::string& input, const std::string& format, uint8_t sizeByte) {
  int size = sizeByte % 6;
  std::vector<char> t1(static_cast<size_t>(size > 0 ? size : 1));
  std::vector<char> t2(3);
  int32_t i1 = 0;
  int16_t h1 = 0;
  ScanArg args[] = {ScanArg::Width(sizeByte % 5), ScanArg(t1.data(), size), ScanArg(i1), ScanArg(h1),
                    ScanArg(t2.data(), 3), ScanArg(i1)};
  int skip = sizeByte % 2;  // start with or without the width argument
  int n = ScanStringV(input.c_str(), format.c_str(), args + skip, static_cast<int>(6 - skip));
  Check(n >= -1 && n <= 6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  uint8_t sizeByte = data[0];
  uint8_t countByte = data[1];
  std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
  // The format ends at the first zero byte; the scanner's input follows it.
  size_t cut = rest.find('\0');
  std::string format = rest.substr(0, cut);
  std::string input = cut == std::string::npos ? std::string("12 abc -7 0x1F x,y") : rest.substr(cut + 1);
  FuzzFormat(format, sizeByte, countByte);
  FuzzScan(input.c_str(), format, sizeByte);
  return 0;
}
