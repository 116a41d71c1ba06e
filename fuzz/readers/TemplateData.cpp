/*
 * Stores the input in the bench's message folder as message 123, reads its header and fields
 * directly, then runs editing commands that address the same number. The result reports only the
 * field read, not how the commands fared.
 */
#include <fstream>
#include <string>
#include <vector>

#include "control/ZltTemplateData.h"
#include "fuzz/Readers.h"
#include "fuzz/readers/ZltBench.h"

namespace kesto::fuzz {

bool ReadTemplateData(const uint8_t* data, size_t size) {
  ZltBench& bench = ZltBench::Get();
  bench.Reset();
  const std::string path = (bench.Messages() / "00000123.kst").string();
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read back.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  int number = 0;
  std::string templatePath, name;
  ReadTemplateDataHeader(path, &number, &templatePath, &name);
  std::vector<std::u16string> fields;
  const bool read = ReadTemplateDataFields(path, &fields);
  for (const std::u16string& field : fields) StripAttributeCodes(field);
  // The commands that edit a template data message in place: first, a later and a far field.
  CZltCmdProcess& endpoint = bench.Endpoint();
  for (const char* command : {"U\\123\\0\\Replaced\\\\", "U\\123\\2\\\\\\", "C\\123\\1\\2\\\\", "F\\123\\1\\3\\\\",
                              "U\\123\\9999\\X\\\\"})
    endpoint.ExecuteCommand(command, nullptr, true);
  endpoint.ExecuteCommandWide(u"U\\123\\1\\Grüße\\\\", nullptr, true);
  return read;
}

}  // namespace kesto::fuzz
