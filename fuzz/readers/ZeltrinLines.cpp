/*
 * Feeds the input to the command endpoint in two parts that share one line buffer. Success needs
 * at least one reply and an endpoint that is idle again at the end.
 */
#include <memory>

#include "fuzz/Readers.h"
#include "fuzz/readers/ZltBench.h"

namespace kesto::fuzz {

bool ReadZeltrinLines(const uint8_t* data, size_t size) {
  if (size == 0) return false;
  ZltBench& bench = ZltBench::Get();
  bench.Reset();
  CZltCmdProcess& endpoint = bench.Endpoint();
  auto line = std::make_unique<ZltLineBuffer>();
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  // Delivered in two chunks, as a line read may split anywhere.
  const size_t first = (size - 1) / 2;
  const bool wide = (data[0] & 1) != 0;
  // An 8-byte input leaves 7 bytes, delivered as 3 and 4, so on the wide path the cut can fall
  // inside a character.
  for (const auto& [at, count] : {std::pair{size_t(0), first}, std::pair{first, size - 1 - first}}) {
    if (wide) endpoint.OnReceiveWide(bytes + at, count, *line);
    else endpoint.OnReceiveBytes(bytes + at, count, *line);
  }
  return bench.Replies() > 0 && endpoint.GetState() == CZltCmdProcess::kIdle;
}

}  // namespace kesto::fuzz
