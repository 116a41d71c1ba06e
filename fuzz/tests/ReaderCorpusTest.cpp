// The readers' seeds and findings, read through the entry points their fuzz targets use: a seed,
// written by the program's own writer, reads whole; a finding ends in a clear error or a bounded read
// (under the sanitizers: without a fault).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "document/TimelineDoc.h"
#include "fuzz/FuzzInputs.h"
#include "fuzz/Readers.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto::fuzz {
namespace {

namespace fs = std::filesystem;

struct Reader {
  const char* name;  // the target's name, its seed and corpus folders
  bool (*read)(const uint8_t*, size_t);
};

const Reader kReaders[] = {
    {"message", ReadMessageFile},   {"image", ReadImageRecord},    {"dds", ReadDdsPicture},
    {"rtf", ReadRtfText},
    {"zeltrin", ReadZeltrinLines},  {"template", ReadTemplateData}, {"playlist", ReadPlayList},
    {"textfx", ReadTextEffectFile}, {"macro", ReadMacroFile},      {"model", ReadModelFile},
    {"swf", ReadSwfFile},           {"quantel", ReadQuantelHeaderText}, {"clocks", ReadClockFile},
    {"clip", ReadClipFile},         {"properties", ReadPropertySection}, {"xml", ReadXmlUpdate},
    {"script", RunScriptText},     {"effects", ReadEffectFile},   {"socket", ReadAutomationFrames},
};

struct Input {
  const Reader* reader;
  fs::path file;
  bool seed;
};

std::vector<Input> Inputs() {
  std::vector<Input> inputs;
  for (const Reader& reader : kReaders) {
    for (const auto& [folder, seed] : {std::pair{fs::path(KESTO_FUZZ_DIR) / "seeds" / reader.name, true},
                                       std::pair{fs::path(KESTO_FUZZ_DIR) / "tests" / "corpus" / reader.name, false}}) {
      std::vector<fs::path> files;
      std::error_code ec;
      for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) files.push_back(it->path());
      std::sort(files.begin(), files.end());
      for (const fs::path& file : files) inputs.push_back({&reader, file, seed});
    }
  }
  return inputs;
}

void PrintTo(const Input& input, std::ostream* out) { *out << input.file.string(); }

class ReaderCorpusTest : public ::testing::TestWithParam<Input> {};

TEST_P(ReaderCorpusTest, SeedsReadWholeAndFindingsEndInAnErrorOrARead) {
  std::ifstream in(GetParam().file, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const bool read = GetParam().reader->read(bytes.data(), bytes.size());
  if (GetParam().seed) {
    EXPECT_TRUE(read) << "the program's own file is refused";
  }
}

TEST(ReaderCorpus, EveryReaderHasSeeds) {
  for (const Reader& reader : kReaders) {
    const fs::path folder = fs::path(KESTO_FUZZ_DIR) / "seeds" / reader.name;
    EXPECT_TRUE(fs::is_directory(folder) && !fs::is_empty(folder)) << folder;
  }
}

// Two effect files found under load: one whose nameless transition made loading spin for ever, one
// whose scale key of 1e16 reached the text window's pixel arithmetic.
TEST(ReaderCorpus, EffectFilesEndInAnErrorOrInBoundedKeys) {
  const fs::path corpus = fs::path(KESTO_FUZZ_DIR) / "tests" / "corpus" / "effects";
  auto bytes = [&](const char* name) {
    std::ifstream in(corpus / name, std::ios::binary);
    return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  const std::vector<uint8_t> nameless = bytes("empty-transition-name.efx");
  ASSERT_FALSE(nameless.empty());
  EXPECT_FALSE(ReadEffectFile(nameless.data(), nameless.size()));
  const std::vector<uint8_t> huge = bytes("scale-1e16.efx");
  ASSERT_FALSE(huge.empty());
  double largest = 0.0;
  ReadEffectFile(huge.data(), huge.size(), &largest);
  EXPECT_LE(largest, 1000.0) << "a scale key beyond 1000 times";
}

// A message file cut short, to nothing, one byte or all but its last byte, is refused as a bad format
// rather than read as a message.
TEST(ReaderCorpus, MessageFilesCutShortAreRefused) {
  const fs::path seeds = fs::path(KESTO_FUZZ_DIR) / "seeds" / "message";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(seeds)) files.push_back(entry.path());
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(bytes.size(), 1u) << file;
    for (size_t size : {size_t(0), size_t(1), bytes.size() - 1})
      EXPECT_FALSE(ReadMessageFile(bytes.data(), size)) << file.filename() << " cut to " << size << " bytes";
  }
}

