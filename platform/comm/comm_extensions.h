// Device calls the classic serial API does not have: events taken without a
// wait and the event notice (for a port's handlers on the UI thread), the
// pumper hand-over (for a port's event thread), the loss's errno, network
// port names, low latency, and the errno-to-last-error table.
#pragma once

#include "comm.h"

namespace comm {

// Takes the events a wait started now would complete with at once (0 when
// none) without starting one, so a caller can learn of them without the
// wake-up a completed wait gives its waiter. Refused while a wait is pending.
BOOL TakeCommEvents(HANDLE device, DWORD* mask);

// For a thread that runs a port's handlers from an event loop of its own, so
// that a byte reaches them with no thread between: a new descriptor (the
// caller closes it) that is readable while the device has events for it and
// no wait is pending: input in the driver (while the queue has room), or an
// event raised meanwhile (a write's transmit-empty, a line change, the input
// a virtual port's pumper took in). Take them with TakeCommNotice.
BOOL OpenCommEventNotice(HANDLE device, int* fd);
// TakeCommEvents, after taking in what the driver holds.
BOOL TakeCommNotice(HANDLE device, DWORD* mask);
// While held, events raised are recorded without turning the notice
// readable: its owner, delivering, takes them itself. Releasing it makes the
// notice readable if events are still untaken.
BOOL HoldCommNotice(HANDLE device, BOOL held);

// The calling thread becomes the device's pumper: from now on, whenever it
// waits (any wait function), it moves the device as well, in place of the
// layer's service thread, so that a byte reaches it with no thread between.
// Refused (ERROR_INVALID_PARAMETER) while another thread is the pumper.
BOOL AttachCommPumper(HANDLE device);
// Hands the device back to the service thread. A thread that ends does so
// for every device it still pumps; closing a device needs neither.
BOOL DetachCommPumper(HANDLE device);

// The errno with which the device vanished, in the system's words: EIO for a
// tty the kernel hung up, ENODEV for a device removed; 0 while it is there.
// The loss itself is reported as EV_ERR with CE_IOE.
BOOL GetCommLossErrno(HANDLE device, int* err);

// Whether CreateFile takes `name` (with or without kDevicePrefix) for a
// network port: one that is connected to again, where a device is awaited.
bool NamesNetworkPort(const std::string& name);

// Asks the driver to pass input on as soon as it arrives (ASYNC_LOW_LATENCY:
// a USB adapter otherwise holds it for up to 16 ms), or to batch it again.
// The driver's own setting is restored when the device closes. Fails with
// ERROR_NOT_SUPPORTED where the driver has no such setting (a pseudo-terminal,
// a virtual or a network port); the device stays as it was, and usable.
BOOL SetCommLowLatency(HANDLE device, BOOL on);

// The last-error value for an errno (ENOENT -> ERROR_FILE_NOT_FOUND, ...).
DWORD ErrorFromErrno(int err);

}  // namespace comm
