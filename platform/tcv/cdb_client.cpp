#include "cdb_client.h"

#include <algorithm>
#include <cerrno>

#include "cdb_features.h"

namespace haltcv::tcv::cdb {
namespace {

using std::chrono::milliseconds;

constexpr uint8_t kAdvertisementPage = 0x01;
constexpr uint8_t kAdvertisementByte = 163;
constexpr milliseconds kShortestStep{1};
constexpr milliseconds kLongestStep{50};
// Steps per advertised time: a command ends at most this fraction of its
// time before the client sees it.
constexpr int kStepsPerDuration = 32;

milliseconds pollStep(milliseconds longest) {
  return std::clamp(longest / kStepsPerDuration, kShortestStep, kLongestStep);
}

} // namespace

CdbClient::CdbClient(Module& module) : module_(module), holding_(module.bus().hold()) {}

CdbClient::~CdbClient() {
  if (holding_)
    module_.bus().release();
}

int CdbClient::advertisement(tcv_cdb_advertisement_t& out) {
  // Page 01h byte 163 means something else on other modules.
  if (!module_.pagedCmis()) {
    out = {};
    return -ENOTSUP;
  }
  if (!advertisement_) {
    uint8_t bytes[4] = {};
    if (const int rc =
            module_.bus().read(kDeviceA0, kAdvertisementPage, kAdvertisementByte, bytes, 4);
        rc != 0)
      return rc;
    advertisement_ = decodeAdvertisement(bytes);
    eplAccess_ = advertisement_->epl_access_bytes;
    lplAccess_ = advertisement_->lpl_access_bytes;
  }
  out = *advertisement_;
  return out.instances == 0 ? -ENOTSUP : 0;
}

milliseconds CdbClient::maxCompletionTime() {
  if (!maxCompletion_) {
    tcv_cdb_outcome_t outcome{};
    std::vector<uint8_t> reply;
    // Asking takes at most what the answer can say.
    const int rc =
        execute({kModuleFeatures, 0, {}}, nullptr, milliseconds(0xFFFF), &reply, outcome);
    const uint32_t ms = rc == 0 ? decodeMaxCompletionTime(reply.data(), reply.size()) : 0;
    maxCompletion_ = ms != 0 ? milliseconds(ms) : kLongestForegroundHoldOff;
  }
  return *maxCompletion_;
}

int CdbClient::status(uint8_t& status) {
  return module_.bus().read(kDeviceA0, kNoPage, kStatusByte, &status, 1);
}

int CdbClient::writeEpl(const uint8_t* data, size_t length) {
  Bus& bus = module_.bus();
  const size_t access = std::max<size_t>(8, eplAccess_);
  // Auto paging: long writes run on from page to page.
  if (advertisement_ && advertisement_->auto_paging && access > kEplPageBytes) {
    for (size_t done = 0; done < length;) {
      const size_t n = std::min(access, length - done);
      const auto page = static_cast<uint8_t>(kFirstEplPage + done / kEplPageBytes);
      const auto offset = static_cast<uint8_t>(128 + done % kEplPageBytes);
      if (const int rc = bus.writeOnward(kDeviceA0, page, offset, data + done, n); rc != 0)
        return rc;
      done += n;
    }
    return 0;
  }
  // Page by page, each selected explicitly.
  const size_t piece = std::min(access, kEplPageBytes);
  for (size_t done = 0; done < length;) {
    const size_t inPage = done % kEplPageBytes;
    const size_t n = std::min({piece, length - done, kEplPageBytes - inPage});
    const auto page = static_cast<int16_t>(kFirstEplPage + done / kEplPageBytes);
    if (const int rc =
            bus.write(kDeviceA0, page, static_cast<uint8_t>(128 + inPage), data + done, n);
        rc != 0)
      return rc;
    done += n;
  }
  return 0;
}

int CdbClient::send(const Request& request, const uint8_t* epl) {
  if (request.eplLength > 0 && epl != nullptr)
    if (const int rc = writeEpl(epl, request.eplLength); rc != 0)
      return rc;
  const std::vector<uint8_t> bytes = encode(request);
  Bus& bus = module_.bus();
  // Bytes 130.. first, within the page's access limit; the command number last.
  const size_t access = std::max<size_t>(8, lplAccess_);
  for (size_t done = 2; done < bytes.size();) {
    const size_t n = std::min(access, bytes.size() - done);
    if (const int rc = bus.write(kDeviceA0, kPage, static_cast<uint8_t>(kCommandByte + done),
                                 bytes.data() + done, n);
        rc != 0)
      return rc;
    done += n;
  }
  return bus.write(kDeviceA0, kPage, kCommandByte, bytes.data(), 2);
}

int CdbClient::waitIdle(milliseconds longest, uint8_t& last) {
  const bool foreground = advertisement_ && !advertisement_->background;
  const milliseconds holdOff =
      foreground ? milliseconds(advertisement_->max_busy_ms) : milliseconds(0);
  const milliseconds limit = std::max(longest, holdOff) + kCaptureTime;
  const milliseconds step = pollStep(std::max(longest, holdOff));
  const Clock::time_point deadline = now() + limit;
  bool answered = false;
  while (true) {
    uint8_t byte = 0;
    // Refused: a foreground module busy, or a module capturing the command.
    if (status(byte) == 0) {
      answered = true;
      last = byte;
      if (!Status{byte}.busy())
        return 0;
    } else {
      answered = false;
    }
    if (now() >= deadline)
      return answered ? -ETIMEDOUT : -EIO;
    sleep(step);
  }
}

int CdbClient::execute(const Request& request, const uint8_t* epl, milliseconds longest,
                       std::vector<uint8_t>* reply, tcv_cdb_outcome_t& outcome) {
  outcome = {request.command, 0};
  if (!holding_)
    return -EBUSY;
  // A command of another host still running would swallow this one (a
  // module ignores a command written while busy): not sent. Only a
  // background module can be asked.
  if (advertisement_ && advertisement_->background) {
    uint8_t byte = 0;
    if (status(byte) == 0 && Status{byte}.busy()) {
      outcome.status = byte;
      return -EBUSY;
    }
  }
  if (const int rc = send(request, epl); rc != 0)
    return rc == -EBUSY ? rc : -EIO;
  uint8_t last = 0;
  const int rc = waitIdle(longest, last);
  outcome.status = last;
  if (rc != 0)
    return rc;
  if (!Status{last}.succeeded())
    return -EREMOTEIO;
  if (reply == nullptr)
    return 0;
  uint8_t length = 0;
  if (module_.bus().read(kDeviceA0, kPage, kReplyLength, &length, 1) != 0)
    return -EIO;
  // Only local replies are read; 121-255 would name EPL pages, which no
  // command here replies with.
  reply->assign(std::min<size_t>(length, kMaxLocalPayload), 0);
  if (!reply->empty() &&
      module_.bus().read(kDeviceA0, kPage, kPayload, reply->data(), reply->size()) != 0)
    return -EIO;
  return 0;
}

} // namespace haltcv::tcv::cdb
