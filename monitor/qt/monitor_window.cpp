/*
 * Shows a channel's traffic in a table and lets the user pause, search, copy and capture it.
 * Traffic enters through Sink, which is the recorder, and a timer moves finished records from
 * there into the model, so the table is updated in batches. Changes to the time format, gap and
 * bound go to the model or the recorder at once and are then saved. The capture runs in the
 * recorder; the window starts and stops it and shows its failures.
 */
#include "monitor/qt/monitor_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <system_error>

#include "monitor/qt/traffic_model.h"

namespace monitor {

// The model, view and timer get this window as their Qt parent and are deleted with it. An empty
// settingsPath means that changed settings are not saved.
MonitorWindow::MonitorWindow(const QString& channel, const QString& port, MonitorSettings settings,
                             QString settingsPath, QWidget* parent)
    : QWidget(parent, Qt::Window),
      settings_(settings),
      settingsPath_(std::move(settingsPath)),
      recorder_(settings.gapMicros),
      model_(new TrafficModel(settings.boundBytes, this)),
      view_(new QTableView(this)),
      frame_(new QTimer(this)) {
  setWindowTitle(tr("Monitor: %1 (%2)").arg(channel, port));
  model_->SetTimeFormat(settings_.timeFormat);

  // Fixed row heights: the view lays out and draws only the rows that show.
  view_->setModel(model_);
  // Set before the measuring below: the row height and the column widths are taken from the view's
  // font.
  view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  view_->verticalHeader()->hide();
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 2);
  view_->horizontalHeader()->setStretchLastSection(true);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setWordWrap(false);
  view_->setShowGrid(false);
  const QFontMetrics metrics(view_->font());
  view_->setColumnWidth(TrafficModel::TimeColumn, metrics.horizontalAdvance(QStringLiteral("00:00:00.000000  ")));
  view_->setColumnWidth(TrafficModel::DirectionColumn, metrics.horizontalAdvance(QStringLiteral("received  ")));
  // 49 characters wide: 16 groups of three and one to spare.
  view_->setColumnWidth(TrafficModel::HexColumn, metrics.horizontalAdvance(QString(16 * 3 + 1, QLatin1Char('0'))));

  // The default chooser, which SetCaptureFileChooser can replace. An empty name means that the
  // user cancelled, and ToggleCapture then starts nothing.
  chooseFile_ = [this](CaptureFormat format) {
    return QFileDialog::getSaveFileName(this, tr("Capture to"), QString(),
                                        format == CaptureFormat::TextLog ? tr("Text log (*.log *.txt)")
                                                                         : tr("Raw bytes (*.bin)"));
  };
  BuildControls();
  ApplyPalette();
  resize(900, 480);

  connect(frame_, &QTimer::timeout, this, &MonitorWindow::TakeTraffic);
  // A tick every 16 ms is about 60 updates a second, however many records arrive in between.
  frame_->start(16);
}

// Called whether or not a capture is running; the result is dropped because the window is going
// away.
MonitorWindow::~MonitorWindow() { recorder_.StopCapture(); }

// The recorder is a member of the window, so whoever feeds this reference must stop before the
// window is destroyed.
TrafficSink& MonitorWindow::Sink() { return recorder_; }

void MonitorWindow::SetCaptureFileChooser(std::function<QString(CaptureFormat)> chooser) {
  chooseFile_ = std::move(chooser);
}

