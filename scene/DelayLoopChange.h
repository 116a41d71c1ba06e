#pragma once
// The delay and loop check a scene goes through before it is handed on to run unattended: every pause
// that waits for a key press or a GPI input becomes a delay, and every endless loop gets a count. The
// check walks the scene's nodes and asks the operator one question at a time; this is its model, the
// dialog in scene/ui shows it.

#include <cstdint>
#include <string>

namespace kesto {

class CNode;
class CSceneGraph;

class CDelayLoopChange {
public:
  enum Check : int32_t { kCheckLoops = 1, kCheckPauses = 2 };
  enum Mode : int32_t { kNothingAsked = 0, kAskIterations = 1, kAskDelay = 2 };
  // Pause kinds the check turns into delays.
  static constexpr int32_t kKeyPressPause = 1;
  static constexpr int32_t kDelayPause = 2;
  static constexpr int32_t kGpiPause = 3;

  void SetChecks(int32_t bits, bool on);
  void SetSceneGraph(CSceneGraph* scene) { m_scene = scene; }
  CSceneGraph* GetSceneGraph() const { return m_scene; }
  void SetFrameRate(double rate) { m_frameRate = rate; }
  double GetFrameRate() const { return m_frameRate; }

  // The next enabled key-press pause after the last one asked about, else the next GPI pause; its
  // frame, or -1. Only the events element holds pauses.
  int32_t FindUntimedPause(CNode* node, int32_t* kind, int32_t* timeout = nullptr);
  // The first enabled loop that repeats without end: its start frame (end frame in `endFrame`), or -1.
  int32_t FindEndlessLoop(CNode* node, int32_t* endFrame);
  // Walks from `node` on and sets up the question for the first pause or loop found; nothing asked
  // when the walk runs out of nodes.
  void FindNextIssue(CNode* node);

  // The dialog's start: the first question from the scene's first node. False when there is nothing
  // to ask (the dialog closes with OK unseen).
  bool Start();
  // The operator's OK with the value of the control shown (a delay in frames, or an iteration count).
  // True when nothing is left to ask.
  bool Answer(int32_t value);

  Mode GetMode() const { return m_mode; }
  CNode* GetAskedNode() const { return m_asked; }
  int32_t GetPauseFrame() const { return m_pauseFrame; }
  int32_t GetLoopFrame() const { return m_loopFrame; }
  const std::string& GetMessage() const { return m_message; }
  const std::string& GetTitle() const { return m_title; }
  const std::string& GetLabel() const { return m_label; }

private:
  // "s:ff" at the whole-frame rate; padSeconds prints the seconds two characters wide.
  std::string Time(int32_t frame, bool padSeconds) const;
  void AskLoop(CNode* node, int32_t start, int32_t end);
  void AskPause(CNode* node, int32_t kind);

  CSceneGraph* m_scene = nullptr;
  CNode* m_asked = nullptr;
  int32_t m_pauseFrame = -1;
  int32_t m_loopFrame = -1;
  int32_t m_checks = 0;
  Mode m_mode = kNothingAsked;
  double m_frameRate = 29.97;
  std::string m_message;
  std::string m_title;
  std::string m_label = "Pause Delay:";
};

}  // namespace kesto
