/*
 * Writes the 16-bit task words that drive the measurement hardware: each Emit function hands one
 * or more words to EmitTaskWord and returns how many it wrote, which callers add up for jump
 * offsets and loop lengths, counting a backward jump over itself. A measurement goes from
 * EmitTimedMeasurement through EmitMeasurement to EmitChannelMeasurement, which writes a Set
 * Analog word and then the Meas Chan group of EmitMeasureChannel, inside a loop with multiplexer
 * clock pulses when asked. In a slow sequence in pipeline mode the measurements are split into
 * single ones, each closed by its own End Slow Scan word. WriteTaskWordMnemonic goes the other
 * way, naming a word and telling how many operand words follow it.
 */
#include "program/task_code.h"

#include <cstdio>
#include <cstdlib>

#include "program/program_services.h"
#include "program/scan_timing.h"

// The control port pulsed between passes of the multiplexer loop in EmitChannelMeasurement.
int32_t gMuxClockPort = 0;

namespace {

// Keeps the low 16 bits, so fields that overflow spill into neither the opcode nor the caller.
uint16_t W(uint32_t word) { return static_cast<uint16_t>(word); }

// Gain codes of the Meas Chan Word2 by range index; any other index has none.
int32_t Word2Gain(uint32_t rangeIndex) {
  // For example range index 2 gives gain code 1.
  constexpr int32_t kGain[4] = {7, 2, 1, 4};
  return rangeIndex < 4 ? kGain[rangeIndex] : 0;
}

// Negates in unsigned arithmetic, so INT32_MIN gives 2147483648 without signed overflow.
uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

bool SlowPipeLine() { return gCurrentSequence != 0 && gSequentialMode == 0; }

// The settling delay after a control-port change.
int32_t EmitPortSettling(int32_t d) {
  // Below 3 no settling; 3 is one NOP; 4 to 21 a For Loop Delay of d - 4; from 22 a Delay of (d -
  // 2) * 3 / 2 counts, for example 147 counts for d = 100.
  if (d < 3) return 0;
  if (d == 3) return EmitNop();
  if (d < 22) return EmitForLoopDelay(d - 4);
  return EmitDelay(static_cast<uint32_t>((static_cast<int64_t>(d) - 2) * 3 / 2));
}

constexpr uint32_t kLongDelayMicroseconds = 43000;
// 43000 microseconds at the 1.5 counts per microsecond that EmitLongDelay uses, still under the
// 16-bit count word.
constexpr uint32_t kLongDelayCounts = 64500;

// Single measurements of a slow sequence in pipeline mode, each closed by its own End Slow Scan word.
struct SlowGroupEmitter {
  int32_t integration;
  int32_t settle;
  const ExcitationSpec* excitation;  // null when the measurement has none
  bool reverseInput;
  bool reverseExcitation;

  int32_t Excite(bool reversed) const {
    if (excitation == nullptr) return 0;
    // The reversed excitation flips bit 15 of the DAC code.
    uint16_t dac = reversed ? static_cast<uint16_t>(excitation->dacCode ^ 0x8000u) : excitation->dacCode;
    return EmitSetExcitation(excitation->output, excitation->flags, dac);
  }
  int32_t Measure(int32_t range, int32_t mode, int32_t channel, int32_t option) const {
    return EmitChannelMeasurement(1, integration, range, mode, channel, settle, option, nullptr);
  }
  int32_t Differential(int32_t channel, int32_t range, int32_t option) const {
    // Up to four measurements: with reverse excitation, positive and negative excitation on input
    // mode 0, then both again on mode 1 when the input is also reversed; with only the input
    // reversed, a second mode 1 measurement without exciting again.
    int32_t words = Excite(false) + Measure(range, 0, channel, option);
    if (reverseExcitation) {
      words += Excite(true) + Measure(range, 0, channel, option);
      if (reverseInput) {
        words += Excite(false) + Measure(range, 1, channel, option);
        words += Excite(true) + Measure(range, 1, channel, option);
      }
    } else if (reverseInput) {
      words += Measure(range, 1, channel, option);
    }
    return words;
  }
  int32_t SingleEnded(int32_t channel, int32_t range, int32_t option) const {
    int32_t mode = (channel & 1) != 0 ? 3 : 2;
    // An odd channel measures in mode 3 and an even one in mode 2; bits 8 to 11 stay and the low
    // byte is halved, so 0x205 becomes 0x202 in mode 3.
    int32_t field = (channel & 0xF00) + (channel & 255) / 2;
    int32_t words = Excite(false) + Measure(range, mode, field, option);
    if (reverseExcitation) words += Excite(true) + Measure(range, mode, field, option);
    return words;
  }
};

}  // namespace

