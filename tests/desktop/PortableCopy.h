#pragma once

// Real program runs for the desktop tests: a portable copy of the built
// program in a folder of its own, with catalogue files written there.
#include "catalogue/Attributes.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/Keywords.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTreeWidget>

#include <unistd.h>

namespace portable {

// One entry of a test catalogue: under `parent`, or at the top of `tree`.
inline TCatalogueNode* addEntry(QTreeWidget* tree, TCatalogueNode* parent, const QString& title, const QString& keyword,
                                const QString& address = {})
{
    auto* n = parent ? new TCatalogueNode(parent, title) : new TCatalogueNode(tree, title);
    TMyRec rec;
    rec.Attributes = WithKeyword(CanonicalAttributes(NewId(), title, "T"), keyword);
    rec.Address = address;
    n->ImageIndex = address.isEmpty() ? ImageSection : ImageSite;
    n->SelectedIndex = address.isEmpty() ? SelectedImageSection : ImageSite;
    n->setRecord(rec);
    return n;
}

// The built program in `folder` (a hard link where the file system allows,
// else a copy): its catalogue files are the ones beside it. Returns the
// copy's path, empty on failure.
inline QString copyProgram(const QString& folder)
{
    const QString target = folder + QStringLiteral("/sondera");
    QDir().mkpath(folder);
    if (::link(SONDERA_EXECUTABLE, QFile::encodeName(target).constData()) == 0) return target;
    if (!QFile::copy(QStringLiteral(SONDERA_EXECUTABLE), target)) return {};
    QFile::setPermissions(target, QFile::permissions(QStringLiteral(SONDERA_EXECUTABLE)));
    return target;
}

// Writes the catalogue files of `tree` into `folder`, as the program would.
inline void writeCatalogue(QTreeWidget* tree, const QString& folder)
{
    TCatalogueFiles files;
    files.Open(folder + QLatin1Char('/'), QString::fromLatin1(DefaultCataloguePassphrase));
    files.Save(tree);
}

// Runs `program` with `arguments` to its end; the event loop keeps turning
// meanwhile, so a hand-over server in this process can answer.
struct TRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray out, err;
};

} // namespace portable
