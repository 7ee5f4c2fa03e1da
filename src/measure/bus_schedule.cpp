/*
 * For each registered bus module that has no image yet, builds a configuration image and wires its
 * commands to receive records. VisitedSequences gathers the main scans and the user slow scans
 * into views. PlanList decides, for each entry of a scan's use list, whether it goes into this
 * module's image, and both the sizing pass and WriteScan rely on that decision. WriteScan writes
 * one scan's commands, times them in 100-microsecond units, numbers them, raises the scan's
 * required time and creates the receive record. The image is framed per sequence, ends with a
 * trailer and two bytes that zero its signature, and the module's calibration tables are freed
 * afterwards.
 */
#include "measure/bus_schedule.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/checksums.h"
#include "base/clock.h"
#include "base/diagnostics.h"
#include "base/memory.h"
#include "base/host_platform.h"
#include "measure/bus_modules.h"
#include "measure/xmd_rules.h"
#include "program/program_services.h"
#include "program/scan.h"

namespace {

constexpr uint32_t kBit31 = 0x80000000u;
constexpr float kSpareUnits = 200.0f;  // 20 ms

// One scan as the schedule sees it.
struct ScanView {
  bool main;
  uint32_t index;
  uint32_t interval;  // 100-microsecond units
  uint32_t buffers;   // main scans
  LoggerAddr* uses;
  LoggerAddr* busBlock;
  uint8_t* flags;
};

struct SequenceView {
  int32_t number;  // 0 main, 2.. user slow sequences
  std::vector<ScanView> scans;
};

// Sequence 0 holds every main scan; slow slot s becomes sequence number s + 1, and slot 0 is not
// visited. The views point at fields of the scan records, so writes through them change the
// records.
std::vector<SequenceView> VisitedSequences() {
  std::vector<SequenceView> out;
  SequenceView main{0, {}};
  for (uint32_t i = 0; i < MainScanRecordCount(); ++i) {
    ScanRecord* s = MainScanRecord(i);
    main.scans.push_back({true, i, s->interval, s->buffers, &s->moduleUses, &s->busBlock, &s->scanFlags});
  }
  out.push_back(std::move(main));
  // The slot loop is bounded by both the pass-1 sequence count and kSlowSlots.
  int q = gPass1ScanCounts.sequenceCount < kSlowSlots ? gPass1ScanCounts.sequenceCount : kSlowSlots;
  for (int slot = 1; slot < q; ++slot) {
    SequenceView seq{slot + 1, {}};
    for (uint32_t i = 0; i < SlowScanRecordCount(slot); ++i) {
      SlowScanRecord* s = SlowScanRecordOf(slot, i);
      seq.scans.push_back({false, i, s->interval, 0, &s->moduleUses, &s->busBlock, &s->scanFlags});
    }
    out.push_back(std::move(seq));
  }
  return out;
}

BusCommandRecord* CommandOf(const BusModuleUse* use) { return HostPtr<BusCommandRecord>(use->command); }

// A marker without a command yields kind 0, which matches no case below, so it is ignored.
uint16_t MarkerKind(const BusModuleUse* use) {
  const BusCommandRecord* c = CommandOf(use);
  return c != nullptr ? c->kind : 0;
}

// The uses of a scan's list with, for each, whether it goes into this module's image. The sizing and the
// writing of the image both take their decisions from here, so they cannot disagree.
struct ListEntry {
  BusModuleUse* use;
  bool ours;      // a use of this module
  bool included;  // goes into the image
};

// Example: [SubBegin, other module's use, SubEnd, SubBegin, ours, SubEnd]. Going backwards sets
// the second SubBegin to included and the first to excluded; going forwards then includes only the
// second SubEnd.
std::vector<ListEntry> PlanList(LoggerAddr head, uint32_t addressWord) {
  std::vector<ListEntry> entries;
  for (LoggerAddr u = head; u != 0; u = HostPtr<BusModuleUse>(u)->next) {
    auto* use = HostPtr<BusModuleUse>(u);
    // A use with no command is not ours and, having an address, is skipped as well.
    bool ours = use->address >= 0 && static_cast<uint32_t>(use->address) == addressWord && use->command != 0;
    entries.push_back({use, ours, ours});
  }
  // Backwards: a SubScan or block begin goes in when a use of this module follows before its end.
  bool useBeforeSubEnd = false, useBeforeBlockEnd = false;
  for (size_t i = entries.size(); i-- > 0;) {
    ListEntry& e = entries[i];
    if (e.ours) {
      useBeforeSubEnd = useBeforeBlockEnd = true;
      continue;
    }
    // Other modules' uses neither go into the image nor change the open-span flags.
    if (e.use->address >= 0) continue;
    switch (MarkerKind(e.use)) {
      case kBusKindSubScanEnd: useBeforeSubEnd = false; break;
      case kBusKindBlockEnd: useBeforeBlockEnd = false; break;
      case kBusKindSubScanBegin: e.included = useBeforeSubEnd; break;
      case kBusKindBlockBegin: e.included = useBeforeBlockEnd; break;
      default: break;
    }
  }
  // Forwards: an end goes in when its begin did; the cycle-time marker always.
  bool subIn = false, blockIn = false;
  for (ListEntry& e : entries) {
    if (e.ours || e.use->address >= 0) continue;
    switch (MarkerKind(e.use)) {
      case kBusKindSubScanBegin: subIn = e.included; break;
      case kBusKindSubScanEnd:
        e.included = subIn;
        subIn = false;
        break;
      case kBusKindBlockBegin: blockIn = e.included; break;
      case kBusKindBlockEnd:
        e.included = blockIn;
        blockIn = false;
        break;
      // The cycle-time marker goes in even for a module that has no use in the scan.
      case kBusKindCycleTime: e.included = true; break;
      default: break;
    }
  }
  return entries;
}

// Writes big-endian fields into the image, never past its end.
class ImageWriter {
 public:
  ImageWriter(uint8_t* image, uint32_t size) : image_(image), size_(size) {}
  void Word(uint32_t w) {
    if (position_ + 4 > size_) return overflow();
    image_[position_] = static_cast<uint8_t>(w >> 24);
    image_[position_ + 1] = static_cast<uint8_t>(w >> 16);
    image_[position_ + 2] = static_cast<uint8_t>(w >> 8);
    image_[position_ + 3] = static_cast<uint8_t>(w);
    position_ += 4;
  }
  void Header(uint16_t kind, uint16_t count) { Word(uint32_t{kind} << 16 | count); }
  void Command(const BusCommandRecord* c) {
    if (position_ + c->serialLength > size_) return overflow();
    CopyBusCommand(image_ + position_, c, static_cast<int32_t>(c->serialLength));
    position_ += c->serialLength;
  }
  uint32_t position() const { return position_; }
  // Only the top byte of `bits` is ORed in; with kBit31 this sets the high bit of the big-endian
  // word at `at`.
  void Patch(uint32_t at, uint32_t bits) {
    if (at + 4 <= size_) image_[at] |= static_cast<uint8_t>(bits >> 24);
  }

