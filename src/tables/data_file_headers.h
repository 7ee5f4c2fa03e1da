// Data-file headers: the lines that describe the logger, the table and each column at the start of a
// data file (LYN6 card files, LYM4 and LYM7 ASCII files, LYN2 binary files, the bare field-name line),
// the field-name lists that the XML and JSON headers share, the data-type names, the header-size
// estimate of the TableFile space checks and the BOOL8 text form.
//
// Logger run time: the compiler writes no data file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct TableRecord;
struct FieldRecord;

// The header option word: the format in bits 0-7, the column switches, and two modes.
enum HeaderFormat : uint32_t {
  kHeaderLyn6 = 1,
  kHeaderLym4 = 2,
  kHeaderLyn2 = 3,
  kHeaderNamesOnly = 4,
  kHeaderLym7 = 5,
};
constexpr uint32_t kHeaderFormatMask = 0xFF;
constexpr uint32_t kHeaderTimeColumn = 0x100;
constexpr uint32_t kHeaderRecordColumn = 0x200;
constexpr uint32_t kHeaderNoEnvironment = 0x40000000;
constexpr uint32_t kHeaderVerify = 0x80000000u;
// With kHeaderVerify: the signature worked out is written into the signature field instead of compared.
constexpr uint32_t kHeaderStoreSignature = 0x20000000;

// WriteFieldList modes.
constexpr int32_t kFieldListAscii = 0;
constexpr int32_t kFieldListBinary = 3;
constexpr int32_t kFieldListXml = 16;
constexpr int32_t kFieldListJson = 32;
constexpr int32_t kFieldListGeoJson = 0x400;

// The ten digits that stand in line 2 of an LYN6 header for the header signature.
constexpr uint32_t kHeaderSignaturePlaceholder = 1000000000u;
// Line 2 of an LYN6 header: from the first record-number field, the second one and the signature field.
constexpr int32_t kSecondRecordFieldOffset = 15;
constexpr int32_t kSignatureFieldOffset = 30;
constexpr int32_t kFieldNameLineOffset = 43;
// Where the card-file state words of the TableRecord keep the line-2 offsets.
constexpr int kCardStateRecordFieldOffset = 1;
constexpr int kCardStateFrameStampOffset = 2;
// A renamable field element keeps its name room at this many characters, quotes included.
constexpr int32_t kRenamableNameRoom = 39;

// Writes `type`'s name of the set of `format` (LYN6 for format 1, LYN2/LYM7 for formats 3 and 5) into
// text (at least 8 bytes); a type without a name, or another format, leaves the text unchanged.
void DataTypeName(char* text, uint32_t type, uint32_t format);

// Formats one piece (at most 79 characters), adds it to the signature when one is given, writes it
// unless verifying. Answers its length, 0 when the write failed.
int32_t PrintHeaderText(int32_t verify, uint32_t* signature, std::FILE* stream, const char* format, ...);

// Writes one element name in double quotes (preceded by a comma when it is not the first, in the ASCII
// and binary lines and not in verify mode). Answers the quoted length, or 0 when the filter (compared
// without case with the whole name) does not match.
int32_t PrintFieldName(const char* filter, int32_t mode, int32_t first, int32_t verify, uint32_t* signature,
                       std::FILE* stream, const char* format, ...);

// The field-name list of a header line, or the XML and JSON field descriptions. Without a filter:
// the blanks that renamable fields reserve (ASCII and binary lines). With one: the 1-based position of
// the element asked for (its field through `found`), -1 when a field matched but no single element was
// asked for or found, 0 when nothing matched.
int32_t WriteFieldList(const char* filter, FieldRecord** found, int32_t verify, uint32_t* signature,
                       std::FILE* stream, TableRecord* table, int32_t mode);

// Writes the header of `options` (format and switches). Without a filter 0, or -1 when a write failed;
// with one the WriteFieldList result. Verify mode writes nothing and answers 1 when the signature in the
// file equals the computed one, else 0. With report set a write failure is reported.
int32_t WriteTableHeader(const char* filter, FieldRecord** found, std::FILE* stream, TableRecord* table,
                         uint32_t options, int32_t report);

// 1 when the card file's header belongs to the table.
int32_t VerifyCardFileHeader(std::FILE* stream, TableRecord* table);
// Signs a card file just written: the header's signature field takes the signature that
// VerifyCardFileHeader looks for, so that the file is taken up again when its card comes back. 1 when
// written.
int32_t SignCardFileHeader(std::FILE* stream, TableRecord* table);
// Writes a card table's field-name lines again, into its open card write stream, after its names
// changed; the reserved blanks keep the header the same length. The stream position is kept.
void RewriteCardFileHeaderOn(std::FILE* stream, TableRecord* table);
// Bytes the header of the table's fields takes, estimated.
int32_t EstimateHeaderSize(const TableRecord* table);
// A BOOL8 value as text: "True"/"False" for an entry of the settings table (by its mask), else eight
// "1"/"0" characters, most significant bit first. text holds at least 9 bytes.
void Bool8ToText(const FieldRecord* descriptor, char* text, uint8_t value);

// The elements of a field in a header or record line: STRING fields count / string length, BOOL8
// fields one per bit where bits are columns, others count.
int32_t FieldElementCount(const FieldRecord& field, bool bitsAreColumns);
// The string length of a STRING field (its innermost dimension), at least 1.
int32_t FieldStringLength(const FieldRecord& field);
// The text of a Status field (an empty text when there is no such field).
std::string StatusFieldText(const char* name);
// A LONG Status field (0 when there is no such field).
int32_t StatusFieldLong(const char* name);
