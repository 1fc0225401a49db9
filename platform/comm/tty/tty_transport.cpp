#include "comm/tty/tty_transport.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <utility>

#include "comm/core/last_error.h"
#include "comm/tty/interruptible_thread.h"
#include "comm/tty/line_errors.h"
#include "comm/tty/line_settings.h"
#include "comm/tty/parmrk_decoder.h"
#include "comm/tty/termios2.h"

namespace comm::detail {
namespace {

// Where the modem lines cannot be waited on, how often they are sampled.
constexpr std::chrono::milliseconds kLinePollPeriod{50};

int Ioctl(int fd, unsigned long request, void* arg) {
  int r;
  do r = ioctl(fd, request, arg);
  while (r < 0 && errno == EINTR);
  return r;
}

bool IsPseudoTerminalSlave(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  const unsigned maj = major(st.st_rdev);
  constexpr unsigned kLegacySlaveMajor = 3;
  constexpr unsigned kUnix98SlaveFirst = 136, kUnix98SlaveLast = 143;
  return maj == kLegacySlaveMajor || (maj >= kUnix98SlaveFirst && maj <= kUnix98SlaveLast);
}

TtyCaps ProbeCaps(int fd) {
  TtyCaps caps;
  caps.pseudoTerminal = IsPseudoTerminalSlave(fd);
  // A pseudo-terminal has no modem lines, counters or line status: spare
  // the three probes that would each fail.
  if (caps.pseudoTerminal) return caps;
  int lines = 0;
  caps.modemLines = Ioctl(fd, TIOCMGET, &lines) == 0;
  serial_icounter_struct counts{};
  caps.lineCounters = Ioctl(fd, TIOCGICOUNT, &counts) == 0;
  unsigned lsr = 0;
  caps.lineStatus = Ioctl(fd, TIOCSERGETLSR, &lsr) == 0;
  return caps;
}

DWORD EvBitsFromLineChange(int before, int after) {
  const int changed = before ^ after;
  DWORD ev = 0;
  if (changed & TIOCM_CTS) ev |= EV_CTS;
  if (changed & TIOCM_DSR) ev |= EV_DSR;
  if (changed & TIOCM_CD) ev |= EV_RLSD;
  if (changed & TIOCM_RNG) ev |= EV_RING;
  return ev;
}

// Also catches a pulse that came and went between two samples.
DWORD EvBitsFromCounters(const serial_icounter_struct& before, const serial_icounter_struct& after) {
  DWORD ev = 0;
  if (after.cts != before.cts) ev |= EV_CTS;
  if (after.dsr != before.dsr) ev |= EV_DSR;
  if (after.dcd != before.dcd) ev |= EV_RLSD;
  if (after.rng != before.rng) ev |= EV_RING;
  return ev;
}

bool IsDeviceGone(int err) { return err == EIO || err == ENODEV || err == ENXIO; }

class TtyTransport final : public Transport {
 public:
  TtyTransport(int fd, TtyCaps caps, const TtyTermios& termios) : fd_(fd), caps_(caps), termios_(termios) {
    ForgetOwedErrors();
  }

  ~TtyTransport() override {
    Stop();
    // The flag is the driver's, not this open's: leave it as it was found.
    if (lowLatencyFound_) WriteLowLatency(*lowLatencyFound_);
    // The exclusive flag outlives this open on a pseudo-terminal; leave none.
    ioctl(fd_, TIOCNXCL);
    // The lock belongs to the open file, which a pumper still polling the
    // descriptor keeps alive past close() until its poll returns: an open
    // right after this one's close would find the port busy. Unlocked here,
    // the port is free when the close returns, whoever still polls.
    flock(fd_, LOCK_UN);
    close(fd_);
  }

  int Fd() const override { return fd_; }

  void Start(TransportListener* listener) override {
    // Without modem lines there is nothing to watch: no thread at all.
    if (!caps_.modemLines || lineWatcher_.Running()) return;
    lineWatcher_.Start([this, listener] { WatchLines(*listener); });
  }

  void Stop() override { lineWatcher_.Stop(); }

  DWORD Configure(const DCB& dcb) override {
    // Only this open may change the settings (it is exclusive), so what it
    // last applied and read back is what the driver holds.
    const TtyTermios current = termios_;
    const TtyTermios wanted = PlanTermios(dcb, current, MarksLineErrors(caps_));
    if (wanted != current) {
      if (int err = WriteTermios(fd_, wanted)) return Fail(err);
      TtyTermios applied;
      if (int err = ReadTermios(fd_, applied)) return Fail(err);
      if (!ReadBackMatches(wanted, applied, caps_.pseudoTerminal)) {
        WriteTermios(fd_, current);  // keep the previous configuration
        SetLastErrorWithErrno(ERROR_INVALID_PARAMETER, 0);
        return ERROR_INVALID_PARAMETER;
      }
      termios_ = applied;
    }
    checkParity_ = (wanted.iflag & INPCK) != 0;
    ForgetOwedErrors();
    return ERROR_SUCCESS;
  }

