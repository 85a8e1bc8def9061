#pragma once

#include <QString>
#include <QStringList>

class QTreeWidget;

// What a start of the program, or a search from the desktop, asks the
// running program to do: search `text` with the entries of `engines`
// (keywords, ticked together), or, without engines, act on `text` as the
// search box does. Both empty: only bring the window forward.
struct TStartRequest {
    QStringList engines;
    QString text;
    // Private Searching is to be on before anything else happens (it stays
    // on; a request without it changes nothing).
    bool privateSearching = false;
    bool operator==(const TStartRequest&) const = default;
};

// The longest search text the program takes from outside; longer text is
// cut at this many characters.
constexpr int MaxOutsideTextLength = 4096;

// `sondera [--private] [--catalogue DIR] [--engine KEYWORD]... [--selection] [TEXT...]`,
// --help, --version.
struct TCommandLine {
    enum TOutcome { Start, Help, Version, Refused };
    TOutcome outcome = Start;
    // Refused: the one line that says why.
    QString message;
    QStringList engines;
    bool selection = false;
    // --catalogue: the folder of the catalogue files for this run; empty
    // when not given.
    QString catalogue;
    // Search privately (Private Searching on).
    bool privateSearching = false;
    // Start without showing the window, for the desktop's search; the
    // window opens when something asks for it.
    bool service = false;
    // The TEXT words joined with single spaces.
    QString text;
    // False when the program was started without any argument.
    bool hasArguments = false;
};

// Reads `arguments` (the program's own path first). Qt's own options are
// not taken: every option is the program's.
TCommandLine ParseCommandLine(const QStringList& arguments);

// What --help prints.
QString CommandLineHelp();

// The text the program searches for the command line: the words, then the
// selected text (`selected`, used only with --selection), with every run of
// blanks and line breaks made one space, cut to MaxOutsideTextLength.
QString CommandLineText(const TCommandLine& line, const QString& selected);

// The one-line refusal for the first --engine keyword that no entry of
// `tree` has; empty when all are known.
QString UnknownEngineMessage(const QTreeWidget* tree, const QStringList& engines);

// Search text from outside as one line: runs of white space (line breaks
// included) and control characters become one space, the ends are trimmed,
// and the text is cut to MaxOutsideTextLength.
QString OutsideSearchText(const QString& text);
