/*
 * Keeps the compile-time book of terminal uses in PortUsageTable and refuses uses that conflict
 * with earlier ones. AllocPort checks a terminal or terminal COM port. ApplyRule then tests the
 * requested kind against the terminal, its partner (t xor 1) or its four-terminal group, and marks
 * those entries as it goes. Only when no conflict is counted does AllocPort add the kind to the
 * terminal's own use. CheckPortC turns a port constant into an index before booking, and the
 * run-time readers return terminal and switched-output levels from the hardware.
 */
#include "measure/terminal_usage.h"

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "base/run_options.h"
#include "base/host_platform.h"

// Entries past index 7 are reached only by four-terminal groups; a group starting at index 7
// touches 8, 9 and 10.
PortUsage PortUsageTable[kPortUsageEntries] = {};

namespace {

constexpr int32_t kTerminals = 8;
constexpr int32_t kPinOutput = 1;
constexpr int32_t kPinInput = 0;

// Uses of the partner terminal that exclude pulse counting.
constexpr uint32_t kPartnerEdgeUses = kPortUseTimerInput | kPortUseDigTrig | kPortUseSdi12;

// use holds kinds booked on the terminal itself; mark holds what its partner's or group's uses
// left on it.
uint32_t& Use(int32_t t) { return PortUsageTable[t].use; }
uint32_t& Mark(int32_t t) { return PortUsageTable[t].mark; }

// A pulse-count use: the pull option (1 or 3 pull-up, 2 or 4 pull-down) must agree within the pair.
uint32_t PulseCountRule(int32_t t, int32_t p, int32_t option, int32_t& conflicts) {
  uint32_t kind = kPortUsePulseCount;
  // A pulse counter needs its terminal wholly unused, and a partner doing timer input, triggering
  // or SDI-12 also blocks it.
  if (Use(t) != 0 || (Use(p) & kPartnerEdgeUses) != 0) ++conflicts;
  Mark(p) |= kPortMarkShared;
  // Options 1 and 3 add PullA and options 2 and 4 add PullB, both to the kind recorded on t and to
  // the partner's mark.
  if (option == 1 || option == 3) {
    if ((Use(p) & kPortMarkPullB) != 0) ReportPullConflict(t);
    kind |= kPortMarkPullA;
    Mark(p) |= kind;
  } else if (option == 2 || option == 4) {
    if ((Use(p) & kPortMarkPullA) != 0) ReportPullConflict(t);
    kind |= kPortMarkPullB;
    Mark(p) |= kind;
  }
  return kind;
}

// Applies the rule of `kind` to terminal t and its partner p; returns the kind to record on t.
uint32_t ApplyRule(int32_t t, uint32_t kind, int32_t option, int32_t& conflicts) {
  // Pairs are 0/1, 2/3 and so on: index 4 (C5) pairs with 5 (C6).
  int32_t p = t ^ 1;
  switch (kind) {
    case kPortUsePulseCount: return PulseCountRule(t, p, option, conflicts);
    case kPortUseOutput:
    case kPortUseIo:
      // Output and IO may repeat or follow PortGet; only the first output-type use on the terminal
      // switches the pin to output.
      if ((Use(t) & ~(kPortUseOutput | kPortUseIo | kPortUsePortGet)) != 0)
        ++conflicts;
      else if ((Use(t) & (kPortUseOutput | kPortUseIo)) == 0)
        HwConfigurePin(t, kPinOutput);
      Mark(p) |= kind | kPortMarkShared;
      break;
    case kPortUseCom:
      // The partner's use is written here because AllocPort books only t itself.
      if ((Use(t) & ~kPortUseCom) != 0 || (Use(p) & ~kPortUseCom) != 0)
        ++conflicts;
      else
        Use(p) |= kPortUseCom;
      break;
    case kPortUseQrb:
    case kPortUseSpi:
      // For t = 4, C5..C7 may hold only this kind and C8 only the shared mark; C6 and C7 then take
      // the kind and C8 the shared mark, even when a conflict was counted.
      if ((Mark(t + 3) & ~kPortMarkShared) != 0 || (Use(t) & ~kind) != 0 || (Use(t + 1) & ~kind) != 0 ||
          (Use(t + 2) & ~kind) != 0)
        ++conflicts;
      Use(t + 1) |= kind;
      Use(t + 2) |= kind;
      Mark(t + 3) |= kPortMarkShared;
      break;
    case kPortUseSdi12:
      if ((Use(t) & ~(kPortUseSdi12 | kPortMarkShared)) != 0 ||
          (Use(p) & (kPortUseTimerInput | kPortUseDigTrig | kPortUsePulseCount)) != 0)
        ++conflicts;
      Mark(p) |= kPortUseSdi12 | kPortMarkShared;
      break;
    case kPortUseDigTrig:
      if ((Use(t) & ~(kPortUseDigTrig | kPortMarkShared)) != 0 ||
          (Mark(p) != 0 && (Use(p) & ~kPortMarkShared) != 0) ||
          (Use(p) & (kPortUseTimerInput | kPortUseSdi12 | kPortUsePulseCount)) != 0)
        ++conflicts;
      Mark(p) |= kPortUseDigTrig | kPortMarkShared;
      break;
    case kPortUsePwm: Mark(p) |= kPortUsePwm | kPortMarkShared; break;
    case kPortUseTimerInput:
      if ((Use(t) & ~(kPortUseTimerInput | kPortMarkShared)) != 0 || (Mark(p) & ~kPortMarkShared) != 0 ||
          (Use(p) & (kPortUseDigTrig | kPortUseSdi12 | kPortUsePulseCount)) != 0)
        ++conflicts;
      Mark(p) |= kPortUseTimerInput | kPortMarkShared;
      break;
    case kPortUsePortGet:
      // PortGet never conflicts; only the first PortGet on a terminal makes the pin an input.
      if ((Use(t) & kPortUsePortGet) == 0) HwConfigurePin(t, kPinInput);
      break;
    case kPortUseI2c:
      if ((Use(t) & ~(kPortUseI2c | kPortMarkShared)) != 0 ||
          (Use(p) & ~(kPortUseI2c | kPortMarkShared)) != 0)
        ++conflicts;
      Use(p) |= kPortUseI2c | kPortMarkShared;
      break;
    default: break;
  }
  return kind;
}

void ResetPortUsage() {
  for (PortUsage& e : PortUsageTable) e = {};
}
CompileStateReset gPortUsageReset(&ResetPortUsage);

}  // namespace

