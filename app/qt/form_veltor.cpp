/*
 * Builds the window, wires its three channels and carries it from start-up to shutdown. The
 * constructor makes each port with its controls, wraps them in channels and binds the events; only
 * then do the device watch and FormCreate start, since both need finished channels. Control and
 * port events go through the bound lambdas to a TPortChannel, menu items through RunGuarded to the
 * form's own reactions. The background tile is decoded on the side and collected by the first
 * paint. Exit, closing the window and destruction all close the ports through ClosePorts.
 */
#include "app/qt/form_veltor.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <system_error>

#include "app/error_text.h"
#include "app/jpeg_picture.h"
#include "app/qt/event_guard.h"
#include "app/window_placement.h"
#include "resources/embedded.h"
#include "toolkit/exception_display.h"

namespace app::qt {
namespace {

// The names of one channel's members, left to right.
struct ChannelNames {
  const char* open;
  const char* dtr;
  const char* rts;
  const char* dsr;
  const char* cts;
  const char* dcd;
  const char* ring;
  const char* send;
  const char* receive;
  const char* txCount;
  const char* rxCount;
  const char* interval;
  const char* timer;
  const char* port;
  std::array<const char*, 4> leds;  // DSR, CTS, DCD, RING
  const char* settingsFile;
};

// One index, 0 to 2, selects the same channel here and in kColumnLeft, ports_, widgets_ and
// channels_. The names cannot be composed from the number, because their spelling varies:
// Panel_com1open but Panel_COM3open, Edit_COM1_receive but Edit_COM2_Receive.
constexpr std::array<ChannelNames, 3> kChannels = {{
    {"Panel_com1open", "Panel_com1_DTR", "Panel_com1_RTS", "Panel_com1_DSR", "Panel_com1_CTS",
     "Panel_com1_DCD", "Panel_com1_ring", "Edit_COM1_Send", "Edit_COM1_receive", "Edit_COM1_TX_Count",
     "Edit_COM1_RX_Count", "Panel_COM1_Send_intervall", "Timer_COM1_Send", "ComPort1",
     {"Com1Led_DSR", "Com1Led_CTS", "Com1Led_DCD", "Com1Led_RING"}, "/comport1.ini"},
    {"Panel_com2open", "Panel_COM2_DTR", "Panel_COM2_RTS", "Panel_COM2_DSR", "Panel_COM2_CTS",
     "Panel_COM2_DCD", "Panel_COM2_RING", "Edit_COM2_Send", "Edit_COM2_Receive", "Edit_COM2_TX_Count",
     "Edit_COM2_RX_Count", "Panel_COM2_Send_Intervall", "Timer_COM2_Send", "ComPort2",
     {"Com2Led_DSR", "Com2Led_CTS", "Com2Led_DCD", "Com2Led_RING"}, "/comport2.ini"},
    {"Panel_COM3open", "Panel_COM3_DTR", "Panel_COM3_RTS", "Panel_COM3_DSR", "Panel_COM3_CTS",
     "Panel_COM3_DCD", "Panel_COM3_RING", "Edit_COM3_Send", "Edit_COM3_Receive", "Edit_COM3_TX_Count",
     "Edit_COM3_RX_Count", "Panel_COM3_Send_Intervall", "Timer_COM3_Send", "ComPort3",
     {"Com3Led_DSR", "Com3Led_CTS", "Com3Led_DCD", "Com3Led_RING"}, "/comport3.ini"},
}};

// Columns start 112 pixels apart; at a width of 89 that leaves gaps of 23, and the third column
// ends at 248 + 89 = 337.
constexpr std::array<int, 3> kColumnLeft = {24, 136, 248};
constexpr int kColumnWidth = 89;
constexpr int kPanelHeight = 17;
constexpr int kEditHeight = 20;
// The tooltip of the interval panel spells out 300ms as text, so a change here needs one in
// BuildChannel too.
constexpr int kIntervalMs = 300;
// The window's top-left corner where the screen has room for it there.
constexpr ScreenPoint kDesignedPlace{661, 210};

// Paired by index with kSignalPanels and the leds arrays: entry 2 is lsRLSD here, kDcd there and
// Com1Led_DCD by name. Reordering one array alone would show a signal on the wrong panel.
constexpr std::array<controls::TComLedSignal, 4> kLedSignals = {controls::lsDSR, controls::lsCTS,
                                                                controls::lsRLSD, controls::lsRing};
constexpr std::array<SignalPanel, 4> kSignalPanels = {SignalPanel::kDsr, SignalPanel::kCts, SignalPanel::kDcd,
                                                      SignalPanel::kRing};

// The client area: it paints the background through the form's FormPaint.
class ClientArea final : public QWidget {
 public:
  explicit ClientArea(TForm_veltor& form) : QWidget(&form), form_(form) {
    setAutoFillBackground(true);  // cleared to the window's colour first
  }

