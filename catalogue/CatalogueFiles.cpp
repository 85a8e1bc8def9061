/*
 * Keeps the favourites file (index 0) and the sites file (index 1) in step with a QTreeWidget,
 * storing both as encrypted XML. Open derives the cipher and must come first; Load reads both
 * files, falls back to the built-in documents, and fills the tree. For each file, m_seen holds the
 * raw bytes last read or written, m_base the serialised document that merges start from, and
 * m_state and m_kept track an unreadable file and whether it has been copied aside. Save first
 * runs Update to merge outside changes into the tree, then writes both files atomically.
 */
#include "catalogue/CatalogueFiles.h"

#include "catalogue/BuiltinDocuments.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/CatalogueXml.h"
#include "catalogue/KeyDigest.h"
#include "catalogue/XmlText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTreeWidget>

TCatalogueKey CatalogueKey(const QString& passphrase)
{
    const QByteArray bytes = passphrase.toUtf8();
    // The key array is zero-initialised, then KeyFromPassphrase fills it from the passphrase's
    // UTF-8 bytes, which are passed with their length.
    TCatalogueKey key{};
    KeyFromPassphrase(key.data(), int(key.size()), std::string_view(bytes.constData(), std::size_t(bytes.size())));
    return key;
}

bool ParseCatalogueDocument(const QByteArray& text, pugi::xml_document& doc, QString* error)
{
    // The document is emptied on entry and again on every failure, so a false return never leaves
    // a partly loaded document.
    doc.reset();
    auto fail = [&](const QString& reason) {
        if (error) *error = reason;
        doc.reset();
        return false;
    };
    // pugixml reads only UTF-8, UTF-16, UTF-32 and Latin-1 by itself, and it
    // takes in documents a conforming reader refuses (a second root element,
    // content after the root, unknown entities, repeated attributes), dropping
    // what it does not understand. A document is therefore decoded and checked
    // here first; whatever is refused stands as an unreadable file, which is
    // kept aside rather than overwritten with a cut-down copy.
    QString reason;
    const std::optional<QByteArray> checked = CheckedUtf8Document(text, &reason);
    if (!checked) return fail(reason);
    const QByteArray& utf8 = *checked;
    const pugi::xml_parse_result result =
        doc.load_buffer(utf8.constData(), std::size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8);
    // result.offset counts bytes in the checked UTF-8 buffer handed to pugixml, which need not
    // match positions in `text`.
    if (!result) return fail(QStringLiteral("%1 at byte %2").arg(QString::fromUtf8(result.description())).arg(result.offset));
    if (ElementDepth(doc.document_element()) > MaxCatalogueDepth)
        return fail(QStringLiteral("elements nested deeper than %1 levels").arg(MaxCatalogueDepth));
    return true;
}

namespace {

struct TByteArrayWriter : pugi::xml_writer {
    QByteArray bytes;
    void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), qsizetype(size)); }
};

void loadFallback(pugi::xml_document& doc, const char* fallback)
{
    doc.reset();
    doc.load_string(fallback);
}

} // namespace

namespace {

// Text made only of blanks, tabs and line feeds. The reader drops such text
// as layout, so it is written as a CDATA section, which it keeps.
bool isLayoutSpace(const char* text)
{
    // Empty text is not layout space, and a carriage return also disqualifies text, since
    // serialise writes it as a reference instead.
    if (!*text) return false;
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n') return false;
    return true;
}

// Next node in document order, iteratively (documents may be deep).
pugi::xml_node nextInOrder(pugi::xml_node n, const pugi::xml_node& root)
{
    // Pre-order walk: first child, else the next sibling of the node or of its nearest ancestor
    // that has one. It stops on reaching root, so nodes outside root are never visited.
    if (n.first_child()) return n.first_child();
    while (n && n != root) {
        if (n.next_sibling()) return n.next_sibling();
        n = n.parent();
    }
    return pugi::xml_node();
}

bool hasLayoutSpaceText(const pugi::xml_document& doc)
{
    for (pugi::xml_node n = doc.first_child(); n; n = nextInOrder(n, doc))
        if (n.type() == pugi::node_pcdata && isLayoutSpace(n.value())) return true;
    return false;
}

void keepLayoutSpaceText(pugi::xml_document& doc)
{
    for (pugi::xml_node n = doc.first_child(); n;) {
        // The successor is taken before n may be removed. A text node has no children, so its
        // successor is a sibling or an ancestor's sibling, and swapping n leaves that node in
        // place.
        const pugi::xml_node next = nextInOrder(n, doc);
        if (n.type() == pugi::node_pcdata && isLayoutSpace(n.value())) {
            pugi::xml_node parent = n.parent();
            parent.insert_child_before(pugi::node_cdata, n).set_value(n.value());
            parent.remove_child(n);
        }
        n = next;
    }
}

QByteArray serialise(const pugi::xml_document& doc)
{
    TByteArrayWriter writer;
    doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    // The serialiser leaves a carriage return in element text as it is, and
    // the reader turns it into a line feed; as a reference it survives.
    // Attribute values come out escaped already, and nothing else in these
    // documents can hold one.
    writer.bytes.replace('\r', "&#13;");
    return writer.bytes;
}

} // namespace

