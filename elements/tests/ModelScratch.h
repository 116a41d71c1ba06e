#pragma once
// A scratch folder of the test's own for the model readers' files, and the prompt that records what
// the readers show the operator.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/Prompt.h"

namespace kesto::testing {

class ModelScratchTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kesto-model-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    SetPrompt(&prompt);
  }
  void TearDown() override {
    SetPrompt(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string PathOf(const std::string& name) const { return (dir / name).string(); }
  // The texts the prompt was asked to show, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& q : prompt.Asked()) texts.push_back(q.text);
    return texts;
  }

  std::filesystem::path dir;
  ScriptedPrompt prompt;
};

}  // namespace kesto::testing
