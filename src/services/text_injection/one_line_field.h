#pragma once

#include "models/active_interaction_context.h"
#include "services/text_injection/focused_input_context.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tovalit {

class AccessibilityClient;
class AccessibilityElement;

// A field that takes the dictation on one line. A chat program's input line
// sends each line it is given as a message of its own (HexChat and Pidgin
// at the next Return, Konversation at once, behind a warning whose button
// sends them), and a field that holds a single line drops or mangles a
// line break: the dictation's lines go in joined, as a shell's do.
class OneLineField {
public:
    OneLineField() = delete;

    // Whether the field found (`live`) says it holds one line, or the
    // program in front is such a chat program.
    static QCoro::Task<bool> holds(std::shared_ptr<AccessibilityClient> accessibility,
                                   std::optional<FocusedInputContext> live,
                                   std::optional<ActiveInteractionContext> interaction);
    // The dictation with its lines joined (InsertionPreparation::onOneLine()),
    // logged where that changed it.
    static QString joined(const QString &text);

    // Whether one of those names (window class, desktop entry, application
    // id or executable, any case) is such a chat program.
    static bool chatProgram(const QStringList &programNames);
    // Whether the element says it holds a single line of text. On the
    // accessibility thread.
    static bool saysOneLine(AccessibilityElement &element);
};

} // namespace tovalit