  IoStatus Read(std::vector<InputItem>& out, std::size_t max, DWORD& lineErrors, DWORD& error) override {
    if (max == 0) return IoStatus::kOk;
    // Never more raw bytes than items asked for: every item takes at least one.
    const std::size_t held = decoder_.HeldCount();
    std::size_t got = 0;
    if (IoStatus failed = FetchRaw(max > held ? max - held : 1, got, error); failed != IoStatus::kOk) return failed;
    const std::size_t before = out.size();
    if (!MarksLineErrors(caps_)) {
      for (std::size_t i = 0; i < got; ++i) out.push_back(InputItem{scratch_[i], InputItem::kData});
      return got > 0 ? IoStatus::kOk : IoStatus::kWouldBlock;
    }
    decoder_.Decode(scratch_.data(), got, out, max);
    if (got > 0) lineErrors |= CollectLineErrors(out, before);
    return out.size() > before ? IoStatus::kOk : IoStatus::kWouldBlock;
  }

  bool PlainInput() const override { return !MarksLineErrors(caps_); }

  IoStatus ReadPlain(std::size_t max, const std::uint8_t*& bytes, std::size_t& got, DWORD&, DWORD& error) override {
    got = 0;
    if (max == 0) return IoStatus::kOk;
    if (IoStatus failed = FetchRaw(max, got, error); failed != IoStatus::kOk) return failed;
    bytes = scratch_.data();
    return got > 0 ? IoStatus::kOk : IoStatus::kWouldBlock;
  }

  // Up to `want` raw bytes from the driver into scratch_.
  IoStatus FetchRaw(std::size_t want, std::size_t& got, DWORD& error) {
    scratch_.resize(want);
    ssize_t n;
    do n = read(fd_, scratch_.data(), want);
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno != EAGAIN) {
      return Gone(errno, error);
    }
    // read() gives 0 only once the tty is hung up: an empty live one answers
    // EAGAIN (raw mode keeps VMIN at 1 for that). Writes and ioctls then
    // fail with EIO: that is the system's word for it.
    if (n == 0) return Gone(EIO, error);
    got = n < 0 ? 0 : static_cast<std::size_t>(n);
    emptied_ = got < want;
    return IoStatus::kOk;
  }

  IoStatus Write(const std::uint8_t* data, std::size_t count, std::size_t& accepted, DWORD& error) override {
    accepted = 0;
    if (count == 0) return IoStatus::kOk;
    ssize_t n;
    do n = write(fd_, data, count);
    while (n < 0 && errno == EINTR);
    if (n >= 0) {
      accepted = static_cast<std::size_t>(n);
      return IoStatus::kOk;
    }
    if (errno == EAGAIN) return IoStatus::kOk;
    return Gone(errno, error);
  }

  bool LastReadEmptiedDriver() const override { return emptied_; }

  // TIOCINQ waits for the kernel's receive work (it takes the tty's settings
  // lock for writing): the core asks only for what a full queue left behind,
  // having drained the rest.
  std::size_t DriverInputCount() override {
    int queued = 0;
    if (Ioctl(fd_, TIOCINQ, &queued) != 0) queued = 0;
    return static_cast<std::size_t>(std::max(queued, 0)) + decoder_.HeldCount();
  }

  std::size_t DriverOutputCount() override {
    // A pseudo-terminal hands output to its master at once and always
    // answers 0: spare the call on every status query.
    if (caps_.pseudoTerminal) return 0;
    int queued = 0;
    if (Ioctl(fd_, TIOCOUTQ, &queued) != 0) queued = 0;
    std::size_t count = static_cast<std::size_t>(std::max(queued, 0));
    unsigned lsr = 0;
    // The last byte is still leaving the shift register.
    if (caps_.lineStatus && Ioctl(fd_, TIOCSERGETLSR, &lsr) == 0 && !(lsr & TIOCSER_TEMT)) ++count;
    return count;
  }

  bool TxEmptyNeedsPolling() const override { return !caps_.pseudoTerminal; }

  int LossErrno() const override { return lossErrno_; }

