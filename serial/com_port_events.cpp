// Handling operations (one per device event), the open and close
// notifications, the overridable event operations, and links.
#include <algorithm>
#include <memory>

#include "com_port.h"

namespace serial {

// --- Handling operations ---

void TCustomComPort::HandleRxChar() {
  // Asked afresh, because an earlier handler may have read the input already; at 0 neither links
  // nor handlers are told.
  std::int32_t Count = QueryInputCount();
  if (Count > 0) PassSignalToLinks(lnRx, true);
  // With 12 bytes waiting and a link that has RxBufNotify, the data is read here and OnRxChar is
  // not raised; without such a link the bytes stay in the device and OnRxChar gets 12.
  if (Count > 0 && hasRxBufLink_) {
    // A link takes the data: the port reads it once for all of them.
    const std::size_t n = links_.size();
    for (std::size_t first = 0; first < n && first < links_.size(); ++first) {
      if (!links_[first]->RxBufNotify) continue;
      auto buffer = std::make_unique<char[]>(static_cast<std::size_t>(Count));
      // Handlers and links get what was read, which may be less than asked.
      const std::int32_t read = ReadBuffer(buffer.get(), Count);
      EmitRxBuf(buffer.get(), read);
      // n predates OnRxBuf, so the size is checked again in case the handler detached links. The
      // buffer is freed after this loop: a link that needs the bytes later has to copy them.
      for (std::size_t i = first; i < n && i < links_.size(); ++i)
        if (links_[i]->RxBufNotify) links_[i]->RxBufNotify(this, buffer.get(), read);
      break;
    }
    Count = 0;
  }
  if (Count > 0) EmitRxChar(Count);
}

void TCustomComPort::HandleTxEmpty() {
  // Ends the lnTx true that StartWriteBuffer passed when the device accepted the write.
  PassSignalToLinks(lnTx, false);
  PassNoticeToLinks(lnTxEmpty);
  EmitTxEmpty();
}

void TCustomComPort::HandleRxFlag() {
  PassNoticeToLinks(lnRxFlag);
  EmitRxFlag();
}

void TCustomComPort::HandleRing() {
  PassNoticeToLinks(lnRing);
  EmitRing();
}

void TCustomComPort::HandleBreak() { EmitBreak(); }

void TCustomComPort::HandleRx80Full() { EmitRx80Full(); }

void TCustomComPort::HandleError() {
  const TComErrors errors = QueryLineErrors();
  // The set can be empty although the event arrived: QueryLineErrors drops leRxParity when the
  // parity settings' Check() is false, so a parity error alone then raises no OnError.
  if (!errors.Empty()) EmitError(errors);
}

// Each reads the level afresh: the level reported is the one at handling time.
void TCustomComPort::HandleCTSChange() {
  const bool on = QueryModemSignals().Contains(msCTS);
  PassSignalToLinks(lnCTS, on);
  EmitCTSChange(on);
}

void TCustomComPort::HandleDSRChange() {
  const bool on = QueryModemSignals().Contains(msDSR);
  PassSignalToLinks(lnDSR, on);
  EmitDSRChange(on);
}

void TCustomComPort::HandleRLSDChange() {
  const bool on = QueryModemSignals().Contains(msRLSD);
  PassSignalToLinks(lnRLSD, on);
  EmitRLSDChange(on);
}

// --- Open and close notifications ---

void TCustomComPort::PortOpening() { EmitBeforeOpen(); }

void TCustomComPort::PortOpened() {
  // Links learn of the connection before OnAfterOpen runs; the line levels follow after the
  // handler.
  PassSignalToLinks(lnConn, true);
  EmitAfterOpen();
  AnnounceSignals(true);
}

void TCustomComPort::PortClosing() {
  AnnounceSignals(false);
  EmitBeforeClose();
}

void TCustomComPort::PortClosed() {
  PassSignalToLinks(lnConn, false);
  EmitAfterClose();
}

void TCustomComPort::AnnounceSignals(bool Open) {
  // Opening reports the real levels, so each line costs its own modem status query and a failed
  // one throws; closing reports false whatever the levels were.
  if (Open) {
    HandleCTSChange();
    HandleDSRChange();
    HandleRLSDChange();
    return;
  }
  // Closing: all links first, then the handlers; no device call.
  PassSignalToLinks(lnCTS, false);
  PassSignalToLinks(lnDSR, false);
  PassSignalToLinks(lnRLSD, false);
  EmitCTSChange(false);
  EmitDSRChange(false);
  EmitRLSDChange(false);
}

// --- Overridable event operations ---

void TCustomComPort::EmitAfterClose() {
  if (OnAfterClose) OnAfterClose(this);
}
void TCustomComPort::EmitAfterOpen() {
  if (OnAfterOpen) OnAfterOpen(this);
}
void TCustomComPort::EmitBeforeClose() {
  if (OnBeforeClose) OnBeforeClose(this);
}
void TCustomComPort::EmitBeforeOpen() {
  if (OnBeforeOpen) OnBeforeOpen(this);
}
// Count is what was waiting when HandleRxChar asked; the handler has to read the bytes itself.
void TCustomComPort::EmitRxChar(std::int32_t Count) {
  if (OnRxChar) OnRxChar(this, Count);
}
void TCustomComPort::EmitRxBuf(const char* Buffer, std::int32_t Count) {
  if (OnRxBuf) OnRxBuf(this, Buffer, Count);
}
void TCustomComPort::EmitTxEmpty() {
  if (OnTxEmpty) OnTxEmpty(this);
}
void TCustomComPort::EmitBreak() {
  if (OnBreak) OnBreak(this);
}
void TCustomComPort::EmitRing() {
  if (OnRing) OnRing(this);
}
void TCustomComPort::EmitRxFlag() {
  if (OnRxFlag) OnRxFlag(this);
}
void TCustomComPort::EmitCTSChange(bool OnOff) {
  if (OnCTSChange) OnCTSChange(this, OnOff);
}
void TCustomComPort::EmitDSRChange(bool OnOff) {
  if (OnDSRChange) OnDSRChange(this, OnOff);
}
void TCustomComPort::EmitError(TComErrors Errors) {
  if (OnError) OnError(this, Errors);
}
void TCustomComPort::EmitRLSDChange(bool OnOff) {
  if (OnRLSDChange) OnRLSDChange(this, OnOff);
}
void TCustomComPort::EmitRx80Full() {
  if (OnRx80Full) OnRx80Full(this);
}

// --- Links ---

void TCustomComPort::AttachLink(TComLink* Link) {
  // A link listed twice would get each notice twice, so a duplicate is refused like null. The list
  // holds bare pointers: detach a link before destroying it.
  if (!Link || std::find(links_.begin(), links_.end(), Link) != links_.end())
    throw EComPort(ecLinkRegistration);
  links_.push_back(Link);
  // Computed from the callbacks set now; an RxBufNotify assigned after attaching does not raise
  // the flag by itself.
  hasRxBufLink_ = CheckRxBufLinks();
}

void TCustomComPort::DetachLink(TComLink* Link) {
  auto found = std::find(links_.begin(), links_.end(), Link);
  if (found == links_.end()) throw EComPort(ecLinkRegistration);
  links_.erase(found);
  hasRxBufLink_ = CheckRxBufLinks();
}

bool TCustomComPort::CheckRxBufLinks() const {
  return std::any_of(links_.begin(), links_.end(), [](const TComLink* l) { return bool(l->RxBufNotify); });
}

namespace {

using SignalMember = TComSignalEvent TComLink::*;
using NoticeMember = TNotifyEvent TComLink::*;

// The on/off callback a notice addresses, or none.
SignalMember SignalCallback(TLinkNotice notice) {
  // A pointer to member lets one loop serve all on/off notices. A notice of the other kind, such
  // as lnRing, gives nullptr and its pass does nothing.
  switch (notice) {
    case lnConn: return &TComLink::ConnNotify;
    case lnCTS: return &TComLink::CTSNotify;
    case lnDSR: return &TComLink::DSRNotify;
    case lnRLSD: return &TComLink::RLSDNotify;
    case lnRx: return &TComLink::RxNotify;
    case lnTx: return &TComLink::TxNotify;
    default: return nullptr;
  }
}

// The argument-less callback a notice addresses, or none.
NoticeMember NoticeCallback(TLinkNotice notice) {
  switch (notice) {
    case lnRing: return &TComLink::RingNotify;
    case lnTxEmpty: return &TComLink::TxEmptyNotify;
    case lnRxFlag: return &TComLink::RxFlagNotify;
    default: return nullptr;
  }
}

}  // namespace

// Each pass takes the list's count at its start; a callback that detaches
// links shortens the walk instead of reading past the list.
void TCustomComPort::PassSignalToLinks(TLinkNotice Notice, bool OnOff) {
  const auto callback = SignalCallback(Notice);
  if (!callback) return;
  const std::size_t n = links_.size();
  // With three links at the start and one detached by a callback, the size becomes 2 and the walk
  // stops before index 2; a link only attached meanwhile lies beyond n and waits for the next
  // notice.
  for (std::size_t i = 0; i < n && i < links_.size(); ++i)
    if (const TComSignalEvent& notify = links_[i]->*callback) notify(this, OnOff);
}

bool TCustomComPort::HasLinkFor(TLinkNotice Notice) const {
  const auto callback = SignalCallback(Notice);
  // The null test must come first, since the lambda applies the callback to a link.
  return callback && std::any_of(links_.begin(), links_.end(),
                                 [callback](const TComLink* link) { return bool(link->*callback); });
}

void TCustomComPort::PassNoticeToLinks(TLinkNotice Notice) {
  const auto callback = NoticeCallback(Notice);
  if (!callback) return;
  const std::size_t n = links_.size();
  for (std::size_t i = 0; i < n && i < links_.size(); ++i)
    if (const TNotifyEvent& notify = links_[i]->*callback) notify(this);
}

void TCustomComPort::PassTxDataToLinks(const char* Buffer, std::int32_t Count) {
  // Called from AwaitCompletion, so links run on the thread that awaits the write. Buffer belongs
  // to that write's record and must not be kept after the call.
  const std::size_t n = links_.size();
  for (std::size_t i = 0; i < n && i < links_.size(); ++i)
    if (links_[i]->TxBufNotify) links_[i]->TxBufNotify(this, Buffer, Count);
}

}  // namespace serial