 private:
  void overflow() { position_ = size_ + 1; }
  uint8_t* image_;
  uint32_t size_;
  uint32_t position_ = 0;
};

// Rounds up, e.g. 250 microseconds gives 3 units.
float UnitsOf(float microseconds) { return std::ceil(microseconds / 100.0f); }

// In sequential mode the global use list is chained onto the end of main scan 0's list, and a
// zeroed scan record is created when there is none.
void AppendSequentialUses() {
  if (gSequentialMode == 0 || gSequentialBusUses == 0) return;
  if (gScanRecords == nullptr) {
    gScanRecords = static_cast<ScanRecord*>(MemAlloc(sizeof(ScanRecord)));
    std::memset(gScanRecords, 0, sizeof(ScanRecord));
  }
  LoggerAddr* field = &gScanRecords[0].moduleUses;
  if (*field == 0) {
    *field = gSequentialBusUses;
    return;
  }
  LoggerAddr at = *field;
  while (HostPtr<BusModuleUse>(at)->next != 0) at = HostPtr<BusModuleUse>(at)->next;
  HostPtr<BusModuleUse>(at)->next = gSequentialBusUses;
}

// Converts payload words 0 and 1 (interval and its units) to 100-microsecond units, clamped to
// INT32_MAX; 0 means no interval. Example: 1.5 s gives 10000 + 5000 = 15000.
int32_t SubScanInterval(const BusCommandRecord* c) {
  const uint32_t* p = BusCommandPayload(const_cast<BusCommandRecord*>(c));
  auto value = static_cast<int32_t>(p[0]);
  if (value == 0) return 0;
  SecUsec su = IntervalToSecUsec(value, static_cast<int32_t>(p[1]));
  int64_t units = int64_t{su.seconds} * 10000 + su.microseconds / 100;
  return units > INT32_MAX ? INT32_MAX : static_cast<int32_t>(units);
}

// Times one scan's list for the module and writes its commands (when `w` is given).
void WriteScan(BusModuleRecord* module, const SequenceView& seq, const ScanView& scan, ImageWriter& w) {
  // The header's offset is kept so the word 8 bytes in (the one holding 2 or 1) can get bit 31
  // once the timing is known.
  const uint32_t headerAt = w.position();
  w.Header(4, 3);
  w.Word(1);
  w.Word(scan.main ? 2u : 1u);
  // 100-microsecond units to milliseconds: 10000 units (1 s) gives 1000, with bit 31 set.
  w.Word((scan.interval / 10) | kBit31);
  float t = 0.0f;
  uint32_t b = 0;
  if (IsAnalogFamilyType(module->typeCode)) t += UnitsOf(std::ceil(ModuleScanOverhead()));

  // A scan with no uses still gets its header and end header, but no timing or receive record.
  if (*scan.uses != 0) {
    ScanBusBlock* block = ScanBusBlockOf(seq.number, scan.index);
    const uint32_t slot = seq.number == 0 ? 0u : static_cast<uint32_t>(seq.number - 1);
    // Example: sequence 3 (slot 2), scan 2, third numbered command gives 0x02020003.
    const uint32_t indexBase = slot << 24 | (scan.index & 0xFFu) << 16;
    uint32_t number = 0;
    float t0 = 0.0f;
    uint32_t b0 = 0;
    int32_t subInterval = 0, subCount = 0;
    bool subIn = false, anyOurs = false;
    std::vector<ListEntry> plan = PlanList(*scan.uses, module->addressWord);
    for (const ListEntry& e : plan) {
      BusCommandRecord* c = CommandOf(e.use);
      if (e.ours) {
        anyOurs = true;
        // `number` counts this module's uses and its included markers alike, so positions run on
        // without gaps through the written commands.
        c->indexWord = indexBase | (++number & 0xFFFFu);
        w.Command(c);
        b += c->resultBytes;
        t += UnitsOf(c->time);
        if (!scan.main) *scan.flags |= kScanReadsPeripheralBus;
        continue;
      }
      if (e.use->address >= 0 || c == nullptr) continue;
      switch (c->kind) {
        case kBusKindSubScanBegin:
          t0 = t;
          b0 = b;
          subCount = static_cast<int32_t>(BusCommandPayload(c)[2]);
          subInterval = SubScanInterval(c);
          // An excluded SubScan does not multiply the time or the bytes at its end.
          subIn = e.included;
          break;
        case kBusKindSubScanEnd:
          if (subIn) {
            // Example: count 10 with no interval, t0 = 5 and t = 8, gives t = 8 + 9 x 3 = 35; 8
            // bytes in the body become 8 + 8 x 9 = 80. With an interval, every extra pass costs
            // the interval, and a body longer than it is reported with the excess in microseconds.
            float d = t - t0;
            float more = static_cast<float>(subCount - 1);
            if (subInterval > 0) {
              if (d > static_cast<float>(subInterval))
                ReportError("SubScan interval too short for measurements from KXB address %d by %d uSec.",
                            static_cast<int32_t>(module->addressWord),
                            static_cast<int32_t>(d - static_cast<float>(subInterval)) * 100);
              t += more * static_cast<float>(subInterval);
            } else {
              t += more * d;
            }
            b += (b - b0) * static_cast<uint32_t>(subCount - 1);
          }
          subInterval = subCount = 0;
          subIn = false;
          break;
        case kBusKindCycleTime:
          // For analog-family markers on a module that has a rate/range table, each cycle-time
          // marker adds the calibration time and 4 result bytes.
          if (IsAnalogFamilyType(e.use->type) && module->rateRangeUse != 0) {
            int32_t calibrations = 0;
            t += UnitsOf(ModuleCalibrationTime(HostPtr<uint8_t>(module->rateRangeUse),
                                               HostPtr<uint32_t>(module->referenceReadCount), &calibrations));
            b += 4;
          }
          break;
        default: break;
      }
      // Markers are numbered and written only when the plan includes them; their timing effects
      // above apply before this.
      if (e.included) {
        c->indexWord = indexBase | (++number & 0xFFFFu);
        w.Command(c);
      }
    }
    // When the scan leaves less than 200 units (20 ms) of slack.
    if (static_cast<float>(scan.interval) - t < kSpareUnits) w.Patch(headerAt + 8, kBit31);
    // requiredMs keeps the largest need over all modules, in ms, with the module that sets it.
    // Example: t = 123 units gives 13 ms.
    if (block != nullptr && t > 10.0f * static_cast<float>(block->requiredMs)) {
      block->requiredMs = static_cast<uint32_t>(std::ceil(t / 10.0f));
      block->moduleAddress = module->addressWord;
    }
    // A receive record is made only for an address above 0 with at least one use of this module in
    // the scan.
    if (module->addressWord > 0 && anyOurs) {
      // Slow scans get 1 minimum buffer and a ring of 2; main scans use the hardware minimum and
      // scan buffers + 1.
      uint32_t minimum = 1, depth = 2;
      if (scan.main) {
        minimum = static_cast<uint32_t>(
            HwKxbMinScanBuffers(static_cast<int32_t>(scan.interval), static_cast<int32_t>(scan.buffers)));
        depth = scan.buffers + 1;
      }
      // The stream number is 6 + slot, so the main sequence uses stream 6 and slow slot 1 uses
      // stream 7.
      BusReceiveRecord* receive =
          AddBusReceiveRecord(module->addressWord << 4 | (6 + slot), 2, b, minimum, depth);
      if (receive != nullptr) {
        if (block != nullptr) {
          receive->scanBusBlock = AddrOf(block);
          block->sequenceMask = 1u << seq.number;
        }
        // Each use of this module points to the same receive record, and a buffer of the scan's
        // whole byte count b is added once for each use.
        for (const ListEntry& e : plan) {
          if (!e.ours) continue;
          CommandOf(e.use)->receiveRecord = AddrOf(receive);
          AddScanBusBuffer(receive, b, seq.number, scan.index);
        }
      }
    }
  }
  w.Header(5, 0);
}

// Compares each scan's required ms with its interval, and for main scans outside sequential mode
// checks the buffer count; the reported address is its low 7 bits.
void CheckScanShortfalls(const std::vector<SequenceView>& sequences) {
  for (const SequenceView& seq : sequences) {
    for (const ScanView& scan : seq.scans) {
      if (*scan.busBlock == 0) continue;
      const auto* block = HostPtr<ScanBusBlock>(*scan.busBlock);
      const uint32_t intervalMs = scan.interval / 10;
      if (block->requiredMs > intervalMs)
        ReportError("Insufficient time (%d ms) for measurements from KXB address %d (needs at least %d ms).",
                    static_cast<int32_t>(intervalMs), static_cast<int32_t>(block->moduleAddress & 0x7F),
                    static_cast<int32_t>(block->requiredMs));
      if (scan.main && gSequentialMode == 0) {
        int32_t minimum =
            HwKxbMinScanBuffers(static_cast<int32_t>(scan.interval), static_cast<int32_t>(scan.buffers));
        if (static_cast<int64_t>(scan.buffers) < minimum)
          ReportError("Insufficient Scan buffers to read KXB data, minimum is %d.", minimum);
      }
    }
  }
}

}  // namespace

