#pragma once

#include "platform/paste_keys.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tovalit {

// A program that is no terminal yet does not paste on Ctrl+V: Emacs scrolls
// on it (its own paste is C-y; Shift+Insert yanks the clipboard too).
//
// gvim has no key that pastes at its caret in every mode: Ctrl+V starts a
// block selection (or, typing, takes the next key literally), and Debian's
// Shift+Insert pastes PRIMARY where the mouse last clicked unless it is
// typing. Which mode it is in cannot be told from outside: it gets no key.
struct ProgramPaste {
    // As the user knows it ("Emacs", not the client entry it was found by).
    QString name;
    PasteKeys keys = PasteKeys::controlV;
    // Nothing is sent: no key pastes at its caret whatever it is doing.
    bool takesNoKeys = false;
    // How the user pastes the clipboard there, where not on `keys`.
    QString ownPaste;
};

// The program among those names (window class, desktop entry, application
// id or executable, any case); nothing for a program that pastes on Ctrl+V.
std::optional<ProgramPaste> programPasteNamed(const QStringList &programNames);

// The keys the program pastes on: Ctrl+V unless it is one of those above.
PasteKeys pasteKeysOf(const QStringList &programNames);

// The program among those names where no key of ours pastes at its caret.
std::optional<ProgramPaste> programTakingNoKeys(const QStringList &programNames);
// What the user is told where such a program got the text on the
// clipboard instead.
QString takesNoKeysNotice(const ProgramPaste &program);

} // namespace tovalit
