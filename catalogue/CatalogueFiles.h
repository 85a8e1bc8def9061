#pragma once

#include "catalogue/CatalogueMerge.h"
#include "catalogue/CipherStream.h"

#include <QString>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>

class QTreeWidget;

// The passphrase the catalogue key is derived from, and the setting that can
// replace it.
inline constexpr char DefaultCataloguePassphrase[] = "Vq7#Lm2!xR9pT";
inline const QString CataloguePassphraseSetting = QStringLiteral("CataloguePassphrase");

inline const QString FavouritesFileName = QStringLiteral("favourites.dat");
inline const QString SitesFileName = QStringLiteral("sites.dat");

// Raised when a catalogue file cannot be written; the text names the file
// and the cause.
class ECatalogueSaveError : public std::runtime_error {
public:
    explicit ECatalogueSaveError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The 16-byte key for a passphrase (its UTF-8 bytes).
TCatalogueKey CatalogueKey(const QString& passphrase);

// Parses decrypted catalogue bytes, with the encoding the document declares.
// False, with a one-line reason in *error, for bytes that are not valid in
// that encoding, text that a conforming XML reader refuses (see
// CheckXmlWellFormed), or elements nested deeper than MaxCatalogueDepth.
bool ParseCatalogueDocument(const QByteArray& text, pugi::xml_document& doc, QString* error = nullptr);

// The byte form the program writes: UTF-8, no indentation (indenting would
// add white space to the text of a site that has children).
QByteArray SerialiseCatalogueDocument(const pugi::xml_document& doc);

enum class TCatalogueFileState {
    Missing,     // no file: the built-in document stands in
    Loaded,      // read from the file
    Unreadable,  // the file exists but could not be read, decrypted or parsed
};

// Loads one catalogue file into `doc`; on any failure `doc` holds `fallback`.
TCatalogueFileState LoadCatalogueDocument(const QString& path, const TTripleDes& cipher, const char* fallback,
                                          pugi::xml_document& doc);

// Replaces `path` with `data` through a temporary file in the same directory,
// flushed and then renamed over the old file, so the old file stays intact
// when anything goes wrong. Raises ECatalogueSaveError.
void WriteFileAtomically(const QString& path, const QByteArray& data);

// Copies `path` to the first free name of "<path>.unreadable",
// "<path>.unreadable.1", ... and returns that name. Raises ECatalogueSaveError.
QString KeepUnreadableFile(const QString& path);

// Reads one catalogue file in full into `doc` and its bytes into *bytes:
// Loaded, Missing (nothing read) or Unreadable (`doc` is then empty).
TCatalogueFileState ReadCatalogueFile(const QString& path, const TTripleDes& cipher, pugi::xml_document& doc,
                                      QByteArray* bytes = nullptr);

// What TCatalogueFiles::Update found on disk.
struct TDiskUpdate {
    // A file changed since it was last loaded or saved, and the tree now
    // holds what it holds.
    bool changed = false;
    // A changed file does not decrypt or parse (yet: a sync tool may still
    // be writing it); nothing was touched. `unreadable` names it.
    bool waiting = false;
    QString unreadable;
    // Unsaved changes in the tree were merged with the file's content.
    TMergeOutcome outcome;
};

// The two catalogue files of one directory, with the key they are encrypted
// with and what start-up found on disk. The files may change under the
// program (another machine's save carried by a sync tool): what was last
// loaded or saved is kept, so that such a change is noticed, merged with the
// changes made here, and never overwritten unseen.
class TCatalogueFiles {
public:
    // Derives the key; done once, whether or not the files exist.
    void Open(const QString& directory, const QString& passphrase);
    bool IsOpen() const { return m_cipher.has_value(); }

    // Clears `tree` and appends the Favourites document's top-level nodes,
    // then the catalogue's. Each file falls back to its built-in document on
    // its own, silently.
    void Load(QTreeWidget* tree);

    // Writes the first top-level node to the favourites file and every later
    // one to the sites file, favourites first. A file that was unreadable at
    // start-up is kept under a new name before it is replaced.
    // A file that changed on disk since it was last loaded or saved is first
    // merged into the tree (see Update); one that does not read completely
    // stops the save with ECatalogueSaveError, nothing written.
    // *outcome, when given, receives what such a merge did.
    void Save(QTreeWidget* tree, TDiskUpdate* outcome = nullptr);

    // Reads both files. Where one differs from what was last loaded or
    // saved and reads completely, the tree is rebuilt: without `merge` from
    // the file's content, with `merge` from the file's content plus the
    // changes the tree holds since the last load or save. A file that
    // vanished is left alone (the next save writes it again).
    TDiskUpdate Update(QTreeWidget* tree, bool merge);

    // Adds to the tree the entries of the conflict copy at `path` that it
    // lacks (into the favourites or the catalogue part, by the copy's name).
    // Raises ECatalogueSaveError when the copy does not read.
    TMergeOutcome MergeCopy(QTreeWidget* tree, const QString& path);

    QString FavouritesPath() const { return m_directory + FavouritesFileName; }
    QString SitesPath() const { return m_directory + SitesFileName; }
    TCatalogueFileState FavouritesState() const { return m_state[0]; }
    TCatalogueFileState SitesState() const { return m_state[1]; }

    QString Directory() const { return m_directory; }

private:
    void saveOne(int which, const QString& path, const QByteArray& plain);
    QString pathOf(int which) const { return which == 0 ? FavouritesPath() : SitesPath(); }
    // The tree's two parts as documents.
    void documentsOf(QTreeWidget* tree, pugi::xml_document (&docs)[2]) const;
    void rebuild(QTreeWidget* tree, const pugi::xml_document (&docs)[2]) const;

    QString m_directory;  // ends with a separator
    std::optional<TTripleDes> m_cipher;
    TCatalogueFileState m_state[2] = {TCatalogueFileState::Missing, TCatalogueFileState::Missing};
    // An unreadable file already copied aside by an earlier, failed save.
    bool m_kept[2] = {false, false};
    // Each file's bytes as last read or written (empty when it was missing),
    // and its document then: the common ancestor of a merge.
    QByteArray m_seen[2];
    QByteArray m_base[2];
};