int32_t EmitNop() {
  EmitTaskWord("NOP", 0x0FFF);
  return 1;
}

int32_t EmitSetAnalog(int32_t range, int32_t channel, int32_t mode, int32_t flag) {
  // Modes 0 and 1 address channel pairs, so the channel is halved.
  int32_t c = mode == 0 || mode == 1 ? channel / 2 : channel;
  uint32_t word = flag != 0 ? 0x1800u : 0x1000u;
  if (mode == 1 || mode == 3) word |= 0x001;
  if (c < 10) word |= (static_cast<uint32_t>(c) & 15u) << 1;
  if (c > 10) word |= (static_cast<uint32_t>(c - 11) & 15u) << 1;
  // Channel 10 sets no channel bits, only the 0x400 bit below. For mode 2, channel 5 and range 1
  // the word is 0x1000 | 0x00A | 0x020 | 2 << 6 = 0x10AA.
  if (c > 10 || mode == 2 || mode == 3) word |= 0x020;
  uint32_t gain = 0;
  // The low 16 bits pick the range; for ranges 0 and 3 the sign of the whole value picks gain 3
  // over 7.
  switch (range & 0xFFFF) {
    case 0:
    case 3:
      gain = range < 0 ? 3 : 7;
      break;
    case 1:
      gain = 2;
      break;
    case 2:
      gain = 1;
      break;
    default:  // 4 and anything else
      break;
  }
  word |= gain << 6;
  if (c >= 10) word |= 0x400;
  EmitTaskWord("Set Analog channel", W(word));
  return 1;
}

int32_t EmitSetExcitation(int32_t output, int32_t flags, uint16_t dac) {
  bool high = flags > 127;
  uint32_t word;
  // In this case the output is forced to 15 and 0x80 is added to the word.
  if ((flags & 15) == 3) {
    output = 15;
    word = dac != 0 ? (high ? 0x6280u : 0x6080u) : (high ? 0x6680u : 0x6480u);
  } else {
    // A zero DAC code selects the 0x400 variant and writes no DAC word; WriteTaskWordMnemonic
    // reads the same bit to count the operand.
    word = dac != 0 ? (high ? 0x6200u : 0x6000u) : (high ? 0x6600u : 0x6400u);
  }
  EmitTaskWord("Set excitation", W(word + (static_cast<uint32_t>(output) & 15u)));
  if (dac == 0) return 1;
  EmitTaskWord("DAC value", dac);
  return 2;
}

int32_t EmitDelay(uint32_t counts) {
  // Counts up to 4095 fit the 12-bit field; larger ones leave the field 0 and follow in a 16-bit
  // counts word, which is how WriteTaskWordMnemonic tells the two apart.
  if (counts < 4096) {
    EmitTaskWord("Delay", W(0x2000u + counts));
    return 1;
  }
  EmitTaskWord("Delay", 0x2000);
  EmitTaskWord("Delay Counts", W(counts));
  return 2;
}

int32_t EmitLongDelay(uint32_t microseconds) {
  // Delays count 1.5 per microsecond. 3000 microseconds give 4500 counts in one Delay; 100000 give
  // two 43000-microsecond pieces and a 14000-microsecond rest of 21000 counts; six or more pieces
  // loop on register 1 instead of repeating the delay.
  uint32_t pieces = microseconds / kLongDelayMicroseconds;
  int32_t words = 0;
  if (pieces == 0) {
    // Multiplied in 64 bits, so large microsecond values do not wrap before the halving.
    words += EmitDelay(static_cast<uint32_t>(uint64_t{microseconds} * 3 >> 1));
  } else if (pieces < 5) {
    for (uint32_t i = 0; i < pieces; ++i) words += EmitDelay(kLongDelayCounts);
  } else {
    words += EmitLoadLoopCount(1, static_cast<int32_t>(pieces));
    words += EmitDelay(kLongDelayCounts);
    words += EmitDecLoopCount(1);
    // Four words back: the two-word delay, the decrement and the jump itself.
    words += EmitJump(-4);  // back to the delay word
  }
  uint32_t rest = microseconds % kLongDelayMicroseconds;
  if (pieces != 0 && rest != 0) words += EmitDelay(rest * 3 >> 1);
  return words;
}

