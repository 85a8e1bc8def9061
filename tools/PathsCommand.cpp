// sondera-catalogue paths: where the program installed beside the tool keeps
// its files.
#include "tools/Command.h"

#include "core/FileLocations.h"
#include "catalogue/CatalogueFiles.h"

#include <QCoreApplication>

namespace {

int run(const TArguments&)
{
    // The program sits beside this tool, in the same bin directory.
    // The catalogue folder the program would use without --catalogue.
    const TFileLocations locations(QCoreApplication::applicationDirPath() + QStringLiteral("/sondera"), ChosenCatalogueFolder());
    WriteStdout((locations.CatalogueFilePath(FavouritesFileName) + u'\n' + locations.CatalogueFilePath(SitesFileName) + u'\n'
                 + locations.HistoryFilePath() + u'\n' + locations.SearchHistoryFilePath() + u'\n')
                    .toUtf8());
    return 0;
}

} // namespace

TCommand PathsCommand()
{
    // The passphrase and the category are accepted and ignored, as they
    // always were: a script may pass them to every command.
    return {.Name = "paths",
            .Synopsis = "",
            .Help = "Print the favourites file, the catalogue file, the old\n"
                    "history file (only read) and the remembered searches\n"
                    "(search-history.txt) that Sondera installed beside this\n"
                    "tool uses, one per line. The catalogue files are those of\n"
                    "the folder chosen in Sondera (File > Catalogue Folder...),\n"
                    "if any.",
            .Ignored = {"--passphrase", "--category"},
            .Run = run};
}
