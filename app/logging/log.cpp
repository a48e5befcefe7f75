// Minimal event writer until the logging facility lands.
#include "app/logging/log.h"

#include <cstdio>
#include <string>

namespace qm::logging {

bool enabled(Level, std::string_view) { return true; }

void event(Level level, std::string_view target, std::string_view message, std::vector<Field> fields) {
  static const char* names[] = {"", "ERROR", " WARN", " INFO", "DEBUG", "TRACE"};
  std::string line = std::string(names[static_cast<int>(level)]) + " " + std::string(target) + ": " + std::string(message);
  for (const auto& f : fields) line += " " + f.name + "=" + (f.quoted ? "\"" + f.value + "\"" : f.value);
  line += "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

Span::Span(std::string, std::vector<Field>) {}
Span::~Span() = default;

}  // namespace qm::logging
