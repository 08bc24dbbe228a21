#pragma once

#include "models/active_interaction_context.h"
#include "services/text_injection/focused_input_context.h"
#include "services/text_injection/insertion_preparation.h"

#include <QString>

#include <optional>

namespace tovalit {

// The log lines of an insertion into a focused field, each under its
// area ("insert.result", "insert.observe" …). Built in plain functions:
// GCC 12 miscompiles capturing lambdas inside coroutine bodies.
class InsertionLog {
public:
    InsertionLog() = delete;

    static void path(const QString &message);
    static void observed(const QString &message);
    static void liveContextUnavailable(std::optional<qint32> processIdentifier, QString error);
    // What the insertion starts from: the text, the field as read now and
    // as the capture at the start saw it.
    static void start(bool trusted, QString input, std::optional<FocusedInputContext> live,
                      std::optional<ActiveInteractionContext> interactionContext);
    static void prepared(PreparationSource source, QString text,
                         std::optional<AccessibilityRange> effectiveSelection, bool expanded);
    static void verified(QString expected);
    static void observedChange(QString current, QString expected);
    static void headStart(QString text);
    static void unwidened(QString text);
};

} // namespace tovalit