 protected:
  // When FormPaint returns early for want of a tile, the plain fill is what stays visible.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    form_.FormPaint(painter);
  }

 private:
  TForm_veltor& form_;
};

void Place(QWidget* w, const char* name, int left, int top, int width, int height) {
  w->setObjectName(QString::fromLatin1(name));
  w->setGeometry(left, top, width, height);
}

QtPanel* NewPanel(QWidget* client, const char* name, const char* caption, int left, int top) {
  auto* panel = new QtPanel(client, QString::fromLatin1(caption));
  Place(panel, name, left, top, kColumnWidth, kPanelHeight);
  return panel;
}

QtEditBox* NewEdit(QWidget* client, const char* name, int left, int top, const QString& hint) {
  auto* edit = new QtEditBox(client);
  Place(edit, name, left, top, kColumnWidth, kEditHeight);
  if (!hint.isEmpty()) edit->setToolTip(hint);
  return edit;
}

// The span carries no bytes of its own, so the picture data must outlive the decoding. A decoding
// error is kept in the future and comes out of get() in Tile(). If the window goes unpainted, the
// future's destructor waits for a running thread.
std::future<RgbPicture> StartDecoding(std::span<const std::uint8_t> jpeg) {
  try {
    return std::async(std::launch::async, DecodeJpeg, jpeg);
  } catch (const std::system_error&) {
    // No thread to be had: decoded at the first paint instead.
    return std::async(std::launch::deferred, DecodeJpeg, jpeg);
  }
}

// All three ports start alike, COM1 included, and differ in nothing but the name: 9600 baud, eight
// data bits, no parity, one stop bit, and no flow control in either direction.
void ConfigurePort(serial::TComPort& port, const char* name) {
  port.SetName(name);
  port.SetPort("COM1");
  port.SetBaudRate(serial::br9600);
  port.SetDataBits(serial::dbEight);
  port.SetStopBits(serial::sbOneStopBit);
  port.Parity().SetBits(serial::prNone);
  serial::TComFlowControl& flow = port.FlowControl();
  flow.SetOutCTSFlow(false);
  flow.SetOutDSRFlow(false);
  flow.SetControlDTR(serial::dtrDisable);
  flow.SetControlRTS(serial::rtsDisable);
  flow.SetXonXoffOut(false);
  flow.SetXonXoffIn(false);
  port.SetEvents(serial::kAllComEvents);
  port.SetSyncMethod(serial::smThreadSync);
}

}  // namespace

