/*
 * Puts a deadline on getaddrinfo, which has none. ResolveWithin first tries the host as a numeric
 * address on the calling thread, then runs `lookup` on a detached thread and waits for its answer
 * on a condition variable. The two threads share only a LookupResult, which lives until the last
 * of them lets go of it.
 */
#include "comm/net/resolve.h"

#include <netdb.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace comm::detail {
namespace {

int GetAddresses(const std::string& host, std::uint16_t port, int flags, std::vector<Endpoint>& found) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port is passed as digits, so no service name has to be looked up.
  hints.ai_flags = flags | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const int eai = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
  // EAI_SYSTEM leaves the cause in errno, which is per thread and so must be read here; EIO stands
  // in for 0, which would read as success.
  if (eai == EAI_SYSTEM) return errno != 0 ? errno : EIO;
  if (eai != 0) return eai;
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Endpoint e;
    std::memcpy(&e.address, a->ai_addr, a->ai_addrlen);
    e.size = a->ai_addrlen;
    found.push_back(e);
  }
  freeaddrinfo(list);
  return found.empty() ? EAI_NONAME : 0;
}

// What the helper hands back; shared, so that a helper outliving its caller
// writes into something that is still there.
struct LookupResult {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  int code = 0;
  std::vector<Endpoint> found;
};

}  // namespace

int LookUpHost(const std::string& host, std::uint16_t port, std::vector<Endpoint>& found) {
  return GetAddresses(host, port, 0, found);
}

int ResolveWithin(const std::string& host, std::uint16_t port, std::chrono::steady_clock::time_point deadline,
                  std::vector<Endpoint>& found, const HostLookup& lookup) {
  found.clear();
  // A numeric address needs no look-up, so no thread.
  if (GetAddresses(host, port, AI_NUMERICHOST, found) == 0) return 0;
  found.clear();
  auto result = std::make_shared<LookupResult>();
  try {
    // Captured by value: the caller's strings may be gone while a late look-up still runs.
    std::thread([result, host, port, lookup] {
      std::vector<Endpoint> addresses;
      // Run before the lock is taken: wait_until needs the mutex back to return, so a look-up
      // holding it would outlast the deadline.
      const int code = lookup(host, port, addresses);
      std::lock_guard lock(result->mutex);
      result->code = code;
      result->found = std::move(addresses);
      result->finished = true;
      result->done.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    return e.code().value() > 0 ? e.code().value() : EAGAIN;
  }
  std::unique_lock lock(result->mutex);
  // The predicate also covers an answer that came before the wait began, and spurious wake-ups.
  if (!result->done.wait_until(lock, deadline, [&] { return result->finished; })) return EAI_AGAIN;
  found = std::move(result->found);
  return result->code;
}

}  // namespace comm::detail
