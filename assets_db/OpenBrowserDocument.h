#pragma once
// What the asset browser window's document offers the parts of the program below the browser (the
// automation object model): its data-source names, its font database when it is open on a source, and
// its "&Refresh database". The program installs the hooks when it has a browser; each answers as a
// program without a browser window while none is open. Call them with the browser lock held
// (BrowserLock.h) and finish with the database before leaving it.

#include <functional>
#include <string>

namespace kesto {

class CBrowserFontDatabase;

struct OpenBrowserDocumentHooks {
  // The font and message data-source names of the browser window's document; empty without one.
  std::function<std::string()> fontSource;
  std::function<std::string()> messageSource;
  // The document's font database when it is open on exactly that source; else none.
  std::function<CBrowserFontDatabase*(const std::string& dsn)> fontDatabaseIfOpen;
  // The document re-reads its databases (command 33216); false without a browser window.
  std::function<bool()> refresh;
};

void SetOpenBrowserDocumentHooks(OpenBrowserDocumentHooks hooks);
const OpenBrowserDocumentHooks& GetOpenBrowserDocumentHooks();

}  // namespace kesto
