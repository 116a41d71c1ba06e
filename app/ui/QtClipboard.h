#pragma once
// The system clipboard through Qt. Registered formats travel as MIME types
// "application/x-kesto-<name>", CF_TEXT as plain text, packed pictures (format 8) as BMP files, and
// pictures other programs put there are read as packed pictures too. Calls from other threads are carried out on the
// user-interface thread.

#include "platform/Clipboard.h"

class QMimeData;

namespace kesto {

class QtClipboard : public Clipboard {
public:
  // The standard format of packed pictures (a bitmap info header, its palette and the rows).
  static constexpr UINT kDibFormat = 8;

  void Empty() override;
  bool SetData(UINT format, std::vector<uint8_t> bytes) override;
  std::optional<std::vector<uint8_t>> GetData(UINT format) const override;
  bool IsFormatAvailable(UINT format) const override;

  // The MIME type of a format; empty for an unknown one.
  static std::string MimeType(UINT format);
};

}  // namespace kesto