void MonitorWindow::BuildControls() {
  pause_ = new QPushButton(tr("Pause"), this);
  pause_->setCheckable(true);
  clear_ = new QPushButton(tr("Clear"), this);
  follow_ = new QCheckBox(tr("Follow newest"), this);
  follow_->setChecked(true);
  time_ = new QComboBox(this);
  time_->addItems({tr("Wall clock"), tr("Since open")});
  // Index 0 is the wall clock and 1 the time since open. The handler in ConnectControls maps the
  // index back the same way, so the item order and both mappings must change together.
  time_->setCurrentIndex(settings_.timeFormat == TimeFormat::Absolute ? 0 : 1);
  gap_ = new QSpinBox(this);
  // The ranges of this box and of the bound box match what LoadMonitorSettings accepts. A wider
  // range here would let the user save a value that the next load replaces with the default.
  gap_->setRange(0, 10000);
  gap_->setSuffix(tr(" ms gap"));
  gap_->setValue(static_cast<int>(settings_.gapMicros / 1000));
  bound_ = new QSpinBox(this);
  bound_->setRange(1, 4096);
  bound_->setSuffix(tr(" MiB kept"));
  // The shift turns bytes into MiB: 67108864 >> 20 = 64.
  bound_->setValue(static_cast<int>(settings_.boundBytes >> 20));

  find_ = new QLineEdit(this);
  find_->setPlaceholderText(tr("Find"));
  findHex_ = new QCheckBox(tr("Hex"), this);
  findNext_ = new QPushButton(tr("Find next"), this);
  copyText_ = new QPushButton(tr("Copy text"), this);
  copyHex_ = new QPushButton(tr("Copy hex"), this);
  copyCArray_ = new QPushButton(tr("Copy C array"), this);

  captureFormat_ = new QComboBox(this);
  captureFormat_->addItems({tr("Text log"), tr("Raw received bytes")});
  capture_ = new QPushButton(tr("Start capture"), this);
  status_ = new QLabel(this);
  captureStatus_ = new QLabel(this);
  captureStatus_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* top = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{pause_, clear_, follow_, time_, gap_, bound_}) top->addWidget(w);
  top->addStretch();
  top->addWidget(captureFormat_);
  top->addWidget(capture_);
  auto* second = new QHBoxLayout;
  second->addWidget(find_, 1);
  for (QWidget* w : std::initializer_list<QWidget*>{findHex_, findNext_, copyText_, copyHex_, copyCArray_})
    second->addWidget(w);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(status_);
  bottom->addStretch();
  bottom->addWidget(captureStatus_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(second);
  layout->addWidget(view_, 1);
  layout->addLayout(bottom);
  // Connected only after the boxes hold their initial values, so filling them in does not run the
  // handlers and write the settings file.
  ConnectControls();
  // Needs status_, which exists by now, and the model, which the constructor made earlier.
  UpdateStatus();
}

void MonitorWindow::ConnectControls() {
  connect(pause_, &QPushButton::toggled, this, [this](bool paused) {
    model_->SetPaused(paused);
    // TakeTraffic does not scroll while paused, so the jump to the newest row is made up for here.
    if (!paused && follow_->isChecked()) view_->scrollToBottom();
    UpdateStatus();
  });
  connect(clear_, &QPushButton::clicked, this, [this] {
    model_->Clear();
    UpdateStatus();
  });
  connect(follow_, &QCheckBox::toggled, this, [this](bool on) {
    if (on) view_->scrollToBottom();
  });
  // Changes the view and later captures. A capture already running was given its time format at
  // the start and is not told of the change.
  connect(time_, &QComboBox::currentIndexChanged, this, [this](int index) {
    settings_.timeFormat = index == 0 ? TimeFormat::Absolute : TimeFormat::SinceOpen;
    model_->SetTimeFormat(settings_.timeFormat);
    SaveSettings();
  });
  // With Qt's default keyboard tracking this runs for each typed digit: typing 250 into an empty
  // box applies and saves 2, 25 and 250 in turn.
  connect(gap_, &QSpinBox::valueChanged, this, [this](int ms) {
    settings_.gapMicros = int64_t{ms} * 1000;
    recorder_.SetGap(settings_.gapMicros);
    SaveSettings();
  });
  connect(bound_, &QSpinBox::valueChanged, this, [this](int mib) {
    // Widened before the shift, since the box's maximum of 4096 MiB does not fit in 32 bits.
    settings_.boundBytes = uint64_t(mib) << 20;
    model_->SetBound(settings_.boundBytes);
    SaveSettings();
    UpdateStatus();
  });
  connect(findNext_, &QPushButton::clicked, this, &MonitorWindow::FindNext);
  connect(find_, &QLineEdit::returnPressed, this, &MonitorWindow::FindNext);
  connect(copyText_, &QPushButton::clicked, this, [this] { Copy(CopyAsText); });
  connect(copyHex_, &QPushButton::clicked, this, [this] { Copy(CopyAsHex); });
  connect(copyCArray_, &QPushButton::clicked, this, [this] { Copy(CopyAsCArray); });
  // The widget context restricts the shortcut to when the table has the focus, so the copy key
  // still copies selected text in the find field.
  auto* copyKey = new QShortcut(QKeySequence::Copy, view_, nullptr, nullptr, Qt::WidgetShortcut);
  connect(copyKey, &QShortcut::activated, this, [this] { Copy(CopyAsText); });
  connect(capture_, &QPushButton::clicked, this, &MonitorWindow::ToggleCapture);
}

// Sent and received take the palette's link and text colours, events its
// placeholder colour, so the rows follow a light or a dark theme.
void MonitorWindow::ApplyPalette() {
  const QPalette& p = palette();
  model_->SetColours(p.color(QPalette::Link), p.color(QPalette::Text), p.color(QPalette::PlaceholderText));
}

