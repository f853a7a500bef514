// Every per-port operation starts by looking its port up. For an interface no
// port has, and for a port without an open module, each one answers the zero
// record with one fixed line on the standard error stream (or none), calls
// nothing of the platform and changes nothing in the library. One table per
// case: {operation, expected line}. (setTxDis logs through zlog instead; see
// tx_disable_test.cpp.)
#include <gmock/gmock.h>

#include <cstring>

#include "hal_fixture.h"
#include "hal_tcv_inspect.h"

using ::testing::IsEmpty;

namespace {

template <typename Record> bool all_zero(const Record& record) {
  Record zero;
  std::memset(&zero, 0, sizeof zero);
  return std::memcmp(&record, &zero, sizeof record) == 0;
}

struct LookupCase {
  const char* operation;
  /// Runs the operation; true when what it answered is the zero record.
  bool (*run)(HalTcvLL& hal, limid_t limid);
  const char* line; // on the standard error stream
};

void PrintTo(const LookupCase& c, std::ostream* out) {
  *out << c.operation;
}

bool status(HalTcvLL& hal, limid_t limid) {
  return all_zero(hal.getTcvStatus(limid));
}
bool diagnostics(HalTcvLL& hal, limid_t limid) {
  return all_zero(hal.getTcvDigitalDiagnostics(limid));
}
bool temperature(HalTcvLL& hal, limid_t limid) {
  return all_zero(hal.GetTcvTemperature(limid));
}
bool info(HalTcvLL& hal, limid_t limid) {
  return all_zero(hal.getTcvInfo(limid));
}
bool available(HalTcvLL& hal, limid_t limid) {
  return all_zero(hal.getTcvEthAvailableCfg(limid));
}
bool dwdm(HalTcvLL& hal, limid_t limid) {
  hal.setDwdmConfig(limid, Dwdm_config_t{GRID_50GHz, 1.0f, 1.0f});
  return true; // nothing to answer
}

const LookupCase kUnknownInterface[] = {
    {"getTcvStatus", status, "getTcvStatus::invalid limid\n"},
    {"getTcvDigitalDiagnostics", diagnostics, "getTcvDigitalDiagnostics::invalid limid\n"},
    {"GetTcvTemperature", temperature, "GetTcvTemperature::invalid limid\n"},
    {"getTcvInfo", info, "getTcvInfo::invalid limid\n"},
    {"getTcvEthAvailableCfg", available, "getTcvEthAvailableCfg::invalid limid\n"},
    {"setDwdmConfig", dwdm, "setDwdmConfig::invalid limid\n"},
};

const LookupCase kNoOpenModule[] = {
    {"getTcvDigitalDiagnostics", diagnostics, "could not read transceiver digital diagnostics\n"},
    {"GetTcvTemperature", temperature, "could not read transceiver digital diagnostics\n"},
    {"getTcvInfo", info, ""},
    // The operation's name and the text run together.
    {"getTcvEthAvailableCfg", available,
     "getTcvEthAvailableCfgcould not read transceiver port available configuration\n"},
};

class PortLookup : public HalTest, public ::testing::WithParamInterface<LookupCase> {
protected:
  hal_tcv_port_state inspect(limid_t limid) {
    hal_tcv_port_state state;
    hal_tcv_inspect_port(limid, &state);
    return state;
  }
  static bool same(const hal_tcv_port_state& a, const hal_tcv_port_state& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
};

class UnknownInterface : public PortLookup {};

TEST_P(UnknownInterface, AnswersZeroAndNamesTheOperation) {
  const TransceiverPort* port = insert(ten_gig_card());
  const hal_tcv_port_state before = inspect(port->limid_);
  forget_calls();

  EXPECT_TRUE(GetParam().run(*hal_, 9999));

  EXPECT_EQ(errors(), GetParam().line);
  EXPECT_THAT(calls(), IsEmpty());
  EXPECT_TRUE(same(inspect(port->limid_), before)) << "the registered port was changed";
}

INSTANTIATE_TEST_SUITE_P(Operations, UnknownInterface, ::testing::ValuesIn(kUnknownInterface),
                         [](const auto& info) { return std::string(info.param.operation); });

class NoOpenModule : public PortLookup {};

TEST_P(NoOpenModule, AnswersZeroAndReadsNothing) {
  const TransceiverPort* single = insert(ten_gig_card());
  const TransceiverPort* four = insert(hundred_gig_card());
  forget_calls();

  EXPECT_TRUE(GetParam().run(*hal_, single->limid_)) << "single-lane port";
  EXPECT_TRUE(GetParam().run(*hal_, four->limid_)) << "four-lane port";

  EXPECT_EQ(errors(), std::string(GetParam().line) + GetParam().line);
  EXPECT_THAT(calls(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Operations, NoOpenModule, ::testing::ValuesIn(kNoOpenModule),
                         [](const auto& info) { return std::string(info.param.operation); });

} // namespace
