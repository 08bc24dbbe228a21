/*
 * Decides whether the dictation must go in on one line and joins its lines when it must. holds()
 * first compares the interaction's bundle id and application name with a short list of chat
 * programs. Only when none matches does it ask the live field's accessibility element, whose
 * attribute is read on the accessibility thread. Without a live field, the answer is false.
 */
#include "services/text_injection/one_line_field.h"

#include "platform/accessibility_client.h"
#include "platform/accessibility_element.h"
#include "platform/accessibility_thread.h"
#include "services/settings/tovalit_debug_logger.h"
#include "services/text_injection/insertion_preparation.h"

namespace tovalit {

namespace {

// Not a coroutine: GCC 12 mishandles a lambda made in one.
QCoro::Task<bool> saysOneLineOnItsThread(std::shared_ptr<AccessibilityClient> accessibility,
                                         AccessibilityElementRef element) {
    // The element is captured by value, so the lambda does not refer to this function's parameter
    // after it returns.
    return accessibility->thread().run([element] { return OneLineField::saysOneLine(*element); });
}

} // namespace

QCoro::Task<bool> OneLineField::holds(std::shared_ptr<AccessibilityClient> accessibility,
                                      std::optional<FocusedInputContext> live,
                                      std::optional<ActiveInteractionContext> interaction) {
    if (interaction && chatProgram({interaction->bundleID, interaction->appName}))
        co_return true;
    if (!live)
        co_return false;
    const bool says = co_await saysOneLineOnItsThread(std::move(accessibility), live->element);
    co_return says;
}

QString OneLineField::joined(const QString &text) {
    QString joined = InsertionPreparation::onOneLine(text);
    if (joined != text)
        TovalitDebugLogger::log(QStringLiteral("insert.prepare"),
                                QStringLiteral("lines joined | field=one-line"));
    return joined;
}

bool OneLineField::chatProgram(const QStringList &programNames) {
    static const QStringList programs = {QStringLiteral("hexchat"), QStringLiteral("konversation"),
                                         QStringLiteral("pidgin")};
    for (const QString &each : programNames) {
        // For example, "/usr/share/applications/org.kde.Konversation.desktop" is lowercased, loses
        // ".desktop", and is cut after the last '/' to "org.kde.konversation". Its last dotted
        // part "konversation" is in the list.
        QString name = each.trimmed().toLower();
        if (name.endsWith(QStringLiteral(".desktop")))
            name.chop(8);
        name = name.mid(name.lastIndexOf(u'/') + 1);
        // An application id names the program in its last part
        // ("io.github.hexchat").
        if (programs.contains(name) || programs.contains(name.mid(name.lastIndexOf(u'.') + 1)))
            return true;
    }
    return false;
}

bool OneLineField::saysOneLine(AccessibilityElement &element) {
    // Only an attribute value reading exactly "true" counts. Any other text, such as "1" or
    // "True", gives false.
    return accessibilityValueAs<QString>(element.attributeValue(ax::singleLine)) ==
           QStringLiteral("true");
}

} // namespace tovalit
