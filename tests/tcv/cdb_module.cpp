/*
 * Plays a CDB-capable CMIS module on the fake bus. The constructor writes the page 01h
 * advertisement and installs two hooks: each library sleep advances the fake time, and a bus write
 * reaching 9Fh:129 calls trigger(). trigger() captures and checks the command, sets its status and
 * reply, and marks the module busy. tick() runs at each sleep and at the end of trigger(); it
 * calls complete() once the command's time is up and ends a Run's reset window.
 */
#include "cdb_module.h"

#include <algorithm>

namespace tcvtest {
namespace {

constexpr uint8_t kCdbPage = 0x9F;
constexpr uint8_t kStatus = 37;

uint16_t u16(uint8_t hi, uint8_t lo) {
  return static_cast<uint16_t>(hi << 8 | lo);
}

} // namespace

CdbModule::CdbModule(Options o) : OpenModule(qsfpDdTunable), options(o) {
  Image p01(bus, kA0, 0x01);
  // With the default options this byte is 40h | 20h | 7 = 67h.
  p01.byte(163, static_cast<uint8_t>(0x40 | (o.background ? 0x20 : 0) | (o.autoPaging ? 0x10 : 0) |
                                     o.eplPagesCode))
      .byte(164, o.lengthCode)
      .byte(165, 0x80)  // trigger method 1
      .byte(166, 0x28); // foreground hold-off 80 - 40 ms
  bus.autoPaging = o.autoPaging;
  module().hooks().sleep = [this](milliseconds d) {
    sleeps.push_back(d);
    if (duringSleep)
      duringSleep();
    now += d;
    tick();
  };
  bus.afterWrite = [this](const Transaction& t) {
    // The write must span offset 129: one of eight bytes from 128 triggers, a write from 136 does
    // not, so the LPL must already be on the page or go in the same write.
    if (t.device == kA0 && t.selectedPage == kCdbPage && t.reg <= 129 && t.reg + t.length > 129)
      trigger();
  };
}

std::vector<uint16_t> CdbModule::commands() const {
  std::vector<uint16_t> ids;
  for (const CdbCommandSeen& c : seen)
    ids.push_back(c.command);
  return ids;
}

void CdbModule::trigger() {
  auto at9f = [this](uint8_t offset) { return bus.at(kA0, kCdbPage, offset); };
  CdbCommandSeen c{u16(at9f(128), at9f(129)), {}, {}};
  const uint16_t eplLength = u16(at9f(130), at9f(131));
  const uint8_t lplLength = at9f(132);
  unsigned sum = 0;
  for (unsigned b = 128; b < 136u + lplLength; ++b)
    if (b < 133 || b > 135)
      sum += at9f(static_cast<uint8_t>(b));
  for (unsigned i = 0; i < lplLength; ++i)
    c.lpl.push_back(at9f(static_cast<uint8_t>(136 + i)));
  for (unsigned i = 0; i < eplLength; ++i)
    c.epl.push_back(bus.at(kA0, 0xA0 + i / 128, static_cast<uint8_t>(128 + i % 128)));
  seen.push_back(c);

  result_ = 0x01;
  reply_.clear();
  // A bad check code overrides any scripted failure and leaves no reply.
  if (static_cast<uint8_t>(~sum) != at9f(133)) {
    result_ = 0x45;
  } else if (failWith.count(c.command) != 0) {
    result_ = failWith[c.command];
  } else {
    switch (c.command) {
    case 0x0040:
      reply_.assign(36, 0);
      reply_[34] = 0x03; // MaxCompletionTime 1000 ms
      reply_[35] = 0xE8;
      break;
    case 0x0041:
      reply_ = {0x00,
                static_cast<uint8_t>(options.abortSupported ? 0x01 : 0x00),
                options.headerBytes,
                0xFF,
                options.lengthCode,
                options.writeMechanism,
                0x00,
                0x00,
                0x00,
                100,
                0x00,
                10,
                0x00,
                20,
                0x00,
                200,
                0x00,
                0x00};
      break;
    case 0x0100:
      reply_.assign(110, 0);
      reply_[0] = 0x03;
      reply_[1] = 0x03;
      reply_[2] = 1;
      reply_[3] = 4;
      reply_[38] = 1;
      reply_[39] = 3;
      break;
    case 0x0103:
    case 0x0104: {
      // Removal happens before busy_ is set, so no status is ever written and the bus stays
      // absent.
      if (removedAfterBlocks >= 0 && blocks_ >= removedAfterBlocks) {
        removed_ = true;
        bus.absent = true;
        return;
      }
      ++blocks_;
      const uint32_t address =
          static_cast<uint32_t>(c.lpl[0] << 24 | c.lpl[1] << 16 | c.lpl[2] << 8 | c.lpl[3]);
      const std::vector<uint8_t> data =
          c.command == 0x0103 ? std::vector<uint8_t>(c.lpl.begin() + 4, c.lpl.end()) : c.epl;
      if (image.size() < address + data.size())
        image.resize(address + data.size());
      std::copy(data.begin(), data.end(), image.begin() + address);
      break;
    }
    case 0x0109: {
      const milliseconds delay(u16(c.lpl[2], c.lpl[3]));
      resetting_ = true;
      // takes is indexed with operator[], so a command without an entry takes 0 ms; the reset
      // begins after the command time plus the Run's delay and lasts resetTime.
      resetAt_ = now + takes[c.command] + delay;
      resetDoneAt_ = resetAt_ + resetTime;
      break;
    }
    default:
      break;
    }
  }
  busy_ = true;
  doneAt_ = now + takes[c.command];
  if (neverEnds.count(c.command) != 0)
    doneAt_ = Clock::time_point::max();
  // Background mode shows 83h in CdbStatus; foreground mode refuses every access until complete().
  if (options.background)
    bus.at(kA0, 0, kStatus) = 0x83;
  else
    bus.absent = true;
  tick();
}

void CdbModule::complete() {
  busy_ = false;
  for (size_t i = 0; i < reply_.size(); ++i)
    bus.at(kA0, kCdbPage, static_cast<uint8_t>(136 + i)) = reply_[i];
  bus.at(kA0, kCdbPage, 134) = static_cast<uint8_t>(reply_.size());
  bus.at(kA0, 0, kStatus) = result_;
  if (!removed_)
    bus.absent = false;
}

// Completion is checked before the reset, so a Run posts its status first; from resetAt_ to
// resetDoneAt_ the bus is silent, then the module returns in ModuleLowPwr with page select 00h.
void CdbModule::tick() {
  if (busy_ && now >= doneAt_)
    complete();
  if (resetting_ && now >= resetAt_) {
    bus.absent = now < resetDoneAt_;
    if (!bus.absent) {
      resetting_ = false;
      bus.at(kA0, 0, kStatus) = 0x00;
      bus.at(kA0, 0, 3) = 0x02; // ModuleLowPwr
      bus.at(kA0, 0, 127) = 0x00;
    }
  }
}

} // namespace tcvtest
