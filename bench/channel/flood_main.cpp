// The tester's channels under a flood: three channels open on pseudo-terminals
// whose far ends send as fast as the kernel takes it, while a 10 ms timer on
// the UI thread measures its own lateness. The same flood into three bare
// port components (OnRxChar reads with ReadText) is the baseline. Then the
// key-to-wire latency (a key posted to a send box until the far end reads the
// byte) beside the component's own write (WriteText posted likewise).
//
//   bench_channel_flood [seconds=10] [samples=500]
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/channel_rig.h"
#include "harness/clock.h"
#include "harness/pattern.h"
#include "harness/pty_pair.h"
#include "harness/stats.h"
#include "serial/com_port.h"
#include "toolkit/ui_queue.h"

namespace {

using bench::NowNs;

constexpr int kChannels = 3;
constexpr std::int64_t kTickNs = 10'000'000;

toolkit::UiQueue& Ui() { return toolkit::MainUiQueue(); }

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Writes the pattern to a pty master as fast as it is taken, until told to stop.
class FloodWriter {
 public:
  void Start(int master) {
    thread_ = std::thread([this, master] {
      bench::Pattern pattern;
      std::vector<std::uint8_t> chunk(4096);
      while (!stop_.load(std::memory_order_relaxed)) {
        pattern.Fill(chunk.data(), chunk.size(), sent_);
        const ssize_t n = ::write(master, chunk.data(), chunk.size());
        if (n <= 0) break;
        sent_ += static_cast<std::uint64_t>(n);
      }
      cpu_ = ThreadCpuSeconds();
    });
  }
  void Stop() { stop_ = true; }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  std::uint64_t Sent() const { return sent_; }  // after Join
  double Cpu() const { return cpu_; }

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::uint64_t sent_ = 0;
  double cpu_ = 0;
};

// One side's figures, summed over its rounds.
struct FloodResult {
  std::uint64_t sent = 0;
  std::uint64_t counted = 0;
  bool exact = true;
  double wall = 0;
  double cpu = 0;  // the process without the far ends
  std::vector<double> lateMs;
  std::vector<double> mibPerS;  // per round