int32_t AllocPort(int32_t terminal, uint32_t useKind, const char* instructionName, int32_t option) {
  int32_t t = terminal;
  if (useKind == kPortUseCom) {
    // Serial ports below ComC1 are not on the terminals.
    if (t < kFirstTerminalComPort) return 0;
    if (t > kLastTerminalComPort) {
      // The message appears only while gRunState is 0, but 1 is returned either way.
      if (gRunState == 0) ReportError("Invalid COM port, must be COMC1..COMC7.");
      return 1;
    }
    // Index 9 gives 2 * 9 - 16 = 2, so the port runs on C3 with partner C4.
    t = ComPortToTerminal(t);
  } else if (t < 0 || t >= kTerminals) {
    ReportError("Invalid port, must be C1..C8.");
    return 1;
  }
  int32_t conflicts = 0;
  uint32_t kind = ApplyRule(t, useKind, option, conflicts);
  // Partner and group entries written by ApplyRule stay even after a conflict; only t's own use
  // waits for a clean result.
  if (conflicts == 0) {
    Use(t) |= kind;
  } else if (instructionName != nullptr) {
    ReportError("%s: channel %c%d already in use or unavailable.", instructionName, 'C',
                static_cast<int>(t + 1));
  }
  return conflicts;
}

int32_t CheckPortC(int32_t port, const char* instructionName, uint32_t kind, int32_t reserve) {
  if (port < kPortC1 || port > kPortC8) {
    ReportError("Invalid port %d, use C1..C8.", static_cast<int>(port));
    return -1;
  }
  // Port 103 gives index 2 (C3); the index is returned even when booking reports a conflict.
  int32_t t = port - kPortC1;
  if (reserve != 0) AllocPort(t, kind, instructionName, 0);
  return t;
}

int32_t RequirePortC(int32_t port) {
  // After the report the port is still returned unchanged.
  if (port < kPortC1 || port > kPortC8) ReportError("Port must be C1..C8.");
  return port;
}

void ReportPullConflict(int32_t terminal) {
  // Terminal 5 gives pair 2, reported as C5 C6.
  int32_t pair = terminal / 2;
  ReportError("Pullup/PullDown Conflict on channel pair %c%d %c%d.", 'C', static_cast<int>(2 * pair + 1), 'C',
              static_cast<int>(2 * pair + 2));
}

bool IsSdi12Terminal(int32_t terminal) {
  // Exact equality, so any other bit in the use mask makes it false.
  return terminal >= 0 && terminal < kPortUsageEntries && PortUsageTable[terminal].use == kPortUseSdi12;
}

void ReadPortStates(int32_t* portStatus, int32_t* sw12Volts) {
  for (int32_t n = 0; n < kTerminals; ++n) portStatus[n] = HwPortIsHigh(n) != 0 ? -1 : 0;
  uint32_t status = HwStatusRegister();
  sw12Volts[0] = (status & 1u) != 0 ? -1 : 0;
  sw12Volts[1] = (status & 2u) != 0 ? -1 : 0;
}

int32_t PortIsHigh(int32_t n) {
  if (n >= 0 && n < kTerminals) return HwPortIsHigh(n);
  // n = 10 tests status bit 0 and n = 11 bit 1; the masked bit is returned as is, so a high 11
  // yields 2.
  if (n == 10 || n == 11) return static_cast<int32_t>(HwStatusRegister() & (1u << (n - 10)));
  return 0;
}
