// The XML reader behind the built-in XMLParse: each call delivers the next start element, attribute or
// end element of a document into five text variables of the program. The parser context is made while
// compiling (CreateXmlParser, the call's inline word) for a nesting depth and a count of namespace
// declarations per start tag, and lives in the logger address space: every word of it is 32 bits, its
// texts are LoggerAddr, so that its size is (attributes x 152 + 168) x levels + 564 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"

// A growable text: it starts in its inline buffer and moves to a block of its own when it outgrows it.
// The text always ends with a terminator. A string never moves: `text` may point at its own buffer.
struct XmlString {
  LoggerAddr text;
  char inlineText[64];
  uint32_t length;
  uint32_t capacity;
};
static_assert(sizeof(XmlString) == 76);

// An xmlns declaration of a start tag: the declared prefix (empty for the default namespace) and the URI.
struct XmlAttribute {
  XmlString name;
  XmlString value;
};
static_assert(sizeof(XmlAttribute) == 152);

struct XmlLevel {
  XmlString name;
  XmlString nameSpace;
  int32_t state;
  int32_t namePosition;    // input position of the element name's first character
  int32_t attributeCount;  // declarations stored in the slots
  LoggerAddr attributes;   // this level's slots
};
static_assert(sizeof(XmlLevel) == 168);

struct XmlParserContext {
  XmlString elementNamespace;
  XmlString elementName;
  XmlString attributeNamespace;
  XmlString attributeName;
  XmlString value;
  LoggerAddr memoryText;  // the source when it is no file
  int32_t memoryLength;
  uint32_t file;          // handle of the open source file, 0 when none
  int32_t position;
  int32_t currentLevel;
  int32_t levelLimit;
  int32_t attributeLimit;
  XmlString token;
  XmlString prefix;
  LoggerAddr levels;
};
static_assert(sizeof(XmlParserContext) == 564);
static_assert(offsetof(XmlParserContext, memoryText) == 380);
static_assert(offsetof(XmlParserContext, token) == 408);

// Events of XmlParseStep and XMLParse.
constexpr int32_t kXmlStartElement = 1;
constexpr int32_t kXmlAttribute = 2;
constexpr int32_t kXmlEndElement = 3;
constexpr int32_t kXmlEndDocument = 4;
constexpr int32_t kXmlSyntaxError = -1;
constexpr int32_t kXmlTooDeep = -2;
constexpr int32_t kXmlTooManyNamespaces = -3;
constexpr int32_t kXmlOutOfMemory = -4;

// Bytes of a context for these limits (64-bit: the counts come from the program).
int64_t XmlContextBytes(int32_t levels, int32_t attributes);
// The context of one XMLParse call. Negative limits and a context larger than any block are "Out of
// memory.", which ends the run; a context of no level answers -2 to every call.
LoggerAddr CreateXmlParser(int32_t levels, int32_t attributes);

void InitXmlContext(XmlParserContext* context, int32_t levels, int32_t attributes);
// Releases every text and clears the levels; with `closeFile` the source file is closed as well.
void ResetXmlContext(XmlParserContext* context, bool closeFile);
// The source: the file of that name when it opens, else the text itself.
void OpenXmlSource(XmlParserContext* context, int32_t levels, int32_t attributes, const char* name);
int32_t XmlGetChar(XmlParserContext* context);
void XmlSeek(XmlParserContext* context, int32_t position);
// Reads up to the next event and answers it; a context of no level reads nothing and answers -2.
int32_t XmlParseStep(XmlParserContext* context);

inline const char* XmlText(const XmlString& s) { return HostPtr<const char>(s.text); }

// The entity-decoded copy of `text`; false when a text could not grow.
bool DecodeXmlEntities(XmlString* destination, const char* text, uint32_t length);
bool AppendUtf8(XmlString* destination, uint32_t codePoint);
// The namespace declared for `prefix` by the current level or the nearest enclosing one.
bool ResolveXmlNamespace(XmlString* destination, XmlParserContext* context, const XmlString& prefix);

// A STRING variable's element at `address`: terminated at its last byte, emptied; its usable size. Any
// other address gives an empty scratch text and 0.
int32_t GetStringVariableBuffer(char** buffer, LoggerAddr address);

// Slot 77: takes the source, the five output variables and the context off the value stack and answers
// the event.
uint32_t RunXmlParse(uint32_t*& stk);