  double MiBPerS() const { return wall > 0 ? static_cast<double>(counted) / (1 << 20) / wall : 0; }
  double CpuPercent() const { return wall > 0 ? 100.0 * cpu / wall : 0; }
};

// Serves the UI queue with a 10 ms timer until `done`, recording how late
// each tick ran. The timer waits behind whatever the UI thread is doing, as
// a toolkit timer does.
void ServeWithTicks(const std::function<bool()>& done, std::vector<double>& lateMs) {
  std::int64_t due = NowNs() + kTickNs;
  while (!done()) {
    Ui().ServeUntil([&] { return NowNs() >= due || done(); },
                    toolkit::UiQueue::Clock::now() + std::chrono::nanoseconds(std::max<std::int64_t>(due - NowNs(), 0)));
    const std::int64_t now = NowNs();
    if (now < due) continue;
    lateMs.push_back(static_cast<double>(now - due) / 1e6);
    due += kTickNs;
    if (due <= now) due = now + kTickNs;  // a timer skips the periods it missed
  }
}

// `counted(i)` is what side i has counted so far (bytes, modulo 2^32 for the channels).
void Flood(std::array<bench::PtyPair, kChannels>& ptys, double seconds,
           const std::function<std::uint64_t(int)>& counted, bool wraps, FloodResult& result) {
  std::array<FloodWriter, kChannels> writers;
  std::vector<double>& lateMs = result.lateMs;
  const double cpu0 = ProcessCpuSeconds();
  const std::int64_t start = NowNs();
  for (int i = 0; i < kChannels; ++i) writers[i].Start(ptys[i].master());
  const std::int64_t stopAt = start + static_cast<std::int64_t>(seconds * 1e9);
  ServeWithTicks([&] { return NowNs() >= stopAt; }, lateMs);
  for (auto& w : writers) w.Stop();
  // Served while the writers finish: one may wait for room in the kernel.
  std::atomic<int> joined{0};
  std::thread joiner([&] {
    for (auto& w : writers) w.Join();
    joined = 1;
    Ui().Wake();
  });
  ServeWithTicks([&] { return joined.load() == 1; }, lateMs);
  joiner.join();
  auto same = [&](int i) {
    const std::uint64_t sent = writers[i].Sent();
    return wraps ? static_cast<std::uint32_t>(counted(i)) == static_cast<std::uint32_t>(sent) : counted(i) >= sent;
  };
  const std::int64_t drainLimit = NowNs() + 30'000'000'000;
  ServeWithTicks([&] { return (same(0) && same(1) && same(2)) || NowNs() > drainLimit; }, lateMs);
  const std::int64_t end = NowNs();
  double farEndCpu = 0;
  std::uint64_t roundBytes = 0;
  for (int i = 0; i < kChannels; ++i) {
    result.sent += writers[i].Sent();
    roundBytes += counted(i);
    result.exact = result.exact && same(i) && counted(i) == writers[i].Sent();
    farEndCpu += writers[i].Cpu();
  }
  const double wall = static_cast<double>(end - start) / 1e9;
  result.counted += roundBytes;
  result.wall += wall;
  result.cpu += ProcessCpuSeconds() - cpu0 - farEndCpu;
  result.mibPerS.push_back(static_cast<double>(roundBytes) / (1 << 20) / wall);
}

bool OpenPtys(std::array<bench::PtyPair, kChannels>& ptys) {
  for (auto& pty : ptys) {
    std::string error;
    if (!pty.Open(error)) {
      std::fprintf(stderr, "pty: %s\n", error.c_str());
      return false;
    }
  }
  return true;
}

bool FloodComponents(double seconds, FloodResult& result) {
  std::array<bench::PtyPair, kChannels> ptys;
  if (!OpenPtys(ptys)) return false;
  std::array<std::unique_ptr<serial::TComPort>, kChannels> ports;
  std::array<std::uint64_t, kChannels> received{};
  std::string scratch;
  for (int i = 0; i < kChannels; ++i) {
    ports[i] = std::make_unique<serial::TComPort>(nullptr);
    serial::TComPort& port = *ports[i];
    port.SetPort(ptys[i].slavePath());
    port.OnRxChar = [&port, &received, &scratch, i](toolkit::TComponent*, std::int32_t count) {
      port.ReadText(scratch, count);
      received[i] += static_cast<std::uint64_t>(count);
    };
    port.OpenPort();
  }
  Flood(ptys, seconds, [&](int i) { return received[i]; }, false, result);
  for (auto& port : ports) port->ClosePort();
  return true;
}

bool FloodChannels(double seconds, FloodResult& result) {
  std::array<bench::PtyPair, kChannels> ptys;
  if (!OpenPtys(ptys)) return false;
  app::testing::Window window({ptys[0].slavePath(), ptys[1].slavePath(), ptys[2].slavePath()});
  for (int n = 1; n <= kChannels; ++n) window[n].open.Click();
  Flood(ptys, seconds,
        [&](int i) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(window[i + 1].channel.RxCount)); },
        true, result);
  return true;
}

// Reads the master and notes when each byte arrived.
class WireReader {
 public:
  explicit WireReader(int master) : master_(master) {
    thread_ = std::thread([this] { Run(); });
  }
  ~WireReader() {
    stop_ = true;
    thread_.join();
  }
  std::uint64_t Bytes() const { return bytes_.load(std::memory_order_acquire); }
  std::int64_t LastNs() const { return lastNs_.load(std::memory_order_acquire); }

 private:
  void Run() {
    pollfd p{master_, POLLIN, 0};
    char buf[256];
    while (!stop_) {
      if (::poll(&p, 1, 50) != 1) continue;
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      lastNs_.store(NowNs(), std::memory_order_release);
      bytes_.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_acq_rel);
      Ui().Wake();
    }
  }

  int master_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> bytes_{0};
  std::atomic<std::int64_t> lastNs_{0};
  std::thread thread_;
};

struct KeyToWire {
  bench::Summary keyUs, writeUs;
};

