/*
 * Reads the tool's command line against one table of options and the commands' own descriptions,
 * and builds the help from the same two sources. The command word is found first, by commandWord,
 * because which options a line may hold depends on the command. ParseCommandLine then reads
 * options and operands, checks each value, and refuses options the command neither takes nor
 * ignores, and operand counts that differ from its synopsis. The remaining functions put text out:
 * escaped errors on standard error and checked writes on standard output.
 */
#include "tools/Command.h"

#include "core/Settings.h"
#include "catalogue/CatalogueFiles.h"

#include <cstdio>

namespace {

// Tells checkValue how to read an option's value. Min is used only by WholeNumber, and a Text
// value is never checked.
enum class TValueKind {
    None,        // a flag
    Text,
    WholeNumber, // from Min to Max
    Seconds,     // above 0, at most Max
};

// Every option of the tool, in the order of the help.
struct TOptionSpec {
    const char* Name;
    // The value's name in the help; empty for a flag.
    const char* Value;
    TValueKind Kind;
    int Min, Max;
    // Known on every command line, so that it may stand before the command
    // and be told apart from the command; a command that does not take it
    // refuses it once the line has been read ("belongs to ..."). Any other
    // option is known only to the commands that take it.
    bool Shared;
    // Its paragraph in the help, broken into lines as the help shows them.
    const char* Help;
};

// Only --category and --passphrase are shared, so only these may stand before the command word on
// every line. Min and Max matter only for the number kinds, e.g. --jobs from 1 to 64 and --timeout
// up to 3600 seconds.
const TOptionSpec OptionTable[] = {
    {"--category", "TITLE", TValueKind::Text, 0, 0, true,
     "import-opensearch, import-browser: the category that\n"
     "receives the engines."},
    {"--passphrase", "TEXT", TValueKind::Text, 0, 0, true,
     "The passphrase the file is encrypted with. Without it\n"
     "the program's own setting \"CataloguePassphrase\" is\n"
     "used, or the built-in passphrase when that is empty."},
    {"--text", "TEXT", TValueKind::Text, 0, 0, false, "check: the search text (default \"test\")."},
    {"--engine", "KEYWORD", TValueKind::Text, 0, 0, false,
     "search: an engine's keyword, or a category's keyword\n"
     "for its engines with Auto Select on; may be repeated."},
    {"--jobs", "N", TValueKind::WholeNumber, 1, 64, false, "check, search: pages loading at once (default 4)."},
    {"--timeout", "SECONDS", TValueKind::Seconds, 0, 3600, false,
     "check, search: time allowed for each engine (default\n20)."},
    {"--json", "", TValueKind::None, 0, 0, false,
     "check: one JSON array of objects with id, title,\n"
     "verdict, status, final, detail and ms instead.\n"
     "search: one JSON array of objects with title, url,\n"
     "snippet, score and engines (id, title, rank)."},
    {"--csv", "", TValueKind::None, 0, 0, false,
     "search: CSV with a header line instead: title, url,\n"
     "snippet, score, engines (as title:rank joined by \"; \")."},
};

const char* const HelpOption = "--help";
const char* const HelpOptionText = "Show this text.";

const char* const Introduction =
    "Backs up, inspects and repairs Sondera's encrypted catalogue files\n"
    "(favourites.dat and sites.dat; \"paths\" shows where they are).\n";

const char* const ExitStatusText =
    "Exit status: 0 on success; 1 when a file cannot be read, decrypted or\n"
    "written, a description or browser source is refused, or (show) holds a document the\n"
    "program would not load (with a one-line error on standard error;\n"
    "\"Invalid file format\" means the file is not a catalogue file or the\n"
    "passphrase is wrong; \"not a catalogue document\" names the XML\n"
    "error); 2 for wrong usage.\n";

// An exact, case-sensitive match on the whole name; a name with "=value" attached finds nothing,
// so the parser splits it off first.
const TOptionSpec* findOption(QStringView name)
{
    for (const TOptionSpec& o : OptionTable)
        if (name == QLatin1String(o.Name)) return &o;
    return nullptr;
}

// Lets commandWord skip an option's value. A flag or an unknown option takes none, and "--jobs=4"
// is not found at all, so it is skipped as one word.
bool takesValue(QStringView option)
{
    const TOptionSpec* o = findOption(option);
    return o && o->Kind != TValueKind::None;
}

// The word that names the command: the first that is neither an option nor
// the value of one, or the word right after "--".
QString commandWord(const QStringList& args)
{
    // Starts at 1 to pass over the program name. For "--passphrase decrypt decrypt f" the first
    // decrypt is the passphrase's value and the second is the command; a lone "-" counts as a
    // word, and an unknown "--x" is skipped without a value.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--")) return i + 1 < args.size() ? args[i + 1] : QString();
        if (takesValue(a)) {
            ++i;
            continue;
        }
        if (a.size() > 1 && a.front() == u'-') continue;
        return a;
    }
    return {};
}

// Compares the texts with qstrcmp rather than the pointers, since a command's lists and the option
// table need not share pointers.
bool listedIn(const QList<const char*>& options, const char* option)
{
    for (const char* o : options)
        if (qstrcmp(o, option) == 0) return true;
    return false;
}

