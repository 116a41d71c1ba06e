#pragma once
// The program's side of the record commands and the record dialog: the main frame's asset folders and
// preferences, the overwrite question, the record dialog window, the file dialogs of the key-frame
// commands and "Save As", the Zeltrin endpoint of template data and the channels' cut effects.

#include <functional>

#include "document/RecordHost.h"

namespace kesto {

class CTimelineDoc;

class ProgramRecordHost : public IRecordHost {
public:
  // hasCanvas: whether the document's canvas view exists now.
  ProgramRecordHost(CTimelineDoc& document, std::function<bool()> hasCanvas)
      : m_document(document), m_hasCanvas(std::move(hasCanvas)) {}

  std::string GetAssetDirectory(const std::string& type) const override;
  bool ConfirmSaveTarget(const std::string& path) override;
  void ReportRecorded(const std::string& path) override;
  bool GetAutoIncrementMessage() const override;
  void ShowMessage(const std::string& text) override;
  void ShowWarning(const std::string& text) override;
  bool RunRecordDialog(CCtrlRecordDlg& dialog) override;
  bool HasCanvasView() const override { return m_hasCanvas && m_hasCanvas(); }
  bool IsZeltrinUnicode() const override;
  int32_t ExecuteZeltrinLine(const std::string& line) override;
  int32_t ExecuteZeltrinLineWide(const std::u16string& line) override;
  void ReloadCutEffects() override;
  void RefreshEffectsList() override;
  std::string ChooseKeyframeFile(bool save, const std::string& folder) override;
  bool ChooseSaveAs(SaveAsChoice& choice) override;
  bool IsReadOnly(const std::string& path) const override;

private:
  std::string Native(const std::string& path) const;

  CTimelineDoc& m_document;
  std::function<bool()> m_hasCanvas;
};

}  // namespace kesto
