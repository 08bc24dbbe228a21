// The accessibility bus's windows and the focus inside them: which window
// of an application has the keyboard, and which element in it.

#include "platform/focus_search.h"
#include "platform/linux/atspi_bus.h"
#include "platform/linux/atspi_focus_tracker.h"
#include "platform/linux/atspi_wire.h"

namespace tovalit {

using namespace atspiwire;

namespace {

// Deeper than any toolkit nests a window's elements, and a stop for
// parents that run in a circle.
constexpr int maxAncestors = 64;
// Announcements looked at for one application: its own latest, and those
// of the processes that serve its web views' content, announced after.
constexpr qsizetype maxAnnouncementsChecked = 4;

} // namespace

std::optional<AtspiObject> AtspiBus::activeWindow(const QString &service) {
    auto windows = children(rootOf(service));
    if (!windows)
        return std::nullopt;
    for (const AtspiObject &window : *windows) {
        if (hasState(window, stateActive))
            return window;
    }
    return std::nullopt;
}

void AtspiBus::setWindowSystemFocus(std::function<WindowSystemFocus()> source) {
    m_windowSystemFocus = std::move(source);
}

std::optional<AtspiObject> AtspiBus::focusedElement(const QString &service,
                                                    ColdReadDeadline &deadline) {
    if (auto announced = announcedFocus(service))
        return announced;
    auto window = windowWithKeyboardFocus(service);
    while (!window && isUnresponsive(service) && answersAgainWithin(service, deadline))
        window = windowWithKeyboardFocus(service);
    if (!window) {
        m_lastFocused.remove(service);
        return std::nullopt;
    }
    // The element found last time is usually still the one, and the states
    // of the elements the search went through to it cost far less than a
    // search of the window. It is taken only where the search would still
    // end at it: GTK 4 leaves the field of a popover it hid in the focused
    // state, and a window that went to the back keeps its own.
    if (const auto last = m_lastFocused.constFind(service); last != m_lastFocused.constEnd()) {
        FoundFocus found = *last;
        if (found.window == *window &&
            FocusSearch::stillFinds(found.path, found.element, [this](const AtspiObject &object) {
                return focusStates(object);
            })) {
            // A look below it finds a field in it that has taken the focus
            // since (a text area in a focused page). Below an element the
            // search does not enter there is none to find: a spreadsheet
            // keeps its sheet focused while a cell is edited, and edits
            // the cell in an editor beside the sheet. The look then starts
            // at the sheet's parent, which holds little besides the sheet.
            const std::optional<FocusStates> own = focusStates(found.element);
            const bool beside = own && !own->entered() && !found.path.isEmpty();
            const AtspiObject from = beside ? found.path.last() : found.element;
            QList<AtspiObject> below;
            if (auto inner = searchFocused(from, &below)) {
                if (beside)
                    found.path.removeLast();
                found.path += below;
                found.element = *inner;
            }
            m_lastFocused.insert(service, found);
            return found.element;
        }
        m_lastFocused.remove(service);
    }
    FoundFocus found{*window, *window, {}};
    auto focused = searchPastTheWindow(*window, &found.path, deadline);
    if (focused) {
        found.element = *focused;
        m_lastFocused.insert(service, found);
    }
    return focused;
}

std::optional<AtspiObject> AtspiBus::announcedFocus(const QString &service) {
    if (!m_focusTracker)
        return std::nullopt;
    const QList<AtspiFocusTracker::Announcement> heard = m_focusTracker->announced();
    std::optional<std::optional<AtspiObject>> front;
    for (qsizetype index = 0, checked = 0;
         index < heard.size() && checked < maxAnnouncementsChecked; ++index) {
        const AtspiObject &element = heard[index].element;
        // Another application's focus is looked at only where it may be
        // served for this one (a web view's content, whose process is no
        // application of its own on the bus).
        if (element.service != service && m_focusTracker->announcedBy(service) &&
            m_focusTracker->announcedBy(service)->order > heard[index].order)
            continue;
        ++checked;
        const std::optional<FocusStates> own = focusStates(element);
        if (!own || (!own->focused && !holdsFocus(element)))
            continue;
        AtspiObject application;
        std::optional<QList<AtspiObject>> path = ancestry(element, &application);
        if (!path || application.service != service)
            continue;
        const AtspiObject window = path->isEmpty() ? element : path->first();
        if (!front)
            front = windowWithKeyboardFocus(service, window);
        if (*front != window)
            continue;
        // A page's document announced after its field (the window came
        // back to the front) holds the field's focus still: the look goes
        // on below it, within the search's bounds.
        FoundFocus found{window, element, *path};
        if (!own->editable) {
            QList<AtspiObject> below;
            if (auto inner = searchFocused(element, &below); inner && *inner != element) {
                found.path += below;
                found.element = *inner;
            }
        }
        m_lastFocused.insert(service, found);
        return found.element;
    }
    return std::nullopt;
}

bool AtspiBus::holdsFocus(const AtspiObject &object) {
    const std::optional<quint64> bits = states(object);
    if (!bits)
        return false;
    if (*bits & (quint64(1) << stateFocused))
        return true;
    // A web view whose page another process serves (a mail composer's
    // body) says nothing of its states, not even that it shows, and its
    // page says nothing of a focus until a key reaches it. Its program's
    // word that the view took the focus is then all there is to tell: a
    // look through the window for a focus finds none, and then takes a
    // field the keys do not go to (the subject's line).
    if (*bits != 0 || !m_focusTracker)
        return false;
    const std::optional<AtspiFocusTracker::Announcement> heard =
        m_focusTracker->announcedBy(object.service);
    return heard && heard->element == object;
}

std::optional<QList<AtspiObject>> AtspiBus::ancestry(const AtspiObject &element,
                                                     AtspiObject *application) {
    QList<AtspiObject> path;
    AtspiObject at = element;
    for (int depth = 0; depth < maxAncestors; ++depth) {
        if (isApplicationRoot(at)) {
            if (application)
                *application = at;
            return path;
        }
        const std::optional<AtspiObject> up = parent(at);
        if (!up)
            return std::nullopt;
        if (at != element)
            path.prepend(at);
        at = *up;
    }
    return std::nullopt;
}

QList<AtspiObject> AtspiBus::applicationsByFocus() {
    QList<AtspiObject> all = applications();
    if (!m_focusTracker)
        return all;
    const QList<AtspiFocusTracker::Announcement> heard = m_focusTracker->announced();
    for (auto it = heard.crbegin(); it != heard.crend(); ++it) {
        const qsizetype at = all.indexOf(rootOf(it->element.service));
        if (at > 0)
            all.move(at, 0);
    }
    return all;
}

std::optional<AtspiObject> AtspiBus::searchPastTheWindow(const AtspiObject &window,
                                                         QList<AtspiObject> *path,
                                                         ColdReadDeadline &deadline) {
    // Firefox marks its window focused and nothing in it, or nothing at
    // all, for a moment after a freshly opened page took the focus, the
    // longer the busier the machine: a search that ends at the window
    // looks again, within the job's moment. A window where the focus stays
    // there through a whole moment is not waited for again until a focus
    // is found in it.
    std::optional<AtspiObject> focused = searchFocused(window, path);
    const auto atTheWindow = [&focused, &window] { return !focused || *focused == window; };
    const QString key = window.service + QLatin1Char(' ') + window.path;
    // A search the browser was too busy to answer is not one that ended at
    // the window: it waits for the browser's answer and looks again, and
    // tells nothing of where the focus stays.
    const auto answered = [this, &window, &deadline] {
        return !isUnresponsive(window.service) || answersAgainWithin(window.service, deadline);
    };
    if (atTheWindow() && !m_focusStaysAtWindow.contains(key)) {
        for (int again = 0; again < ColdReadDeadline::maxReads && atTheWindow() && answered() &&
                            !deadline.passed();
             ++again) {
            path->clear();
            focused = searchFocused(window, path);
        }
        if (atTheWindow() && !isUnresponsive(window.service))
            m_focusStaysAtWindow.insert(key);
    }
    if (!atTheWindow())
        m_focusStaysAtWindow.remove(key);
    return focused;
}

std::optional<FocusStates> AtspiBus::focusStates(const AtspiObject &object) {
    // The role comes in the same round trip: it tells how soon to look
    // below the element.
    const auto replies =
        callAll({AtspiCall{object, accessibleInterface, QStringLiteral("GetState"), {}},
                 AtspiCall{object, accessibleInterface, QStringLiteral("GetRoleName"), {}}});
    const auto bits = statesFrom(replies.value(0));
    if (!bits)
        return std::nullopt;
    const auto has = [&bits](int state) { return (*bits & (quint64(1) << state)) != 0; };
    FocusStates focus{has(stateFocused) && !has(stateDefunct), has(stateShowing), has(stateVisible),
                      has(stateManagesDescendants), has(stateEditable)};
    if (focus.managesDescendants && focus.editable) {
        const auto count = property(object, accessibleInterface, QStringLiteral("ChildCount"));
        bool ok = false;
        const qint64 number = count ? count->toLongLong(&ok) : -1;
        if (ok)
            focus.childCount = number;
    }
    const std::optional<QVariantList> role = replies.value(1);
    if (role && !role->isEmpty())
        focus.below = FocusStates::belowRole(role->first().toString(), focus.editable);
    return focus;
}

std::optional<AtspiObject> AtspiBus::searchFocused(const AtspiObject &window,
                                                   QList<AtspiObject> *path) {
    QElapsedTimer searching;
    searching.start();
    return FocusSearch::focusedElement(
        window, [](const AtspiObject &object) { return object.path; },
        [this](const AtspiObject &object) { return focusStates(object); },
        [this](const AtspiObject &object) {
            QList<AtspiObject> sameApplication;
            for (const AtspiObject &child :
                 children(object, maxChildrenSearched).value_or(QList<AtspiObject>())) {
                if (child.service == object.service)
                    sameApplication.append(child);
            }
            return sameApplication;
        },
        maxFocusSearch, path,
        [&searching] { return searching.elapsed() > maxFocusSearchTime.count(); });
}

std::optional<AtspiObject>
AtspiBus::windowWithKeyboardFocus(const QString &service,
                                  const std::optional<AtspiObject> &announcedIn) {
    const auto windows = children(rootOf(service));
    if (!windows)
        return std::nullopt;
    for (const AtspiObject &window : *windows) {
        if (hasState(window, stateActive))
            return window;
    }
    // Chromium and Electron mark none of their windows active and keep a
    // focused element in each, hidden ones too: the window system has to
    // say which one the user types in.
    const WindowSystemFocus focus =
        m_windowSystemFocus ? m_windowSystemFocus() : WindowSystemFocus{};
    if (focus.window && focus.window->ownerProcessIdentifier &&
        focus.window->ownerProcessIdentifier == processIdentifier(service))
        return windowNamedBy(*windows, *focus.window);
    if (focus.knowsEveryWindow)
        return std::nullopt;
    // A native window of a Wayland session is known to the bus alone: the
    // application says which of its windows holds the focus it announced.
    if (announcedIn && windows->contains(*announcedIn))
        return announcedIn;
    return onlyWindowWithFocusedField(*windows);
}

std::optional<AtspiObject> AtspiBus::windowNamedBy(const QList<AtspiObject> &windows,
                                                   const WindowInfo &named) {
    // Browsers give the frame the window's own title; two windows of one
    // page share it, and then only where they stand tells them apart (as
    // it does where the frame goes by another name).
    QList<AtspiObject> titled;
    if (named.name) {
        for (const AtspiObject &window : windows) {
            if (stringProperty(window, QStringLiteral("Name")) == named.name)
                titled.append(window);
        }
        if (titled.size() == 1)
            return titled.first();
    }
    if (!named.bounds)
        return std::nullopt;
    const QString componentInterface = QStringLiteral("org.a11y.atspi.Component");
    std::optional<AtspiObject> placed;
    for (const AtspiObject &window : titled.isEmpty() ? windows : titled) {
        auto extents =
            call(window, componentInterface, QStringLiteral("GetExtents"), {screenCoordinates});
        if (!extents || rectFrom(*extents) != named.bounds->toRect())
            continue;
        if (placed)
            return std::nullopt;
        placed = window;
    }
    return placed;
}

std::optional<AtspiObject> AtspiBus::onlyWindowWithFocusedField(const QList<AtspiObject> &windows) {
    std::optional<AtspiObject> holding;
    for (const AtspiObject &window : windows) {
        const auto focused = searchFocused(window);
        if (!focused || !hasState(*focused, stateEditable))
            continue;
        if (holding)
            return std::nullopt;
        holding = window;
    }
    return holding;
}

AtspiObject AtspiBus::rootOf(const QString &service) {
    return AtspiObject{service, rootPath};
}

bool AtspiBus::isApplicationRoot(const AtspiObject &object) {
    return object.path == rootPath;
}

} // namespace tovalit