  DWORD ModemStatus(DWORD& status) override {
    status = 0;
    if (!caps_.modemLines) return ERROR_SUCCESS;
    int lines = 0;
    if (Ioctl(fd_, TIOCMGET, &lines) != 0) return Fail(errno);
    if (lines & TIOCM_CTS) status |= MS_CTS_ON;
    if (lines & TIOCM_DSR) status |= MS_DSR_ON;
    if (lines & TIOCM_RNG) status |= MS_RING_ON;
    if (lines & TIOCM_CD) status |= MS_RLSD_ON;
    return ERROR_SUCCESS;
  }

  DWORD Escape(DWORD function) override {
    int err = 0;
    switch (function) {
      case SETDTR: err = SetLine(TIOCM_DTR, true); break;
      case CLRDTR: err = SetLine(TIOCM_DTR, false); break;
      case SETRTS: err = SetLine(TIOCM_RTS, true); break;
      case CLRRTS: err = SetLine(TIOCM_RTS, false); break;
      case SETBREAK: err = Ioctl(fd_, TIOCSBRK, nullptr) == 0 ? 0 : errno; break;
      case CLRBREAK: err = Ioctl(fd_, TIOCCBRK, nullptr) == 0 ? 0 : errno; break;
      default: SetLastErrorWithErrno(ERROR_INVALID_PARAMETER, 0); return ERROR_INVALID_PARAMETER;
    }
    return err == 0 ? ERROR_SUCCESS : Fail(err);
  }

  DWORD SetLowLatency(bool on) override {
    // A pseudo-terminal has no driver settings to ask for: spare the call.
    if (caps_.pseudoTerminal) return Refuse(ENOTTY);
    serial_struct info{};
    if (Ioctl(fd_, TIOCGSERIAL, &info) != 0) return IsUnsupported(errno) ? Refuse(errno) : Fail(errno);
    const bool was = (info.flags & ASYNC_LOW_LATENCY) != 0;
    if (was != on) {
      if (int err = WriteLowLatency(on)) return IsUnsupported(err) ? Refuse(err) : Fail(err);
      if (!lowLatencyFound_) lowLatencyFound_ = was;
    }
    return ERROR_SUCCESS;
  }

  void DiscardDriverBuffers(bool output, bool input) override {
    if (!output && !input) return;
    tcflush(fd_, output && input ? TCIOFLUSH : output ? TCOFLUSH : TCIFLUSH);
    if (input) {
      decoder_.Clear();
      ForgetOwedErrors();
    }
  }

 private:
  static DWORD Fail(int err) {
    SetLastErrorFromErrno(err);
    return ErrorFromErrno(err);
  }

  static bool IsUnsupported(int err) { return err == ENOTTY || err == EINVAL || err == EOPNOTSUPP; }

  static DWORD Refuse(int err) {
    SetLastErrorWithErrno(ERROR_NOT_SUPPORTED, err);
    return ERROR_NOT_SUPPORTED;
  }

  // Sets or clears ASYNC_LOW_LATENCY and checks that the driver kept it
  // (some take the call and ignore the flag); 0 or the errno.
  int WriteLowLatency(bool on) {
    serial_struct info{};
    if (Ioctl(fd_, TIOCGSERIAL, &info) != 0) return errno;
    if (on) info.flags |= ASYNC_LOW_LATENCY;
    else info.flags &= ~ASYNC_LOW_LATENCY;
    if (Ioctl(fd_, TIOCSSERIAL, &info) != 0) return errno;
    serial_struct back{};
    if (Ioctl(fd_, TIOCGSERIAL, &back) != 0) return errno;
    return ((back.flags & ASYNC_LOW_LATENCY) != 0) == on ? 0 : EOPNOTSUPP;
  }

  // A read or write that failed with `err`: the device is gone (hung up) or
  // failed otherwise; either way the core takes it as lost, with `err`.
  IoStatus Gone(int err, DWORD& error) {
    lossErrno_ = err;
    if (!IsDeviceGone(err)) {
      error = Fail(err);
      return IoStatus::kError;
    }
    error = ERROR_IO_DEVICE;
    SetLastErrorWithErrno(ERROR_IO_DEVICE, err);
    return IoStatus::kHangUp;
  }

  // The line watcher saw the device go with `err`.
  void LineWatchLost(TransportListener& listener, int err) {
    lossErrno_ = err;
    listener.DeviceLost();
  }

  // A device without modem lines takes every level as a no-op.
  int SetLine(int line, bool high) {
    if (!caps_.modemLines) return 0;
    return Ioctl(fd_, high ? TIOCMBIS : TIOCMBIC, &line) == 0 ? 0 : errno;
  }