TForm_veltor::TForm_veltor(QWidget* parent)
    : QMainWindow(parent), tileDecoding_(StartDecoding(resources::Find("BACKGROUND"))) {
  setObjectName(QStringLiteral("Form_veltor"));
  setWindowTitle(QStringLiteral("Veltor Quandel 24.03.05"));
  // The desktop's sans at 8 points (11 pixels at 96 per inch); panels use it.
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  // 8 points at 96 per inch are 8 * 96 / 72 = 10.67 pixels, rounded to 11. A size in pixels does
  // not grow with the reported density, which matters because the panels have a fixed height of
  // 17.
  font.setPixelSize(11);
  setFont(font);
  QPalette palette = this->palette();
  // The client area inherits this colour and is filled with it before each paint.
  palette.setColor(QPalette::Window, ToQColor(clBtnFace));
  setPalette(palette);
  {
    controls::TBitmap icon;
    icon.LoadFromBmp(resources::Find("MAINICON"));
    QImage image(icon.Width(), icon.Height(), QImage::Format_RGB32);
    // Format_RGB32 expects 0xFF in the top byte, which the OR supplies: 0x00123456 is stored as
    // 0xFF123456.
    for (int y = 0; y < icon.Height(); ++y)
      for (int x = 0; x < icon.Width(); ++x) image.setPixel(x, y, 0xFF000000u | icon.Pixel(x, y));
    setWindowIcon(QIcon(QPixmap::fromImage(image)));
  }

  auto* client = new ClientArea(*this);
  client->setObjectName(QStringLiteral("ClientArea"));
  setCentralWidget(client);

  // The port comes before its controls, because BuildChannel hands each LED a pointer to it.
  for (int i = 0; i < 3; ++i) {
    ports_[static_cast<std::size_t>(i)] = std::make_unique<serial::TComPort>(nullptr);
    ConfigurePort(*ports_[static_cast<std::size_t>(i)], kChannels[static_cast<std::size_t>(i)].port);
    BuildChannel(i, client);
  }
  resetCounter_ = NewPanel(client, "Panel_Reset_Counter", "Reset", 136, 248);
  resetCounter_->setToolTip(QStringLiteral("Reset Counter"));
  image1_ = new QLabel(client);
  Place(image1_, "Image1", 248, 248, 33, 25);
  image1_->setVisible(false);
  // After the channels: the menu bar waits for the session bus, which
  // connects meanwhile (ConnectSessionBus, started ahead).
  BuildMenu();

  for (int i = 0; i < 3; ++i) {
    const ChannelWidgets& w = widgets_[static_cast<std::size_t>(i)];
    ChannelControls controls{*w.open, *w.dtr, *w.rts,     *w.dsr,     *w.cts,      *w.dcd,    *w.ring,
                             *w.send, *w.receive, *w.txCount, *w.rxCount, *w.interval, *w.timer, *w.reconnect};
    // Channel numbers count from 1: index 0 becomes channel 1, the one that Channel(1) and the
    // Port1 menu item reach.
    channels_[static_cast<std::size_t>(i)] = std::make_unique<TPortChannel>(
        i + 1, *ports_[static_cast<std::size_t>(i)], controls, kChannels[static_cast<std::size_t>(i)].settingsFile);
    all_[static_cast<std::size_t>(i)] = channels_[static_cast<std::size_t>(i)].get();
  }
  // A loop of its own, because JoinWindow takes all three channels: in the loop above, the first
  // channel would have been given null pointers for the other two.
  for (int i = 0; i < 3; ++i) {
    channels_[static_cast<std::size_t>(i)]->JoinWindow(all_);
    BindChannel(i);
  }
  resetCounter_->OnClick = [this] {
    for (TPortChannel* channel : all_) channel->ResetCounters();
  };
  SetFocusOrder();
  WatchDevices();

  // Provisional, as resize() does not count the frame. Size and maximum are made equal here, which
  // is how FitOuterSize later knows to shrink the window along with its limit.
  resize(kFormWidth, kFormHeight);
  setMaximumSize(kFormWidth, kFormHeight);
  PlaceOnScreen();

  // Guarded, so that an error in FormCreate is shown and the window still comes up instead of the
  // constructor failing.
  RunGuarded([this] { FormCreate(); });
}

TForm_veltor::~TForm_veltor() {
  // No notice reaches a channel while the channels close.
  deviceWatch_.reset();
  // A window that goes without being closed still has open ports; then
  // nothing may reach a control that is about to go.
  ClosePorts(Failure::kIsShown);
  // The handlers hold raw channel pointers, and channels_ is destroyed before widgets_ and ports_.
  // A handler left in place could therefore call a channel that is gone. They are cleared only
  // after ClosePorts, so that the channels can still react to their ports closing.
  for (ChannelWidgets& w : widgets_)
    for (controls::TComLedWidget* led : w.leds) led->Led().OnChange = nullptr;
  for (auto& port : ports_) {
    port->OnAfterOpen = nullptr;
    port->OnAfterClose = nullptr;
    port->OnRxChar = nullptr;
    port->OnTxEmpty = nullptr;
    port->OnError = nullptr;
  }
  for (ChannelWidgets& w : widgets_) {
    for (controls::QtIntervalTimer* timer : {w.timer.get(), w.reconnect.get()}) {
      timer->OnTimer = nullptr;
      timer->SetEnabled(false);
    }
  }
}