bool takes(const TCommand& command, const char* option)
{
    return listedIn(command.Options, option);
}

// takes is what the command uses; accepts adds the options it lets through and ignores, which the
// parser must not refuse.
bool accepts(const TCommand& command, const char* option)
{
    return takes(command, option) || listedIn(command.Ignored, option);
}

void checkValue(const TOptionSpec& o, const QString& value)
{
    // toInt fails on anything but a whole number, so "4.5" and "" are refused, as are 0 and 65 for
    // --jobs.
    if (o.Kind == TValueKind::WholeNumber) {
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok || n < o.Min || n > o.Max)
            throw TUsageError{QStringLiteral("%1 needs a whole number from %2 to %3, not \"%4\"")
                                  .arg(QLatin1String(o.Name))
                                  .arg(o.Min)
                                  .arg(o.Max)
                                  .arg(value)};
    } else if (o.Kind == TValueKind::Seconds) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        // Written as !(number > 0) so that a NaN, which fails every comparison, is refused along
        // with 0 and negative numbers; 0.5 passes for --timeout.
        if (!ok || !(number > 0) || number > o.Max)
            throw TUsageError{QStringLiteral("%1 needs a number above 0 and at most %2, not \"%3\"")
                                  .arg(QLatin1String(o.Name), QString::number(o.Max), value)};
    }
}

// "a", "a and b", "a, b and c".
QString listed(const QStringList& words)
{
    // With fewer than two words this is the only word, or an empty string for none, since value(0)
    // falls back to an empty QString.
    if (words.size() < 2) return words.value(0);
    return words.mid(0, words.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + words.last();
}

// `text`'s lines, the first after `head` and the others indented by `indent`.
QString indented(const QString& head, int indent, const char* text)
{
    QString out = head;
    const QStringList lines = QString::fromUtf8(text).split(u'\n');
    // Every line, the last too, ends in a newline: head "X", indent 3 and "a\nb" give "Xa\n
    // b\n". The indent lines the later lines up under the first when head is that wide.
    for (qsizetype i = 0; i < lines.size(); ++i) out += (i ? QString(indent, u' ') : QString()) + lines[i] + u'\n';
    return out;
}

} // namespace

TTripleDes TArguments::Cipher() const
{
    // A given --passphrase wins even when empty ("--passphrase=" gives an empty passphrase, not
    // the setting); only an absent option falls back to the setting or its default.
    const QString passphrase =
        Has("--passphrase") ? Value("--passphrase")
                            : SettingOrDefault(CataloguePassphraseSetting, QString::fromLatin1(DefaultCataloguePassphrase));
    const TCatalogueKey key = CatalogueKey(passphrase);
    return TTripleDes(key.data());
}

const TCommand* FindCommand(const QString& name)
{
    // A linear search in help order; an empty or unknown name gives null.
    for (const TCommand& c : Commands())
        if (name == QLatin1String(c.Name)) return &c;
    return nullptr;
}

const TCommand* CommandOfCommandLine(int argc, char** argv, bool* help)
{
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    *help = false;
    // Options are not checked here, and --help anywhere before "--" sets help, even when it comes
    // after the command word.
    for (qsizetype i = 1; i < args.size() && args[i] != QLatin1String("--"); ++i)
        if (args[i] == QLatin1String(HelpOption)) *help = true;
    return FindCommand(commandWord(args));
}

