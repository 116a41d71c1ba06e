#pragma once
// The script property editor's state: the script text a custom property holds, and what OK or Cancel
// make of it. OK takes the edited text as the result; Cancel leaves the text it was given. The editor
// separates lines with LF; text that came with CR LF gets its CR LF back.

#include <string>

namespace kesto {

class ScriptPropertyEdit {
public:
  explicit ScriptPropertyEdit(std::string text)
      : m_text(std::move(text)), m_crlf(m_text.find("\r\n") != std::string::npos) {}

  // The text in, and after OK the edited text.
  const std::string& Text() const { return m_text; }
  bool Accepted() const { return m_accepted; }

  void Ok(const std::string& edited) {
    m_text.clear();
    for (size_t i = 0; i < edited.size(); ++i) {
      if (m_crlf && edited[i] == '\n' && (i == 0 || edited[i - 1] != '\r')) m_text += '\r';
      m_text += edited[i];
    }
    m_accepted = true;
  }
  void Cancel() { m_accepted = false; }

private:
  std::string m_text;
  bool m_crlf = false;
  bool m_accepted = false;
};

}  // namespace kesto
