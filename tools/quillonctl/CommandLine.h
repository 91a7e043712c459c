#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

namespace quillon::ctl {

// Standard output and error streams for the commands (UTF-8). Every control character
// written to them but the line feed and the tab is shown escaped (escapeControls): a text
// from a device (its name, OEMID, host name) cannot move the cursor, clear the screen, set
// the window title or hide what precedes it.
QTextStream &out();
QTextStream &err();
// Writes a drawing with cursor movements to standard output as it stands, after everything
// out() holds; the texts in it must be escaped already.
void writeTerminalDrawing(const QString &drawing);
// The text with its control characters (C0 but line feed and tab, DEL, C1, the line and
// paragraph separators and the bidirectional controls) written as "\x1b" or "\u009b", so a
// JSON line stays JSON.
QString escapeControls(const QString &text);

// --verbose, an option of every command (quillonctl takes it off the command's arguments):
// every line of a run's progress, and the SDK steps' trace lines on standard error.
void setVerbose(bool verbose);
bool verbose();

// A parsed command line: "--name value" (or "--name=value") options, "--flag" switches and
// positional words. Options a command does not know are an error, so a typo never passes
// silently; so is a value that is itself an option ("--password --all": the password was
// forgotten). A value that really starts with "--" is given as "--name=--value".
class Arguments
{
public:
    // valueOptions take a value, flagOptions do not (names without the leading "--").
    Arguments(const QStringList &args, const QStringList &valueOptions, const QStringList &flagOptions);

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    bool has(const QString &name) const;
    // "missing option --a, --b" for the required options not given; empty when all are.
    QString missing(const QStringList &required) const;
    QString value(const QString &name, const QString &defaultValue = {}) const;
    // Every value given to a repeatable option, in order.
    QStringList values(const QString &name) const;
    const QStringList &positional() const { return m_positional; }

private:
    QStringList m_flags;
    QList<QPair<QString, QString>> m_values;
    QStringList m_positional;
    QString m_error;
};

// Parses "0x1A2B" (hexadecimal) or "1234" (decimal) as an unsigned 32-bit number.
std::optional<quint32> parseAddress(const QString &text);

// Prints "quillonctl <command>: <message>" to standard error and returns the usage exit code 2.
int usageError(const QString &command, const QString &message);

} // namespace quillon::ctl
