// The tester's window opening a pulled virtual port again by itself: from
// the port's plug-back to the end of the channel's open reaction, cycle after
// cycle of unplug, loss dealt with, plug back. One sample per cycle, in
// microseconds; the losses are counted, not shown (a modal box would wait).
//   bench_window_reopen reopen [count=N] [warmup=N]
#include <QApplication>
#include <QEventLoop>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/qt/form_veltor.h"
#include "app/qt/serve_from_qt_loop.h"
#include "comm/virtual_ports.h"
#include "harness/clock.h"
#include "harness/program.h"
#include "toolkit/exception_display.h"
#include "toolkit/serve_ui_queue.h"

namespace {

const char* const kPort = "VCOM1";

// Runs the event loop until `done` holds; the program's watchdog ends a run
// that never gets there.
void ServeUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

int Reopen(const bench::Options& options) {
  int argc = 1;
  char name[] = "bench_window_reopen";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  int losses = 0;
  const toolkit::ExceptionDisplay previous = toolkit::SetExceptionDisplay([&](std::exception_ptr) { ++losses; });
  std::vector<double> samples;
  std::int64_t cpuStart = 0, cpuNs = -1;
  std::string error;
  {
    const toolkit::EventLoopServing serving = app::qt::ServeUiQueueFromQtLoop();
    app::qt::TForm_veltor form;
    form.show();
    serial::TComPort& port = form.ComPort(1);
    port.SetPort(kPort);
    port.OpenPort();
    std::int64_t openedAt = 0;
    auto reaction = port.OnAfterOpen;
    port.OnAfterOpen = [&, reaction](toolkit::TComponent* sender) {
      reaction(sender);
      openedAt = bench::NowNs();
    };
    for (int cycle = 0; cycle < options.warmup + options.count; ++cycle) {
      if (cycle == options.warmup) cpuStart = bench::ProcessCpuNs();
      if (!comm::virt::Unplug(kPort)) {
        error = "cannot unplug " + std::string(kPort);
        break;
      }
      ServeUntil([&] { return !port.Connected() && losses == cycle + 1; });
      openedAt = 0;
      const std::int64_t pluggedAt = bench::NowNs();
      if (!comm::virt::PlugBack(kPort)) {
        error = "cannot plug back " + std::string(kPort);
        break;
      }
      ServeUntil([&] { return openedAt != 0; });
      if (cycle >= options.warmup) samples.push_back(bench::NsToUs(openedAt - pluggedAt));
    }
    cpuNs = bench::ProcessCpuNs() - cpuStart;
  }
  toolkit::SetExceptionDisplay(previous);
  if (!error.empty()) return bench::Fail(error);
  bench::EmitSamples(samples);
  bench::EmitCpuPerThousand(cpuNs, samples.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return bench::RunProgram(argc, argv, {{"reopen", Reopen}}); }
