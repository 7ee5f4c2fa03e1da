/*
 * Compiles the web-page, page-end and HTTP-output statements into records and runs them, keeping a
 * growing list of page records in declaration order for lookup by name. WebPageBegin checks that
 * its destination is a string variable with an address known while compiling and copies its
 * constant name into the record. At run time the page text placed in the record is copied into
 * that destination, bounded by the destination's innermost dimension. A nesting count in the
 * declaration blocks pairs WebPageBegin with WebPageEnd. A canonical variable-length bit code for
 * texts, coded and decoded through one shared table, and a file-extension helper complete the
 * file.
 */
#include "comms/web_pages.h"

#include <cstring>

#include "comms/serial_instructions.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/web_pages.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "base/text_util.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "program/general_instructions.h"
#include "program/general_operands.h"
#include "values/address_lookup.h"

namespace {

// The page list grows by four slots at a time.
constexpr int32_t kPageListStep = 4;

// The page list: record addresses in declaration order.
LoggerAddr* gPages = nullptr;
int32_t gPageCount = 0;
int32_t gPageSlots = 0;

void ResetWebPages() {
  // Each compile starts with an empty page list.
  gPages = nullptr;
  gPageCount = gPageSlots = 0;
}
CompileStateReset gWebPagesReset(&ResetWebPages);

// Grows only when full: adding the fifth page takes the list from 4 slots to 8.
void AppendPage(WebPageRecord* page) {
  if (gPageCount == gPageSlots) {
    gPageSlots += kPageListStep;
    gPages = static_cast<LoggerAddr*>(
        MemGrow(gPages, gPageSlots * static_cast<int32_t>(sizeof(LoggerAddr))));
  }
  gPages[gPageCount++] = AddrOf(page);
}

// Parameter n (from 0) of the statement, the omitted mark beyond its end.
uint32_t ParamWord(const uint32_t* header, int n) {
  // n counts from 0; parameters at or beyond the header length minus two read as the omitted mark
  // instead of words past the statement.
  return n < HeaderLength(*header) - 2 ? header[1 + n] : kOmittedParam;
}

LoggerAddr OperandValue(const Operand& o) {
  // An operand with no known value is evaluated every time it is used.
  return o.value != 0 ? o.value : EvaluateExpression(o.code, 0, 0);
}

}  // namespace

int32_t WebPageCount() { return gPageCount; }

WebPageRecord* WebPageAt(int32_t index) {
  // An index outside 0..count-1 gives null.
  return index >= 0 && index < gPageCount ? HostPtr<WebPageRecord>(gPages[index]) : nullptr;
}

WebPageRecord* FindWebPage(const char* name) {
  // Pages are searched in declaration order with an exact, case-sensitive compare; among pages
  // sharing a name the first declared is found.
  for (int32_t i = 0; i < gPageCount; ++i) {
    WebPageRecord* page = WebPageAt(i);
    if (std::strcmp(page->name, name) == 0) return page;
  }
  return nullptr;
}

// ---- compile handlers ----