QByteArray SerialiseCatalogueDocument(const pugi::xml_document& doc)
{
    // The copy is made only when some text would otherwise be lost; the caller's document is left
    // untouched either way.
    if (!hasLayoutSpaceText(doc)) return serialise(doc);
    pugi::xml_document copy;
    copy.reset(doc);
    keepLayoutSpaceText(copy);
    return serialise(copy);
}

TCatalogueFileState ReadCatalogueFile(const QString& path, const TTripleDes& cipher, pugi::xml_document& doc,
                                      QByteArray* bytes)
{
    doc.reset();
    if (bytes) bytes->clear();
    // Only a path that does not exist counts as Missing. A failure to open, read, decrypt or
    // parse, or an exception, gives Unreadable.
    if (!QFileInfo::exists(path)) return TCatalogueFileState::Missing;
    try {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray encrypted = file.readAll();
            if (file.error() == QFileDevice::NoError) {
                // The raw bytes are handed back before decryption, so even an unreadable file's
                // bytes reach m_seen, and Update can tell whether that file has changed since.
                if (bytes) *bytes = encrypted;
                const QByteArray plain = DecryptCatalogueBytes(encrypted, cipher);
                if (ParseCatalogueDocument(plain, doc)) return TCatalogueFileState::Loaded;
            }
        }
    } catch (const std::exception& e) {
        qWarning("Reading catalogue file %s: %s", qPrintable(path), e.what());
    }
    doc.reset();
    return TCatalogueFileState::Unreadable;
}

TCatalogueFileState LoadCatalogueDocument(const QString& path, const TTripleDes& cipher, const char* fallback,
                                          pugi::xml_document& doc)
{
    const TCatalogueFileState state = ReadCatalogueFile(path, cipher, doc);
    // Not there, or not a catalogue file: the built-in document stands in.
    if (state != TCatalogueFileState::Loaded) loadFallback(doc, fallback);
    return state;
}

void WriteFileAtomically(const QString& path, const QByteArray& data)
{
    // QSaveFile writes to a temporary file and replaces `path` only on commit(). cancelWriting()
    // discards the temporary, so a failed open or a short write leaves the old file as it was.
    QSaveFile file(path);
    auto fail = [&](const QString& cause) {
        file.cancelWriting();
        return ECatalogueSaveError(QStringLiteral("Cannot save \"%1\": %2").arg(QDir::toNativeSeparators(path), cause));
    };
    if (!file.open(QIODevice::WriteOnly)) throw fail(file.errorString());
    if (file.write(data) != data.size()) throw fail(file.errorString());
    if (!file.commit()) throw ECatalogueSaveError(QStringLiteral("Cannot save \"%1\": %2")
                                                      .arg(QDir::toNativeSeparators(path), file.errorString()));
}

QString KeepUnreadableFile(const QString& path)
{
    QString aside = path + QStringLiteral(".unreadable");
    // The first free name wins: path.unreadable, then path.unreadable.1, .2 and so on. The
    // isSymLink test also skips a dangling link, which exists() reports as absent.
    for (int n = 1; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = path + QStringLiteral(".unreadable.%1").arg(n);
    // A copy rather than a move: the original stays in place until the new
    // file has been written in full.
    if (!QFile::copy(path, aside))
        throw ECatalogueSaveError(QStringLiteral("Cannot keep the unreadable file \"%1\" as \"%2\"; nothing was saved.")
                                      .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(aside)));
    return aside;
}

