/*
 * Reads the main group of a freedesktop desktop entry and works out which program its Exec line
 * starts. read() goes line by line, unescapes each value and hands the Exec value to
 * programOfExec(). That function splits the value into words with execWords() and skips a leading
 * env command with its assignments. Only Exec, Icon and Hidden are kept; other keys and every
 * later group are ignored.
 */
#include "platform/linux/DesktopEntry.h"

#include <QFile>
#include <utility>

namespace plovermantle {
namespace {

// Undoes the escapes of a string value: \s \n \t \r \\.
QString unescapeValue(const QString &value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            result += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': result += u' '; break;
        case 'n': result += u'\n'; break;
        case 't': result += u'\t'; break;
        case 'r': result += u'\r'; break;
        // Any other escape keeps both its backslash and its character, e.g. a backslash followed
        // by a semicolon stays two characters.
        default: result += u'\\'; result += next; break;
        }
    }
    return result;
}

// Splits an Exec value into its words, honouring double quotes and the
// backslash escapes allowed inside them.
QStringList execWords(const QString &exec)
{
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        // Inside quotes, a backslash takes the next character literally and blanks belong to the
        // word. The closing quote ends the quoting but not the word, so a"b c" gives the single
        // word ab c.
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size())
                word += exec.at(++i);
            else if (c == u'"')
                quoted = false;
            else
                word += c;
        } else if (c == u' ' || c == u'\t') {
            // A run of blanks makes no empty words, but "" alone gives an empty word, since its
            // opening quote sets inWord.
            if (inWord)
                words.append(std::exchange(word, QString()));
            inWord = false;
        } else {
            inWord = true;
            if (c == u'"')
                quoted = true;
            else
                word += c;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

} // namespace

QString DesktopEntry::programOfExec(const QString &exec)
{
    const QStringList words = execWords(exec);
    qsizetype i = 0;
    // e.g. env FOO=1 BAR=2 /usr/bin/firefox %u gives /usr/bin/firefox. A word that starts with -
    // ends the assignments, so env -i firefox gives -i.
    if (i < words.size() && (words.at(i) == u"env" || words.at(i).endsWith(u"/env"))) {
        ++i;
        while (i < words.size() && words.at(i).contains(u'=') && !words.at(i).startsWith(u'-'))
            ++i;
    }
    // Empty when the value has no words, or holds only env and its assignments.
    return i < words.size() ? words.at(i) : QString();
}

std::optional<DesktopEntry> DesktopEntry::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;

    // Stays empty until the [Desktop Entry] header, so any keys before it are skipped.
    std::optional<DesktopEntry> entry;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // The main group comes first; later groups (actions) say nothing here.
            if (entry)
                break;
            // Another group header before the main group is passed over, and the main group may
            // still follow.
            if (line == u"[Desktop Entry]")
                entry.emplace();
            continue;
        }
        if (!entry)
            continue;
        // Split at the first =, so a value may itself contain =. Localised keys such as Icon[de]
        // never equal the plain key names.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = unescapeValue(line.mid(equals + 1).trimmed());
        // A repeated key overwrites the earlier one, so the last one in the group wins.
        if (key == u"Exec")
            entry->program = programOfExec(value);
        else if (key == u"Icon")
            entry->icon = value;
        else if (key == u"Hidden")
            entry->hidden = value == u"true";
    }
    return entry;
}

} // namespace plovermantle