void MonitorWindow::changeEvent(QEvent* event) {
  // Brings the row colours along when the theme changes while the window is open. The event still
  // goes on to QWidget, which has its own work to do for it.
  if (event->type() == QEvent::PaletteChange) ApplyPalette();
  QWidget::changeEvent(event);
}

// Called from signal handlers, and exceptions must not travel through Qt's signal delivery, so a
// failed save ends as a message in the capture label. The new setting stays in force for this
// window either way.
void MonitorWindow::SaveSettings() {
  if (settingsPath_.isEmpty()) return;
  try {
    SaveMonitorSettings(settingsPath_.toStdString(), settings_);
  } catch (const std::exception& e) {
    captureStatus_->setText(tr("Settings not saved: %1").arg(QString::fromLocal8Bit(e.what())));
  }
}

// Runs on each timer tick. The table scrolls only when records have arrived, so an idle tick
// leaves the user's scroll position alone, even with following switched on.
void MonitorWindow::TakeTraffic() {
  std::vector<Record> records = recorder_.TakeRecords();
  if (!records.empty()) {
    model_->Append(std::move(records));
    if (follow_->isChecked() && !model_->Paused()) view_->scrollToBottom();
  }
  // A capture can fail long after it started, as its file is written in the background. This poll
  // is where such a failure reaches the user and the button returns to its starting text.
  if (const auto failure = recorder_.TakeCaptureFailure()) {
    captureStatus_->setText(QString::fromStdString(failure->Message()));
    capture_->setText(tr("Start capture"));
  }
  UpdateStatus();
}

// Builds the line afresh from the model's counters, leaving out parts that do not apply. A paused
// view with losses reads "120 records, 5 dropped, paused: 3 waiting".
void MonitorWindow::UpdateStatus() {
  QString text = tr("%1 records").arg(model_->RecordCount());
  if (model_->Dropped() > 0) text += tr(", %1 dropped").arg(model_->Dropped());
  if (model_->Paused()) text += tr(", paused: %1 waiting").arg(model_->Waiting());
  status_->setText(text);
}

void MonitorWindow::FindNext() {
  const auto needle = NeedleOf(find_->text().toStdString(), findHex_->isChecked() ? FindMode::Hex : FindMode::Text);
  if (!needle) {
    status_->setText(tr("Nothing to find: type text, or hex bytes such as 41 42"));
    return;
  }
  // With no current row Qt's invalid index gives -1, so FindAfter has to accept -1 as a starting
  // point.
  const auto row = model_->FindAfter(*needle, view_->currentIndex().row());
  if (!row) {
    status_->setText(tr("Not found"));
    return;
  }
  // Switched off before the jump, or the next batch of traffic would scroll the match away.
  follow_->setChecked(false);
  const QModelIndex index = model_->index(*row, 0);
  // The current index is where the next search continues from, and the selected row is what the
  // copy buttons take.
  view_->setCurrentIndex(index);
  view_->selectRow(*row);
  view_->scrollTo(index);
}

// The caller passes the conversion, so the text, hex and C array buttons share the handling of the
// selection. With no row selected the clipboard keeps its content.
void MonitorWindow::Copy(std::string (*copy)(const std::vector<Record>&)) {
  const auto rows = view_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return;
  QApplication::clipboard()->setText(QString::fromStdString(copy(model_->PiecesOf(rows))));
}

void MonitorWindow::ToggleCapture() {
  // The recorder's state decides between start and stop, not the button's text.
  if (recorder_.Capturing()) {
    StopCapture();
    return;
  }
  const CaptureFormat format = captureFormat_->currentIndex() == 0 ? CaptureFormat::TextLog : CaptureFormat::RawReceived;
  const QString file = chooseFile_(format);
  if (file.isEmpty()) return;
  try {
    // Takes the time format as it is now. A file that cannot be created throws here, before the
    // button changes, so "Stop capture" appears only once a capture has begun.
    recorder_.StartCapture(file.toStdString(), format, settings_.timeFormat);
  } catch (const std::system_error& e) {
    captureStatus_->setText(tr("Capture not started: %1").arg(QString::fromLocal8Bit(e.what())));
    return;
  }
  capture_->setText(tr("Stop capture"));
  captureStatus_->setText(tr("Capturing to %1").arg(file));
}

void MonitorWindow::StopCapture() {
  // Stopping writes out what still waits, so it can fail too; that message then replaces "Capture
  // stopped".
  const auto failure = recorder_.StopCapture();
  capture_->setText(tr("Start capture"));
  captureStatus_->setText(failure ? QString::fromStdString(failure->Message()) : tr("Capture stopped"));
}

}  // namespace monitor
