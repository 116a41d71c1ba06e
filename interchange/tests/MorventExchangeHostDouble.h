#pragma once
// The main window as the Morvent exchange tests see it: status texts kept, the canvas's exports
// written as small files, Escape pressed when the test says, and every prompt answered from a script.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interchange/MorventExchangeHost.h"
#include "platform/Prompt.h"

namespace kesto::testing {

class MorventHostDouble : public IMorventExchangeHost {
public:
  MorventHostDouble() {
    SetMorventExchangeHost(this);
    ResetPrompt();
  }
  ~MorventHostDouble() override {
    SetMorventExchangeHost(nullptr);
    SetPrompt(nullptr);
  }
  ReceiverId CanvasView() const override { return canvas; }
  void SetSuppressWarnings(bool suppress) override { suppressed.push_back(suppress); }
  void SetStatusText(const std::string& text) override { status.push_back(text); }
  bool ExportMorventMessage(const std::string& path, const std::string& description) override {
    return Write(path, "message " + description);
  }
  bool ExportMorventPicture(const std::string& path, const std::string& description) override {
    return Write(path, "picture " + description);
  }
  void BeginWaitCursor() override { ++waitDepth; }
  void EndWaitCursor() override { --waitDepth; }
  bool EscapePressed() override { return escapeWhen && escapeWhen(); }

  std::vector<std::string> Asked() const {
    std::vector<std::string> texts;
    for (const auto& question : prompt->Asked()) texts.push_back(question.text);
    return texts;
  }
  static bool Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    exported.push_back(path);
    return bool(out);
  }

  // A fresh script, with nothing asked yet.
  void ResetPrompt() {
    prompt = std::make_unique<ScriptedPrompt>();
    SetPrompt(prompt.get());
  }

  std::unique_ptr<ScriptedPrompt> prompt;
  ReceiverId canvas = 0;
  std::vector<std::string> status;
  std::vector<bool> suppressed;
  int waitDepth = 0;
  std::function<bool()> escapeWhen;  // Escape is down while this holds
  static inline std::vector<std::string> exported;
};

}  // namespace kesto::testing
