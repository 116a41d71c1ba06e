#include <string>

#include "fuzz/Readers.h"
#include "interchange/QuantelFTPFile.h"

namespace kesto::fuzz {

bool ReadQuantelHeaderText(const uint8_t* data, size_t size) {
  const QuantelHeaderInfo header = ReadQuantelHeader(std::string(reinterpret_cast<const char*>(data), size));
  // What the program writes back of a header it read must read back the same.
  const std::string again = WriteQuantelHeader(header);
  return WriteQuantelHeader(ReadQuantelHeader(again)) == again;
}

}  // namespace kesto::fuzz