int32_t EmitLoadLoopCount(int32_t loop, int32_t count) {
  // Loop 2 with count 5 gives 0x5000 + 2 + 5 * 8 = 0x502A.
  uint32_t base = 0x5000u + (static_cast<uint32_t>(loop) & 7u);
  if (count < 64) {
    EmitTaskWord("Load Loop Count", W(base + (static_cast<uint32_t>(count) & 63u) * 8));
    return 1;
  }
  EmitTaskWord("Load Loop Count", W(base));
  EmitTaskWord("Loop Count", W(static_cast<uint32_t>(count)));
  return 2;
}

int32_t EmitDecLoopCount(int32_t loop) {
  EmitTaskWord("Dec. Loop Count", W(0x5200u + (static_cast<uint32_t>(loop) & 7u)));
  return 1;
}

int32_t EmitJump(int32_t offset) {
  if (offset >= 0)
    EmitTaskWord("Jump forward", W(0x5400u + (static_cast<uint32_t>(offset) & 511u)));
  else
    EmitTaskWord("Jump Back", W(0x5600u + (Magnitude(offset) & 511u)));
  return 1;
}

int32_t EmitReadTime() {
  EmitTaskWord("Read Time.", 0x9100);
  return 1;
}

int32_t EmitIncrementChannel(int32_t b) {
  EmitTaskWord("Inc Chan.", b != 0 ? 0x9301 : 0x9300);
  return 1;
}

int32_t EmitForLoopDelay(int32_t n) {
  EmitTaskWord("For Loop Delay", W(0x9500u + (static_cast<uint32_t>(n) & 255u)));
  return 1;
}

int32_t EmitControlPortRead(int32_t port) {
  EmitTaskWord("Control Port", W(0x7000u + (static_cast<uint32_t>(port) & 15u)));
  return 1;
}

int32_t EmitControlPortSet(int32_t port, int32_t state, int32_t d) {
  uint32_t p = static_cast<uint32_t>(port) & 15u;
  int32_t words = 1;
  // State bit 0x40 selects a word with no state operand, as EmitPulsePort uses; bit 0x80 one
  // followed by a state word holding bit 0; otherwise the state picks a high or low word.
  if ((state & 0x40) != 0) {
    EmitTaskWord("Control Port", W(0x7060u + p));
  } else if ((state & 0x80) != 0) {
    EmitTaskWord("Control Port", W(0x70A0u + p));
    EmitTaskWord("Port State", W(static_cast<uint32_t>(state) & 1u));
    words = 2;
  } else {
    EmitTaskWord("Control Port", W((state != 0 ? 0x7030u : 0x7020u) + p));
  }
  return words + EmitPortSettling(d);
}

int32_t EmitControlPortPulse(int32_t port, int32_t, int32_t both) {
  int32_t words = EmitControlPortSet(port, 1, 100);
  // High with 100 of settling, then low with 100 or, when both is 0, none.
  return words + EmitControlPortSet(port, 0, both != 0 ? 100 : 0);
}

int32_t EmitPortPulseLoop(int32_t port, int32_t count, int32_t d) {
  // The pulse train loops on register 0, shared with the multiplexer loop.
  int32_t words = EmitLoadLoopCount(0, count);
  int32_t body = EmitControlPortSet(port, 1, d);
  body += EmitControlPortSet(port, 0, d);
  // Back over the decrement, the jump itself and both port groups, to the port's high word.
  words += body + EmitDecLoopCount(0);
  return words + EmitJump(-(body + 2));
}

int32_t EmitPulsePort(int32_t port, int32_t d) {
  // Short pulses use one two-word Pulse Port group with a delay word of d - 1, or 0 below 2;
  // longer ones use two port words with settling.
  if (d < 23) {
    EmitTaskWord("Pulse Port", W(0x9600u + (static_cast<uint32_t>(port) & 7u)));
    EmitTaskWord("Pulse Delay", W(d < 2 ? 0u : static_cast<uint32_t>(d - 1)));
    return 2;
  }
  int32_t words = EmitControlPortSet(port, 64, d);
  return words + EmitControlPortSet(port, 64, d);
}

