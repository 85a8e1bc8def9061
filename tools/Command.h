#pragma once

// The commands of sondera-catalogue and what they share: one description per
// command (name, synopsis, help, options, operands, run), the one parser of
// the command line, the passphrase, and how a command fails. Each command
// lives in a file of its own (tools/*Command.cpp); Commands.cpp lists them
// in the order the help shows them.

#include "catalogue/Des.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Wrong usage: the message, then a pointer to --help; exit status 2.
struct TUsageError {
    QString message;
};

// A failure with a one-line message on standard error and its exit status.
struct TFailure {
    QString message;
    int status = 1;
};

// What the command line held once the parser has checked it against the
// command: the options given (the last value of a repeated option counts)
// and the operands, in order.
class TArguments {
public:
    const QString& Command() const { return m_command; }
    const QStringList& Operands() const { return m_operands; }
    const QString& Operand(qsizetype i) const { return m_operands.at(i); }
    bool Has(const char* option) const { return m_values.contains(QLatin1String(option)); }
    // The value given to `option`; `fallback` when it was not given.
    QString Value(const char* option, const QString& fallback = QString()) const
    {
        return m_values.value(QLatin1String(option), fallback);
    }
    // Every value given to `option`, in order (for options that may be
    // repeated).
    QStringList Values(const char* option) const { return m_lists.value(QLatin1String(option)); }
    // The cipher of --passphrase, else of the program's own setting
    // "CataloguePassphrase", else of the built-in passphrase.
    TTripleDes Cipher() const;

private:
    friend TArguments ParseCommandLine(const QStringList& args, bool* help);
    QString m_command;
    QStringList m_operands;
    QHash<QString, QString> m_values; // flags hold an empty value
    QHash<QString, QStringList> m_lists;
};

// What a command says about itself and what it runs.
struct TCommand {
    // The word on the command line: "decrypt", "import-browser" ...
    const char* Name;
    // Its usage after "sondera-catalogue NAME ", as the help shows it; a
    // line break goes on under the command's name.
    const char* Synopsis;
    // Its paragraph in the help's command list, broken into lines as the
    // help shows them.
    const char* Help;
    // The options it takes (see the option table in Command.cpp); any
    // other option is wrong usage.
    QList<const char*> Options = {};
    // Options it accepts and ignores.
    QList<const char*> Ignored = {};
    // Its operands, by the names the synopsis gives them; a command line
    // with another number is wrong usage.
    QStringList Operands = {};
    // Whether it runs the web engine, and so needs a GUI application object
    // made after PrepareHeadlessWebEngine.
    bool UsesWebEngine = false;
    // Runs it; returns the exit status. Failures are thrown as TFailure or
    // TUsageError.
    int (*Run)(const TArguments& args) = nullptr;
};

// Every command, in the order of the help.
const QList<TCommand>& Commands();

// The command named `name`; null when there is none.
const TCommand* FindCommand(const QString& name);

// The command a command line names, looked for before any application
// object exists: the first word that is neither an option nor an option's
// value. Null when there is none or it names no command. `help` tells
// whether --help comes before "--".
const TCommand* CommandOfCommandLine(int argc, char** argv, bool* help);

// Parses `args` (the program's arguments, the program first) against the
// commands and their options. Throws TUsageError for wrong usage; sets
// `help` when --help came first, and then checks nothing more.
TArguments ParseCommandLine(const QStringList& args, bool* help);

// The whole help text, from the commands and the option table.
QByteArray HelpText();

// `text` with control characters as escapes (\t, \n, \r, \x1b, \u009b), so
// that what a file or a server holds can never drive the terminal (colours,
// cursor moves, window titles) or break a line.
QString EscapeControls(const QString& text);

// "sondera-catalogue: MESSAGE" on standard error, escaped.
void PrintError(const QString& message);

// Writes `bytes` to standard output; TFailure when that fails.
void WriteStdout(const QByteArray& bytes);

// The commands, one file each.
TCommand DecryptCommand();
TCommand EncryptCommand();
TCommand ShowCommand();
TCommand ImportOpenSearchCommand();
TCommand ExportOpenSearchCommand();
TCommand CheckCommand();
TCommand ImportBrowserCommand();
TCommand PathsCommand();
TCommand SearchCommand();
