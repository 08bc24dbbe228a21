#include "services/text_injection/program_paste_keys.h"

namespace tovalit {

namespace {

// The name without a desktop entry's suffix or a folder, in lower case.
QString baseName(QString name) {
    name = name.trimmed().toLower();
    if (name.endsWith(QStringLiteral(".desktop")))
        name.chop(8);
    return name.mid(name.lastIndexOf(u'/') + 1);
}

// The program's own name: the last part of an application id, without a
// desktop entry's suffix or a version ("emacs-gtk", "emacs28").
QString programName(const QString &name) {
    const QString base = baseName(name);
    return base.mid(base.lastIndexOf(u'.') + 1);
}

// Its window class and desktop entry, and Debian's executables of it.
bool isGvim(const QString &base) {
    static const QStringList names = {QStringLiteral("gvim"), QStringLiteral("vim.gtk3"),
                                      QStringLiteral("vim.gtk"), QStringLiteral("vim.motif"),
                                      QStringLiteral("org.vim.gvim")};
    return names.contains(base);
}

bool isEmacs(const QString &name) {
    static const QStringList names = {QStringLiteral("emacs"), QStringLiteral("emacsclient")};
    if (names.contains(name))
        return true;
    // Debian's builds and versioned names: emacs-gtk, emacs-lucid, emacs28.
    if (!name.startsWith(QStringLiteral("emacs")))
        return false;
    const QString rest = name.mid(5);
    return rest.startsWith(u'-') || (!rest.isEmpty() && rest.front().isDigit());
}

} // namespace

std::optional<ProgramPaste> programPasteNamed(const QStringList &programNames) {
    for (const QString &name : programNames) {
        if (isEmacs(programName(name)))
            return ProgramPaste{QStringLiteral("Emacs"), PasteKeys::shiftInsert, false, QString()};
        if (isGvim(baseName(name)))
            return ProgramPaste{QStringLiteral("GVim"), PasteKeys::shiftInsert, true,
                                QStringLiteral("\"+p")};
    }
    return std::nullopt;
}

PasteKeys pasteKeysOf(const QStringList &programNames) {
    const std::optional<ProgramPaste> program = programPasteNamed(programNames);
    return program ? program->keys : PasteKeys::controlV;
}

std::optional<ProgramPaste> programTakingNoKeys(const QStringList &programNames) {
    const std::optional<ProgramPaste> program = programPasteNamed(programNames);
    if (!program || !program->takesNoKeys)
        return std::nullopt;
    return program;
}

QString takesNoKeysNotice(const ProgramPaste &program) {
    return QStringLiteral("%1 中没有能始终粘贴到光标处的按键，未粘贴；文本已复制到剪贴板，"
                          "请在 %1 中用 %2 粘贴")
        .arg(program.name, program.ownPaste);
}

} // namespace tovalit