void TForm_veltor::BuildMenu() {
  QMenuBar* bar = menuBar();
  QMenu* file = bar->addMenu(QStringLiteral("File"));
  file->setObjectName(QStringLiteral("File1"));
  QMenu* settings = bar->addMenu(QStringLiteral("Settings"));
  settings->setObjectName(QStringLiteral("Settings1"));
  auto item = [this](QMenu* menu, const char* name, const char* caption, void (TForm_veltor::*reaction)()) {
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(name));
    // The slot copies this and reaction, so it does not depend on the local helper. With the form
    // as context, the connection ends when the form does.
    connect(action, &QAction::triggered, this, [this, reaction] { RunGuarded([this, reaction] { (this->*reaction)(); }); });
  };
  item(file, "SaveINI1", "Save INI", &TForm_veltor::SaveINI1Click);
  item(file, "EXIT1", "Exit", &TForm_veltor::EXIT1Click);
  item(settings, "SER11", "Port1", &TForm_veltor::SER11Click);
  item(settings, "SER21", "Port2", &TForm_veltor::SER21Click);
  item(settings, "SER31", "Port3", &TForm_veltor::SER31Click);
}

// The channels share their vertical positions and differ only in left. The signal panels from DTR
// to RING stand 24 apart, 7 pixels clear of each other. The receive box ends at 224 + 20 = 244 and
// the counters begin at 272; the Reset panel, at 248 and 17 high, sits between them in the middle
// column.
void TForm_veltor::BuildChannel(int index, QWidget* client) {
  const ChannelNames& n = kChannels[static_cast<std::size_t>(index)];
  const int left = kColumnLeft[static_cast<std::size_t>(index)];
  const QString digit = QString::number(index + 1);
  ChannelWidgets& w = widgets_[static_cast<std::size_t>(index)];
  w.open = NewPanel(client, n.open, "Open COM", left, 16);
  w.dtr = NewPanel(client, n.dtr, "DTR", left, 48);
  w.rts = NewPanel(client, n.rts, "RTS", left, 72);
  w.dsr = NewPanel(client, n.dsr, "DSR", left, 96);
  w.cts = NewPanel(client, n.cts, "CTS", left, 120);
  w.dcd = NewPanel(client, n.dcd, "DCD", left, 144);
  w.ring = NewPanel(client, n.ring, "RING", left, 168);
  w.send = NewEdit(client, n.send, left, 192, QStringLiteral("DATA TXD Port ") + digit);
  w.send->setEnabled(false);
  w.receive = NewEdit(client, n.receive, left, 224, QStringLiteral("DATA RXD Port ") + digit);
  w.receive->setReadOnly(true);
  w.txCount = NewEdit(client, n.txCount, left, 272, QStringLiteral("Send Counter Port ") + digit);
  w.txCount->setText(QStringLiteral("0"));
  w.rxCount = NewEdit(client, n.rxCount, left, 296, QStringLiteral("received Bytes Port ") + digit);
  w.rxCount->setText(QStringLiteral("0"));
  w.interval = NewPanel(client, n.interval, "Send-Intervall", left, 320);
  w.interval->setToolTip(QStringLiteral("Send-Intervall DATA TXD Port %1: 300ms").arg(digit));
  w.timer = std::make_unique<controls::QtIntervalTimer>();
  w.timer->SetInterval(kIntervalMs);
  w.reconnect = std::make_unique<controls::QtIntervalTimer>();
  for (std::size_t s = 0; s < 4; ++s) {
    auto* led = new controls::TComLedWidget(client);
    led->setObjectName(QString::fromLatin1(n.leds[s]));
    // Never seen by the user: the LED is there to follow its signal, and BindChannel passes its
    // changes on to the visible panel.
    led->setVisible(false);
    controls::TComLed& core = led->Led();
    core.SetName(n.leds[s]);
    core.SetKind(controls::lkRedLight);
    core.SetRingDuration(1000);
    core.SetLedSignal(kLedSignals[s]);
    core.SetComPort(ports_[static_cast<std::size_t>(index)].get());
    w.leds[s] = led;
  }
}

