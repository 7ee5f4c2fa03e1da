// The self-describing data formats: an XML document with the root element zqvxml, a JSON document and
// a GeoJSON feature. This file holds their headers, the field descriptions that the field-name list
// writes for them, and the JSON text escape; the record envelopes and the values are written with the
// other data-file records.
//
// Logger run time: the compiler writes no data file.
#pragma once

#include <cstdint>
#include <cstdio>

struct TableRecord;
struct FieldRecord;

// The known signature that asks for the JSON header alone.
constexpr uint32_t kJsonHeaderOnly = 0x80000001u;

// The xsd type word of a field's data type.
const char* XsdTypeName(uint32_t type);

// One field element's description (mode 16 XML, 32 JSON) named `name`. Answers the quoted length of the
// name, 0 when a write failed.
int32_t WriteFieldDescription(std::FILE* stream, const FieldRecord& field, const char* name, int32_t mode,
                              bool first);

// The headers. Each answers the field-list result (WriteFieldList); the JSON header answers 0 when the
// caller's known signature equals the table's (the details are skipped).
int32_t WriteXmlHeader(const char* filter, FieldRecord** found, std::FILE* stream, TableRecord* table);
int32_t WriteJsonHeader(uint32_t knownSignature, const char* filter, FieldRecord** found, std::FILE* stream,
                        TableRecord* table);
int32_t WriteGeoJsonHeader(const char* filter, FieldRecord** found, std::FILE* stream, TableRecord* table);

// The position of the publishing station for the GeoJSON feature (latitude, longitude, altitude), set by
// the publishing side; a value that is not a number is written as null. All start as not a number.
void SetGeoJsonPosition(double latitude, double longitude, double altitude);

// The UTCOffset setting in seconds, -1 when it is not known.
int32_t UtcOffsetSetting();

// Writes the text with the JSON string escape: to the stream, or, when a buffer is given, into it
// without passing `end` (always terminated). Answers the new buffer position (the buffer unchanged for
// a stream).
char* EscapeJsonText(const char* text, std::FILE* stream, char* buffer, char* end);
