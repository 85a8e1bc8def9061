/*
 * Builds the list of commands once, on the first call, from each command's function; its order is
 * that of the help and of every lookup.
 */
#include "tools/Command.h"

const QList<TCommand>& Commands()
{
    static const QList<TCommand> all{DecryptCommand(),         EncryptCommand(), ShowCommand(),
                                     ImportOpenSearchCommand(), ExportOpenSearchCommand(), CheckCommand(),
                                     ImportBrowserCommand(),    SearchCommand(), PathsCommand()};
    return all;
}
