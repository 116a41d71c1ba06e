#pragma once
// The movie source of a scene element: the movie file and the matte movie beside it ("clip.matte.avi"),
// the frame grabbers that read them, the mapping of a scene frame to a movie frame (first, last and
// loop-to frame, looping, free running through pauses, frame-rate conversion), the uploads into GL
// textures, and the shared GLSL programs that put the matte into the alpha or reorder the channels of
// 32-bit QuickTime frames. Its record is embedded in the records of the elements that own one.
//
// Threads: used on the thread that draws its owner (the user-interface thread for the canvas, a play
// thread for output) with that thread's context current; the shared program slots are locked.

#include <cstdint>
#include <memory>
#include <string>

namespace kesto {

class Archive;
class CGrabber;
class CPrimitive;

class CMovieMgr {
public:
  static constexpr int32_t kRecordVersion = 5;
  // The programs, by slot.
  enum Program { kAlphaMapProgram = 0, kABGRMapProgram = 1, kAinvBGRMapProgram = 2, kProgramCount = 3 };

  explicit CMovieMgr(bool makeFrameTexture);
  virtual ~CMovieMgr();
  CMovieMgr(const CMovieMgr&) = delete;
  CMovieMgr& operator=(const CMovieMgr&) = delete;

  // Reads or writes the record; the version read, or 5 when writing. A newer version is bad schema.
  int32_t Serialize(Archive& ar);
  // False when the path equals the current one (ignoring case).
  bool SetFileName(const std::string& path);
  bool Open(bool preload, bool reload, bool useShaders);
  void SetOwner(CPrimitive* owner);
  int GetMovieFrame(int relativeFrame, int field);
  uint32_t UploadFrame(int relativeFrame, int field, uint32_t texture, bool matte);
  void SetFrame(int frame) { FreeRunFrame = float(frame); }
  void AdvanceFrame();
  bool IsMovieDone(int relativeFrame);
  void PreloadFrames();
  void StepFrame();
  bool PrepareRange(bool) { return Grabber != nullptr; }
  int32_t RefetchFrame();
  // Loop-to at or below the last frame, logged when it had to move; true when it moved.
  bool ClampLoopTo();

  int GetWidth() const;
  int GetHeight() const;
  int GetBitsPerPixel() const;
  uint32_t GetPixelFormat() const;
  float GetFrameRate() const;

  void BuildPrograms();
  void RebuildPrograms(const bool* was32BitQuickTime, const bool* hadMatte);
  void GetProgramState(bool* is32BitQuickTime, bool* hasMatte) const;
  bool BeginMovieProgram(bool bindMatte);
  bool EndMovieProgram();
  // A 32-bit frame from a QuickTime grabber.
  bool Is32BitQuickTime() const;

  // Use counts of the shared programs and whether each is built (for tests and diagnostics).
  static int ProgramUseCount(Program program);
  static bool IsProgramBuilt(Program program);
  // The program-wide "Don't show again" of the height warning (not stored).
  static void SetHeightWarningOff(bool off);
  static bool IsHeightWarningOff();

  // ---- state (the owners read and set these directly) ----
  bool Loop = true;
  bool IgnorePauses = false;
  bool PlayToEnd = false;
  bool SpareOption = false;
  float Rate = 1.0f;
  int FirstFrame = 0;
  int LastFrame = -1;
  int LoopToFrame = 0;
  float SExtent = 1.0f, TExtent = 1.0f;
  bool InvertAlpha = false;
  bool PreviousInvertAlpha = false;
  bool AdvanceEnabled = true;
  int LastFetchedFrame = -1;
  std::string Path;
  std::string FileName;
  std::string Extension;
  float FreeRunFrame = -1.0f;
  uint32_t FrameTexture = 0;
  int InterlaceMode = 0;
  std::string MattePath;
  uint32_t MatteTexture = 0;
  std::unique_ptr<CGrabber> MatteGrabber;
  bool AllowModelOwner = false;
  bool UseShaders = true;
  uint32_t CurrentTexture = 0;
  CPrimitive* Owner = nullptr;
  std::unique_ptr<CGrabber> Grabber;

private:
  void CreateFrameTexture(uint32_t texture, const CGrabber* grabber);
  void TakeProgram(Program program);
  static void ReleaseProgram(Program program);
  float OutputFrameRate() const;
  void WarnAboutHeight();

  Program m_heldProgram = kProgramCount;  // the program this source holds a use of; kProgramCount: none
  int m_activeUnit = 0;                   // the texture unit BeginMovieProgram found active
  int m_programInUse = -1;                // the program BeginMovieProgram started; -1 none
};

}  // namespace kesto
