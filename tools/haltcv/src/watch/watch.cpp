#include "watch/watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <deque>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "console/commands.h"
#include "core/exit_status.h"
#include "core/json_text.h"
#include "core/standard_output.h"
#include "views/view_registry.h"
#include "watch/stop_signals.h"
#include "watch/watch_events.h"

namespace haltcv::tool {
namespace {

/// The terminal's alternate screen while the live table runs; the cursor and
/// the normal screen come back when it ends, however it ends, and the last
/// table stays printed there.
class LiveScreen {
public:
  explicit LiveScreen(std::FILE* out) : out_(out) { write("\x1b[?1049h\x1b[?25l"); }
  ~LiveScreen() {
    write("\x1b[?25h\x1b[?1049l");
    write(last_);
  }
  LiveScreen(const LiveScreen&) = delete;
  LiveScreen& operator=(const LiveScreen&) = delete;

  /// Redraws in place. A line wider than the terminal is cut: a wrapped line
  /// would push the frame down and the next one would not cover it.
  void draw(const std::string& text) {
    const std::size_t width = columns();
    std::string frame = "\x1b[H";
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos)
        end = text.size();
      frame += cut(std::string_view(text).substr(start, end - start), width);
      frame += "\x1b[K\n"; // the rest of a longer line of the last frame goes
      start = end + 1;
    }
    frame += "\x1b[J";
    write(frame);
  }
  /// What stays on the normal screen when the live table ends.
  void keep(std::string text) { last_ = std::move(text); }

private:
  std::size_t columns() const {
    winsize size{};
    if (::ioctl(::fileno(out_), TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
      return std::string::npos;
    return size.ws_col;
  }
  /// The first `width` characters that show; colour sequences are kept and
  /// the colour reset after a cut.
  static std::string cut(std::string_view line, std::size_t width) {
    std::string out;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '\x1b') {
        const std::size_t end = line.find_first_of("ABCDEFGHJKSTfmhl", i);
        const std::size_t last = end == std::string_view::npos ? line.size() - 1 : end;
        out.append(line.substr(i, last - i + 1));
        i = last;
        continue;
      }
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) { // not a UTF-8 continuation
        if (shown == width) {
          out += "\x1b[0m";
          break;
        }
        ++shown;
      }
      out += c;
    }
    return out;
  }
  void write(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
  }
  std::FILE* out_;
  std::string last_;
};

constexpr std::size_t kRecentEvents = 10;

std::string screenHead(Session& session, bool live) {
  return fmt::format("haltcv watch on the {}: {}, a look every {}{}\n\n", session.backend().name(),
                     formatDuration(session.now()), formatDuration(session.interval()),
                     live ? "; Ctrl-C ends" : "");
}

/// The `status` and `dom` views of the watched cages, and the newest events.
std::string screenBody(Session& session, const std::vector<PortState*>& ports,
                       const std::deque<WatchEvent>& recent, bool colour, bool milliwatts) {
  std::string text = viewTable(session, *findView("status"), ports, colour);
  text += "\n";
  text += viewTable(session, milliwatts ? domInMilliwatts() : *findView("dom"), ports, colour);
  text += "\nEvents:\n";
  if (recent.empty())
    text += "  none yet\n";
  for (const WatchEvent& event : recent)
    text += eventText(event) + "\n";
  return text;
}

std::string wallClock() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  return fmt::format("{}.{:03}Z", text, ms);
}

} // namespace

int failOnStatus(std::optional<Level> threshold, Level worst) {
  if (!threshold)
    return kExitOk;
  const int rank = severity(worst);
  if (rank == 2)
    return kExitAlarm;
  if (rank == 1 && severity(*threshold) == 1)
    return kExitWarning;
  return kExitOk;
}

int runWatch(Session& session, const WatchOptions& options) {
  const bool sim = session.backend().simulator() != nullptr;
  session.insertAll();
  session.settle(sim ? 12 : 2);

  std::vector<PortState*> ports = options.ports;
  if (ports.empty())
    for (PortState& port : session.ports())
      ports.push_back(&port);

  // Scenario commands say nothing on the watch's output.
  std::FILE* quiet = std::fopen("/dev/null", "w");
  if (quiet == nullptr)
    throw std::runtime_error(fmt::format("watch: /dev/null: {}", std::strerror(errno)));
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> quiet_holder(quiet, std::fclose);
  Commands commands(session, {quiet, false});

  std::optional<Duration> duration = options.duration;
  std::size_t next_step = 0;
  if (options.scenario && !duration) {
    const Duration last =
        options.scenario->steps.empty() ? Duration{} : options.scenario->steps.back().at;
    duration = options.scenario->end.value_or(last + 2 * session.interval());
  }
  // Real time passes between looks, except on the simulator with an end set.
  const bool paced = !sim || !options.duration;

  const StopSignals signals;
  std::optional<LiveScreen> screen;
  if (options.screen && !options.once)
    screen.emplace(options.out);

  std::vector<PortSample> last(ports.size());
  std::deque<WatchEvent> recent;
  const Duration start = session.now();
  int status = kExitOk;
  for (bool first = true;; first = false) {
    const Duration elapsed = session.now() - start;
    if (options.scenario) {
      const auto& steps = options.scenario->steps;
      for (; next_step < steps.size() && steps[next_step].at <= elapsed; ++next_step) {
        try {
          commands.run(steps[next_step].command);
        } catch (const CommandError& e) {
          throw ScenarioError(
              fmt::format("{}:{}: {}", options.scenario->source, steps[next_step].line, e.what()));
        }
      }
    }
    if (!first || options.scenario)
      session.poll();

    std::vector<PortSample> now;
    for (std::size_t i = 0; i < ports.size(); ++i) {
      now.push_back(samplePort(session, *ports[i]));
      for (WatchEvent& event : changes(last[i], now.back(), session.now())) {
        if (!screen && (options.json || !options.screen))
          fmt::print(options.out, "{}\n", jsonText(eventJson(event, sim ? "" : wallClock())));
        recent.push_back(std::move(event));
        if (recent.size() > kRecentEvents)
          recent.pop_front();
      }
    }
    last = std::move(now);
    if (options.screen) {
      // The table shows the flags the events above were made of.
      session.setFlagsOfLastLook(true);
      const std::string body =
          screenBody(session, ports, recent, options.colour, options.milliwatts);
      session.setFlagsOfLastLook(false);
      if (screen) {
        screen->draw(screenHead(session, true) + body);
        screen->keep(screenHead(session, false) + body);
      } else {
        fmt::print(options.out, "{}{}", screenHead(session, false), body);
      }
    }
    flushOutput(options.out);

    if (options.once) {
      status = failOnStatus(options.fail_on, worstLevel(last));
      break;
    }
    if (signals.stopped())
      break;
    if (duration && session.now() - start + session.interval() > *duration)
      break;
    if (paced && !signals.pause(session.interval()))
      break;
    if (sim)
      session.advance(session.interval());
  }
  return status;
}

} // namespace haltcv::tool
