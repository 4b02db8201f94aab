#pragma once
// The journal of a save unit (core/SaveUnit): the whole save written down in one file before
// any table file or picture of it is touched, so that the next start can make it again. Its
// paths are kept relative to the database folder, and a journal that names anything outside
// the program folder is no journal.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

#include <vector>

#include "platform/DataSetTypes.h"

namespace SaveJournal {

struct TRow {
    qint64 Id = 0;
    QVector<QVariant> Values;
};

// One table file's part: its changes by record id, made against one generation of the file.
struct TPart {
    QString File;  // absolute
    TFieldDefs Defs;
    qint64 Generation = 0;
    std::vector<qint64> Deleted;
    std::vector<TRow> Inserted, Changed;
};

// What a path held when a file operation was put off: a later save that puts a file there,
// or removes it, changes it.
struct TFileMark {
    bool Exists = false;
    qint64 Size = 0;
    qint64 Modified = 0;  // nanoseconds
    quint64 Inode = 0;
    quint64 Device = 0;
    bool operator==(const TFileMark&) const = default;
};
TFileMark MarkOf(const QString& path);

enum class TOpKind : qint8 { Place = 1, Remove = 2 };

struct TOp {
    TOpKind Kind = TOpKind::Place;
    QString Staged;  // absolute; Place only
    QString Target;  // absolute
    QString FailureText;  // not written down
    // An operation that failed and was put off: done later only while Target is as marked.
    bool Kept = false;
    TFileMark Mark;
};

struct TJournal {
    QList<TPart> Parts;
    QList<TOp> Ops;
};

// The journal's bytes, its paths relative to folder (the database folder).
QByteArray Encode(const TJournal& journal, const QString& folder);
// False when the bytes are not one whole journal (a checksum guards it), or when a path it
// names lies outside programFolder.
bool Decode(const QByteArray& bytes, const QString& folder, const QString& programFolder, TJournal& journal);

}  // namespace SaveJournal
