// TForm_veltor: the tester's one window. Three channels side by side, each a
// port with its panels, edit boxes, send and reconnect timers and four hidden LEDs; the
// menu; the tiled background. The reactions are the channels' (TPortChannel);
// this class builds the controls, binds every event to its reaction and
// carries start-up, painting and shutdown. Devices coming and going reach the
// channels from the component's device watch, on the UI thread.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <array>
#include <future>
#include <memory>
#include <vector>

#include "app/background_tiles.h"
#include "app/jpeg_picture.h"
#include "app/port_channel.h"
#include "app/settings_commands.h"
#include "app/qt/qt_edit_box.h"
#include "app/qt/qt_panel.h"
#include "controls/qt/com_led_widget.h"
#include "controls/qt/qt_interval_timer.h"
#include "serial/com_port.h"
#include "serial/device_watch.h"

class QAction;
class QLabel;

namespace app::qt {

// The initial outer size, which is also the largest.
inline constexpr int kFormWidth = 370;
inline constexpr int kFormHeight = 400;

class TForm_veltor final : public QMainWindow {
 public:
  explicit TForm_veltor(QWidget* parent = nullptr);
  ~TForm_veltor() override;

  // The outer size: frame and title bar included.
  int Width() const;
  int Height() const;

  serial::TComPort& ComPort(int channel) { return *ports_.at(static_cast<std::size_t>(channel - 1)); }
  TPortChannel& Channel(int channel) { return *channels_.at(static_cast<std::size_t>(channel - 1)); }
  controls::TComLed& Led(int channel, SignalPanel signal);
  // Where the last repaint drew the background tile.
  const std::vector<TilePoint>& TilesDrawnLastPaint() const { return tilesDrawn_; }

  // --- Window-wide reactions ---
  void FormCreate();
  void FormPaint(QPainter& canvas);
  void EXIT1Click();
  // Settings files and the setup dialog.
  void SaveINI1Click();
  void SER11Click();
  void SER21Click();
  void SER31Click();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct ChannelWidgets {
    QtPanel* open;
    QtPanel* dtr;
    QtPanel* rts;
    QtPanel* dsr;
    QtPanel* cts;
    QtPanel* dcd;
    QtPanel* ring;
    QtEditBox* send;
    QtEditBox* receive;
    QtEditBox* txCount;
    QtEditBox* rxCount;
    QtPanel* interval;
    std::unique_ptr<controls::QtIntervalTimer> timer;
    std::unique_ptr<controls::QtIntervalTimer> reconnect;
    std::array<controls::TComLedWidget*, 4> leds;  // DSR, CTS, DCD, RING
  };

  void BuildMenu();
  void BuildChannel(int index, QWidget* client);
  void BindChannel(int index);
  void SetFocusOrder();
  const QImage& Tile();
  // At its designed place where the screen has room for it there, else
  // inside the screen's available area.
  void PlaceOnScreen();
  // Keeps the outer size at most 370 x 400 once the frame is known.
  void FitOuterSize();
  // What a port that fails to close does to the rest: Exit stops there (the
  // error ends its reaction, and the window stays); the window's close and
  // its going unclosed show the error and close the others.
  enum class Failure { kStops, kIsShown };
  // The one close of the open ports, by Exit and at shutdown, while the
  // window's controls still exist.
  void ClosePorts(Failure failure);
  // Starts the device watch, or tells the channels that there is none.
  void WatchDevices();

  // Declared before the channels, which refer to them, so they go after.
  std::array<std::unique_ptr<serial::TComPort>, 3> ports_;
  std::array<ChannelWidgets, 3> widgets_{};
  std::array<std::unique_ptr<TPortChannel>, 3> channels_;
  Channels all_{};
  SettingsCommands settings_{all_};
  QtPanel* resetCounter_ = nullptr;
  QLabel* image1_ = nullptr;
  // Decoded on a side thread while the window is built; the first paint takes it.
  std::future<RgbPicture> tileDecoding_;
  QImage tile_;
  bool tileDecoded_ = false;
  std::vector<TilePoint> tilesDrawn_;
  bool fitting_ = false;
  // Last, so they go first: no notice reaches a channel that is going.
  // Null when the watch could not be had: the window works without it.
  std::unique_ptr<serial::TDeviceWatch> deviceWatch_;
};

}  // namespace app::qt
