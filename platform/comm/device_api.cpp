/*
 * Hands every caller the same forwarding object, built on first use.
 */
#include "device_api.h"

namespace comm {

DeviceApi& SystemDeviceApi() {
  static DeviceApi api;
  return api;
}

}  // namespace comm