void TCatalogueFiles::Open(const QString& directory, const QString& passphrase)
{
    m_directory = directory;
    // Both m_kept flags are cleared for the new directory; the next Load sets m_state, m_seen and
    // m_base.
    m_kept[0] = m_kept[1] = false;
    if (!m_directory.endsWith(u'/')) m_directory += u'/';
    const TCatalogueKey key = CatalogueKey(passphrase);
    m_cipher.emplace(key.data());
}

void TCatalogueFiles::Load(QTreeWidget* tree)
{
    if (!m_cipher) throw std::logic_error("TCatalogueFiles::Load before Open");
    tree->clear();
    const char* fallbacks[2] = {FavouritesDefault, CatalogueDefault};
    for (int which = 0; which < 2; ++which) {
        pugi::xml_document doc;
        // m_seen gets the file's raw bytes, which are empty when the file is missing. m_base gets
        // the serialised document actually shown, which is the built-in one when the file did not
        // load.
        m_state[which] = ReadCatalogueFile(pathOf(which), *m_cipher, doc, &m_seen[which]);
        if (m_state[which] != TCatalogueFileState::Loaded) loadFallback(doc, fallbacks[which]);
        m_base[which] = SerialiseCatalogueDocument(doc);
        BuildTreeFromXml(doc.document_element(), tree, nullptr);
    }
}

void TCatalogueFiles::documentsOf(QTreeWidget* tree, pugi::xml_document (&docs)[2]) const
{
    docs[0].reset();
    // Top-level item 0 is read as favourites and item 1 as sites; the final argument is true only
    // for favourites.
    docs[0].load_string("<sites></sites>");
    BuildXmlFromTree(docs[0].document_element(), asNode(tree->topLevelItem(0)), true);
    docs[1].reset();
    docs[1].load_string("<sites></sites>");
    BuildXmlFromTree(docs[1].document_element(), asNode(tree->topLevelItem(1)), false);
}

void TCatalogueFiles::rebuild(QTreeWidget* tree, const pugi::xml_document (&docs)[2]) const
{
    tree->clear();
    BuildTreeFromXml(docs[0].document_element(), tree, nullptr);
    BuildTreeFromXml(docs[1].document_element(), tree, nullptr);
}

TDiskUpdate TCatalogueFiles::Update(QTreeWidget* tree, bool merge)
{
    if (!m_cipher) throw std::logic_error("TCatalogueFiles::Update before Open");
    TDiskUpdate update;
    pugi::xml_document disk[2];
    QByteArray bytes[2];
    bool changed[2] = {false, false};
    for (int which = 0; which < 2; ++which) {
        const TCatalogueFileState state = ReadCatalogueFile(pathOf(which), *m_cipher, disk[which], &bytes[which]);
        // A missing file, or one whose bytes equal m_seen, is left alone. So a file that was
        // already unreadable at Load and has not changed since does not block an update.
        if (state == TCatalogueFileState::Missing || bytes[which] == m_seen[which]) continue;
        if (state == TCatalogueFileState::Unreadable) {
            // Never taken for the catalogue, never merged: wait for the rest.
            update.waiting = true;
            update.unreadable = pathOf(which);
            // Returning here leaves the tree and all recorded state untouched, even when the other
            // file also changed.
            return update;
        }
        changed[which] = true;
    }
    // Nothing differs from what was last seen, so update.changed stays false and the tree is not
    // rebuilt.
    if (!changed[0] && !changed[1]) return update;

    pugi::xml_document ours[2];
    documentsOf(tree, ours);
    pugi::xml_document result[2];
    for (int which = 0; which < 2; ++which) {
        if (!changed[which]) {
            result[which].reset(ours[which]);
            continue;
        }
        if (merge) {
            pugi::xml_document base;
            // The last base is reparsed as the common ancestor of the tree's version and the
            // file's version for a three-way merge. Conflicts add up across both files, and
            // byPosition is set if either merge reports it.
            ParseCatalogueDocument(m_base[which], base);
            const TMergeOutcome outcome = MergeCatalogueDocuments(base, ours[which], disk[which], result[which]);
            update.outcome.conflicts += outcome.conflicts;
            update.outcome.byPosition = update.outcome.byPosition || outcome.byPosition;
        } else {
            // Without merge, the file's content replaces this side of the tree outright.
            result[which].reset(disk[which]);
        }
        // What the file holds is what later changes here are measured from.
        m_seen[which] = bytes[which];
        // m_base takes the file's document, not the merged result, so the tree's own edits are
        // still differences from the base in the next merge.
        m_base[which] = SerialiseCatalogueDocument(disk[which]);
        m_state[which] = TCatalogueFileState::Loaded;
        m_kept[which] = false;
    }
    rebuild(tree, result);
    update.changed = true;
    return update;
}