LoggerAddr CompileWebPageBegin(uint32_t* header) {
  auto* r = NewRecord<WebPageRecord>(kExecutorWebPageBegin);
  // The count rises before the check, so a nested page is reported and the count still goes up.
  if (gDeclarationBlocks.webPage++ != 0) ReportError("Cannot nest web pages");
  AppendPage(r);

  uint32_t typeClass = 0;
  // Parameter 1 is the destination; its type class is needed to check that it is a string.
  r->destination.value = GetParamType(&r->destination.code, ParamWord(header, 1), &typeClass);
  // A destination GetParam left to run time is resolved to its text variable's address when
  // possible.
  if (r->destination.value == 0) r->destination.value = TextVariableAddress(r->destination.code);
  const auto* variable = HostPtr<const FieldRecord>(FindVariableByAddress(r->destination.value));
  // The destination must resolve while compiling to a known variable, because its size is taken
  // from that variable's innermost dimension.
  if (r->destination.value == 0 || variable == nullptr) {
    ReportError("Dest must have a constant index.");
  } else if (typeClass != kParamString) {
    ReportError("Dest must be defined as a string");
  } else {
    r->destinationSize = InnermostDimension(variable);
  }

  // The name is a text constant: its characters lie in its code.
  uint32_t nameWord = ParamWord(header, 0);
  LoggerAddr code = 0;
  LoggerAddr name = GetParam(&code, nameWord);
  // A name resolved to an address is read there; otherwise the constant's characters come from its
  // code.
  const char* text = name != 0 ? HostPtr<const char>(name) : ConstantTextParam(nameWord);
  // strnlen reads at most one character past the limit, so a name of 40 or more characters is
  // rejected; a name whose address is a variable is rejected as not constant.
  if (text != nullptr && strnlen(text, kWebPageNameLimit + 1) <= static_cast<size_t>(kWebPageNameLimit) &&
      (name == 0 || FindVariableByAddress(name) == 0)) {
    StrCopyBounded(r->name, text, kWebPageNameLimit + 1);
  } else {
    ReportError("Webpage name must be a constant and cannot be greater than %d characters.",
                static_cast<int>(kWebPageNameLimit));
  }
  return AddrOf(r);
}

LoggerAddr CompileWebPageEnd(uint32_t*) {
  auto* r = NewRecord<WebPageEndRecord>(kExecutorWebPageEnd);
  // The count is a byte: an end without a page takes it round to 255, as the logger does.
  if (--gDeclarationBlocks.webPage != 0) ReportError("WebPageEnd without WebPageBegin");
  return AddrOf(r);
}

LoggerAddr CompileHttpOut(uint32_t* header) {
  auto* r = NewRecord<HttpOutRecord>(kExecutorHttpOut);
  r->text.value = GetParam(&r->text.code, ParamWord(header, 0));
  return AddrOf(r);
}

// ---- executors ----

LoggerAddr ExecWebPageBegin(LoggerAddr record) {
  auto* r = HostPtr<WebPageRecord>(record);
  LoggerAddr destination = OperandValue(r->destination);
  // Nothing is copied when the destination does not resolve or has no size; a page with no text
  // copies an empty string.
  if (destination != 0 && r->destinationSize > 0) {
    const char* text = r->pageText != 0 ? HostPtr<const char>(r->pageText) : "";
    StrCopyBounded(HostPtr<char>(destination), text, r->destinationSize);
  }
  return r->next;
}

// Returning 0 ends the page's record chain.
LoggerAddr ExecWebPageEnd(LoggerAddr) { return 0; }

LoggerAddr ExecHttpOut(LoggerAddr record) {
  auto* r = HostPtr<HttpOutRecord>(record);
  LoggerAddr text = OperandValue(r->text);
  // A text that evaluates to address 0 is not sent.
  if (text != 0) OsHttpOutSend(text);
  return r->next;
}

// ---- the bit code ----

// Canonical codes: each length's first code is twice the code after the previous length's last, so no
// code is the start of a longer one. The all-ones codes stay unused, so the 1 bits that fill a partial
// last byte never decode.
const BitCodeEntry BitCodeTable[kBitCodeLongest - kBitCodeShortest + 1] = {
    {0, 13, 0x1F, " etaoinsrhldcu"},                          // 5 bits
    {28, 52, 0x3F, "mfpgwybvkxjqz.,0123456789"},              // 6
    {106, 119, 0x7F, "ABCDEFGHIJKLMN"},                       // 7
    {240, 251, 0xFF, "OPQRSTUVWXYZ"},                         // 8
    {0, 0, 0x1FF, nullptr},                                   // 9
    {0, 0, 0x3FF, nullptr},                                   // 10
    {2016, 2045, 0x7FF, "!\"#$%&'()*+-/:;<=>?@[\\]^_`{|}~"},  // 11
    {0, 0, 0xFFF, nullptr},                                   // 12
    {0, 0, 0x1FFF, nullptr},                                  // 13
    {0, 0, 0x3FFF, nullptr},                                  // 14
};

