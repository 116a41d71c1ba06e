#pragma once
// The program's side of the record commands and the record dialog: the main frame's asset folders and
// preferences, the overwrite question, the record dialog window, the file dialogs of the key-frame
// commands and "Save As" with its animation export, the canvas's template fields and thumbnail, the
// Zeltrin endpoint of template data, the plug-ins and the macro shot box, and the channels' cut effects.

#include <functional>
#include <memory>
#include <vector>

#include "document/RecordHost.h"

namespace kesto {

class CAnimationSaveDlg;
class CMfcglView;
class CNode;
class CSceneGraph;
class CTimelineDoc;
class SceneSession;

class ProgramRecordHost : public IRecordHost {
public:
  // canvas: the document's canvas view while it exists (null before and after).
  ProgramRecordHost(CTimelineDoc& document, std::function<CMfcglView*()> canvas, SceneSession* session);
  ~ProgramRecordHost() override;

  std::string GetAssetDirectory(const std::string& type) const override;
  bool ConfirmSaveTarget(const std::string& path) override;
  std::string SaveTargetRefusal() const override { return m_refusal; }
  void ReportRecorded(const std::string& path, bool recorded) override;
  bool GetAutoIncrementMessage() const override;
  void ShowMessage(const std::string& text) override;
  void ShowMessageNumber(int32_t number) override;
  void ShowWarning(const std::string& text) override;
  bool RunRecordDialog(CCtrlRecordDlg& dialog) override;
  std::vector<IRecordPlugin*> GetRecordPlugins() override;
  bool HasCanvasView() const override { return Canvas() != nullptr; }
  bool HasClipFileView() const override;
  bool HasPlaylistDocument() const override;
  bool HasTemplateFields() const override;
  int32_t GetCanvasCurrentFrame() const override;
  std::vector<std::string> GetMacroNames() const override;
  std::string GetMacroText(const std::string& name) const override;
  RecordOutcome RecordKind(int32_t kind, const std::string& path) override;
  std::vector<TemplateFieldValue> GetTemplateFields() override;
  bool IsZeltrinUnicode() const override;
  void PrepareZeltrinMessageFolder(const std::string& descriptionName) override;
  int32_t ExecuteZeltrinLine(const std::string& line) override;
  int32_t ExecuteZeltrinLineWide(const std::u16string& line) override;
  bool RenderThumbnail(BrowserMessageRecord& record) override;
  void RedrawCanvasNow() override;
  void EffectsApplied() override;
  void ReloadCutEffects() override;
  void RefreshEffectsList() override;
  std::string ChooseKeyframeFile(bool save, const std::string& folder) override;
  bool ChooseSaveAs(SaveAsChoice& choice) override;
  bool ExportAnimation(const SaveAsChoice& choice) override;
  bool IsReadOnly(const std::string& path) const override;

private:
  CMfcglView* Canvas() const { return m_canvas ? m_canvas() : nullptr; }
  std::string Native(const std::string& path) const;
  CSceneGraph* CurrentGraph() const;
  RecordOutcome RecordClocks(const std::string& path);
  TemplateFieldValue PictureField(CNode& node) const;

  CTimelineDoc& m_document;
  std::string m_refusal;
  std::function<CMfcglView*()> m_canvas;
  SceneSession* m_session;
  std::vector<std::unique_ptr<IRecordPlugin>> m_plugins;
  // The save-animation dialog's choice between ChooseSaveAs and ExportAnimation.
  std::unique_ptr<CAnimationSaveDlg> m_saveAs;
};

}  // namespace kesto
