#pragma once
// Reference-counted GLSL objects over the shader-object extension: a program owns the shaders attached
// to it, builds them with the failing log shown, and keeps the lists of its active uniforms and vertex
// attributes so that callers set uniforms by name. Every operation works on the context current on the
// calling thread; all contexts of the share group see the same objects.

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CGLObject {
public:
  CGLObject(unsigned kind, unsigned shaderType) : m_kind(kind), m_shaderType(shaderType) {}
  // Deletes the GL object; a context of the share group must be current.
  virtual ~CGLObject();
  CGLObject(const CGLObject&) = delete;
  CGLObject& operator=(const CGLObject&) = delete;

  virtual bool Create() = 0;
  virtual bool Delete();
  // The attached object's reference passes to this object (it is released when attaching fails).
  virtual bool Attach(CGLObject* object);
  virtual bool Detach(CGLObject* object);
  virtual bool GetInfoLog(std::vector<char>& buffer);
  virtual bool GetInfoLog(std::string& text);
  virtual int AddRef();
  // Deletes the object when the count reaches 0; returns the new count.
  virtual int Release();
  // `type` GL_INT or GL_FLOAT.
  virtual bool GetParameter(unsigned name, unsigned type, void* out);
  virtual bool IsValid() const { return m_handle != 0; }

  unsigned GetHandle() const { return m_handle; }
  unsigned GetKind() const { return m_kind; }
  unsigned GetShaderType() const { return m_shaderType; }
  int RefCount() const { return m_refs.load(); }
  const std::vector<CGLObject*>& Attached() const { return m_attached; }

protected:
  unsigned m_handle = 0;
  std::atomic<int32_t> m_refs{1};
  unsigned m_kind;
  unsigned m_shaderType;
  std::vector<CGLObject*> m_attached;
};

class CGLVariables;

class CGLVariable {
public:
  explicit CGLVariable(CGLVariables* owner) : m_owner(owner) {}
  virtual ~CGLVariable() = default;
  virtual bool Query(int activeIndex) = 0;
  // Fills `out` for float uniforms; answers false in every case (callers use the array).
  virtual bool GetValue(float* out) {
    (void)out;
    return false;
  }
  virtual bool Unused() { return false; }

  const std::string& GetName() const { return m_name; }
  int32_t GetLocation() const { return m_location; }
  unsigned GetType() const { return m_type; }

protected:
  unsigned ProgramHandle() const;
  std::vector<char>& NameBuffer() const;

  CGLVariables* m_owner;
  std::string m_name;
  int32_t m_location = -1;
  unsigned m_type = 0;
};

class CGLSLUniform : public CGLVariable {
public:
  using CGLVariable::CGLVariable;
  bool Query(int activeIndex) override;
  bool GetValue(float* out) override;
  // Counts 1 to 4 set a float (or int) vector of the program in use; other counts change nothing.
  bool SetFloats(const float* values, int count);
  bool SetInts(const int* values, int count);
};

class CGLSLAttribute : public CGLVariable {
public:
  using CGLVariable::CGLVariable;
  bool Query(int activeIndex) override;
};

class CGLSLProgram;

class CGLVariables {
public:
  explicit CGLVariables(CGLSLProgram* program) : m_program(program) {}
  virtual ~CGLVariables() = default;
  virtual int GetCount() const { return int(m_variables.size()); }
  virtual void Clear() { m_variables.clear(); }
  virtual bool Refresh() = 0;
  virtual CGLVariable* FindByName(const char* name) const;
  // A missing index is entered with no variable.
  virtual CGLVariable* Get(int activeIndex);
  virtual void Set(int activeIndex, CGLVariable* variable);

  CGLSLProgram* Program() const { return m_program; }
  std::vector<char>& NameBuffer() { return m_names; }

protected:
  // Reads the active count and the longest name, then queries each index with a new variable.
  bool RefreshWith(unsigned countName, unsigned lengthName, std::unique_ptr<CGLVariable> (*make)(CGLVariables*));

  std::vector<char> m_names;
  CGLSLProgram* m_program;
  std::map<int32_t, std::unique_ptr<CGLVariable>> m_variables;
};

class CGLSLUniforms : public CGLVariables {
public:
  using CGLVariables::CGLVariables;
  bool Refresh() override;
};

class CGLSLAttributes : public CGLVariables {
public:
  using CGLVariables::CGLVariables;
  bool Refresh() override;
};

class CGLSLProgram : public CGLObject {
public:
  CGLSLProgram();
  ~CGLSLProgram() override;
  bool Create() override;
  bool Delete() override;
  // Compiles every attached shader in order, then links; the first failing log is reported.
  virtual bool Build();
  virtual bool Link();
  // False returns to the fixed pipeline (also without a handle).
  virtual bool Use(bool use);
  virtual void SetName(const char* name) { m_name = name ? name : ""; }
  virtual const std::string& GetName() const { return m_name; }
  virtual bool Unused() { return false; }

  CGLSLUniform* GetUniform(const char* name) const;
  CGLSLUniforms* Uniforms() const { return m_uniforms.get(); }
  CGLSLAttributes* Attributes() const { return m_attributes.get(); }
  bool InUse() const { return m_inUse; }

private:
  void MakeLists();

  std::unique_ptr<CGLSLUniforms> m_uniforms;
  std::unique_ptr<CGLSLAttributes> m_attributes;
  bool m_inUse = false;
  std::string m_name;
};

class CGLSLShader : public CGLObject {
public:
  explicit CGLSLShader(unsigned shaderType);
  ~CGLSLShader() override = default;
  bool Create() override;
  // Reads a whole file of at most kMaxShaderBytes.
  virtual bool LoadFromStream(std::FILE* file);
  // `relativePath` is "Shaders\<name>" (either separator) under the running program's folder; names
  // that leave the Shaders folder are refused. A missing file is reported with its full path.
  virtual bool LoadFile(const char* relativePath);
  virtual bool SetSource(const char* text);
  virtual bool Compile();

  const std::string& GetSource() const { return m_source; }

  static constexpr long kMaxShaderBytes = 1 << 20;

private:
  std::string m_source;
};

class CGLSLVertexShader : public CGLSLShader {
public:
  CGLSLVertexShader();
};

class CGLSLFragmentShader : public CGLSLShader {
public:
  CGLSLFragmentShader();
};

namespace kesto::gl {

// The folder of the running executable (of /proc/self/exe), with a trailing '/'.
std::string ProgramFolder();
// The full path of a shader name inside the program's Shaders folder, or "" when the name is absolute,
// climbs with "..", or names no file below Shaders.
std::string ShaderPath(const char* relativePath);
// Tells the operator about a shader problem: one log line ("Effects", level 1) and a prompt that never
// waits on a render thread.
void ReportShaderProblem(const std::string& text);

}  // namespace kesto::gl
