#pragma once
// A text edit of a 2D text window. The window's own engine keeps the edit's undo record; the event
// steps the engine and names the edit. It owns that engine record: the engine drops one record when
// the event goes, unless the event was discarded from the redo tail (then the engine's own redo tail
// went with the edit).

#include <string>

#include "document/UndoList.h"

namespace kesto {

class CUndoEditText : public CUndoEvent {
public:
  explicit CUndoEditText(CNode* node);
  ~CUndoEditText() override;

  bool Undo() override;
  bool Redo() override;
  void Describe() override;
  void Release(CUndoEvent* trigger) override;
  bool Matches(int32_t mask) const override { return MatchesNodeRule(GetNode(), mask); }

  virtual void SetAddedText(std::string text) { m_addedText = std::move(text); }
  virtual void SetTemplateIndex(int32_t index) { m_templateIndex = index; }
  virtual int32_t GetEditCode() const { return m_editCode; }
  virtual void SetEditCode(int32_t code) { m_editCode = code; }

  int32_t GetEngineUndoIndex() const { return m_engineUndoIndex; }
  bool OwnsEngineRecord() const { return m_ownsEngineRecord; }
  // The phrase of an edit code (template T and added text X filled in).
  static std::string Phrase(int32_t code, int32_t templateIndex, const std::string& templateName,
                            const std::string& addedText, const std::string& find, const std::string& replace);

private:
  bool Step(bool redo);

  std::string m_addedText;
  int32_t m_templateIndex = -1;
  int32_t m_engineUndoIndex = -1;
  int32_t m_editCode = 0;
  bool m_ownsEngineRecord = true;
};

}  // namespace kesto
