#pragma once

#include <QRect>
#include <QString>
#include <QVariantList>

#include <optional>

// What the accessibility bus's two halves (src/platform/linux/atspi_bus.cpp
// and atspi_bus_windows.cpp) both name on the wire.
namespace tovalit::atspiwire {

inline const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
inline const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
inline const QString componentInterface = QStringLiteral("org.a11y.atspi.Component");
// Screen coordinates (AT-SPI coordinate type 0).
constexpr uint screenCoordinates = 0;
// Elements a search for the focused element looks at, at most.
constexpr int maxFocusSearch = 400;

// Four integers x, y, width, height: either four reply arguments or one
// structure, depending on the toolkit.
std::optional<QRect> rectFrom(const QVariantList &arguments);

} // namespace tovalit::atspiwire
