#pragma once
// Doubles of the canvas, the scene document and its channels for the main frame's message tests, and
// a fixture that builds a main frame with a messages folder of its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/CanvasLink.h"
#include "app/MainFrame.h"
#include "app/tests/TestSupport.h"
#include "platform/InputState.h"
#include "platform/MessageHub.h"
#include "platform/Prompt.h"

namespace kesto::testing {

// State changes only where a setter here does it. BoardPlay, TakeWithEffect and Stop merely count
// and leave playing as it was, so a test that needs a channel on air sets playing itself.
class FakeChannel : public IReadChannel {
public:
  explicit FakeChannel(int32_t number) : number(number) {}
  int32_t number;
  bool canvasManager = true, outputManager = true;
  int32_t boardKind = 0;
  bool board = false, playing = false, cueing = false, held = false, boardCue = false, readingTree = false;
  // Still -100 after a read means that SetLastKindRead was not called with any other value.
  int32_t lastKind = -100;
  bool sceneGraph = true, isStatic = true, looping = false;
  bool sceneTreeResult = true;
  int32_t frame = 0;
  std::vector<int32_t> frames;  // every SetFrame
  int downloads = 0, takes = 0, boardPlays = 0, stops = 0, prepares = 0, defaultTransitions = 0;
  bool lastPrepareAsNew = false;
  std::string sceneFile, currentMessage;
  bool lastReplace = false;
  int sceneChanged = 0;

  int32_t Number() const override { return number; }
  bool HasCanvasManager() const override { return canvasManager; }
  bool HasOutputManager() const override { return outputManager; }
  int32_t BoardKind() const override { return boardKind; }
  bool HasBoard() const override { return board; }
  bool IsPlaying() const override { return playing; }
  void SetPlaying(bool on) override { playing = on; }
  bool IsCueing() const override { return cueing; }
  bool IsHeldByView() const override { return held; }
  bool IsBoardCueRunning() const override { return boardCue; }
  bool IsReadingSceneTree() const override { return readingTree; }
  int32_t GetLastKindRead() const override { return lastKind; }
  void SetLastKindRead(int32_t kind) override { lastKind = kind; }
  void ClearReadInSequence() override {}
  // The call is counted even when it fails. Clearing canvasManager makes this fail and
  // HasCanvasManager answer false together.
  bool PrepareSceneForRead(bool asNew) override {
    ++prepares;
    lastPrepareAsNew = asNew;
    return canvasManager;
  }
  // No file is touched: sceneTreeResult alone decides the outcome, and sceneGraph stays as the
  // test set it.
  bool ReadSceneTree(const std::string&) override { return sceneTreeResult; }
  void SetSceneFile(const std::string& path, bool replace) override {
    sceneFile = path;
    lastReplace = replace;
  }
  std::string GetSceneFile() const override { return sceneFile; }
  int32_t GetSceneMessageNumber() const override { return 7; }
  void SetCurrentMessage(const std::string& path) override { currentMessage = path; }
  void ClearCurrentSceneName() override {}
  void ReportMissingImages() override {}
  void NotifySceneChanged() override { ++sceneChanged; }
  bool HasSceneGraph() const override { return sceneGraph; }
  bool IsSceneStatic() override { return isStatic; }
  void ActivateDefaultTransition() override { ++defaultTransitions; }
  std::string CutInName() const override { return {}; }
  std::string CutOutName() const override { return "Wipe"; }
  int32_t GetCurrentFrame() const override { return frame; }
  // Setting 5 and then 0 leaves frame at 0 and frames as {5, 0}. A test that assigns frame
  // directly adds nothing to the history.
  void SetFrame(int32_t f) override {
    frame = f;
    frames.push_back(f);
  }
  void DownloadAnimation() override { ++downloads; }
  bool IsLooping() const override { return looping; }
  // Not counted; a test sees the call by looping going from true to false.
  void StopLooping() override { looping = false; }
  bool BoardPlay(BoardPlayParams*) override {
    ++boardPlays;
    return true;
  }
  void TakeWithEffect(BoardPlayParams*) override { ++takes; }
  void Stop() override { ++stops; }
};

class FakeDocument : public IReadDocument {
public:
  std::string folder;  // the messages folder
  int32_t number = 0;
  bool numberTyped = false;
  int restarts = 0;
  bool openResult = true;
  std::vector<std::string> opened;
  std::vector<uint32_t> hints;
  std::vector<std::string> effects;
  int erased = 0;
  bool manager = true;
  int32_t current = 1;
  std::map<int32_t, std::unique_ptr<FakeChannel>> channels;
  std::vector<int32_t> activeChannels;
  std::vector<std::pair<WPARAM, LPARAM>> managerOps;

