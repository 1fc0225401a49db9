/*
 * Keeps a lamp's on/off state in step with one signal of a serial port and works out which glyph
 * to draw and where. Port notices arrive through link_, where only the chosen signal's callback is
 * set, and end in ApplyState, which stores the state, reports it and asks for a repaint. A ring
 * notice carries no level, so ringTimer_ supplies the step back to off. Glyphs are loaded when the
 * kind changes or when a paint finds one empty.
 */
#include "controls/com_led.h"

#include <algorithm>

#include "resources/embedded.h"

namespace controls {

// The null pair makes LoadKindGlyphs return early, so a change to lkCustom keeps the pictures of
// the kind before it.
KindGlyphNames GlyphNamesOf(TLedKind Kind) {
  switch (Kind) {
    case lkRedLight: return {"LEDREDON", "LEDREDOFF"};
    case lkGreenLight: return {"LEDGREENON", "LEDGREENOFF"};
    case lkBlueLight: return {"LEDBLUEON", "LEDBLUEOFF"};
    case lkYellowLight: return {"LEDYELLOWON", "LEDYELLOWOFF"};
    case lkPurpleLight: return {"LEDPURPLEON", "LEDPURPLEOFF"};
    case lkBulb: return {"LEDBULBON", "LEDBULBOFF"};
    case lkCustom: break;
  }
  return {nullptr, nullptr};
}

namespace {

// Loading a picture leaves these flags alone, so the constructor can set them once on glyphs that
// are still empty.
void PrepareGlyph(TBitmap& bitmap) {
  bitmap.SetTransparent(true);
  bitmap.SetAutoTransparentColor(true);
}

}  // namespace

// RingTimer must not be null. The callback for lsConn is installed here because SetLedSignal
// returns early for a value equal to the initial ledSignal_.
TComLed::TComLed(toolkit::TComponent* AOwner, std::unique_ptr<IntervalTimer> RingTimer)
    : toolkit::TComponent(AOwner), ringTimer_(std::move(RingTimer)) {
  SetLinkCallback(lsConn);
  PrepareGlyph(glyphOn_);
  PrepareGlyph(glyphOff_);
  ringTimer_->SetEnabled(false);
  ringTimer_->SetInterval(1000);
  ringTimer_->OnTimer = [this] { RingTimerElapsed(); };
}

TComLed::~TComLed() {
  // The detach below turns the LED off: nobody hears of it any more.
  OnChange = nullptr;
  ringTimer_->OnTimer = nullptr;
  ringTimer_->SetEnabled(false);
  surface_ = nullptr;
  // Detaching can raise only for a link the port no longer holds; a
  // destructor has nobody to tell.
  try {
    SetComPort(nullptr);
  } catch (...) {
  }
}

void TComLed::SetComPort(serial::TCustomComPort* Value) {
  if (Value == comPort_) return;
  if (comPort_) {
    comPort_->DetachLink(&link_);
    comPort_->RemoveFreeNotification(this);
  }
  // Stored before the level is read, since SignalLevelNow asks comPort_.
  comPort_ = Value;
  if (Value) {
    // The port is not owned: this request brings the opRemove notice on which Notification lets go
    // of it.
    Value->FreeNotification(this);
    Value->AttachLink(&link_);
    if (Value->Connected() && !Loading()) ApplyState(SignalLevelNow() ? lsOn : lsOff);
  } else {
    ApplyState(lsOff);
  }
}

void TComLed::SetLedSignal(TComLedSignal Value) {
  if (Value == ledSignal_) return;
  ledSignal_ = Value;
  // The link stays attached while its callbacks are swapped. The stored state is not read anew; it
  // stays until the next call of ApplyState.
  ClearLinkCallbacks();
  SetLinkCallback(Value);
}

void TComLed::ClearLinkCallbacks() {
  link_.ConnNotify = nullptr;
  link_.CTSNotify = nullptr;
  link_.DSRNotify = nullptr;
  link_.RLSDNotify = nullptr;
  link_.RingNotify = nullptr;
  link_.TxNotify = nullptr;
  link_.RxNotify = nullptr;
}

void TComLed::SetLinkCallback(TComLedSignal Signal) {
  auto signal = [this](toolkit::TComponent* Sender, bool OnOff) { SignalNotified(Sender, OnOff); };
  switch (Signal) {
    case lsConn: link_.ConnNotify = signal; break;
    case lsCTS: link_.CTSNotify = signal; break;
    case lsDSR: link_.DSRNotify = signal; break;
    case lsRLSD: link_.RLSDNotify = signal; break;
    case lsRing: link_.RingNotify = [this](toolkit::TComponent* Sender) { RingNotified(Sender); }; break;
    case lsRx: link_.RxNotify = signal; break;
    case lsTx: link_.TxNotify = signal; break;
  }
}

void TComLed::SetKind(TLedKind Value) {
  if (Value == kind_) return;
  kind_ = Value;
  LoadKindGlyphs(Value);
  Invalidate();
}

const TBitmap* TComLed::Glyph(int Index) const {
  if (Index == 0) return &glyphOn_;
  if (Index == 1) return &glyphOff_;
  return nullptr;
}

void TComLed::SetGlyph(int Index, TBitmap& Bitmap) {
  if (kind_ != lkCustom || (Index != 0 && Index != 1)) return;
  PrepareGlyph(Bitmap);
  (Index == 0 ? glyphOn_ : glyphOff_) = Bitmap;
  Invalidate();
}

void TComLed::SetState(TLedState Value) {
  if (comPort_) throw serial::EComPort(serial::ecLedState);
  ApplyState(Value);
}

void TComLed::SetEnabled(bool Value) {
  if (Value == enabled_) return;
  enabled_ = Value;
  Invalidate();
}

void TComLed::LoadKindGlyphs(TLedKind AKind) {
  const KindGlyphNames names = GlyphNamesOf(AKind);
  if (!names.on) return;
  glyphOn_.LoadFromBmp(resources::Find(names.on));
  glyphOff_.LoadFromBmp(resources::Find(names.off));
}

// One empty glyph reloads both. For lkCustom nothing is loaded, so a glyph can stay empty and
// Paint then returns a null one.
void TComLed::EnsureGlyphs() {
  if (glyphOn_.Empty() || glyphOff_.Empty()) LoadKindGlyphs(kind_);
}

const TBitmap& TComLed::CurrentGlyph() const { return enabled_ && state_ == lsOn ? glyphOn_ : glyphOff_; }

LedPaint TComLed::Paint(int Left, int Top, int Right, int Bottom) {
  EnsureGlyphs();
  // The offset comes from the bitmap of the state, the picture from the
  // enabled state too; both are the same size for every built-in kind.
  const TBitmap& sized = state_ == lsOn ? glyphOn_ : glyphOff_;
  // Centres the glyph: a 16 pixel glyph in a 40 pixel area starts 12 pixels in. One larger than
  // the area starts at its edge, as the offset is never below 0.
  const int x = Left + std::max(0, (Right - Left - sized.Width()) / 2);
  const int y = Top + std::max(0, (Bottom - Top - sized.Height()) / 2);
  const TBitmap& glyph = CurrentGlyph();
  return {glyph.Empty() ? nullptr : &glyph, x, y};
}

// Ring, receive and transmit are passing events with no level to ask for, so a port bound for one
// of them starts the lamp dark.
bool TComLed::SignalLevelNow() const {
  if (!comPort_) return false;
  switch (ledSignal_) {
    case lsConn: return comPort_->Connected();
    case lsCTS: return comPort_->QueryModemSignals().Contains(serial::msCTS);
    case lsDSR: return comPort_->QueryModemSignals().Contains(serial::msDSR);
    case lsRLSD: return comPort_->QueryModemSignals().Contains(serial::msRLSD);
    case lsRing:
    case lsRx:
    case lsTx: return false;
  }
  return false;
}

// The old state is not compared, so a repeated notice raises OnChange again. The state is stored
// first, so a handler that reads State() sees the new one. While Loading() it is stored without a
// report.
void TComLed::ApplyState(TLedState Value) {
  state_ = Value;
  if (!Loading()) EmitChange(Value);
  Invalidate();
}

void TComLed::EmitChange(TLedState AState) {
  if (OnChange) OnChange(this, AState);
}

void TComLed::SignalNotified(toolkit::TComponent*, bool OnOff) {
  ApplyState(OnOff ? lsOn : lsOff);
  // ApplyState only asks for a later repaint, by which time an on and an off close together could
  // leave nothing to see.
  if (surface_) surface_->RepaintNow();
}

// Further rings do not lengthen the light: with the initial 1000 ms, rings at 0 and 600 ms still
// end at 1000 ms.
void TComLed::RingNotified(toolkit::TComponent*) {
  ringTimer_->SetEnabled(true);  // a running timer keeps its period
  ApplyState(lsOn);
}

void TComLed::RingTimerElapsed() {
  // The timer would fire again each period; stopping it also lets the next ring begin a full one.
  ringTimer_->SetEnabled(false);
  ApplyState(lsOff);
}

void TComLed::Invalidate() {
  if (surface_) surface_->Invalidate();
}

void TComLed::Notification(toolkit::TComponent* AComponent, toolkit::TOperation Operation) {
  toolkit::TComponent::Notification(AComponent, Operation);
  if (Operation == toolkit::TOperation::opRemove && AComponent == comPort_) SetComPort(nullptr);
}

}  // namespace controls