  void ForgetOwedErrors() {
    LineCounts now;
    if (ReadCounts(now)) lineErrors_.Reset(now);
  }

  // Line errors the driver counted since the last read.
  DWORD CollectLineErrors(std::vector<InputItem>& items, std::size_t first) {
    LineCounts now;
    if (!ReadCounts(now)) return 0;
    return lineErrors_.Account(now, checkParity_, items, first);
  }

  bool ReadCounts(LineCounts& out) {
    serial_icounter_struct counts{};
    if (!caps_.lineCounters || Ioctl(fd_, TIOCGICOUNT, &counts) != 0) return false;
    out.frame = static_cast<std::uint32_t>(counts.frame);
    out.parity = static_cast<std::uint32_t>(counts.parity);
    out.overrun = static_cast<std::uint32_t>(counts.overrun);
    out.bufferOverrun = static_cast<std::uint32_t>(counts.buf_overrun);
    return true;
  }

  // Runs on the helper thread: reports changes of CTS, DSR, DCD and RING.
  void WatchLines(TransportListener& listener) {
    int levels = 0;
    serial_icounter_struct counts{};
    if (Ioctl(fd_, TIOCMGET, &levels) != 0) return;
    if (caps_.lineCounters) Ioctl(fd_, TIOCGICOUNT, &counts);

    auto report = [&]() -> bool {
      int now = 0;
      if (ioctl(fd_, TIOCMGET, &now) != 0) {
        if (errno == EINTR) return true;
        if (IsDeviceGone(errno)) LineWatchLost(listener, errno);
        return false;
      }
      DWORD ev = EvBitsFromLineChange(levels, now);
      levels = now;
      serial_icounter_struct nowCounts{};
      if (caps_.lineCounters && ioctl(fd_, TIOCGICOUNT, &nowCounts) == 0) {
        ev |= EvBitsFromCounters(counts, nowCounts);
        counts = nowCounts;
      }
      if (ev != 0) listener.LinesChanged(ev);
      return true;
    };

    const unsigned long watched = TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RNG;
    bool canWait = true;
    while (canWait && !lineWatcher_.StopRequested()) {
      if (ioctl(fd_, TIOCMIWAIT, watched) != 0) {
        if (errno == EINTR) continue;
        if (IsDeviceGone(errno)) {
          LineWatchLost(listener, errno);
          return;
        }
        canWait = false;  // the driver has no such wait (ENOTTY, EINVAL)
        break;
      }
      if (!report()) return;
    }
    // Sampling stands in for the wait on drivers without it.
    while (!lineWatcher_.WaitForStop(kLinePollPeriod)) {
      if (!report()) return;
    }
  }

  const int fd_;
  const TtyCaps caps_;
  TtyTermios termios_;  // as last read back from the driver
  bool checkParity_ = false;
  ParmrkDecoder decoder_;
  std::vector<std::uint8_t> scratch_;
  bool emptied_ = false;
  LineErrorAccount lineErrors_;
  // Set by the pumper or the line watcher, read by the pumper.
  std::atomic<int> lossErrno_{0};
  InterruptibleThread lineWatcher_;
  // The driver's low-latency flag before this open first changed it.
  std::optional<bool> lowLatencyFound_;
};

// Closes the descriptor on every way out of opening.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() {
    if (fd_ >= 0) close(fd_);
  }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<Transport> OpenTtyTransport(const std::string& path, DWORD& error) {
  auto fail = [&error](int err) -> std::unique_ptr<Transport> {
    SetLastErrorFromErrno(err);
    error = ErrorFromErrno(err);
    return nullptr;
  };
  int fd;
  do fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(errno);
  FdGuard guard(fd);
  // Reading the settings is also the test for a terminal: anything else
  // answers ENOTTY (or EINVAL).
  TtyTermios t;
  if (int err = ReadTermios(fd, t)) return fail(err == EINVAL ? ENOTTY : err);
  // flock also holds against root, whom TIOCEXCL lets through.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno);
  if (Ioctl(fd, TIOCEXCL, nullptr) != 0) return fail(errno);
  // Raw at once, so that nothing is echoed or cooked before the first
  // configuration; a tty left raw by its last user needs no write.
  const TtyCaps caps = ProbeCaps(fd);
  TtyTermios raw = t;
  MakeRaw(raw, MarksLineErrors(caps));
  if (raw != t) {
    if (int err = WriteTermios(fd, raw)) return fail(err);
    if (int err = ReadTermios(fd, t)) return fail(err);
  }
  error = ERROR_SUCCESS;
  return std::make_unique<TtyTransport>(guard.Release(), caps, t);
}

}  // namespace comm::detail
