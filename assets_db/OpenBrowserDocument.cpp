/*
 * Holds the program's single set of hooks, empty until installed; setting them replaces the whole
 * set at once.
 */
#include "assets_db/OpenBrowserDocument.h"

namespace kesto {

namespace {
OpenBrowserDocumentHooks& Hooks() {
  static OpenBrowserDocumentHooks hooks;
  return hooks;
}
}  // namespace

void SetOpenBrowserDocumentHooks(OpenBrowserDocumentHooks hooks) { Hooks() = std::move(hooks); }
const OpenBrowserDocumentHooks& GetOpenBrowserDocumentHooks() { return Hooks(); }

}  // namespace kesto
