// A channel's monitor: a window of its own with the channel's traffic as a
// timeline of rows, and the controls to pause, clear, follow, find, copy,
// switch the time and capture to a file. The channel feeds it through
// Sink(); the window takes what has come once a frame.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "monitor/monitor_settings.h"
#include "monitor/traffic_recorder.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;

namespace monitor {

class TrafficModel;

class MonitorWindow : public QWidget {
 public:
  // `settingsPath` is where changed settings are saved; empty saves nothing.
  MonitorWindow(const QString& channel, const QString& port, MonitorSettings settings, QString settingsPath,
                QWidget* parent = nullptr);
  ~MonitorWindow() override;

  // What the channel calls, from any thread.
  TrafficSink& Sink();

  // Asks for the capture's file name; a file dialog unless replaced (tests).
  void SetCaptureFileChooser(std::function<QString(CaptureFormat)> chooser);
  // Takes what the sink has gathered into the view now, as the frame timer does.
  void TakeTraffic();

  // Parts the tests drive.
  TrafficModel& Model() { return *model_; }
  QTableView& View() { return *view_; }
  QPushButton& PauseButton() { return *pause_; }
  QPushButton& ClearButton() { return *clear_; }
  QCheckBox& FollowBox() { return *follow_; }
  QLineEdit& FindEdit() { return *find_; }
  QCheckBox& FindHexBox() { return *findHex_; }
  QPushButton& FindButton() { return *findNext_; }
  QPushButton& CopyTextButton() { return *copyText_; }
  QPushButton& CopyHexButton() { return *copyHex_; }
  QPushButton& CopyCArrayButton() { return *copyCArray_; }
  QComboBox& TimeBox() { return *time_; }
  QComboBox& CaptureFormatBox() { return *captureFormat_; }
  QPushButton& CaptureButton() { return *capture_; }
  QLabel& StatusLabel() { return *status_; }
  QLabel& CaptureLabel() { return *captureStatus_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void BuildControls();
  void ConnectControls();
  void ApplyPalette();
  void SaveSettings();
  void UpdateStatus();
  void FindNext();
  void Copy(std::string (*copy)(const std::vector<Record>&));
  void ToggleCapture();
  void StopCapture();

  MonitorSettings settings_;
  QString settingsPath_;
  TrafficRecorder recorder_;
  TrafficModel* model_;
  QTableView* view_;
  QTimer* frame_;
  std::function<QString(CaptureFormat)> chooseFile_;
  QPushButton* pause_;
  QPushButton* clear_;
  QCheckBox* follow_;
  QLineEdit* find_;
  QCheckBox* findHex_;
  QPushButton* findNext_;
  QPushButton* copyText_;
  QPushButton* copyHex_;
  QPushButton* copyCArray_;
  QComboBox* time_;
  QSpinBox* gap_;
  QSpinBox* bound_;
  QComboBox* captureFormat_;
  QPushButton* capture_;
  QLabel* status_;
  QLabel* captureStatus_;
};

}  // namespace monitor
