#pragma once

#include <memory>
#include <optional>

#include <QFile>
#include <QString>
#include <QStringList>

namespace update {

// A folder held open, below which every path is walked one step at a time and no step may
// be a link (symbolic link, junction or other reparse point): what is written or read
// through it stays inside the very folder that was opened, whatever another process puts
// in the tree meanwhile. Paths are given as their steps ("a/b/c.txt" is {"a", "b", "c.txt"}).
class SafeFolder
{
public:
    // Makes a new folder inside `parent` under a name no one chose before ("<prefix>XXXXXX",
    // created exclusively, open to the current user only) and opens it.
    static std::unique_ptr<SafeFolder> make_fresh(const QString &parent, const QString &prefix, QString *error);
    // Opens an existing folder; fails when `path` itself is a link.
    static std::unique_ptr<SafeFolder> open(const QString &path, QString *error);

    ~SafeFolder();
    SafeFolder(const SafeFolder &) = delete;
    SafeFolder &operator=(const SafeFolder &) = delete;

    QString path() const { return m_path; }

    // Makes the folders of `steps` that are missing; an existing step must be a folder.
    bool make_folders(const QStringList &steps, QString *error);
    // Creates the file `steps` (its folders must exist); fails when anything has the name.
    bool create_file(const QStringList &steps, QFile &file, QString *error);
    // Opens the file `steps` for reading.
    bool open_file(const QStringList &steps, QFile &file, QString *error);
    // Sets the modification time and, when given, the mode of a file opened here, all its
    // data written. Done on the open file, never by name.
    static bool finish_file(QFile &file, const QDateTime &modified, std::optional<QFile::Permissions> mode,
                            QString *error);

private:
    SafeFolder() = default;
#ifdef Q_OS_WIN
    bool check_steps(const QStringList &steps, int count, QString *error) const;
#else
    // The folder holding `steps`' last step, kept open by this object (not to be closed).
    int open_parent(const QStringList &steps, QString *error);
    int m_fd = -1;
    // The folder last opened below this one, kept open: entries come folder by folder.
    QStringList m_last_steps;
    int m_last_fd = -1;
#endif
    QString m_path;
};

} // namespace update