// Example: 'e' is the second character of the 5-bit row, so its code is 1, written as 00001; a
// character found in no row is skipped.
uint8_t* EncodeBitCodedText(uint8_t* out, const char* text, int32_t length) {
  uint8_t* bytes = out + 1;
  int64_t bits = 0;  // bits written after the header
  // The room is the 127 data bytes, 1016 bits.
  const int64_t room = static_cast<int64_t>(kBitCodedMaxBytes) * 8;
  for (int32_t i = 0; i < length && text[i] != '\0'; ++i) {
    int32_t codeLength = 0;
    uint32_t code = 0;
    // Rows are searched shortest first, so a character's code is taken from the first, shortest
    // row that holds it.
    for (int32_t k = 0; k <= kBitCodeLongest - kBitCodeShortest && codeLength == 0; ++k) {
      const BitCodeEntry& e = BitCodeTable[k];
      const char* at = e.characters != nullptr ? std::strchr(e.characters, text[i]) : nullptr;
      if (at == nullptr) continue;
      codeLength = kBitCodeShortest + k;
      code = e.first + static_cast<uint32_t>(at - e.characters);
    }
    if (codeLength == 0) continue;
    // A code that would pass the room ends the coding; the codes already written stay.
    if (bits + codeLength > room) break;
    for (int32_t b = codeLength - 1; b >= 0; --b, ++bits) {
      uint8_t& byte = bytes[bits / 8];
      // Each byte is cleared when its first bit is written, so out need not be cleared beforehand.
      if (bits % 8 == 0) byte = 0;
      if (((code >> b) & 1u) != 0) byte = static_cast<uint8_t>(byte | (0x80u >> (bits % 8)));
    }
  }
  // Fills the rest of a partial last byte with 1 bits: with 13 bits used, bits % 8 = 5 and 0xFF >>
  // 5 sets the last 3.
  if (bits % 8 != 0) bytes[bits / 8] = static_cast<uint8_t>(bytes[bits / 8] | (0xFFu >> (bits % 8)));
  auto count = static_cast<int32_t>((bits + 7) / 8);
  // Bit 7 marks a coded text; the byte count is at most 127, so it fits bits 0-6.
  out[0] = static_cast<uint8_t>(0x80 | count);
  return bytes + count;
}

char* DecodeBitCodedText(const uint8_t* input, char* out, int32_t length) {
  const uint8_t* bytes = input + 1;
  // Bit 7 is masked off; the rest is the byte count, times 8 for the number of bits to read.
  const int64_t total = static_cast<int64_t>(input[0] & 0x7F) * 8;
  int64_t position = 0;
  char* end = out;
  // One byte of out is kept for the terminator.
  char* last = out + length - 1;
  while (end < last) {
    bool found = false;
    // Lengths are tried from 5 upward on the bits read most significant first; as the codes are
    // canonical, the first length whose value lies in its row's range is the code.
    for (int32_t codeLength = kBitCodeShortest; codeLength <= kBitCodeLongest && !found; ++codeLength) {
      // Fill bits never decode: five to seven 1 bits read as 31, 63 or 127, each above its row's
      // last code, and then too few bits remain for the next length.
      if (total - position < codeLength) break;
      uint32_t value = 0;
      for (int32_t b = 0; b < codeLength; ++b) {
        int64_t at = position + b;
        value = value << 1 | ((bytes[at / 8] >> (7 - at % 8)) & 1u);
      }
      const BitCodeEntry& e = BitCodeTable[codeLength - kBitCodeShortest];
      // A row with no characters, or a value outside its range, moves on to the next length.
      if (e.characters == nullptr || value < e.first || value > e.last) continue;
      *end++ = e.characters[value - e.first];
      position += codeLength;
      found = true;
    }
    // Too few bits for the next length, or bits that are no code: the text ends.
    if (!found) break;
  }
  *end = '\0';
  return end;
}

const char* FindFileExtension(const char* name) {
  const char* dot = std::strrchr(name, '.');
  // Only the last dot counts: for "report.tar.gz" the result is "gz"; with no dot it points at the
  // terminator, an empty extension.
  return dot != nullptr ? dot + 1 : name + std::strlen(name);
}
