// The macro library's full reload: ten documents of 65,536 characters, each compiled by the script
// engine and walked line by line, then published to the shot box.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "scripting/MacroShotBox.h"
#include "scripting/ScriptEditorDoc.h"
#include "scripting/ScriptSite.h"

namespace {

// A minimal host lets the macro engine run without an application, while generated script
// documents are registered with a shot box library and reloaded together. The host is set before
// the engine starts and withdrawn after it shuts down. Only the reload is timed; generating and
// registering the texts comes before the loop.
class BenchMacroHost : public kesto::IMacroEngineHost {
public:
  bool HasMainWindow() const override { return true; }
  bool RegisterEscapeKey() override { return true; }
};

std::string MacroDocumentText(int document, size_t size) {
  std::string text = "Public shared" + std::to_string(document) + "\r\n";
  for (int macro = 0; text.size() < size; ++macro) {
    const std::string name = "D" + std::to_string(document) + "M" + std::to_string(macro);
    text += "Sub " + name + "\r\n'DESC:macro " + name + "\r\n'ICON:GREEN\r\n'HKEY:Ctrl+F5\r\n";
    text += "  x = " + std::to_string(macro) + " ' a comment that says end sub\r\n  y = \"text\"\r\nEnd Sub\r\n";
  }
  // The text is cut back to its last complete macro and padded with spaces to exactly size
  // characters, so no half macro reaches the compiler. The 9 added to the cut is the length of End
  // Sub with its line end; size must have room for at least one macro.
  text.resize(size - 2);
  const size_t cut = text.rfind("End Sub\r\n");
  text.resize(cut + 9);
  text.append(size - text.size(), ' ');
  return text;
}

void BM_ReloadAllTenDocuments(benchmark::State& state) {
  BenchMacroHost host;
  kesto::SetMacroEngineHost(&host);
  kesto::StartMacroEngine();
  kesto::CMacroShotBox box;
  kesto::SetMacroShotBoxModel(&box);
  std::vector<std::unique_ptr<kesto::CScriptEditorDoc>> documents;
  for (int i = 0; i < 10; ++i) {
    documents.push_back(std::make_unique<kesto::CScriptEditorDoc>());
    documents.back()->View().SetText(MacroDocumentText(i, 65536));
    documents.back()->UpdateHasCode();
    box.Library().AddDocument(documents.back().get());
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(box.Library().ReloadAll());
  }
  state.counters["macros"] = double(box.Library().Records().size());
  // The library was given raw pointers, so each document is taken out before the vector destroys
  // it.
  for (auto& document : documents) box.Library().RemoveDocument(document.get());
  kesto::SetMacroShotBoxModel(nullptr);
  kesto::ShutdownMacroEngine();
  kesto::SetMacroEngineHost(nullptr);
}
BENCHMARK(BM_ReloadAllTenDocuments)->Unit(benchmark::kMillisecond);

}  // namespace
