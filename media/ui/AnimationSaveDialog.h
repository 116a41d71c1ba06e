#pragma once
// The save-animation dialog on screen: Qt's own (non-native) save dialog with the range, size and
// option panel beside it. The panel follows the chosen file type; OK checks the entries through the
// model and keeps the dialog open with the refusal shown.

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>

#include "media/AnimationSaveDlg.h"

namespace kesto {

class AnimationSaveDialog : public QFileDialog {
  Q_OBJECT
public:
  AnimationSaveDialog(CAnimationSaveDlg& model, const CAnimationSaveDlg::ChannelInfo& channel,
                      const QString& folder, const QString& documentTitle, QWidget* parent = nullptr);

  QLineEdit* StartEdit() const { return m_start; }
  QLineEdit* EndEdit() const { return m_end; }
  QLineEdit* WidthEdit() const { return m_width; }
  QLineEdit* HeightEdit() const { return m_height; }
  QCheckBox* SaveAlphaBox() const { return m_saveAlpha; }
  QCheckBox* FieldRenderBox() const { return m_fieldRender; }
  QCheckBox* InvertFieldsBox() const { return m_invertFields; }
  QCheckBox* ShapeVideoBox() const { return m_shapeVideo; }
  QCheckBox* InvertAlphaBox() const { return m_invertAlpha; }
  QCheckBox* CreateMatteBox() const { return m_createMatte; }
  // The last refusal shown (empty when none).
  const QString& LastRefusal() const { return m_lastRefusal; }
  // Tests answer the refusal box themselves.
  void SetQuiet(bool quiet) { m_quiet = quiet; }

  void accept() override;

private:
  void OnFilterChosen(const QString& filter);
  void UpdateOptionControls();
  QCheckBox* AddBox(const char* text, bool on);

  CAnimationSaveDlg& m_model;
  CAnimationSaveDlg::ChannelInfo m_channel;
  QLineEdit *m_start, *m_end, *m_width, *m_height;
  QCheckBox *m_createMatte, *m_fieldRender, *m_clipSafe, *m_saveAlpha, *m_invertFields, *m_shapeVideo, *m_useRle,
      *m_invertAlpha;
  bool m_rangeEdited = false;
  bool m_quiet = false;
  QString m_lastRefusal;
  QWidget* m_panel = nullptr;
};

// The codec and quality choice of a movie export: the QuickTime codecs with the quality table, or the AVI
// compressors without it.
class MovieCompressionDialog : public QDialog {
  Q_OBJECT
public:
  // Codec names in list order; the quality list is shown when withQuality is set.
  MovieCompressionDialog(const QStringList& codecs, int codecIndex, bool withQuality, int qualityIndex,
                         QWidget* parent = nullptr);
  int CodecIndex() const;
  int QualityIndex() const;

private:
  QComboBox* m_codecs;
  QComboBox* m_quality = nullptr;
};

}  // namespace kesto