namespace {
int32_t EmitSwitchedOutput(uint32_t base, const char* mnemonic, int32_t output, int32_t state) {
  uint32_t o = static_cast<uint32_t>(output) & 7u;
  // State bit 0x80 selects the variant followed by a State word of 1; otherwise a nonzero state
  // adds 16 to the word.
  if ((state & 0x80) != 0) {
    EmitTaskWord(mnemonic, W(base + 0x80u + o));
    EmitTaskWord("State", 1);
    return 2;
  }
  EmitTaskWord(mnemonic, W(base + o + (state != 0 ? 16u : 0u)));
  return 1;
}
}  // namespace

int32_t EmitSw12(int32_t output, int32_t state) {
  return EmitSwitchedOutput(0x9200, "SW12 Control", output, state);
}
int32_t EmitSwVx(int32_t output, int32_t state) {
  return EmitSwitchedOutput(0x9400, "SWVx Control", output, state);
}

int32_t EmitPeriodAverage(int32_t cycles, int32_t n) {
  // The count n keeps 12 bits and cycles goes in its own 16-bit word.
  EmitTaskWord("Period Average", W(0xC000u + (static_cast<uint32_t>(n) & 4095u)));
  EmitTaskWord("Cycles", W(static_cast<uint32_t>(cycles)));
  return 2;
}

int32_t EmitTsCount(uint32_t address) {
  EmitTaskWord("HighPri", 0x9700);
  // The 32-bit address goes high half first.
  EmitTaskWord("Address High", W(address >> 16));
  EmitTaskWord("Address Low", W(address & 0xFFFFu));
  return 3;
}

int32_t EmitMeasureChannel(int32_t reps, int32_t integration, int32_t range, int32_t settle,
                           int32_t reverseInput, int32_t reverseExcitation, uint32_t flags, int32_t option) {
  uint32_t word = 0x4000;
  uint32_t n = Magnitude(reps);
  // Repetitions above 1 set bits 0 and 6 and add a Reps word after the Sum and Settle words.
  if (reps >= 2) word |= 0x001;
  if (reverseInput != 0) word |= 0x002;
  if (reverseExcitation != 0) word |= 0x004;
  if (reverseExcitation != 0 && (flags & kMeasureKeepBit3Clear) == 0) word |= 0x008;
  // Word2 follows when the flags ask for a second channel or a dual range.
  bool word2 = (flags & (kMeasureSecondChannel | kMeasureDualRange)) != 0;
  if (word2) word |= 0x020;
  if (n > 1) word |= 0x040;
  if (range == 3) word |= 0x400;
  if ((option & 1) != 0) word |= 0x800;
  EmitTaskWord("Meas Chan", W(word));
  EmitTaskWord("Sum", W(static_cast<uint32_t>(integration) - 1u));
  EmitTaskWord("Settle", W(static_cast<uint32_t>(settle)));
  int32_t words = 3;
  if (word2) {
    // Gain of the flags' second range in bits 4 to 7, option bit 1 as 128, gain of range in the
    // low bits and option bit 0 as 8; for second range index 1, range 2 and option 1 that is 32 +
    // 1 + 8 = 41.
    uint32_t w2 = (static_cast<uint32_t>(Word2Gain(flags & kMeasureSecondRangeMask)) & 15u) * 16 +
                  ((option & 2) != 0 ? 128u : 0u) +
                  static_cast<uint32_t>(Word2Gain(static_cast<uint32_t>(range))) +
                  static_cast<uint32_t>(option & 1) * 8;
    EmitTaskWord("Word2 ", W(w2));
    ++words;
  }
  if (n > 1) {
    EmitTaskWord("Reps", W(n));
    ++words;
  }
  // Returns one more than the words written; EmitChannelMeasurement takes the one off.
  return words + 1;
}

