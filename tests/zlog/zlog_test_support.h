// Shared pieces of the zlog tests: a scratch directory per test, config files
// written into it, and records with a fixed origin.
#ifndef ZLOG_TEST_SUPPORT_H
#define ZLOG_TEST_SUPPORT_H

#include "zlog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace zlog_test {

// zlog state is process-wide: every test leaves it finished.
class ZlogTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zlog-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }

  void TearDown() override {
    zlog_fini();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::string write_file(const std::string& name, const std::string& text) const {
    const std::string p = path(name);
    std::ofstream(p) << text;
    return p;
  }

  std::string write_conf(const std::string& text) const { return write_file("zlog.conf", text); }

  int init(const std::string& conf_text) const { return zlog_init(write_conf(conf_text).c_str()); }

  static std::string read_file(const std::string& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string read(const std::string& name) const { return read_file(path(name)); }

  std::filesystem::path dir_;
};

// What every record in these tests claims as its origin.
inline constexpr char kFile[] = "src/dir/file.c";
inline constexpr char kFunc[] = "fn";
inline constexpr long kLine = 42;

inline void emit(zlog_category_t* category, int level, const char* message) {
  zlog(category, kFile, sizeof kFile - 1, kFunc, sizeof kFunc - 1, kLine, level, "%s", message);
}

} // namespace zlog_test

#endif // ZLOG_TEST_SUPPORT_H