TMergeOutcome TCatalogueFiles::MergeCopy(QTreeWidget* tree, const QString& path)
{
    if (!m_cipher) throw std::logic_error("TCatalogueFiles::MergeCopy before Open");
    pugi::xml_document copy;
    if (ReadCatalogueFile(path, *m_cipher, copy) != TCatalogueFileState::Loaded)
        throw ECatalogueSaveError(QStringLiteral("Cannot read \"%1\"; nothing was merged.").arg(QDir::toNativeSeparators(path)));
    // The target side is chosen by file name alone. A name starting with "sites" in any letter
    // case, such as "Sites.bak", merges into index 1, and any other name merges into favourites.
    const int which = QFileInfo(path).fileName().startsWith(QStringLiteral("sites"), Qt::CaseInsensitive) ? 1 : 0;
    pugi::xml_document docs[2];
    documentsOf(tree, docs);
    const TMergeOutcome outcome = AddMissingEntries(copy, docs[which]);
    // Entries are only added to the tree, never written to disk. The tree is rebuilt only when at
    // least one entry was added, and m_seen and m_base stay as they were.
    if (outcome.added > 0) rebuild(tree, docs);
    return outcome;
}

void TCatalogueFiles::saveOne(int which, const QString& path, const QByteArray& plain)
{
    const QByteArray encrypted = EncryptCatalogueBytes(plain, *m_cipher);
    // An unreadable file is copied aside once, before its first overwrite. m_kept stays set if the
    // write below throws, so a retry does not make a second copy.
    if (m_state[which] == TCatalogueFileState::Unreadable && !m_kept[which] && QFileInfo::exists(path)) {
        KeepUnreadableFile(path);
        m_kept[which] = true;
    }
    WriteFileAtomically(path, encrypted);
    // From now on the file is the program's own.
    m_state[which] = TCatalogueFileState::Loaded;
    m_kept[which] = false;
    // Recording exactly the bytes written lets the next Update skip this file unless something
    // else rewrites it.
    m_seen[which] = encrypted;
    m_base[which] = plain;
}

void TCatalogueFiles::Save(QTreeWidget* tree, TDiskUpdate* outcome)
{
    if (!m_cipher) throw std::logic_error("TCatalogueFiles::Save before Open");
    // A save never replaces what it has not seen.
    const TDiskUpdate update = Update(tree, true);
    if (outcome) *outcome = update;
    if (update.waiting)
        throw ECatalogueSaveError(QStringLiteral("Cannot save \"%1\": another program is changing it; nothing was saved. "
                                                 "Try again in a moment.")
                                      .arg(QDir::toNativeSeparators(update.unreadable)));
    // After Update the tree already holds any outside changes, so the documents built below
    // include them along with the tree's own edits.
    auto firstNode = asNode(tree->topLevelItem(0));
    auto secondNode = asNode(tree->topLevelItem(1));

    pugi::xml_document doc;
    doc.load_string("<sites></sites>");
    BuildXmlFromTree(doc.document_element(), firstNode, true);
    const QByteArray favourites = SerialiseCatalogueDocument(doc);
    const int favouritesDepth = ElementDepth(doc.document_element());

    doc.reset();
    doc.load_string("<sites></sites>");
    BuildXmlFromTree(doc.document_element(), secondNode, false);
    const QByteArray sites = SerialiseCatalogueDocument(doc);
    // Nothing is written that the next start would refuse to read.
    if (favouritesDepth > MaxCatalogueDepth || ElementDepth(doc.document_element()) > MaxCatalogueDepth)
        throw ECatalogueSaveError(QStringLiteral("Cannot save \"%1\": entries are nested deeper than %2 levels; nothing was saved.")
                                      .arg(QDir::toNativeSeparators(favouritesDepth > MaxCatalogueDepth ? FavouritesPath() : SitesPath()))
                                      .arg(MaxCatalogueDepth));

    // Both depths have been checked before either file is written. Favourites is written first,
    // and each saveOne records its state only after its own write succeeds. So if the sites write
    // throws, the favourites file stays saved and recorded, while the sites file keeps its old
    // state.
    saveOne(0, FavouritesPath(), favourites);
    saveOne(1, SitesPath(), sites);
}
