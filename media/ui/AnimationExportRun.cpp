/*
 * Takes an animation on the canvas from the user's choices to a written file. RunAnimationExport
 * is the whole path: it deals with playback, has ChooseAnimationSave fill a save model through the
 * dialog, then passes that model to RunChosenAnimationExport, which picks the writer by file type.
 * RenderCanvasThumbnail uses the same exporter and canvas source with no dialog. Except for
 * RunChosenAnimationExport, the public functions return false at once when the view has no current
 * frame buffer.
 */
#include "media/ui/AnimationExportRun.h"

#include <QApplication>
#include <QMessageBox>

#include <filesystem>

#include "canvas/MfcglView.h"
#include "media/AnimationExport.h"
#include "media/MovieFile.h"
#include "media/ui/AnimationSaveDialog.h"
#include "playout/FrameBuffer.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

// The codec choices are remembered for the next export of the process.
int g_movieCodecIndex = 0;
int g_movieQualityIndex = 2;
// Kept apart from the movie codec index because the two index different lists.
int g_aviCompressorIndex = 0;

// Fills in the exporter's codec fields for type 2 from the movie codecs, and for other types from
// the AVI compressors. Cancelling returns false and leaves both the remembered choices and the
// exporter as they were.
bool ChooseCompression(QWidget* parent, int typeId, AnimationExporter& exporter) {
  QStringList names;
  if (typeId == 2) {
    for (const MovieCodec& codec : MovieCodecList()) names << QString::fromLatin1(codec.name);
    MovieCompressionDialog dialog(names, g_movieCodecIndex, true, g_movieQualityIndex, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    g_movieCodecIndex = dialog.CodecIndex();
    g_movieQualityIndex = dialog.QualityIndex();
    // Serves only to turn the two list indexes into the codec and quality codes the exporter
    // needs.
    CQuickTime settings;
    settings.SetCompression(g_movieCodecIndex, g_movieQualityIndex);
    exporter.MovieCodecCode = settings.CodecType;
    exporter.MovieQuality = settings.Quality;
    return true;
  }
  for (const AviCompressor& compressor : AviCompressors()) names << QString::fromLatin1(compressor.name);
  MovieCompressionDialog dialog(names, g_aviCompressorIndex, false, 0, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  g_aviCompressorIndex = dialog.CodecIndex();
  // The names shown came from this same list in the same order, so the dialog's index fits it.
  exporter.AviCompressorCode = AviCompressors()[size_t(g_aviCompressorIndex)].code;
  return true;
}

}  // namespace

bool ChooseAnimationSave(QWidget* parent, CMfcglView& view, CAnimationSaveDlg& model, const QString& documentTitle,
                         const QString& messagesFolder) {
  CFrameBuffer* channel = view.GetCurrentFrameBuffer();
  if (!channel) return false;
  CAnimationSaveDlg::ChannelInfo info;
  info.frameCount = view.GetFrameCount();
  info.currentFrame = view.GetCurrentFrame();
  if (CSceneGraph* graph = view.GetActiveSceneGraph()) {
    info.transitionCount = graph->GetTransitionCount();
    info.lastTransitionFrame = graph->GetLongestTransitionEnd();
  }
  const SceneRaster raster = channel->GetRaster();
  // Both sides must be positive; otherwise the info keeps its default raster.
  if (raster.width > 0 && raster.height > 0) info.rasterWidth = raster.width, info.rasterHeight = raster.height;
  const QString folder = LastExportFolder().empty() ? messagesFolder : QString::fromStdString(LastExportFolder());
  AnimationSaveDialog dialog(model, info, folder, documentTitle, parent);
  return dialog.exec() == QDialog::Accepted;
}

bool RunChosenAnimationExport(QWidget* parent, CMfcglView& view, CAnimationSaveDlg& model, ExportFrameHooks hooks) {
  const int typeId = model.TypeIdAt(model.FilterIndex());
  const ExportFileType* type = ExportFileTypeAt(typeId);
  // Must come before the hooks are moved into the canvas source below. Other document types go on
  // to the exporter, and a missing hook counts as not written.
  if (type != nullptr && type->writer == ExportWriter::Document && (typeId == 1 || typeId == 11)) {
    // Message and effect files belong to the document.
    return hooks.saveDocumentFile && hooks.saveDocumentFile(typeId, model.GetExportPath(), model.StartFrame, model.EndFrame);
  }
  if (type != nullptr && type->writer == ExportWriter::Morvent) {
    // The main frame's Morvent picture of the channel's current frame, described by the file's name.
    return view.ExportMorventPicture(model.GetExportPath(), std::filesystem::path(model.GetExportPath()).stem().string());
  }
  // Declared before the exporter, which keeps a pointer to it, and so destroyed after it.
  CanvasExportSource source(view, std::move(hooks));
  AnimationExporter exporter(model, &source);
  if ((typeId == 2 || typeId == 3) && !ChooseCompression(parent, typeId, exporter)) return false;
  // Set after the compression dialog has closed, so the user never chooses under a wait cursor. Qt
  // stacks these overrides, so each needs its own restore.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool written = exporter.SaveAnimation();
  QApplication::restoreOverrideCursor();
  return written;
}

bool RenderCanvasThumbnail(CMfcglView& view, ExportFrameHooks hooks, int& width, int& height,
                           std::vector<uint8_t>& rgba) {
  CFrameBuffer* channel = view.GetCurrentFrameBuffer();
  if (!channel) return false;
  // The size used when the channel's raster has no positive width and height.
  int standardWidth = 720, standardHeight = 486;
  const SceneRaster raster = channel->GetRaster();
  if (raster.width > 0 && raster.height > 0) standardWidth = raster.width, standardHeight = raster.height;
  CAnimationSaveDlg model;
  CanvasExportSource source(view, std::move(hooks));
  AnimationExporter exporter(model, &source);
  AnimationExporter::Thumbnail thumbnail;
  // The caller's width, height and rgba are written only after this succeeds.
  if (!exporter.ExportThumbnail(thumbnail, standardWidth, standardHeight)) return false;
  width = thumbnail.width;
  height = thumbnail.height;
  rgba = std::move(thumbnail.rgba);
  return true;
}

bool RunAnimationExport(QWidget* parent, CMfcglView& view, ExportFrameHooks hooks, const QString& documentTitle,
                        const QString& messagesFolder) {
  if (!view.GetCurrentFrameBuffer()) return false;
  // Playback is dealt with before the save dialog reads the current frame; any answer but Yes
  // leaves it running.
  if (view.IsChannelPlaying()) {
    const auto answer = QMessageBox::question(parent, "Cannot save during playback!", "Stop playback?");
    if (answer != QMessageBox::Yes) return false;
    view.StopPlayback(true);
  }
  CAnimationSaveDlg model;
  // Cancelling here ends quietly, with no warning box.
  if (!ChooseAnimationSave(parent, view, model, documentTitle, messagesFolder)) return false;
  const bool written = RunChosenAnimationExport(parent, view, model, std::move(hooks));
  if (!written) QMessageBox::warning(parent, "Save Animation", "Cannot save animation");
  return written;
}

}  // namespace kesto