std::vector<uint8_t> Finding(const char* target, const char* name) {
  std::ifstream in(fs::path(KESTO_FUZZ_DIR) / "tests" / "corpus" / target / name, std::ios::binary);
  return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every style of every text window of the message, as read: font and effect.
std::vector<std::pair<LOGFONTA, EFFPAR>> MessageStyles(const std::vector<uint8_t>& bytes) {
  RegisterProgramElements();
  CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
  static ITimelineDocHost host;
  auto doc = std::make_unique<CTimelineDoc>(&host);
  std::vector<std::pair<LOGFONTA, EFFPAR>> styles;
  if (!doc->OpenIntoScene(WriteInput(bytes.data(), bytes.size(), ".kst"), nullptr)) return styles;
  CSceneGraph* scene = doc->GetSceneGraph();
  for (CNode* node = scene->GetNextNode(nullptr); node != nullptr; node = scene->GetNextNode(node)) {
    auto* window = dynamic_cast<CWindow2D*>(node->GetPrimitive());
    if (window == nullptr) continue;
    styles.emplace_back(window->Engine().m_DefaultFont, window->Engine().m_DefaultEff);
    CMyElementOL& regions = window->Engine().DLObject().Elements();
    for (int i = 0; i < regions.GetNumberOfTextRegions(); ++i) {
      const CLegacyRowBased& region = *regions.GetTextRegionPtr(i);
      for (const StylePtr& style : {region.DefaultStyle(), region.CurrentStyle()})
        if (style) styles.emplace_back(style->m_Font, style->m_Eff);
    }
  }
  return styles;
}

// Findings of dates past the year 9999, of text window styles beyond any screen (an aspect of 1e16, a
// font height of -1e9) and of in-frames of INT_MIN: refused where they are read, or brought into range.
TEST(ReaderCorpus, DatesStylesAndInFramesOutOfRangeAreRefusedOrBounded) {
  for (const char* script : {"time-plus-1e300.vbs", "status-now-plus-1e300.vbs"}) {
    const std::vector<uint8_t> bytes = Finding("script", script);
    ASSERT_FALSE(bytes.empty()) << script;
    EXPECT_FALSE(RunScriptText(bytes.data(), bytes.size())) << script << ": a date past 9999 became text";
  }
  for (const char* effects : {"inframe-min-first.efx", "inframe-min-second.efx", "inframe-min-third.efx"}) {
    const std::vector<uint8_t> bytes = Finding("effects", effects);
    ASSERT_FALSE(bytes.empty()) << effects;
    EXPECT_FALSE(ReadEffectFile(bytes.data(), bytes.size())) << effects << ": an in-frame of INT_MIN was read";
  }
  for (const char* message : {"message-text-window-aspect-1e16.kst", "message-text-window-height-1e9.kst"}) {
    const auto styles = MessageStyles(Finding("message", message));
    ASSERT_FALSE(styles.empty()) << message << ": no text window read";
    for (const auto& [font, effects] : styles) {
      EXPECT_GT(effects.m_Aspect, 0.0) << message;
      EXPECT_LE(effects.m_Aspect, 1000.0) << message;
      EXPECT_LE(std::abs(font.lfHeight), kMaxFontPixels) << message;
    }
  }
  const std::vector<uint8_t> date = Finding("socket", "invoke-date-1e300-in-text-array.wire");
  ASSERT_FALSE(date.empty());
  EXPECT_TRUE(ReadAutomationFrames(date.data(), date.size())) << "the frame on an unknown handle is not answered";
}

std::string NameOf(const ::testing::TestParamInfo<Input>& info) {
  std::string name = std::string(info.param.reader->name) + (info.param.seed ? "_seed_" : "_finding_") +
                     info.param.file.filename().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, ReaderCorpusTest, ::testing::ValuesIn(Inputs()), NameOf);

}  // namespace
}  // namespace kesto::fuzz
