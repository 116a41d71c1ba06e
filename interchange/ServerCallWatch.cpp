#include "interchange/ServerCallWatch.h"

namespace kesto {
namespace {

ServerCallWatch& Watch() {
  static ServerCallWatch watch;
  return watch;
}

}  // namespace

void SetServerCallWatch(ServerCallWatch watch) { Watch() = std::move(watch); }
bool ServerCallGivenUp() {
  // A copy: the watch may be replaced while it runs.
  const ServerCallWatch watch = Watch();
  return watch && watch();
}

}  // namespace kesto