  FakeDocument() { AddChannel(1); }
  // The document owns the channel. Adding a number that already exists destroys the earlier
  // channel, so references and pointers to it become invalid.
  FakeChannel& AddChannel(int32_t n) {
    channels[n] = std::make_unique<FakeChannel>(n);
    return *channels[n];
  }
  // For the test's own use: 0 means the current channel, and an unknown number throws
  // std::out_of_range. Unlike GetChannel, it ignores the manager flag.
  FakeChannel& Channel(int32_t n = 0) { return *channels.at(n == 0 ? current : n); }

  int32_t GetMessageNumber() const override { return number; }
  // Accepts what fits the eight digits of a message file name; 99,999,999 is kept, while
  // 100,000,000 and -1 both become 0.
  void SetMessageNumber(int32_t n) override { number = (n < 0 || n > 99'999'999) ? 0 : n; }
  // Number 42 gives folder + "/00000042.kst", the same string WriteScene(42) returns, so the two
  // can be compared directly.
  std::string BuildMessagePath(int32_t n) override {
    char name[32];
    std::snprintf(name, sizeof name, "/%08d.kst", n);
    return folder + name;
  }
  bool IsNumberTypedNotRecorded() const override { return numberTyped; }
  void ClearNumberTyped() override { numberTyped = false; }
  void SetRestartNumberEntry() override { ++restarts; }
  std::string GetPathName() const override { return "untitled"; }
  void SetReading(bool) override {}
  void NotifyViews(uint32_t hint) override { hints.push_back(hint); }
  // The path is logged even when openResult makes the call fail, and the file itself is not
  // opened.
  bool OpenIntoScene(const std::string& path) override {
    opened.push_back(path);
    return openResult;
  }
  void EraseWithFlags(int32_t, bool) override { ++erased; }
  void RefreshProperties() override {}
  void SaveBitmapFont() override {}
  void RestoreBitmapFont() override {}
  bool ReadEffectsFile(const std::string& path) override {
    effects.push_back(path);
    return true;
  }
  bool ReadDefaultEffects(const std::string&) override { return true; }
  bool ReadPoponFile(const std::string&, std::string&) override { return true; }
  void GenerateObjectTextures() override {}
  bool HasChannelManager() const override { return manager; }
  // Null stands for either no channel manager or an unknown number. The document keeps ownership
  // of what it returns.
  IReadChannel* GetChannel(int32_t n) override {
    if (!manager) return nullptr;
    auto it = channels.find(n == 0 ? current : n);
    return it == channels.end() ? nullptr : it->second.get();
  }
  int32_t GetCurrentChannelNumber() const override { return current; }
  // Counts entries and does not give the highest number: channels 1 and 3 make 2.
  int32_t GetChannelCount() const override { return int32_t(channels.size()); }
  // Both this and SelectChannel move current, but only this one is logged. Neither checks that the
  // channel exists; after moving to a missing one, GetChannel(0) returns null.
  void SetActiveChannel(int32_t n) override {
    activeChannels.push_back(n);
    current = n;
  }
  bool SelectChannel(int32_t n) override {
    current = n;
    return true;
  }
  void ChannelManagerOperation(WPARAM a, LPARAM b) override { managerOps.emplace_back(a, b); }
  void UpdateBoardPanelChannel(int32_t) override {}
};

class FakeCanvas : public ICanvasLink {
public:
  IReadDocument* document = nullptr;
  std::vector<int> commands, posted;
  std::vector<UINT> sent;
  int activations = 0, redraws = 0, draws = 0, pumps = 0;
  int playsLeft = 0;  // IsPlaying answers true this many more times
  bool editOnOutput = false, boardContext = false;
  std::vector<std::pair<int, int>> playScenes;
  int startPlaybacks = 0;
  // Differs from the 0 a FakeChannel starts with, so a test can tell which of the two a frame
  // number came from.
  int32_t frame = 12;
  std::vector<int32_t> channelFrames;
  std::string messageName;
  std::function<void()> onPump;

