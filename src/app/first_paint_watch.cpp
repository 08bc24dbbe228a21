#include "app/first_paint_watch.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace tovalit {

FirstPaintWatch::FirstPaintWatch(QWidget &window, std::function<void()> then, int limitMs,
                                 QObject *parent)
    : QObject(parent)
    , m_window(window.windowHandle())
    , m_then(std::move(then)) {
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, &FirstPaintWatch::fire);
    m_limit.start(limitMs);
    if (m_window)
        m_window->installEventFilter(this);
}

bool FirstPaintWatch::eventFilter(QObject *watched, QEvent *event) {
    // The widget paints while it handles the exposure, after this filter:
    // the call waits for the next turn of the event loop.
    if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
        m_window->removeEventFilter(this);
        m_limit.stop();
        QMetaObject::invokeMethod(this, &FirstPaintWatch::fire, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void FirstPaintWatch::fire() {
    if (m_window)
        m_window->removeEventFilter(this);
    m_limit.stop();
    if (const std::function<void()> then = std::exchange(m_then, nullptr))
        then();
}

} // namespace tovalit