// Needs channels_ filled, since each handler captures the channel's address. That address stays
// good because the constructor does not replace a channel once made.
void TForm_veltor::BindChannel(int index) {
  TPortChannel* ch = channels_[static_cast<std::size_t>(index)].get();
  ChannelWidgets& w = widgets_[static_cast<std::size_t>(index)];
  w.open->OnClick = [ch] { ch->OpenCloseClick(); };
  w.dtr->OnClick = [ch] { ch->DtrClick(); };
  w.rts->OnClick = [ch] { ch->RtsClick(); };
  w.send->OnChange = [ch] { ch->SendChange(); };
  w.interval->OnClick = [ch] { ch->IntervalClick(); };
  w.timer->OnTimer = [ch] { ch->IntervalTimer(); };
  w.reconnect->OnTimer = [ch] { ch->ReconnectTimer(); };
  serial::TComPort& port = *ports_[static_cast<std::size_t>(index)];
  port.OnAfterOpen = [ch](toolkit::TComponent*) { ch->AfterOpen(); };
  port.OnAfterClose = [ch](toolkit::TComponent*) { ch->AfterClose(); };
  port.OnRxChar = [ch](toolkit::TComponent*, std::int32_t count) { ch->RxChar(count); };
  port.OnTxEmpty = [ch](toolkit::TComponent*) { ch->TxEmpty(); };
  // Beyond the classic bindings: a device that vanished closes its channel.
  port.OnError = [ch](toolkit::TComponent*, serial::TComErrors errors) { ch->PortError(errors); };
  for (std::size_t s = 0; s < 4; ++s) {
    controls::TComLed& led = w.leds[s]->Led();
    // Captured by value, so the LED at s = 2 goes on reporting as kDcd after the loop has ended.
    // The captured led refers to the LED object itself, not to the local name.
    const SignalPanel which = kSignalPanels[s];
    // The reaction reads the LED's own state, not the one passed.
    led.OnChange = [ch, which, &led](toolkit::TComponent*, controls::TLedState) {
      ch->SignalChange(which, led.State() == controls::lsOn);
    };
  }
}

void TForm_veltor::SetFocusOrder() {
  // The counters of channel 1 come with rxCount first, those of channels 2 and 3 with txCount
  // first. Each call links one pair, so 12 boxes take 11 calls.
  const std::array<QWidget*, 12> order = {
      widgets_[0].send,    widgets_[0].receive, widgets_[1].send,    widgets_[1].receive,
      widgets_[2].send,    widgets_[2].receive, widgets_[0].rxCount, widgets_[0].txCount,
      widgets_[1].txCount, widgets_[1].rxCount, widgets_[2].txCount, widgets_[2].rxCount};
  for (std::size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}

// The channel counts from 1. For 0 the index -1 turns into a huge unsigned number, and at() throws
// std::out_of_range, as it does for 4. The signal's numeric value picks the LED without a check,
// so SignalPanel must number its values in the order of leds.
controls::TComLed& TForm_veltor::Led(int channel, SignalPanel signal) {
  return widgets_.at(static_cast<std::size_t>(channel - 1)).leds[static_cast<std::size_t>(signal)]->Led();
}

void TForm_veltor::PlaceOnScreen() {
  const QPoint designed(kDesignedPlace.x, kDesignedPlace.y);
  // Null when no screen covers the point, for instance on a single screen 640 wide. A screen that
  // holds the corner may still be too small: 661 + 370 = 1031 does not fit into 1024, so
  // PlaceWindow is given the available area as well.
  QScreen* screen = QGuiApplication::screenAt(designed);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) {
    move(designed);
    return;
  }
  const QRect area = screen->availableGeometry();
  // The outer size is known before the frame is: the window keeps it.
  const ScreenPoint at =
      PlaceWindow(kDesignedPlace, kFormWidth, kFormHeight, {area.x(), area.y(), area.width(), area.height()});
  move(at.x, at.y);
}

int TForm_veltor::Width() const { return frameGeometry().width(); }
int TForm_veltor::Height() const { return frameGeometry().height(); }

void TForm_veltor::FormCreate() { settings_.FormCreate(); }

// The flag is set before get() because a future yields its result only once. A decoding error thus
// leaves here a single time; later calls return the empty tile_.
const QImage& TForm_veltor::Tile() {
  if (!tileDecoded_) {
    tileDecoded_ = true;  // a picture that fails to decode is not tried again
    const RgbPicture picture = tileDecoding_.get();
    // A QImage made over a buffer only refers to it, so copy() takes the pixels before picture
    // goes. The row length is given because the rows are packed, while QImage would assume
    // multiples of 4 bytes: 33 pixels are 99 bytes, not 100.
    tile_ = QImage(picture.rgb.data(), picture.width, picture.height, picture.width * 3, QImage::Format_RGB888)
                .copy();
  }
  return tile_;
}

