/*
 * Drives CDB commands against a simulated module the way a host does. sendCdb writes the length
 * fields, check code and LPL from byte 130 on page 9Fh, then writes the two-byte command ID at 128
 * last. waitCdb steps the module clock until the status byte stops reading busy, and cdbReply
 * reads the reply bytes back. The builders lay out firmware-command LPLs with big-endian 32-bit
 * fields. The two body writers loop runCdb over a file and stop at the first status other than
 * 01h.
 */
#include "cdb_support.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace simtest {

namespace {

constexpr uint8_t kCdbPage = 0x9F;
// Base of the status bytes: instance 1 reads byte 37 and instance 2 reads byte 38.
constexpr uint8_t kCdbStatus = 37;

// An explicit lpl_length lets a test send a length that disagrees with the payload. Otherwise the
// size is cut to 8 bits, so a 300-byte LPL would report 44.
uint8_t lplLength(const CdbMessage& message) {
  return message.lpl_length.value_or(static_cast<uint8_t>(message.lpl.size()));
}

// Appends most significant byte first, so 0x01020304 becomes 01 02 03 04.
void put32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<uint8_t>(value >> (24 - 8 * i)));
}

} // namespace

// The shipped profile under kProfilesDir wins, and TEST_PROFILES_DIR is used only when that file
// does not exist; ".yaml" is appended in both cases.
std::filesystem::path cdbProfilePath(const std::string& name) {
  const std::filesystem::path shipped = kProfilesDir / (name + ".yaml");
  return std::filesystem::exists(shipped)
             ? shipped
             : std::filesystem::path(TEST_PROFILES_DIR) / (name + ".yaml");
}

std::unique_ptr<Module> makeCdbModule(const std::string& name) {
  return createModule(loadProfile(cdbProfilePath(name)));
}

// Sums the two ID bytes, the two EPL length bytes, the LPL length (the overridden one if set) and
// every LPL byte in an unsigned, so carries past 255 are dropped only by the final cast. For
// example, ID 0100h with nothing else sums to 1 and gives FEh.
uint8_t checkCode(const CdbMessage& message) {
  unsigned sum = (message.id >> 8) + (message.id & 0xFF) + (message.epl_length >> 8) +
                 (message.epl_length & 0xFF) + lplLength(message);
  for (uint8_t b : message.lpl)
    sum += b;
  return static_cast<uint8_t>(~sum);
}

void sendCdb(Module& module, const CdbMessage& message, uint8_t bank) {
  selectPage(module, kCdbPage, bank);
  // Bytes 130-135 hold the EPL length (big-endian), the LPL length, the check code (computed
  // unless overridden) and two zero bytes, so the LPL lands at 136.
  std::vector<uint8_t> rest = {static_cast<uint8_t>(message.epl_length >> 8),
                               static_cast<uint8_t>(message.epl_length),
                               lplLength(message),
                               message.check_code.value_or(checkCode(message)),
                               0,
                               0};
  rest.insert(rest.end(), message.lpl.begin(), message.lpl.end());
  // ASSERT_EQ returns from this void function on failure, so if the header write is refused, the
  // command ID is never written.
  ASSERT_EQ(writeBytes(module, kModuleAddress, 130, rest), 0);
  ASSERT_EQ(writeBytes(module, kModuleAddress, 128,
                       {static_cast<uint8_t>(message.id >> 8), static_cast<uint8_t>(message.id)}),
            0);
}

// Reads before each 1 ms advance, so a module that is already idle costs no time. With the default
// 10 s limit the loop makes up to 10001 reads. Bit 7 set counts as busy.
uint8_t waitCdb(Module& module, Duration limit, unsigned instance) {
  for (Duration waited{}; waited <= limit; waited += milliseconds(1)) {
    uint8_t status = 0;
    if (module.read(kModuleAddress, static_cast<uint8_t>(kCdbStatus + instance - 1), &status, 1) ==
            0 &&
        !(status & 0x80))
      return status;
    module.advance(milliseconds(1));
  }
  ADD_FAILURE() << "CDB still busy after " << limit.count() / 1000000 << " ms";
  // Returned after the failure is recorded, so a caller comparing against 01h fails as well.
  return 0xFF;
}