KeyToWire MeasureKeyToWire(int samples) {
  bench::PtyPair pty;
  std::string error;
  if (!pty.Open(error)) return {};
  app::testing::Window window({pty.slavePath(), "VCOM3", "VCOM4"});
  app::testing::ChannelRig& rig = window[1];
  rig.open.Click();
  WireReader reader(pty.master());
  // Each write's transmit-empty, counted on its way to the channel.
  int written = 0, emptied = 0;
  rig.port.OnTxEmpty = [&rig, &emptied](toolkit::TComponent*) {
    ++emptied;
    rig.channel.TxEmpty();
  };
  std::vector<double> keyUs, writeUs;
  const auto deadline = [] { return toolkit::UiQueue::Clock::now() + std::chrono::seconds(10); };
  for (int i = 0; i < samples; ++i) {
    for (bool key : {true, false}) {
      // Both kinds start alike, once the last write's transmit-empty has come
      // (the box is writable again then). Waiting only for the box let a key
      // follow the component's write at once: its call was served after that
      // write's transmit-empty and met the port's event thread still at work.
      if (!Ui().ServeUntil([&] { return emptied == written && !rig.send.ReadOnly(); }, deadline())) return {};
      ++written;
      // Empty (a set by the program sends nothing).
      rig.send.SetText("");
      const std::uint64_t before = reader.Bytes();
      const std::int64_t t0 = NowNs();
      if (key)
        Ui().Post([&rig] { rig.send.Type("k"); });
      else
        Ui().Post([&rig] { rig.port.WriteText("w"); });
      if (!Ui().ServeUntil([&] { return reader.Bytes() > before; }, deadline())) return {};
      (key ? keyUs : writeUs).push_back(static_cast<double>(reader.LastNs() - t0) / 1e3);
    }
  }
  return {bench::Summarize(keyUs), bench::Summarize(writeUs)};
}

void Print(const char* side, const FloodResult& r) {
  const bench::Summary late = bench::Summarize(r.lateMs);
  std::printf("%-18s %12llu %12llu %6s %9.1f %9.2f %9.2f %9.2f %6.0f%%\n", side,
              static_cast<unsigned long long>(r.sent), static_cast<unsigned long long>(r.counted),
              r.exact ? "yes" : "NO", r.MiBPerS(), late.median, late.p99, bench::Percentile(r.lateMs, 1.0),
              r.CpuPercent());
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const int samples = argc > 2 ? std::atoi(argv[2]) : 500;
  if (seconds <= 0 || samples <= 0) {
    std::fprintf(stderr, "usage: %s [seconds=10] [samples=500]\n", argv[0]);
    return 2;
  }
  try {
    // The sides take turns in rounds of about 2 s, so that a load coming and
    // going on the machine meets both alike.
    const int rounds = std::max(1, static_cast<int>(seconds / 2 + 0.5));
    std::printf("flood: 3 pseudo-terminals, far ends writing as fast as taken, %.1f s per side in %d rounds\n",
                seconds, rounds);
    FloodResult channels, components;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
      if (!FloodChannels(seconds / rounds, channels) || !FloodComponents(seconds / rounds, components)) return 1;
      ratios.push_back(channels.mibPerS.back() / components.mibPerS.back());
    }
    std::printf("%-18s %12s %12s %6s %9s %9s %9s %9s %7s\n", "side", "bytes sent", "counted", "equal", "MiB/s",
                "late p50", "late p99", "late max", "CPU");
    Print("tester channels", channels);
    Print("port components", components);
    std::printf("receive rate, channels / components: %.2fx overall, per round median %.2fx (goal >= 0.8)\n",
                channels.MiBPerS() / components.MiBPerS(), bench::Percentile(ratios, 0.5));
    std::printf("UI timer lateness with the channels, p99: %.2f ms (goal <= 50 ms); lateness in ms, CPU of one\n",
                bench::Summarize(channels.lateMs).p99);
    const KeyToWire latency = MeasureKeyToWire(samples);
    std::printf("key to wire (%zu samples): median %.1f us, p99 %.1f us\n", latency.keyUs.count,
                latency.keyUs.median, latency.keyUs.p99);
    std::printf("component write to wire: median %.1f us, p99 %.1f us; ratio of medians %.2fx\n",
                latency.writeUs.median, latency.writeUs.p99,
                latency.writeUs.median > 0 ? latency.keyUs.median / latency.writeUs.median : 0.0);
    return channels.exact && components.exact ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error: %s\n", error.what());
    return 1;
  }
}
