#pragma once

#include <QString>

// Makes a directory refuse new files, also for root (which ignores the mode
// bits) by marking it immutable as well. False when this system cannot do
// that (no such flag on the file system, or no right to set it).
bool MakeFolderReadOnly(const QString& dir);

// Undoes MakeFolderReadOnly, so the directory can be written and removed.
void MakeFolderWritable(const QString& dir);

// A directory made read-only for the life of the object.
class TReadOnlyFolder {
public:
    explicit TReadOnlyFolder(const QString& dir) : m_dir(dir), m_readOnly(MakeFolderReadOnly(dir)) {}
    ~TReadOnlyFolder() { MakeFolderWritable(m_dir); }
    TReadOnlyFolder(const TReadOnlyFolder&) = delete;
    TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;
    // False when the directory could not be made read-only.
    bool isReadOnly() const { return m_readOnly; }

private:
    QString m_dir;
    bool m_readOnly;
};
