// An eventfd used as a wake-up: one descriptor that a poll() watches, made
// readable by a signal and quiet again once cleared. Both loop over EINTR, so
// a signal handler never loses a wake-up nor leaves one behind.
#pragma once

namespace toolkit {

// A non-blocking, close-on-exec eventfd; -1 when the system refuses it.
int OpenWakeFd();
// Makes `fd` readable.
void SignalWakeFd(int fd);
// Takes every signal `fd` holds: it is not readable until the next one.
void ClearWakeFd(int fd);

}  // namespace toolkit
