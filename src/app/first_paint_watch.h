#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;
class QWindow;

namespace tovalit {

// Calls `then` once, as soon as the window has been painted for the first
// time after being shown: on the turn of the event loop after its first
// exposure, which paints it. A window that is never exposed (shown on a
// hidden desktop, or minimised by the window manager at once) calls it
// after `limitMs` all the same. Owned by the caller; a watch destroyed
// first calls nothing.
class FirstPaintWatch : public QObject {
    Q_OBJECT
public:
    FirstPaintWatch(QWidget &window, std::function<void()> then, int limitMs,
                    QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fire();

    QPointer<QWindow> m_window;
    std::function<void()> m_then;
    QTimer m_limit;
};

} // namespace tovalit