void CheckBusSchedule() {
  AppendSequentialUses();
  const std::vector<SequenceView> sequences = VisitedSequences();
  const auto sequenceCount = static_cast<int64_t>(sequences.size());

  for (LoggerAddr m = gBusModules; m != 0; m = HostPtr<BusModuleRecord>(m)->next) {
    auto* module = HostPtr<BusModuleRecord>(m);
    // A module with an image is skipped entirely, including the checks and the freeing below.
    if (module->imageLength != 0) continue;

    // Sizing.
    int64_t scans = 0, commandBytes = 0;
    for (const SequenceView& seq : sequences) {
      // A sequence without scans still costs one placeholder scan.
      scans += seq.scans.empty() ? 1 : static_cast<int64_t>(seq.scans.size());
      for (const ScanView& scan : seq.scans)
        for (const ListEntry& e : PlanList(*scan.uses, module->addressWord))
          if (e.included) commandBytes += CommandOf(e.use)->serialLength;
    }
    if (commandBytes != 0) {
      // Each scan takes 20 bytes (header, 3 words, end header), each sequence 8 (begin, end), plus
      // 22 (start word, trailer header with 3 words, 2 signature bytes), rounded up to 8. Example:
      // 3 scans, 2 sequences and 40 command bytes give 60 + 40 + 16 + 22 = 138, so 144.
      const int64_t length = (20 * scans + commandBytes + 8 * sequenceCount + 22 + 7) / 8 * 8;
      const int32_t size = length > kMaxAllocation ? kMaxAllocation + 1 : static_cast<int32_t>(length);
      auto* image = static_cast<uint8_t*>(MemAlloc(size));
      std::memset(image, 0, static_cast<size_t>(size));
      module->image = AddrOf(image);
      module->imageLength = size;
      if (SlowScanRecord* background = SlowScanRecordOf(0, 0))
        background->scanFlags |= kScanReadsPeripheralBus;

      ImageWriter w(image, static_cast<uint32_t>(size));
      w.Word(0);
      for (const SequenceView& seq : sequences) {
        // Each sequence is framed by kinds 2 and 3; an empty one holds a scan of interval 0.
        w.Header(2, 0);
        if (seq.scans.empty()) {
          w.Header(4, 3);
          w.Word(1);
          w.Word(seq.number == 0 ? 2u : 1u);
          w.Word(0);
          w.Header(5, 0);
        }
        for (const ScanView& scan : seq.scans) WriteScan(module, seq, scan, w);
        w.Header(3, 0);
      }
      // Trailer: sequential flag, a zero word, and the module's variable switch count.
      w.Header(1, 3);
      w.Word(gSequentialMode != 0 ? 1u : 0u);
      w.Word(0);
      w.Word(static_cast<uint32_t>(module->variableSwitchCount));
      // The sizing above and the writing agree by construction; the padding and the signature follow.
      if (w.position() <= static_cast<uint32_t>(size) - 2) {
        // The signature covers all bytes but the last two; storing the nullifier high byte first
        // makes the whole image sign to zero. This is skipped after an overflow.
        uint16_t signature = CalcSignature(kSignatureSeed, image, image + size - 2);
        uint16_t nullifier = SignatureNullifier(signature);
        image[size - 2] = static_cast<uint8_t>(nullifier >> 8);
        image[size - 1] = static_cast<uint8_t>(nullifier);
      }
    }
    CheckScanShortfalls(sequences);
    // The calibration tables were needed only for the cycle-time timing in WriteScan; the fields
    // are cleared so nothing points at the freed blocks.
    if (module->rateRangeUse != 0) MemFree(HostPtr(module->rateRangeUse));
    if (module->referenceReadCount != 0) MemFree(HostPtr(module->referenceReadCount));
    module->rateRangeUse = module->referenceReadCount = 0;
  }
}
