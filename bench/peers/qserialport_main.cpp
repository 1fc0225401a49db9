// Peer: a widget toolkit's serial port class, receiving through its readyRead
// signal in the toolkit's event loop, as its documentation shows.
#include <QCoreApplication>
#include <QMetaObject>
#include <QSerialPort>
#include <QTimer>

#include <array>
#include <memory>
#include <thread>
#include <vector>

#include "harness/clock.h"
#include "harness/far_end.h"
#include "harness/idle_meter.h"
#include "harness/program.h"
#include "harness/pty_pair.h"

namespace {

using namespace bench;

constexpr int kLoopLimitMs = 90'000;

// Posts the quit as an event rather than calling it, so another thread may use this, as the meter
// thread in Idle does. A quit posted before exec() has begun still ends the loop, while a direct
// quit() at that point would do nothing.
void QuitSoon() { QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection); }

// Runs the event loop until something quits it, or at most 90 s.
void RunLoop() {
  // Armed first, since exec() blocks until something quits the loop.
  QTimer::singleShot(kLoopLimitMs, QCoreApplication::instance(), &QCoreApplication::quit);
  QCoreApplication::exec();
}

// Works on a closed port too: QSerialPort keeps the settings and applies them when open()
// succeeds.
void Configure(QSerialPort& port) {
  port.setBaudRate(QSerialPort::Baud115200);
  port.setDataBits(QSerialPort::Data8);
  port.setParity(QSerialPort::NoParity);
  port.setStopBits(QSerialPort::OneStop);
  port.setFlowControl(QSerialPort::NoFlowControl);
}

bool Open(QSerialPort& port, const std::string& path, std::string& error) {
  port.setPortName(QString::fromStdString(path));
  Configure(port);
  if (port.open(QIODevice::ReadWrite)) return true;
  error = "open: " + port.errorString().toStdString();
  return false;
}

// The main thread echoes whatever arrives while the far end times the round trips. The handler is
// connected before the far end starts, so the first bytes find it in place.
int RxLatency(const Options& options) {
  PtyPair pty;
  QSerialPort port;
  std::string error;
  if (!pty.Open(error) || !Open(port, pty.slavePath(), error)) return Fail(error);
  QObject::connect(&port, &QSerialPort::readyRead, [&port] {
    port.write(port.readAll());
    // write() only queues the bytes; without the flush they would wait for the loop's next turn,
    // and that wait would count as latency.
    port.flush();
  });
  RoundTripFarEnd farEnd;
  farEnd.Start(pty.master(), options.warmup, options.count, QuitSoon);
  RunLoop();
  return ReportSamples(farEnd);
}

// The checker takes the stream in whatever pieces readyRead delivers. The handler runs inside the
// loop on this thread, so it can call quit() directly.
int Throughput(const Options& options) {
  PtyPair pty;
  QSerialPort port;
  std::string error;
  if (!pty.Open(error) || !Open(port, pty.slavePath(), error)) return Fail(error);
  StreamChecker checker(options.bytes);
  Stamp end;
  QObject::connect(&port, &QSerialPort::readyRead, [&] {
    const QByteArray data = port.readAll();
    checker.Take(data.constData(), static_cast<std::size_t>(data.size()));
    // An `end` of 0 means not yet stamped, so only the first completion sets the time.
    if (checker.Complete() && end.ns == 0) {
      end = StampNow();
      QCoreApplication::quit();
    }
  });
  StreamFarEnd farEnd;
  farEnd.Start(pty.master(), options.bytes);
  RunLoop();
  // Reached unstamped when the time limit ended the loop before the stream was complete; the
  // loop's end then stands in.
  if (end.ns == 0) end = StampNow();
  port.close();
  return ReportStream(farEnd, end, checker, options.bytes);
}

int Idle(const Options& options) {
  constexpr int kPorts = 3;
  std::array<PtyPair, kPorts> ptys;
  std::array<QSerialPort, kPorts> ports;
  std::string error;
  for (int i = 0; i < kPorts; ++i) {
    if (!ptys[i].Open(error) || !Open(ports[i], ptys[i].slavePath(), error)) return Fail(error);
    // Captures the port itself, not `i`, which is gone by the time the signal fires. Reading
    // empties the buffer and drops the data.
    QObject::connect(&ports[i], &QSerialPort::readyRead, [&port = ports[i]] { port.readAll(); });
  }
  IdleFigures idle;
  // Measures from a side thread because this one has to sit in the event loop, the state being
  // measured.
  std::thread meter([&idle, &options] {
    idle = MeasureIdle(options.seconds);
    QuitSoon();
  });
  RunLoop();
  // The join comes before `idle` is read, as the meter thread writes it.
  meter.join();
  return ReportIdle(idle);
}

// Needs no event loop: each cycle configures, opens and closes the same port object. It must be
// closed again before the next cycle, since opening an open port fails.
int OpenCycle(const Options& options) {
  PtyPair pty;
  std::string error;
  if (!pty.Open(error)) return Fail(error);
  QSerialPort port;
  port.setPortName(QString::fromStdString(pty.slavePath()));
  return TimeCycles(options, [&port](std::string& failure) {
    Configure(port);
    if (!port.open(QIODevice::ReadWrite)) {
      failure = "open: " + port.errorString().toStdString();
      return false;
    }
    port.close();
    return true;
  });
}

}  // namespace

int main(int argc, char** argv) {
  // Has to exist before a test runs, as they use its instance and its event loop.
  QCoreApplication app(argc, argv);
  return bench::RunProgram(argc, argv,
                           {{"rx_latency", RxLatency},
                            {"throughput", Throughput},
                            {"idle", Idle},
                            {"open_cycle", OpenCycle}});
}