int32_t EmitChannelMeasurement(int32_t reps, int32_t integration, int32_t range, int32_t mode,
                               int32_t channel, int32_t settle, int32_t option,
                               const MeasurementOptions* options) {
  int32_t words = EmitSetAnalog(range, channel, mode, 0);
  int32_t reverseExcitation = options != nullptr ? options->reverseExcitation : 0;
  int32_t reverseInput = options != nullptr ? options->reverseInput : 0;
  uint32_t flags = options != nullptr ? options->flags : 0;
  // The loop is used only with a multiplexer loop option and either two or more repetitions or a
  // reversed input.
  bool loop = options != nullptr && options->muxLoop != 0 && !(reps < 2 && reverseInput == 0);
  if (loop) {
    // The multiplexer loop measures once per pass; the loop count covers the repetitions and reversal.
    int64_t count = int64_t{reps} * (reverseInput != 0 ? 2 : 1);
    words += EmitLoadLoopCount(0, static_cast<int32_t>(count));
    int32_t body = EmitMeasureChannel(1, integration, range, settle, 0, reverseExcitation, flags, option) - 1;
    if (reverseInput == 0) {
      // Without input reversal each pass clocks the multiplexer twice, otherwise once.
      body += EmitControlPortPulse(gMuxClockPort, 0, 1);
      body += EmitControlPortPulse(gMuxClockPort, 0, 0);
    } else {
      body += EmitControlPortPulse(gMuxClockPort, 0, 0);
    }
    body += EmitDecLoopCount(0);
    // The jump spans the loop body plus itself and lands on the Meas Chan word.
    words += body + EmitJump(-(body + 1));  // to the Meas Chan word
  } else {
    words +=
        EmitMeasureChannel(reps, integration, range, settle, reverseInput, reverseExcitation, flags, option) -
        1;
  }
  // In a slow pipeline sequence each channel measurement closes with End Slow Scan.
  if (SlowPipeLine()) words += EmitEndScan(kEndSlowScan, 0);
  return words;
}

int32_t EmitMeasurement(int32_t reps, int32_t range, int32_t integration, int32_t channel,
                        int32_t singleEnded, int32_t settle, const ExcitationSpec* excitation,
                        const MeasurementOptions* options) {
  MeasurementOptions o = options != nullptr ? *options : MeasurementOptions{};
  // An excitation whose flags are 0 counts as none, and reverse excitation is then dropped.
  const ExcitationSpec* excite = excitation != nullptr && excitation->flags != 0 ? excitation : nullptr;
  if (excite == nullptr) o.reverseExcitation = 0;
  uint32_t n = Magnitude(reps);
  bool dual = (o.flags & kMeasureDualRange) != 0;
  // With a dual range the first measurement takes its range from the flags and its option from
  // option bit 1; the second uses range and option bit 0.
  int32_t firstRange = dual ? static_cast<int32_t>(o.flags & kMeasureSecondRangeMask) : range;
  int32_t secondOption = o.option & 1;
  int32_t firstOption = dual ? ((o.option & 2) != 0 ? 1 : 0) : o.option;
  int32_t words = 0;
  if (o.referenceFirst != 0)
    words += EmitChannelMeasurement(0, integration, firstRange, 0, kReferenceChannel, settle, 0, nullptr);

  if (SlowPipeLine()) {
    SlowGroupEmitter g{integration, settle, excite, o.reverseInput != 0, o.reverseExcitation != 0};
    // Once the task memory is full every further word is dropped and reported; the repetitions stop
    // when the report no longer finds room.
    for (uint32_t i = 0; i < n && !TaskMemoryGivenUp(); ++i) {
      if (singleEnded == 0) {
        words += g.Differential(channel, firstRange, firstOption);
        if (dual) {
          channel += 2;
          words += g.Differential(channel, range, secondOption);
        }
        // Positive repetitions step through channels, two per differential pair or one per
        // single-ended channel; negative ones repeat the same channel.
        if (reps > 0) channel += 2;
      } else {
        words += g.SingleEnded(channel, firstRange, firstOption);
        if ((o.flags & kMeasureSecondChannel) != 0) {
          channel += 1;
          words += g.SingleEnded(channel, range, firstOption);
        }
        if (reps > 0) channel += 1;
      }
    }
    return words;
  }

  if (excite != nullptr) words += EmitSetExcitation(excite->output, excite->flags, excite->dacCode);
  int32_t option = firstOption;
  if (dual) {
    // Puts range in the low four bits of the flags, so Word2 of the single Meas Chan group carries
    // both ranges, and packs both options into bits 0 and 1.
    o.flags = (o.flags & ~15u) | (static_cast<uint32_t>(range) & 15u);
    option = firstOption | secondOption << 1;
  }
  int32_t mode = 0;
  if (singleEnded != 0) {
    mode = (channel & 1) != 0 ? 3 : 2;
    channel = (channel & 0xF00) + (channel & 255) / 2;
  }
  return words + EmitChannelMeasurement(reps, integration, firstRange, mode, channel, settle, option, &o);
}

