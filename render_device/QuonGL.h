/*
 * Declares a device that layers board behaviour over a forwarding base: calls overridden here need
 * extra steps, the rest are inherited. Two kinds of state are involved. Context, record and matrix
 * copy are kept per thread and change when a context is made current; function tables, clip planes
 * and video type are members shared by whichever threads use the device. The order of use is
 * tables first, then CreateContext, MakeCurrent and drawing.
 */
#pragma once
// The Quon board device: GL(1). Drawing calls and the board's own operations reach the board libraries
// through their function tables, under the lock of the calling thread's current board context. The
// device mirrors each board context's matrix stacks locally so matrix queries never ask the board, and
// keeps the clip planes, a texture-deletion deferral queue and a texture-memory error flag.

#include "render_device/BoardForwardGL.h"

class CQuonGL : public CBoardForwardGL {
public:
  CQuonGL();
  ~CQuonGL() override;

  // Thread's current board context, its record and local matrix stacks.
  void* CurrentContext() override;
  // Sets the thread's own view only. Use MakeCurrent to switch the board as well; calling this
  // alone would make the two disagree.
  virtual void CurrentContext(void* context);
  // Acts on the thread's current context and returns false when there is none; pair a successful
  // call with UnlockList on the same context.
  virtual bool LockList();
  virtual bool UnlockList();
  using CHostGL::ContextData;
  // Declaring this overload would hide the base's form without arguments, which is why the using
  // line above is needed.
  CContextData* ContextData(void* context) override;

  // Identity and tables.
  const char* Version() override;
  int Build() override;
  bool IsQuon() override { return true; }
  // The context argument is ignored here and in AlphaSupported; the answers are constants.
  int BitCount(void*) override { return 32; }
  bool AlphaSupported(void*) override { return true; }
  // Can be called again after UnloadFunctionTable; the result tells whether the device table
  // loaded.
  bool LoadFunctionTable() override;
  bool UnloadFunctionTable() override;

  // Contexts.
  void* CreateContext(int count, void** devices) override;
  // The context's record is freed too, so pointers obtained from ContextData for it must not be
  // used afterwards.
  bool DeleteContext(void* ctx) override;
  // On failure the thread keeps its previous context. A null context detaches the thread and
  // returns false.
  bool MakeCurrent(void* ctx, void* dc) override;
  void* GetCurrentContext() override;
  // Returns null in all cases; the call is only passed to the base class first.
  void* GetCurrentDevice() override;
  bool ShareLists(void* first, void* second) override;
  // Takes any context that has a record, not just the current one; false when no record is found.
  bool LockContext(void* ctx) override;
  bool UnlockContext(void* ctx) override;

