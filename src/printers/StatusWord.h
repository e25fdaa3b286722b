#pragma once

#include <QString>

#include <optional>

namespace printers {

// The status words the panel understands; callers compare these texts exactly.
namespace status {
inline const QString idle = QStringLiteral("Idle");
inline const QString paused = QStringLiteral("Paused");
inline const QString offline = QStringLiteral("Offline");
inline const QString printing = QStringLiteral("Printing");
inline const QString unknown = QStringLiteral("Unknown");
} // namespace status

// The status word for the print system's answer about one queue; no answer at all is "Unknown".
QString statusWord(const std::optional<QString>& lpstatOutput);

} // namespace printers