int32_t EmitTimedMeasurement(int32_t reps, int32_t range, int32_t integration, int32_t channel,
                             int32_t singleEnded, int32_t settle, const ExcitationSpec* excitation,
                             const MeasurementOptions* options) {
  int32_t words =
      EmitMeasurement(reps, range, integration, channel, singleEnded, settle, excitation, options);
  // Time is charged only when options are passed and ask for it.
  if (options != nullptr && options->accountTime != 0) {
    bool excited = excitation != nullptr && excitation->flags != 0;
    ChargeMeasurementTime(reps, range, integration, singleEnded, settle, excited, *options);
  }
  return words;
}

int32_t WriteTaskWordMnemonic(uint16_t word, char* text, int32_t size) {
  // Returns the operand words that follow the given word; a missing buffer gives 0 with nothing
  // written.
  if (text == nullptr || size <= 0) return 0;
  auto put = [&](const char* s) { std::snprintf(text, static_cast<size_t>(size), "%s", s); };
  uint32_t w = word;
  if (w == 0x0FFF) {
    put("NOP");
    return 0;
  }
  switch (w >> 12) {
    case 0x1:
      put("Set Analog channel");
      return 0;
    case 0x2:
      put("Delay");
      return (w & 0xFFF) == 0 ? 1 : 0;
    case 0x4:
      put("Meas Chan");
      // Sum and Settle always follow, plus Word2 when bit 0x20 is set and Reps when bit 0x40 is
      // set.
      return 2 + ((w & 0x20) != 0 ? 1 : 0) + ((w & 0x40) != 0 ? 1 : 0);
    case 0x5:
      switch (w & 0xE00) {
        case 0x000:
          std::snprintf(text, static_cast<size_t>(size), "Load Loop Count%d", static_cast<int>(w & 7));
          // A zero count field means a separate Loop Count word follows.
          return (w & 0x1F8) == 0 ? 1 : 0;
        case 0x200:
          std::snprintf(text, static_cast<size_t>(size), "Dec. Loop Count%d", static_cast<int>(w & 7));
          return 0;
        case 0x400:
          put("Jump forward");
          return 0;
        case 0x600:
          put("Jump Back");
          return 0;
        default:
          break;
      }
      break;
    case 0x6:
      put("Set excitation");
      return (w & 0x400) == 0 ? 1 : 0;
    case 0x7:
      put("Control Port");
      return (w & 0x80) != 0 ? 1 : 0;
    case 0x9:
      switch (w & 0xF00) {
        case 0x100:
          put("Read Time.");
          return 0;
        case 0x200:
        case 0x400:
          std::snprintf(text, static_cast<size_t>(size), "SW%s Control", (w & 0xF00) == 0x200 ? "12" : "Vx");
          return (w & 0x80) != 0 ? 1 : 0;
        case 0x300:
          put("Inc Chan.");
          return 0;
        case 0x500:
          put("For Loop Delay");
          return 0;
        case 0x600:
          put("Pulse Port");
          return 1;
        case 0x700:
          put("HighPri");
          // The high and low address words follow.
          return 2;
        default:
          break;
      }
      break;
    case 0xB:
      put("Clock MX32T");
      return 0;
    case 0xC:
      put("Period Average");
      return 1;
    case 0xF:
      switch (w & 0xF00) {
        case 0x000:
          put("--------------- End Slow Scan");
          return 0;
        case 0x100:
          put("******* End Sequence");
          return 0;
        case 0x200:
          put("####### End Lock_Step");
          return 0;
        case 0x300:
          put("+++++++++++++++ End Fast Scan");
          return 0;
        case 0x400:
          put("@@@@@@@@@@@@@@@ End Meas Chan");
          return 0;
        case 0x500:
          put("$$$$$$$$$$$$$$$ ABORT Scan");
          return 0;
        default:
          break;
      }
      break;
    default:
      break;
  }
  // Unknown words leave empty text and count no operands.
  text[0] = 0;
  return 0;
}
