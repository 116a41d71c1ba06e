#include <cstdio>
#include <memory>

#include "fuzz/FuzzInputs.h"
#include "fuzz/Readers.h"
#include "media/SwfDump.h"

namespace kesto::fuzz {

bool ReadSwfFile(const uint8_t* data, size_t size) {
  // The listing the program writes beside the file, here thrown away: the reading is what counts.
  static FILE* sink = std::fopen("/dev/null", "wb");
  CSwfDumper dumper(sink);
  dumper.m_details = true;
  dumper.m_imageBytes = true;
  return dumper.DumpFile(WriteInput(data, size, ".swf"));
}

}  // namespace kesto::fuzz
