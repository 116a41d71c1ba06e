#pragma once
// What text windows' content operations ask of the program: the folders RTF text files may be read
// from (the main frame's message, image and movie folders) and the log for refusals.

#include "text2d/TextContentHost.h"

namespace kesto {

class ProgramTextContentHost : public ITextContentHost {
public:
  std::vector<std::string> RtfFileFolders() const override;
  void Report(const std::string& text) override;
};

}  // namespace kesto
