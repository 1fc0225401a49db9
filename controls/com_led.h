// TComLed: a lamp that follows one signal of a serial port through a link
// (connection, CTS, DSR, RLSD, ring, receive or transmit activity) and
// reports each state it stores. This is the toolkit-free part: state, link
// callbacks, ring timing and what to draw; controls/qt/ paints it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "controls/bitmap.h"
#include "controls/interval_timer.h"
#include "serial/com_port.h"
#include "toolkit/component.h"

namespace controls {

enum TLedState : std::uint8_t { lsOff, lsOn };
// The first seven link notices, in the same order.
enum TComLedSignal : std::uint8_t { lsConn, lsCTS, lsDSR, lsRLSD, lsRing, lsRx, lsTx };
enum TLedKind : std::uint8_t {
  lkRedLight, lkGreenLight, lkBlueLight, lkYellowLight, lkPurpleLight, lkBulb, lkCustom
};

using TLedStateEvent = std::function<void(toolkit::TComponent* Sender, TLedState AState)>;

// Where the LED is shown: a repaint later, or at once (inside a port's event
// delivery; that repaint must handle no user input).
class LedSurface {
 public:
  virtual ~LedSurface() = default;
  virtual void Invalidate() = 0;
  virtual void RepaintNow() = 0;
};

// The glyph to draw and its top-left corner in the client area.
struct LedPaint {
  const TBitmap* glyph;
  int x;
  int y;
};

class TComLed : public toolkit::TComponent {
 public:
  // The ring timer is the LED's own; it is created stopped.
  TComLed(toolkit::TComponent* AOwner, std::unique_ptr<IntervalTimer> RingTimer);
  ~TComLed() override;

  serial::TCustomComPort* ComPort() const { return comPort_; }
  // Detaches the link from the previous port and attaches it to the new one;
  // an open port gives its present level at once, none gives lsOff.
  void SetComPort(serial::TCustomComPort* Value);
  TComLedSignal LedSignal() const { return ledSignal_; }
  void SetLedSignal(TComLedSignal Value);
  TLedKind Kind() const { return kind_; }
  void SetKind(TLedKind Value);
  // Index 0 is GlyphOn, 1 GlyphOff; any other index reads as none.
  const TBitmap* Glyph(int Index) const;
  const TBitmap& GlyphOn() const { return glyphOn_; }
  const TBitmap& GlyphOff() const { return glyphOff_; }
  // Taken only while Kind is lkCustom: the bitmap is set to automatic
  // transparency and copied.
  void SetGlyph(int Index, TBitmap& Bitmap);
  void SetGlyphOn(TBitmap& Bitmap) { SetGlyph(0, Bitmap); }
  void SetGlyphOff(TBitmap& Bitmap) { SetGlyph(1, Bitmap); }
  TLedState State() const { return state_; }
  // Refused with EComPort code 19 while a port is set.
  void SetState(TLedState Value);
  int RingDuration() const { return ringTimer_->Interval(); }
  void SetRingDuration(int Milliseconds) { ringTimer_->SetInterval(Milliseconds); }

  // A disabled LED shows GlyphOff whatever its state. (Visibility, size and
  // the mouse belong to the widget that shows the LED.)
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Value);

  TLedStateEvent OnChange;

  // The surface that shows the LED (none: nothing is repainted).
  void SetSurface(LedSurface* Surface) { surface_ = Surface; }
  // What the painter draws in a client rectangle (loads the kind's glyphs
  // first if one is empty). The glyph is none when there is none to draw.
  LedPaint Paint(int Left, int Top, int Right, int Bottom);
  // GlyphOn when enabled and lit, otherwise GlyphOff.
  const TBitmap& CurrentGlyph() const;

  const serial::TComLink& Link() const { return link_; }

 protected:
  virtual void EmitChange(TLedState AState);
  void Notification(toolkit::TComponent* AComponent, toolkit::TOperation Operation) override;

 private:
  void LoadKindGlyphs(TLedKind AKind);
  void EnsureGlyphs();
  bool SignalLevelNow() const;
  void ApplyState(TLedState Value);
  void SignalNotified(toolkit::TComponent* Sender, bool OnOff);
  void RingNotified(toolkit::TComponent* Sender);
  void RingTimerElapsed();
  void Invalidate();
  void ClearLinkCallbacks();
  void SetLinkCallback(TComLedSignal Signal);

  serial::TCustomComPort* comPort_ = nullptr;
  TComLedSignal ledSignal_ = lsConn;
  TLedKind kind_ = lkRedLight;
  TLedState state_ = lsOff;
  TBitmap glyphOn_;
  TBitmap glyphOff_;
  serial::TComLink link_;
  std::unique_ptr<IntervalTimer> ringTimer_;
  LedSurface* surface_ = nullptr;
  bool enabled_ = true;
};

// The resource names of a kind's glyphs ({nullptr, nullptr} for lkCustom).
struct KindGlyphNames {
  const char* on;
  const char* off;
};
KindGlyphNames GlyphNamesOf(TLedKind Kind);

}  // namespace controls