void TForm_veltor::FormPaint(QPainter& canvas) {
  // Cleared first, so that a paint without a tile does not leave the positions of an earlier one
  // in TilesDrawnLastPaint.
  tilesDrawn_.clear();
  const QImage* tile = nullptr;
  try {
    tile = &Tile();
  } catch (...) {
    // Shown once the paint is over: a modal box inside a paint event would
    // paint again within it.
    QMetaObject::invokeMethod(
        this, [error = std::current_exception()] { toolkit::ShowException(error); }, Qt::QueuedConnection);
    return;
  }
  // Counts with the outer size, which is at least that of the client area, so the tiles reach its
  // right and bottom edges; what lies beyond is clipped.
  tilesDrawn_ = BackgroundTiles(Width(), Height(), tile->width(), tile->height());
  for (const TilePoint& p : tilesDrawn_) canvas.drawImage(p.x, p.y, *tile);
}

void TForm_veltor::EXIT1Click() {
  // A port that fails to close ends Exit there: the error is shown, the ports
  // after it stay open and so does the window.
  ClosePorts(Failure::kStops);
  // Raises closeEvent, whose own ClosePorts then finds the ports closed and passes over them.
  close();
}

void TForm_veltor::SaveINI1Click() { settings_.SaveIni(); }
void TForm_veltor::SER11Click() { settings_.EditPort(Channel(1)); }
void TForm_veltor::SER21Click() { settings_.EditPort(Channel(2)); }
void TForm_veltor::SER31Click() { settings_.EditPort(Channel(3)); }

// With kStops the exception leaves the loop and reaches the caller, so that value is for reactions
// that run guarded. closeEvent and the destructor use kIsShown, as no exception may leave them.
void TForm_veltor::ClosePorts(Failure failure) {
  // Through the channels, so that a close a lost device asked for meanwhile
  // stays quiet. A port closed already is left as it is.
  for (TPortChannel* channel : all_) {
    if (!channel->Port().Connected()) continue;
    if (failure == Failure::kStops) channel->Close();
    else RunGuarded([channel] { channel->Close(); });
  }
}

void TForm_veltor::WatchDevices() {
  try {
    // Each notice goes to every channel; one channel's error stops no other.
    deviceWatch_ = std::make_unique<serial::TDeviceWatch>([this](const serial::TDeviceNotice& notice) {
      for (TPortChannel* channel : all_) RunGuarded([&] { channel->DeviceChange(notice); });
    });
  } catch (const std::system_error& e) {
    // Out of descriptors, say: the window works without it, only a device
    // that returns is not opened again.
    qWarning("%s: devices are not watched (%s): a port whose device vanishes does not open again by itself",
             kApplicationTitle, e.what());
    // deviceWatch_ is still null here, because the exception came before the assignment.
    for (TPortChannel* channel : all_) channel->SetDevicesWatched(false);
  }
}

void TForm_veltor::closeEvent(QCloseEvent* event) {
  ClosePorts(Failure::kIsShown);
  event->accept();
}

// The window has a native handle by now, which FitOuterSize needs. Some window systems report the
// frame only later, so resizeEvent asks again.
void TForm_veltor::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FitOuterSize();
}

void TForm_veltor::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FitOuterSize();
}

// Takes the frame off the allowed outer size: with margins of 1 at the left, right and bottom and
// 28 at the top, the limit becomes 368 by 371. The fitting_ flag stops the recursion that
// setMaximumSize and resize would start through resizeEvent.
void TForm_veltor::FitOuterSize() {
  if (fitting_ || !windowHandle()) return;
  fitting_ = true;
  const QMargins frame = windowHandle()->frameMargins();
  const QSize largest(kFormWidth - frame.left() - frame.right(), kFormHeight - frame.top() - frame.bottom());
  if (maximumSize() != largest) {
    // Read before the limit changes, since setMaximumSize itself shrinks a larger window. A window
    // at its limit follows the new one, even upwards; a smaller size chosen by the user is kept.
    const bool wasLargest = size() == maximumSize();
    setMaximumSize(largest);
    if (wasLargest) resize(largest);
  }
  fitting_ = false;
}

}  // namespace app::qt
