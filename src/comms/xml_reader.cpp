#include "comms/xml_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "base/host_platform.h"
#include "base/text_util.h"
#include "expr/evaluator.h"
#include "values/address_lookup.h"
#include "values/data_types.h"
#include "values/variables.h"

namespace {

// Open source files by handle (index + 1): a context word cannot hold a host stream.
std::vector<std::FILE*> gXmlFiles;

void CloseAllXmlFiles() {
  for (std::FILE*& f : gXmlFiles)
    if (f != nullptr) std::fclose(f);
  gXmlFiles.clear();
}
CompileStateReset gReset(&CloseAllXmlFiles);

std::FILE* FileOf(uint32_t handle) {
  return handle == 0 || handle > gXmlFiles.size() ? nullptr : gXmlFiles[handle - 1];
}

// ---- XmlString ----

char* Text(XmlString* s) { return HostPtr<char>(s->text); }

void StringInit(XmlString* s) {
  s->text = AddrOf(s->inlineText);
  s->inlineText[0] = '\0';
  s->length = 0;
  s->capacity = sizeof s->inlineText;
}

void StringRelease(XmlString* s) {
  if (s->text != AddrOf(s->inlineText)) MemFree(HostPtr<void>(s->text));
  StringInit(s);
}

void StringClear(XmlString* s) {
  s->length = 0;
  Text(s)[0] = '\0';
}

// Room for `n` bytes. A request no block can hold leaves the string empty at its inline buffer.
bool StringReserve(XmlString* s, uint64_t n) {
  if (n <= s->capacity) return true;
  uint64_t capacity = std::max<uint64_t>(uint64_t{s->capacity} * 2, n);
  if (capacity > static_cast<uint64_t>(kMaxAllocation)) {
    StringRelease(s);
    return false;
  }
  auto* block = static_cast<char*>(MemAlloc(static_cast<int32_t>(capacity)));
  std::memcpy(block, Text(s), s->length + 1);
  if (s->text != AddrOf(s->inlineText)) MemFree(HostPtr<void>(s->text));
  s->text = AddrOf(block);
  s->capacity = static_cast<uint32_t>(capacity);
  return true;
}

bool StringAppend(XmlString* s, char c) {
  if (!StringReserve(s, uint64_t{s->length} + 2)) return false;
  char* t = Text(s);
  t[s->length++] = c;
  t[s->length] = '\0';
  return true;
}

bool StringAppendBytes(XmlString* s, const char* bytes, uint32_t n) {
  if (!StringReserve(s, uint64_t{s->length} + n + 1)) return false;
  char* t = Text(s);
  std::memcpy(t + s->length, bytes, n);
  s->length += n;
  t[s->length] = '\0';
  return true;
}

bool StringAssign(XmlString* s, const char* bytes, uint32_t n) {
  StringClear(s);
  return StringAppendBytes(s, bytes, n);
}

bool StringAssignFrom(XmlString* s, const XmlString& other) {
  if (s == &other) return true;
  return StringAssign(s, XmlText(other), other.length);
}

bool StringEquals(const XmlString& a, const XmlString& b) {
  return a.length == b.length && std::memcmp(XmlText(a), XmlText(b), a.length) == 0;
}

bool StringIs(const XmlString& a, const char* text) { return std::strcmp(XmlText(a), text) == 0; }

XmlLevel* LevelOf(XmlParserContext* c, int32_t k) { return HostPtr<XmlLevel>(c->levels) + k; }
XmlAttribute* SlotsOf(XmlLevel* level) { return HostPtr<XmlAttribute>(level->attributes); }

bool IsXmlSpace(int32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Entity names: the five predefined ones and numeric character references.
bool AppendEntity(XmlString* d, const char* name, uint32_t n) {
  auto is = [&](const char* word) { return std::strlen(word) == n && std::memcmp(name, word, n) == 0; };
  if (is("lt")) return StringAppend(d, '<');
  if (is("gt")) return StringAppend(d, '>');
  if (is("amp")) return StringAppend(d, '&');
  if (is("apos")) return StringAppend(d, '\'');
  if (is("quot")) return StringAppend(d, '"');
  if (n < 2 || name[0] != '#') return true;  // any other name is dropped
  uint32_t base = 10;
  uint32_t i = 1;
  if (name[1] == 'x' || name[1] == 'X') base = 16, i = 2;
  else if (name[1] == 'o' || name[1] == 'O') base = 8, i = 2;
  // The number saturates above the largest code point, which then comes out as "?".
  uint64_t value = 0;
  for (; i < n; ++i) {
    char ch = name[i];
    uint32_t digit = ch >= '0' && ch <= '9' ? static_cast<uint32_t>(ch - '0')
                     : ch >= 'a' && ch <= 'f' ? static_cast<uint32_t>(ch - 'a' + 10)
                     : ch >= 'A' && ch <= 'F' ? static_cast<uint32_t>(ch - 'A' + 10)
                                              : 99;
    if (digit >= base) break;
    value = std::min<uint64_t>(value * base + digit, 0x7FFFFFFF);
  }
  return AppendUtf8(d, static_cast<uint32_t>(value));
}

// One level deeper becomes current, ready for a tag.
void EnterLevel(XmlParserContext* c) {
  c->currentLevel += 1;
  XmlLevel* level = LevelOf(c, c->currentLevel);
  level->state = 1;
  level->attributeCount = 0;
  StringClear(&level->name);
  StringClear(&level->nameSpace);
  StringClear(&c->token);
}

void LeaveLevel(XmlParserContext* c) {
  if (c->currentLevel > 0) c->currentLevel -= 1;
}

// The name of a start tag is read: the level's namespace and name, copied to the results. The token is
// emptied, so that the element's text does not start with its name.
bool NameDone(XmlParserContext* c, XmlLevel* level) {
  bool ok = ResolveXmlNamespace(&level->nameSpace, c, c->prefix) && StringAssignFrom(&level->name, c->token) &&
            StringAssignFrom(&c->elementNamespace, level->nameSpace) &&
            StringAssignFrom(&c->elementName, level->name);
  StringClear(&c->token);
  return ok;
}

bool ElementFromLevel(XmlParserContext* c, XmlLevel* level) {
  return StringAssignFrom(&c->elementNamespace, level->nameSpace) &&
         StringAssignFrom(&c->elementName, level->name);
}

// The end of the element at the current level: its names are the results; the enclosing level goes on.
int32_t CloseElement(XmlParserContext* c, XmlLevel* level, bool* ok) {
  level->state = 43;
  *ok = ElementFromLevel(c, level);
  if (c->currentLevel > 0) {
    LeaveLevel(c);
    return kXmlEndElement;
  }
  return kXmlEndDocument;
}

}  // namespace

// ---- context ----

int64_t XmlContextBytes(int32_t levels, int32_t attributes) {
  // Saturates above any block, so that no pair of 32-bit counts can wrap.
  int64_t perLevel = int64_t{attributes} * static_cast<int64_t>(sizeof(XmlAttribute)) +
                     static_cast<int64_t>(sizeof(XmlLevel));
  if (levels > 0 && perLevel > int64_t{kMaxAllocation} / levels) return int64_t{kMaxAllocation} + 1;
  return perLevel * levels + static_cast<int64_t>(sizeof(XmlParserContext));
}

LoggerAddr CreateXmlParser(int32_t levels, int32_t attributes) {
  // Negative limits (whose size can fall below the fixed part laid out in it) and contexts larger than
  // any block are refused by MemAlloc with "Out of memory.", which ends the run. No level at all is a
  // context of the fixed part alone, which reads no document (XmlParseStep).
  int64_t bytes = XmlContextBytes(levels, attributes);
  bool impossible = levels < 0 || attributes < 0 || bytes > kMaxAllocation;
  auto* context =
      static_cast<XmlParserContext*>(MemAlloc(impossible ? kMaxAllocation + 1 : static_cast<int32_t>(bytes)));
  InitXmlContext(context, levels, attributes);
  return AddrOf(context);
}

void InitXmlContext(XmlParserContext* c, int32_t levels, int32_t attributes) {
  c->memoryText = 0;
  c->memoryLength = 0;
  c->file = 0;
  c->position = 0;
  c->currentLevel = 0;
  c->levelLimit = levels;
  c->attributeLimit = attributes;
  for (XmlString* s : {&c->elementNamespace, &c->elementName, &c->attributeNamespace, &c->attributeName,
                       &c->value, &c->token, &c->prefix})
    StringInit(s);
  auto* levelArray = reinterpret_cast<XmlLevel*>(c + 1);
  auto* slots = reinterpret_cast<XmlAttribute*>(levelArray + levels);
  c->levels = AddrOf(levelArray);
  for (int32_t k = 0; k < levels; ++k) {
    XmlLevel* level = levelArray + k;
    StringInit(&level->name);
    StringInit(&level->nameSpace);
    level->state = 0;
    level->namePosition = 0;
    level->attributeCount = 0;
    level->attributes = AddrOf(slots + static_cast<int64_t>(k) * attributes);
    for (int32_t a = 0; a < attributes; ++a) {
      StringInit(&SlotsOf(level)[a].name);
      StringInit(&SlotsOf(level)[a].value);
    }
  }
}

void ResetXmlContext(XmlParserContext* c, bool closeFile) {
  if (closeFile && FileOf(c->file) != nullptr) {
    std::fclose(FileOf(c->file));
    gXmlFiles[c->file - 1] = nullptr;
  }
  c->memoryText = 0;
  c->memoryLength = 0;
  c->file = 0;
  c->position = 0;
  c->currentLevel = 0;
  for (XmlString* s : {&c->elementNamespace, &c->elementName, &c->attributeNamespace, &c->attributeName,
                       &c->value, &c->token, &c->prefix})
    StringRelease(s);
  for (int32_t k = 0; k < c->levelLimit; ++k) {
    XmlLevel* level = LevelOf(c, k);
    StringRelease(&level->name);
    StringRelease(&level->nameSpace);
    level->state = 0;
    level->attributeCount = 0;
    for (int32_t a = 0; a < c->attributeLimit; ++a) {
      StringRelease(&SlotsOf(level)[a].name);
      StringRelease(&SlotsOf(level)[a].value);
    }
  }
}

void OpenXmlSource(XmlParserContext* c, int32_t levels, int32_t attributes, const char* name) {
  InitXmlContext(c, levels, attributes);
  // A file name is found as an include file is: beside the program, unless it names its drive.
  std::FILE* f = OsOpenBesideProgram(name, "rb");
  if (f != nullptr) {
    gXmlFiles.push_back(f);
    c->file = static_cast<uint32_t>(gXmlFiles.size());
    long at = std::ftell(f);
    c->position = at < 0 ? 0 : static_cast<int32_t>(std::min<long>(at, INT32_MAX));
    return;
  }
  c->memoryText = AddrOf(name);
  c->memoryLength = static_cast<int32_t>(std::min<size_t>(std::strlen(name), INT32_MAX));
}

int32_t XmlGetChar(XmlParserContext* c) {
  if (c->memoryText != 0 && c->position < c->memoryLength) {
    auto ch = static_cast<uint8_t>(HostPtr<const char>(c->memoryText)[c->position]);
    if (ch == 0xFF) return -1;
    c->position += 1;
    return ch;
  }
  std::FILE* f = FileOf(c->file);
  if (f == nullptr) return -1;
  int ch = std::fgetc(f);
  if (ch == EOF) return -1;
  c->position += 1;
  return ch;
}

void XmlSeek(XmlParserContext* c, int32_t position) {
  c->position = position;
  if (std::FILE* f = FileOf(c->file)) std::fseek(f, position, SEEK_SET);
}

// ---- texts ----

bool AppendUtf8(XmlString* d, uint32_t cp) {
  char bytes[4];
  uint32_t n;
  if (cp < 0x80) {
    bytes[0] = static_cast<char>(cp);
    n = 1;
  } else if (cp < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
    bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp >= 0xD800 && cp <= 0xDFFF) {
    // Surrogates are no characters of their own.
    bytes[0] = '?';
    n = 1;
  } else if (cp < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
    bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 3;
  } else if (cp < 0x110000) {
    bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
    bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 4;
  } else {
    bytes[0] = '?';
    n = 1;
  }
  return StringAppendBytes(d, bytes, n);
}

bool DecodeXmlEntities(XmlString* d, const char* text, uint32_t length) {
  StringClear(d);
  for (uint32_t i = 0; i < length; ++i) {
    if (text[i] != '&') {
      if (!StringAppend(d, text[i])) return false;
      continue;
    }
    uint32_t end = i + 1;
    while (end < length && text[end] != ';') ++end;
    if (end >= length) break;  // no ";" before the end: dropped
    if (!AppendEntity(d, text + i + 1, end - i - 1)) return false;
    i = end;
  }
  return true;
}

bool ResolveXmlNamespace(XmlString* d, XmlParserContext* c, const XmlString& prefix) {
  StringClear(d);
  for (int32_t k = c->currentLevel; k >= 0; --k) {
    XmlLevel* level = LevelOf(c, k);
    for (int32_t a = 0; a < level->attributeCount; ++a) {
      XmlAttribute& slot = SlotsOf(level)[a];
      if (StringEquals(slot.name, prefix)) return StringAssignFrom(d, slot.value);
    }
  }
  return true;
}

// ---- the reader ----

namespace {

// One character's turn in the reader: the character, the level that was current when it was read, and
// what the turn yields. A state may hand the same character on to the state it leads to (`reread`).
struct XmlTurn {
  XmlParserContext* c;
  XmlLevel* level = nullptr;
  int32_t ch = 0;
  bool eof = false;
  bool space = false;
  XmlString* token;
  XmlString* prefix;
  bool reread = false;
  int32_t event = 0;
  bool ok = true;
  void Error() { event = kXmlSyntaxError; }
};

// Between tags: a "<" opens markup, whose next character tells a start tag from an end tag, a comment
// or a declaration.
void ReadMarkupStart(XmlTurn& t) {
  XmlParserContext* c = t.c;
  int32_t& state = t.level->state;
  if (state == 0) {
    if (t.ch == '<') state = 1;
    else if (!t.space) t.Error();
  } else if (t.ch == '?') {
    state = 31;
  } else if (t.ch == '!') {
    state = 18;
  } else if (t.ch == '/') {
    LeaveLevel(c);
    LevelOf(c, c->currentLevel)->state = 41;
    StringClear(&c->token);
  } else if (t.eof) {
    t.Error();
  } else if (!t.space) {
    t.level->namePosition = c->position - 1;
    state = 2;
  }
}

// A start tag is first read for its xmlns declarations, which the level keeps in its slots, so that the
// tag's own names resolve against them; then the reader goes back to the element name to read the tag
// for events.
void ScanNamespaceDeclarations(XmlTurn& t) {
  XmlParserContext* c = t.c;
  int32_t& state = t.level->state;
  auto toScan = [&] {
    XmlSeek(c, t.level->namePosition);
    StringClear(t.token);
    StringClear(t.prefix);
    state = 32;
  };
  switch (state) {
    case 2:
      if (t.ch == '>') toScan();
      else if (t.space) state = 3;
      else if (t.eof) t.Error();
      break;
    case 3:
      if (t.ch == 'x') state = 4;
      else if (t.ch == '/' || t.ch == '>') toScan();
      else if (t.eof) t.Error();
      else if (!t.space) state = 14;
      break;
    case 4:
    case 5:
    case 6:
    case 7:
      if (t.ch == "mlns"[state - 4]) {
        state += 1;
      } else if (t.eof) {
        t.Error();
      } else {
        state = 14;
        t.reread = true;
      }
      break;
    case 8:
      StringClear(t.prefix);
      StringClear(t.token);
      if (t.ch == ':' || t.space) {
        state = 9;
      } else if (t.ch == '=') {
        state = 10;
      } else if (t.eof) {
        t.Error();
      } else {
        state = 14;
        t.reread = true;
      }
      break;
    case 9:
      if (t.ch == '=') state = 10;
      else if (t.eof) t.Error();
      else if (!t.space) t.ok = StringAppend(t.prefix, static_cast<char>(t.ch));
      break;
    case 10:
    case 11:
      if (t.ch == '\'') state = 12;
      else if (t.ch == '"') state = 13;
      else if (t.space) state = 11;
      else t.Error();
      break;
    case 12:
    case 13:
      if (t.ch == (state == 12 ? '\'' : '"')) {
        if (t.level->attributeCount >= c->attributeLimit) {
          t.event = kXmlTooManyNamespaces;
          break;
        }
        XmlAttribute& slot = SlotsOf(t.level)[t.level->attributeCount++];
        t.ok = StringAssignFrom(&slot.name, *t.prefix) && StringAssignFrom(&slot.value, *t.token);
        state = 3;
      } else if (t.eof || (state == 12 && t.ch == '"')) {
        t.Error();
      } else {
        t.ok = StringAppend(t.token, static_cast<char>(t.ch));
      }
      break;
    case 14:
      if (t.ch == '=') state = 15;
      else if (t.eof) t.Error();
      break;
    case 15:
      if (t.ch == '\'') state = 16;
      else if (t.ch == '"') state = 17;
      else if (t.eof) t.Error();
      break;
    default:  // 16, 17: another attribute's value, passed over
      if (t.ch == (state == 16 ? '\'' : '"')) state = 3;
      else if (t.eof || t.ch == '\'' || t.ch == '"') t.Error();
      break;
  }
}

// "<!" and "<?" markup: comments and declarations are passed over; a CDATA section gathers its text in
// the token, which becomes the enclosing element's text.
void ReadCommentOrDeclaration(XmlTurn& t) {
  XmlParserContext* c = t.c;
  int32_t& state = t.level->state;
  switch (state) {
    case 18:
      if (t.ch == '[') state = 22;
      else if (t.ch == '-') state = 19;
      else if (t.eof) t.Error();
      else state = 31, t.reread = true;
      break;
    case 19:
      if (t.ch == '-') state = 20;
      else if (t.eof) t.Error();
      else state = 31, t.reread = true;
      break;
    case 20:
      if (t.ch == '-') state = 21;
      else if (t.eof) t.Error();
      break;
    case 21:
      state = t.ch == '-' ? 31 : 20;
      break;
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
      if (t.ch == "CDATA"[state - 22]) state += 1;
      else if (t.eof) t.Error();
      else state = 31, t.reread = true;
      break;
    case 27:
      if (t.ch == '[') {
        StringClear(t.token);
        state = 28;
      } else if (t.eof) {
        t.Error();
      } else {
        state = 31;
        t.reread = true;
      }
      break;
    case 28:
      if (t.ch == ']') state = 29;
      else if (t.eof) t.Error();
      else t.ok = StringAppend(t.token, static_cast<char>(t.ch));
      break;
    case 29:
      if (t.ch == ']') {
        state = 30;
      } else if (t.eof) {
        t.Error();
      } else {
        t.ok = StringAppend(t.token, ']') && StringAppend(t.token, static_cast<char>(t.ch));
        state = 28;
      }
      break;
    case 30:
      if (t.ch == '>') {
        LeaveLevel(c);
        LevelOf(c, c->currentLevel)->state = 39;
      } else if (t.eof) {
        t.Error();
      } else {
        t.ok = StringAppendBytes(t.token, "]]", 2) && StringAppend(t.token, static_cast<char>(t.ch));
        state = 28;
      }
      break;
    default:  // 31: up to the closing ">"
      if (t.ch == '>') {
        if (c->currentLevel == 0) state = 0;
        else LeaveLevel(c);
      } else if (t.eof) {
        t.Error();
      }
      break;
  }
}

// The start tag read for events: the element name gives the start element, each attribute other than
// an xmlns declaration gives an attribute with its entity-decoded value.
void ReadStartTag(XmlTurn& t) {
  XmlParserContext* c = t.c;
  int32_t& state = t.level->state;
  switch (state) {
    case 32:
      if (t.ch == ':') {
        t.ok = StringAssignFrom(t.prefix, *t.token);
        StringClear(t.token);
      } else if (t.ch == '/') {
        t.ok = NameDone(c, t.level);
        t.event = kXmlStartElement;
        state = 40;
      } else if (t.ch == '>') {
        t.ok = NameDone(c, t.level);
        StringClear(&c->value);
        t.event = kXmlStartElement;
        state = 39;
      } else if (t.eof) {
        t.Error();
      } else if (t.space) {
        t.ok = NameDone(c, t.level);
        t.event = kXmlStartElement;
        state = 33;
      } else {
        t.ok = StringAppend(t.token, static_cast<char>(t.ch));
      }
      break;
    case 33:
      if (t.ch == '/') {
        state = 40;
      } else if (t.ch == '>') {
        StringClear(t.token);
        state = 39;
      } else if (t.eof) {
        t.Error();
      } else if (!t.space) {
        StringClear(t.prefix);
        StringClear(t.token);
        t.ok = StringAppend(t.token, static_cast<char>(t.ch));
        state = 34;
      }
      break;
    case 34:
      if (t.ch == ':') {
        t.ok = StringAssignFrom(t.prefix, *t.token);
        StringClear(t.token);
      } else if (t.ch == '=') {
        if (StringIs(*t.prefix, "xmlns") || StringIs(*t.token, "xmlns")) {
          StringClear(&c->attributeNamespace);
          StringClear(&c->attributeName);
        } else {
          t.ok = ResolveXmlNamespace(&c->attributeNamespace, c, *t.prefix) &&
                 StringAssignFrom(&c->attributeName, *t.token);
        }
        state = 35;
      } else if (t.eof) {
        t.Error();
      } else if (!t.space) {
        t.ok = StringAppend(t.token, static_cast<char>(t.ch));
      }
      break;
    case 35:
    case 36:
      StringClear(t.token);
      if (t.ch == '\'') state = 38;
      else if (t.ch == '"') state = 37;
      else if (t.space) state = 36;
      else t.Error();
      break;
    default:  // 37, 38: the attribute's value
      if (t.ch == (state == 37 ? '"' : '\'')) {
        if (c->attributeName.length != 0) {
          t.ok = ElementFromLevel(c, t.level) && DecodeXmlEntities(&c->value, XmlText(*t.token), t.token->length);
          t.event = kXmlAttribute;
        }
        StringClear(t.token);
        StringClear(t.prefix);
        state = 33;
      } else if (t.eof) {
        t.Error();
      } else {
        t.ok = StringAppend(t.token, static_cast<char>(t.ch));
      }
      break;
  }
}

// Inside an element: its text up to the next "<", which opens a deeper level, and its end tag, whose
// name must match the start tag's.
void ReadContentOrEndTag(XmlTurn& t) {
  XmlParserContext* c = t.c;
  int32_t& state = t.level->state;
  switch (state) {
    case 39:
      if (t.ch == '<') {
        if (c->currentLevel + 1 < c->levelLimit) {
          t.ok = DecodeXmlEntities(&c->value, XmlText(*t.token), t.token->length);
          EnterLevel(c);
          StringClear(&c->attributeNamespace);
          StringClear(&c->attributeName);
        } else {
          t.event = kXmlTooDeep;
        }
      } else if (t.eof) {
        t.Error();
      } else if (!t.space || t.token->length != 0) {
        t.ok = StringAppend(t.token, static_cast<char>(t.ch));
      }
      break;
    case 40:
    case 42:
      if (t.ch == '>') t.event = CloseElement(c, t.level, &t.ok);
      else if (!t.space) t.Error();
      break;
    case 41:
      if (t.ch == '>' || t.space) {
        if (!StringEquals(*t.token, t.level->name)) {
          t.Error();
          break;
        }
        StringClear(t.token);
        if (t.ch == '>') t.event = CloseElement(c, t.level, &t.ok);
        else state = 42;
      } else if (t.ch == ':') {
        StringClear(t.token);
      } else if (!t.eof) {
        t.ok = StringAppend(t.token, static_cast<char>(t.ch));
      }
      break;
    default:  // 43: no longer current
      if (t.eof) t.Error();
      break;
  }
}

}  // namespace

int32_t XmlParseStep(XmlParserContext* c) {
  for (XmlString* s : {&c->value, &c->elementNamespace, &c->elementName, &c->attributeName,
                       &c->attributeNamespace})
    StringClear(s);
  // Even the prolog's state is a level's: a context without one has no room for the outermost element.
  if (c->currentLevel >= c->levelLimit) return kXmlTooDeep;
  XmlTurn t{c, nullptr, 0, false, false, &c->token, &c->prefix};
  while (t.event == 0 && t.ok) {
    if (!t.reread) t.ch = XmlGetChar(c);
    t.reread = false;
    t.eof = t.ch < 0;
    t.space = IsXmlSpace(t.ch);
    t.level = LevelOf(c, c->currentLevel);
    int32_t state = t.level->state;
    if (state == 0 || state == 1) ReadMarkupStart(t);
    else if (state >= 2 && state <= 17) ScanNamespaceDeclarations(t);
    else if (state >= 18 && state <= 31) ReadCommentOrDeclaration(t);
    else if (state >= 32 && state <= 38) ReadStartTag(t);
    else ReadContentOrEndTag(t);
    if (t.eof && t.event == 0) break;
  }
  if (!t.ok) return kXmlOutOfMemory;
  return t.event == 0 ? kXmlSyntaxError : t.event;
}

// ---- the run-time call ----

int32_t GetStringVariableBuffer(char** buffer, LoggerAddr address) {
  static char empty[1];
  const auto* descriptor = HostPtr<const FieldRecord>(FindVariableByAddress(address));
  LoggerAddr end = ElementEndAddress(address);
  if (descriptor == nullptr || descriptor->type != kTypeString || end <= address) {
    empty[0] = '\0';
    *buffer = empty;
    return 0;
  }
  int32_t size = static_cast<int32_t>(std::min<int64_t>(InnermostDimension(descriptor), end - address));
  if (size <= 0) {
    empty[0] = '\0';
    *buffer = empty;
    return 0;
  }
  char* text = HostPtr<char>(address);
  text[size - 1] = '\0';
  text[0] = '\0';
  *buffer = text;
  return size - 1;
}

uint32_t RunXmlParse(uint32_t*& stk) {
  auto* c = HostPtr<XmlParserContext>(*stk--);
  LoggerAddr outs[5];  // element namespace, element name, attribute namespace, attribute name, value
  for (LoggerAddr& out : outs) out = *stk--;
  LoggerAddr source = *stk--;
  if (c == nullptr) return static_cast<uint32_t>(kXmlSyntaxError);

  // The element-namespace variable asks to finish when it holds "Finished": its first letter is noted
  // before the variable is emptied; the rest is still in its buffer.
  char* buffers[5];
  int32_t sizes[5];
  char first = HostPtr<char>(outs[0]) != nullptr ? *HostPtr<char>(outs[0]) : '\0';
  for (int i = 0; i < 5; ++i) sizes[i] = GetStringVariableBuffer(&buffers[i], outs[i]);

  if (c->memoryText == 0 && c->file == 0) {
    const char* name = HostPtr<const char>(source);
    OpenXmlSource(c, c->levelLimit, c->attributeLimit, name != nullptr ? name : "");
  }
  if ((first == 'F' || first == 'f') && sizes[0] > 0 && StrEqualNoCase(buffers[0] + 1, "inished") == 0) {
    ResetXmlContext(c, true);
    return kXmlEndDocument;
  }
  int32_t event = XmlParseStep(c);
  if (event > 0 && event != kXmlEndDocument) {
    const XmlString* results[5] = {&c->elementNamespace, &c->elementName, &c->attributeNamespace,
                                   &c->attributeName, &c->value};
    for (int i = 0; i < 5; ++i)
      if (sizes[i] > 0) CopyStringBounded(buffers[i], XmlText(*results[i]), sizes[i]);
    return static_cast<uint32_t>(event);
  }
  ResetXmlContext(c, true);
  return static_cast<uint32_t>(event);
}
