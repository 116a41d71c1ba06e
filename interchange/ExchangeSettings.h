#pragma once
// The exchange dialogs' settings: values of sections under HKEY_CURRENT_USER "Software\Velmar\Kesto",
// the same keys the application's own settings use.
#include <string>

namespace kesto {

std::string ExchangeSectionPath(const std::string& section);
int GetExchangeInt(const std::string& section, const std::string& name, int defaultValue);
std::string GetExchangeString(const std::string& section, const std::string& name, const std::string& defaultValue = {});
void WriteExchangeInt(const std::string& section, const std::string& name, int value);
void WriteExchangeString(const std::string& section, const std::string& name, const std::string& value);
void DeleteExchangeValue(const std::string& section, const std::string& name);

}  // namespace kesto