  // Drawing calls that do more than forward.
  void Enable(GLenum cap, void* ctx) override;
  void Disable(GLenum cap, void* ctx) override;
  // The context is handed on to the board here, whereas Enable and Disable pass only the
  // capability.
  void DrawBuffer(GLenum mode, void* ctx) override;
  int Begin(GLenum mode) override;
  void End() override;
  void CallList(GLuint list) override;
  void CallLists(GLsizei n, GLenum type, const GLvoid* lists) override;
  void GetFloatv(GLenum pname, GLfloat* params) override;
  void GetDoublev(GLenum pname, GLdouble* params) override;
  // From here to LookAt, the calls change the board and the thread's matrix copy together. A new
  // call that alters a matrix needs the same treatment, or GetFloatv, GetDoublev and Origin will
  // answer from an outdated copy.
  void LoadIdentity() override;
  void MatrixMode(GLenum mode) override;
  void PushMatrix() override;
  void PopMatrix() override;
  // The local copy ignores a null pointer, here and in MultMatrixd.
  void LoadMatrixd(const GLdouble* m) override;
  void MultMatrixd(const GLdouble* m) override;
  void Ortho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) override;
  void Frustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) override;
  void Viewport(GLint x, GLint y, GLsizei width, GLsizei height) override;
  void Scalef(GLfloat x, GLfloat y, GLfloat z) override;
  void Translatef(GLfloat x, GLfloat y, GLfloat z) override;
  void Rotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) override;
  void Perspective(GLdouble fovy, GLdouble ratio, GLdouble zNear, GLdouble zFar) override;
  void LookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz, GLdouble ux, GLdouble uy,
              GLdouble uz) override;
  void Origin(float* x, float* y, float* z) override;
  // Planes are remembered for indexes 0 to 5 only, and for the device as a whole, not per context.
  void ClipPlane(GLenum plane, const GLdouble* equation) override;
  void GetClipPlane(GLenum plane, GLdouble* equation) override;
  // Running out of texture memory is not returned to the caller; it raises the flag that
  // GetTextureError reads. BindTexture does the same.
  void TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const GLvoid* pixels) override;
  void BindTexture(GLenum target, GLuint texture) override;
  void BlendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha) override;
  // While deferral is on, the names are only queued on the current context's record;
  // DeferDeleteTextures(false) on that context deletes them.
  void DeleteTextures(GLsizei n, const GLuint* textures) override;
  void DeferDeleteTextures(bool on) override;
  void PushName(GLuint name) override;
  void PopName() override;
  void SelectBuffer(GLsizei size, GLuint* buffer) override;
  void LineWidth(GLfloat width) override;
  void PointSize(GLfloat size) override;
  // Empty, as is PopAttrib: no attributes are saved or restored, so callers must set back what
  // they change.
  void PushAttrib(GLbitfield) override {}
  void PopAttrib() override {}
  void TexFreeMem() override;
  // Not a plain getter: a true result also resets the flag, so a second call returns false unless
  // a new error came in between.
  bool GetTextureError() override;
  void SetTextureError(bool on) override;

  // Outputs and mixer.
  bool SwapBuffers(void* dc) override;
  void WaitForField(unsigned field, void* ctx) override;
  bool MixerControl(void* ctx, int a, int b, int c, int d) override;
  bool ChannelControl(void* ctx, int a, int b, int c) override;
  bool AlternateSource(void* ctx, int a, int b) override;
  bool EnableWipeBuffer(void* ctx, int a, int b) override;

  // Graphics engine and its registers.
  bool GetMultiObelMode(void* ctx) override;
  bool SetMultiObelMode(void* ctx, int mode) override;
  bool GetQuarvRegister(void* ctx, unsigned long reg, unsigned long* value) override;
  bool SetQuarvRegister(void* ctx, unsigned long reg, unsigned long value, int flag) override;
  void ScheduleQuarvWrite(unsigned long when, int count, tagRegData* writes) override;
  int32_t GetObelSlot(void* board) override;
  bool HasVideoInput() override;

  // Video type.
  int GetVideoType() override;
  float GetFrameRate() override;
  bool Interlaced() override;
  bool SegmentFrame() override;

  // Video input and output settings.
  bool VideoStandard(int value) override;
  // The int and int* forms are told apart by argument type. A literal 0 selects the int form,
  // because an exact match beats the conversion to a pointer.
  bool VideoStandard(int* value) override;
  bool ReferenceSelect(int value) override;
  bool ReferenceSelect(int* value) override;
  bool AnalogOutput(int value) override;
  bool AnalogOutput(int* value) override;
  bool AnalogSync(int value) override;
  bool AnalogSync(int* value) override;
  bool VideoOutput(int output, int value) override;
  bool VideoOutput(int output, int* value) override;
  bool SlotDelay(unsigned long slot, unsigned long delay) override;
  // A literal 0 as the second argument is ambiguous, since it converts equally well to unsigned
  // long and to a pointer. Write 0ul to pass a delay of zero.
  bool SlotDelay(unsigned long slot, unsigned long* delay) override;
  bool VideoIOCSR(unsigned long* value) override;
  // Told apart from the pointer form by its second argument. Leaving out op with a literal 0 would
  // compile as a null pointer passed to the other form.
  bool VideoIOCSR(unsigned long value, vlmBitop op) override;
  bool VideoIOHDelay(unsigned long* value) override;
  bool VideoIOHDelay(unsigned long value, vlmBitop op) override;
  bool VideoIOVDelay(unsigned long* value) override;
  bool VideoIOVDelay(unsigned long value, vlmBitop op) override;
  bool VideoIOTimecodeSync() override;
  bool VideoIOReset() override;
  bool VideoIOSaveRegistry() override;
  bool VideoIOGetRegister(unsigned long reg, unsigned long* value) override;
  bool VideoIOSetRegister(unsigned long reg, unsigned long value) override;
  bool VideoIOIsHD() override;
  bool VideoIOIsSDRevC() override;
  bool VideoIOKeyerEnable(int flags) override;
  int VideoIOKeyerEnable() override;
  bool VideoIOShaperEnable(bool on) override;
  bool VideoIOShaperEnable() override;

  // Timecode.
  bool GetTimeCode(void* ctx, unsigned long* packed) override;
  // The packed and the four-part forms are chosen by argument count.
  bool GetTimeCode(void* ctx, unsigned char* h, unsigned char* m, unsigned char* s, unsigned char* f) override;
  bool SetTimeCode(void* ctx, unsigned long packed) override;
  bool SetTimeCode(void* ctx, unsigned char h, unsigned char m, unsigned char s, unsigned char f) override;

  // Field animations.
  void* CreateAnimation(void* ctx, unsigned long value) override;
  bool DeleteAnimation(void* ctx, void* anim) override;
  void DeleteAllAnimations(void* ctx) override;
  int AnimAddField(void* ctx, void* anim, unsigned count, void* records) override;
  int AnimAddField(void* ctx, void* anim, unsigned count, unsigned* addresses, int tag) override;
  int AnimAddFields(void* ctx, void* anim, unsigned fieldCount, unsigned* recordCounts, void** recordLists) override;
  int AnimAddVideoFields(void* ctx, void* anim, unsigned fieldCount, unsigned* recordCounts, void** recordLists,
                         void* extra) override;
  bool AnimPlay(void* ctx, void* anim, void* playRecord, const WCHAR* text) override;
  bool AnimFieldIncrement(void* ctx, void* anim, int step) override;
  bool AnimAddEraseFrame(void* ctx, void* anim) override;
  void AnimDeleteFields(void* ctx, void* anim) override;

  // Live video into a texture.
  void VidTexImage2DVLM(int a, int b, int c, int d, int e) override;
  void VidTexGetPixelsVLM(int a, unsigned char b, void* pixels) override;
  bool VidTexStopStreamingVLM() override;

  // True when the board libraries were found at construction or by the last LoadFunctionTable.
  bool Present() { return m_device.Loaded(); }
  // What the device told the operator's log at start-up; empty when the boards were found.
  const std::string& StartupMessage() const { return m_startupMessage; }

private:
  // Shared by the constructor and LoadFunctionTable.
  void LoadTables();
  // Defined in the .cpp file, so it can only be used there; another source file would have no body
  // to instantiate.
  template <class Step>
  void Local(Step&& step);
  bool ReadCsr(unsigned long* csr);
  bool VideoSetter(const char* label, long index, int value);
  bool VideoGetter(const char* label, long index, int* value);

  // Is -1 after construction and again after UnloadFunctionTable.
  int32_t m_videoType = -1;
  // Six planes of four coefficients, zero until ClipPlane stores one.
  double m_clipPlanes[6][4] = {};
  std::string m_startupMessage;
};