TArguments ParseCommandLine(const QStringList& args, bool* help)
{
    *help = false;
    // Known before the options are read: which options there are depends
    // on it, and an option may stand before it.
    const TCommand* command = FindCommand(commandWord(args));
    TArguments parsed;
    QStringList given;
    bool optionsDone = false;
    // Options and operands may be mixed. Each word that does not start with '-' (or is just "-"),
    // and each word after "--", becomes the command while none is set, and an operand after that.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (optionsDone || a.size() < 2 || a.front() != u'-') {
            if (parsed.m_command.isEmpty()) parsed.m_command = a;
            else parsed.m_operands << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsDone = true;
            continue;
        }
        // Reading ends at once. Options before --help have been checked and may already have
        // thrown; options after it, an unknown command and the operand count are not checked.
        if (a == QLatin1String(HelpOption)) {
            *help = true;
            return parsed;
        }
        const qsizetype equals = a.indexOf(u'=');
        // A word with "=" is looked up by its part before the sign, so "--jobs=8" finds --jobs.
        const TOptionSpec* o = findOption(equals < 0 ? QStringView(a) : QStringView(a).left(equals));
        // A flag given a value, as in "--json=1", counts as an unknown option.
        if (o && equals >= 0 && o->Kind == TValueKind::None) o = nullptr;
        // Until the command is known to exist, only shared options pass; a shared option the
        // command does not take is refused after the loop with "belongs to".
        if (!o || !(o->Shared || (command && accepts(*command, o->Name))))
            throw TUsageError{QStringLiteral("unknown option %1").arg(a)};
        QString value;
        if (equals >= 0) {
            value = a.mid(equals + 1);
        } else if (o->Kind != TValueKind::None) {
            // The next word is taken whatever it looks like, so "--text -x" gives --text the value
            // "-x", and "--text --" gives it "--".
            if (++i >= args.size()) throw TUsageError{QStringLiteral("%1 needs a value").arg(QLatin1String(o->Name))};
            value = args[i];
        }
        // A flag's value stays empty and passes; a value given with "=" is checked the same as one
        // in the next word.
        checkValue(*o, value);
        // insert replaces, so Value returns the last of repeated values, while m_lists keeps them
        // all in order for Values.
        parsed.m_values.insert(QLatin1String(o->Name), value);
        parsed.m_lists[QLatin1String(o->Name)] << value;
        given << QLatin1String(o->Name);
    }
    // "sondera-catalogue --passphrase x" holds no command word and gives "no command given"; a
    // word that names no command gives "unknown command".
    if (parsed.m_command.isEmpty()) throw TUsageError{QStringLiteral("no command given")};
    if (!command) throw TUsageError{QStringLiteral("unknown command %1").arg(parsed.m_command)};
    // Shared options the command neither takes nor ignores got through the loop; the first of them
    // is refused here, naming every command that takes it, as in "--category belongs to A and B".
    for (const QString& option : std::as_const(given)) {
        const QByteArray name = option.toLatin1();
        if (accepts(*command, name.constData())) continue;
        QStringList owners;
        for (const TCommand& c : Commands())
            if (takes(c, name.constData())) owners << QLatin1String(c.Name);
        throw TUsageError{QStringLiteral("%1 belongs to %2").arg(option, listed(owners))};
    }
    // The count must match exactly: decrypt with no operand gives "decrypt takes one FILE", and a
    // command with two operands gives "takes INPUT and OUTPUT".
    if (parsed.m_operands.size() != command->Operands.size()) {
        const QStringList& operands = command->Operands;
        const QString wanted = operands.isEmpty()    ? QStringLiteral("no arguments")
            : operands.size() == 1                   ? QStringLiteral("one ") + operands.first()
                                                     : listed(operands);
        throw TUsageError{QStringLiteral("%1 takes %2").arg(parsed.m_command, wanted)};
    }
    return parsed;
}

QByteArray HelpText()
{
    const QString program = QStringLiteral("sondera-catalogue ");
    QString out;
    // "Usage: " heads only the first synopsis; each later one gets seven spaces, the same width,
    // so the program names line up.
    QString lead = QStringLiteral("Usage: ");
    for (const TCommand& c : Commands()) {
        const QString line = program + QLatin1String(c.Name) + (*c.Synopsis ? QStringLiteral(" ") : QString());
        // A synopsis's later lines are indented by 7 plus the 18 characters of the program prefix,
        // 25 in all, which puts them under the command's name.
        out += indented(lead + line, 7 + int(program.size()), c.Synopsis);
        lead = QStringLiteral("       ");
    }
    out += lead + program + QLatin1String(HelpOption) + u'\n';
    out += u'\n' + QLatin1String(Introduction) + u'\n';

    out += QStringLiteral("Commands:\n");
    for (const TCommand& c : Commands()) {
        const QString name = QLatin1String(c.Name);
        // Names too long for the column stand on a line of their own.
        out += indented(name.size() < 10 ? QStringLiteral("  ") + name.leftJustified(10)
                                         : QStringLiteral("  ") + name + u'\n' + QString(12, u' '),
                        12, c.Help);
    }
    out += QStringLiteral("\nOptions:\n");
    // Option names and their values are padded to 19 after two spaces, so every line of an
    // option's help starts at column 21.
    const auto option = [&out](const QString& name, const char* help) {
        out += indented(QStringLiteral("  ") + name.leftJustified(19), 21, help);
    };
    for (const TOptionSpec& o : OptionTable)
        option(QLatin1String(o.Name) + (*o.Value ? QStringLiteral(" ") + QLatin1String(o.Value) : QString()), o.Help);
    // --help is not in OptionTable, so it is added last, on its own.
    option(QLatin1String(HelpOption), HelpOptionText);
    out += u'\n' + QLatin1String(ExitStatusText);
    return out.toUtf8();
}

QString EscapeControls(const QString& text)
{
    QString out;
    // Only a lower bound, since every escape is longer than the character it replaces.
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\t') out += QLatin1String("\\t");
        else if (u == u'\n') out += QLatin1String("\\n");
        else if (u == u'\r') out += QLatin1String("\\r");
        else if (u < 0x20 || u == 0x7F) out += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else if (u >= 0x80 && u < 0xA0) out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else out += c;
    }
    return out;
}

void PrintError(const QString& message)
{
    std::fprintf(stderr, "sondera-catalogue: %s\n", EscapeControls(message).toLocal8Bit().constData());
}

void WriteStdout(const QByteArray& bytes)
{
    // A short write and a failed flush both count as failure, so an output error shows up while
    // the command can still throw and exit with status 1.
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) != std::size_t(bytes.size())
        || std::fflush(stdout) != 0)
        throw TFailure{QStringLiteral("cannot write to standard output")};
}