uint8_t runCdb(Module& module, const CdbMessage& message) {
  sendCdb(module, message);
  return waitCdb(module);
}

std::vector<uint8_t> cdbReply(Module& module) {
  selectPage(module, kCdbPage);
  // Byte 134 holds the reply length. Zero returns an empty vector without touching 136.
  const uint8_t length = readByte(module, 134);
  if (length == 0)
    return {};
  return readBytes(module, kModuleAddress, 136, length);
}

// LPL of 0101h: the file size, a zero word, then the first header_bytes of the file. header_bytes
// must not exceed file.size().
CdbMessage startDownload(const std::vector<uint8_t>& file, std::size_t header_bytes) {
  CdbMessage message{0x0101, {}};
  put32(message.lpl, static_cast<uint32_t>(file.size()));
  put32(message.lpl, 0);
  message.lpl.insert(message.lpl.end(), file.begin(),
                     file.begin() + static_cast<std::ptrdiff_t>(header_bytes));
  return message;
}

CdbMessage writeBlockLpl(uint32_t address, const uint8_t* bytes, std::size_t length) {
  CdbMessage message{0x0103, {}};
  put32(message.lpl, address);
  message.lpl.insert(message.lpl.end(), bytes, bytes + length);
  return message;
}

// LPL of 0109h: a zero byte, the mode, then the delay big-endian. For example, 500 ms becomes 01
// F4.
CdbMessage runImage(uint8_t mode, uint16_t delay_ms) {
  return {0x0109,
          {0x00, mode, static_cast<uint8_t>(delay_ms >> 8), static_cast<uint8_t>(delay_ms)}};
}

// Returns the first byte of the 110-byte reply to 0100h. An empty reply yields FFh, after the
// EXPECT failures are already recorded.
uint8_t firmwareStatus(Module& module) {
  EXPECT_EQ(runCdb(module, {0x0100, {}}), 0x01);
  const std::vector<uint8_t> reply = cdbReply(module);
  EXPECT_EQ(reply.size(), 110u);
  return reply.empty() ? 0xFF : reply[0];
}

// Addresses count from the end of the header. With header_bytes 64 and block 116, the first
// message carries file bytes 64-179 at address 0, and the next one starts at address 116. The last
// block is shorter when the body does not divide evenly. A file no longer than its header sends
// nothing and returns 01h.
uint8_t writeBodyLpl(Module& module, const std::vector<uint8_t>& file, std::size_t header_bytes,
                     std::size_t block) {
  for (std::size_t at = header_bytes; at < file.size(); at += block) {
    const std::size_t length = std::min(block, file.size() - at);
    const uint8_t status = runCdb(
        module, writeBlockLpl(static_cast<uint32_t>(at - header_bytes), file.data() + at, length));
    if (status != 0x01)
      return status;
  }
  return 0x01;
}

// Each block of up to 2048 bytes is first written into pages A0h onward, 128 bytes per page (16
// pages when full). Then 0104h names the block's body-relative address, with epl_length set to the
// block size. For example, a final block of 300 bytes fills A0h and A1h and 44 bytes of A2h.
uint8_t writeBodyEpl(Module& module, const std::vector<uint8_t>& file, std::size_t header_bytes) {
  for (std::size_t at = header_bytes; at < file.size(); at += 2048) {
    const std::size_t length = std::min<std::size_t>(2048, file.size() - at);
    for (std::size_t done = 0; done < length; done += 128) {
      selectPage(module, static_cast<uint8_t>(0xA0 + done / 128));
      const auto first = file.begin() + static_cast<std::ptrdiff_t>(at + done);
      const std::vector<uint8_t> piece(
          first, first + static_cast<std::ptrdiff_t>(std::min<std::size_t>(128, length - done)));
      EXPECT_EQ(writeBytes(module, kModuleAddress, 128, piece), 0);
    }
    CdbMessage message{0x0104, {}};
    put32(message.lpl, static_cast<uint32_t>(at - header_bytes));
    message.epl_length = static_cast<uint16_t>(length);
    const uint8_t status = runCdb(module, message);
    if (status != 0x01)
      return status;
  }
  return 0x01;
}

} // namespace simtest
