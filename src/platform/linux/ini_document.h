#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace tovalit {

// The text of a preferences file in the INI dialect of Qt's QSettings
// (keys without a group under "[General]", "%XX" key escapes, quoted and
// backslash-escaped values, comma lists, "@ByteArray(...)" data), read the
// way QSettings reads it, so that files written by earlier versions and
// edited by hand keep their meaning. Setting a key rewrites only that
// entry: every other entry keeps its exact text, values of kinds this
// class does not decode included. Comments are dropped, as QSettings does.
//
// It exists because QSettings cannot be trusted to write: on a full disk
// it replaces the file with a truncated one and reports success.
class IniDocument {
public:
    static IniDocument parse(const QByteArray &text);
    QByteArray toBytes() const;
    // The text parsed held lines that are neither a group, a setting, a
    // comment nor blank (garbage, another format): toBytes() leaves them
    // out.
    bool leavesTextOut() const { return m_leavesTextOut; }
    // The text's last line, without its line end, is a whole setting: a
    // key, its '=' and a value that stops neither inside a quote or an
    // escape nor before the parenthesis of a typed form. What a file put
    // in place whole ends with when its writer added no final line end.
    static bool endsInWholeSetting(const QByteArray &text);

    // A text, data, a list (QStringList) or, for a kind this class keeps
    // only as text ("@Variant(...)", "@Rect(...)" ...), an invalid QVariant.
    // Nothing when the key is missing.
    std::optional<QVariant> value(const QString &key) const;
    bool contains(const QString &key) const;
    // Every key the text holds, with its group ("group/name"), once each.
    QSet<QString> keys() const;
    void setString(const QString &key, const QString &value);
    void setData(const QString &key, const QByteArray &value);
    void remove(const QString &key);

    // The INI text of a key and of a value, as QSettings writes them.
    static QByteArray escapedKey(const QString &key);
    static QByteArray escapedString(const QString &value);
    static QByteArray escapedData(const QByteArray &value);

private:
    struct Entry {
        QString key; // with its group: "group/name"
        QByteArray keyText;
        QByteArray valueText;
    };
    struct Section {
        QString group; // empty for the keys without a group
        QByteArray header;
        QList<Entry> entries;
    };

    const Entry *find(const QString &key) const;
    void set(const QString &key, const QByteArray &valueText);

    QList<Section> m_sections;
    bool m_leavesTextOut = false;
};

} // namespace tovalit