  IReadDocument* GetDocument() override { return document; }
  // Only the message id is kept. The fixed 77 lets a test recognise a result passed on from here.
  LRESULT SendCanvasMessage(UINT message, WPARAM, LPARAM) override {
    sent.push_back(message);
    return 77;
  }
  void RunCommand(int c) override { commands.push_back(c); }
  void PostCommand(int c) override { posted.push_back(c); }
  void ActivateFrame() override { ++activations; }
  void SetFocus() override {}
  void RedrawNow() override { ++redraws; }
  void Invalidate() override {}
  void DrawNow() override { ++draws; }
  bool IsEditingOnOutput() const override { return editOnOutput; }
  void SetEditOnOutput(bool on) override { editOnOutput = on; }
  bool HasBoardContext() const override { return boardContext; }
  int PlayScene(int mode, int endFrame) override {
    playScenes.emplace_back(mode, endFrame);
    return 1;
  }
  int StartPlayback() override { return ++startPlaybacks; }
  int32_t GetCurrentFrame() const override { return frame; }
  void SetChannelFrame(int32_t f) override {
    frame = f;
    channelFrames.push_back(f);
  }
  // Counting down ends a wait loop without real time passing: with playsLeft at 2 the answers are
  // true, true, then false.
  bool IsPlaying() override {
    if (playsLeft <= 0) return false;
    --playsLeft;
    return true;
  }
  // onPump lets a test change state while the frame is in the middle of a wait. The check is
  // needed because calling an empty std::function throws.
  void PumpMessages() override {
    ++pumps;
    if (onPump) onPump();
  }
  void TakeMessageName(const std::string& name) override { messageName = name; }
  bool ReadClockTimerFile(const std::string&) override { return false; }
  bool ApplyClockStyle() override { return true; }
};

// A main frame over the fakes, with its messages folder and a record of what it reported.
class MessageFrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The prompt and key state are installed before the frame exists, so that its construction and
    // OnCreate already run with them in place.
    SetPrompt(&prompt);
    SetInputState(&keys);
    frame = std::make_unique<CMainFrame>(config.Path().string(), config.Path() / "files");
    ASSERT_TRUE(frame->OnCreate(&host, false));
    folder = frame->GetMessagesDirectory();
    // WriteMessage needs this directory, since std::ofstream does not create one.
    std::filesystem::create_directories(folder);
    document.folder = folder;
    canvas.document = &document;
    MessageServices& s = frame->Messages();
    // canvasOpen is read at each call, so a test can close or reopen the canvas midway.
    s.canvas = [this]() -> ICanvasLink* { return canvasOpen ? &canvas : nullptr; };
    s.fireEvent = [this](int event, int32_t argument) { events.emplace_back(event, argument); };
    s.showReadWarning = [this](const std::string& text) { warnings.push_back(text); };
    s.recordMacroLine = [this](const std::string& line) { macroLines.push_back(line); };
  }
  void TearDown() override {
    // Both pointers refer to members of this fixture, so they are cleared before those members are
    // destroyed.
    SetInputState(nullptr);
    SetPrompt(nullptr);
  }

  // A message file whose first bytes give its kind.
  std::string WriteMessage(const std::string& name, std::vector<uint8_t> bytes) {
    std::string path = folder + "/" + name;
    // Binary mode keeps a 0x0A byte from being expanded to two bytes on Windows. The stream closes
    // on return, so the file is complete when the caller uses its path.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
  static std::vector<uint8_t> KindWord(uint32_t kind) {
    // Low byte first whatever the host's byte order, then four zero bytes: 0x01020304 becomes 04
    // 03 02 01 00 00 00 00.
    return {uint8_t(kind), uint8_t(kind >> 8), uint8_t(kind >> 16), uint8_t(kind >> 24), 0, 0, 0, 0};
  }
  std::string WriteScene(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "%08d.kst", number);
    // The content is just eight zero bytes, a kind word of 0 with no scene record behind it.
    return WriteMessage(name, KindWord(0));
  }
  std::string StatusText() const { return host.statusTexts.empty() ? std::string() : host.statusTexts.back(); }

  ConfigFolder config;
  FakeFrameHost host;
  ScriptedPrompt prompt;
  FixedInputState keys;
  // Declared after config, host, prompt and keys, so it is destroyed before them.
  std::unique_ptr<CMainFrame> frame;
  std::string folder;
  FakeDocument document;
  FakeCanvas canvas;
  bool canvasOpen = true;
  std::vector<std::pair<int, int32_t>> events;
  std::vector<std::string> warnings;
  std::vector<std::string> macroLines;
};

// The frame's handlers registered on a hub that the test pumps itself.
class HubFrameTest : public MessageFrameTest {
protected:
  void SetUp() override {
    // Must come first, because it creates the frame whose handlers are registered below.
    MessageFrameTest::SetUp();
    receiver = hub.AddReceiver("MainFrame");
    frame->RegisterMessageHandlers(hub, receiver);
  }
  void TearDown() override {
    // Done while both sides still exist: hub belongs to this derived class and is destroyed before
    // the base's frame.
    frame->UnregisterMessageHandlers();
    MessageFrameTest::TearDown();
  }

  QueueMessageHub hub{QueueMessageHub::Mode::CallerPumps};
  ReceiverId receiver = 0;
};

}  // namespace kesto::testing
