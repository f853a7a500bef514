// Test support: the access library's zlog records ("haltcv-tcv"), captured
// in a file for the lifetime of the object. zlog is process-wide: one
// capture at a time, finished when it goes.
#ifndef HALTCV_TESTS_TCV_REPORT_CAPTURE_H
#define HALTCV_TESTS_TCV_REPORT_CAPTURE_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "zlog.h"

namespace tcvtest {

class ReportCapture {
public:
  ReportCapture() {
    std::string dir = (std::filesystem::temp_directory_path() / "tcv-report-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr)
      return;
    dir_ = dir;
    const std::string conf = (dir_ / "zlog.conf").string();
    // Every level, as "LEVEL message".
    std::ofstream(conf) << "[formats]\nplain = \"%V %m%n\"\n[rules]\nhaltcv-tcv.* \""
                        << (dir_ / "records").string() << "\"; plain\n";
    ok_ = zlog_init(conf.c_str()) == 0;
  }
  ~ReportCapture() {
    zlog_fini();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;

  bool ok() const { return ok_; }
  /// Everything recorded so far.
  std::string records() const {
    std::ifstream in(dir_ / "records");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

private:
  std::filesystem::path dir_;
  bool ok_ = false;
};

} // namespace tcvtest

#endif // HALTCV_TESTS_TCV_REPORT_CAPTURE_H
