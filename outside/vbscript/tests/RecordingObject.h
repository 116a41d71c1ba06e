#pragma once
// A small object tree for the engine's tests: "Kesto" with its canvas, scene, selection, transitions,
// elements and channels, each a real dispatch object that writes every call and put it receives to a
// shared log (member, put or call, arguments, omitted ones as "?").

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Dispatch.h"

namespace kesto::vbs::testing {

using CallLog = std::vector<std::string>;

class RecordingObject : public DispatchObject {
public:
  // Holds the creator's reference.
  static RecordingObject* Create(std::string path, std::shared_ptr<CallLog> log, bool textIsDefault = false);
  const std::string& Path() const { return m_path; }

protected:
  const DispatchTable& Table() const override;

private:
  RecordingObject(std::string path, std::shared_ptr<CallLog> log, bool textIsDefault)
      : m_path(std::move(path)), m_log(std::move(log)), m_textIsDefault(textIsDefault) {}

  static DispatchTable BuildTable(bool textIsDefault);
  Variant Child(const std::string& member, const DispatchArgs& args);
  Variant Call(const std::string& member, const DispatchArgs& args);
  Variant Get(const std::string& member, const DispatchArgs& args);
  void Put(const std::string& member, const DispatchArgs& args, const Variant& value);

  std::string m_path;
  std::shared_ptr<CallLog> m_log;
  bool m_textIsDefault;
  std::map<std::string, Variant> m_values;
};

// One argument as the log writes it.
std::string Describe(const Variant& value);

}  // namespace kesto::vbs::testing
