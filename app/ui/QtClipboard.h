#pragma once
// The system clipboard through Qt. Registered formats travel as MIME types
// "application/x-kesto-<name>", CF_TEXT as plain text. Calls from other threads are carried out on the
// user-interface thread.

#include "platform/Clipboard.h"

class QMimeData;

namespace kesto {

class QtClipboard : public Clipboard {
public:
  void Empty() override;
  bool SetData(UINT format, std::vector<uint8_t> bytes) override;
  std::optional<std::vector<uint8_t>> GetData(UINT format) const override;
  bool IsFormatAvailable(UINT format) const override;

  // The MIME type of a format; empty for an unknown one.
  static std::string MimeType(UINT format);
};

}  // namespace kesto
