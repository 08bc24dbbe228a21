#pragma once

#include <QRect>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <optional>

// What the accessibility bus's two halves (src/platform/linux/atspi_bus.cpp
// and atspi_bus_windows.cpp) both name on the wire.
namespace tovalit::atspiwire {

inline const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
inline const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
inline const QString componentInterface = QStringLiteral("org.a11y.atspi.Component");
// Screen coordinates (AT-SPI coordinate type 0).
constexpr uint screenCoordinates = 0;
// Elements a search for the focused element looks at, at most, and how
// long it may take: it is the fallback where no focus was announced, and
// it gives up rather than hold the dictation up.
constexpr int maxFocusSearch = 400;
constexpr std::chrono::milliseconds maxFocusSearchTime{1000};
// Containers with more children than this (a sheet's cells, a long list)
// are not looked into: what has the keyboard focus in them announces it,
// and listing them costs the application more than any focus is worth.
constexpr qint64 maxChildrenSearched = 500;

// Four integers x, y, width, height: either four reply arguments or one
// structure, depending on the toolkit.
std::optional<QRect> rectFrom(const QVariantList &arguments);

} // namespace tovalit::atspiwire
