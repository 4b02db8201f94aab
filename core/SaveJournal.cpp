#include "core/SaveJournal.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace SaveJournal {
namespace {

// The first form knew no put-off file operations; it is still read.
const QByteArray kMagicFirst("MYKOSAVEJOURNAL1");
const QByteArray kMagic("MYKOSAVEJOURNAL2");
constexpr int kStreamVersion = QDataStream::Qt_6_4;

QString Relative(const QString& folder, const QString& path) { return QDir(folder).relativeFilePath(path); }

// A path of the journal that must lie below the program folder.
bool Resolve(const QString& folder, const QString& programFolder, const QString& relative, QString& path) {
    if (relative.isEmpty()) return false;
    path = QDir::cleanPath(QDir(folder).absoluteFilePath(relative));
    const QString root = QDir::cleanPath(programFolder) + QLatin1Char('/');
    return path.startsWith(root) && !path.contains(QLatin1String("/../"));
}

// A stored field value as QVariant writes it, read back only when it is of a type that
// field values have (or none): nothing else is made from the bytes.
bool ReadValue(QDataStream& in, QVariant& value) {
    quint32 type = 0;
    qint8 isNull = 0;
    in >> type >> isNull;
    if (in.status() != QDataStream::Ok) return false;
    if (type == QMetaType::UnknownType) {
        value = QVariant();
        return true;
    }
    switch (type) {
        case QMetaType::QString:
        case QMetaType::Int:
        case QMetaType::Bool:
        case QMetaType::Double:
        case QMetaType::QDate:
        case QMetaType::QDateTime:
            break;
        default:
            return false;
    }
    const QMetaType metaType{int(type)};
    value = QVariant(metaType);
    if (!metaType.load(in, value.data()) || in.status() != QDataStream::Ok) return false;
    if (isNull) value = QVariant(metaType);
    return true;
}

}  // namespace

TFileMark MarkOf(const QString& path) {
    TFileMark mark;
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return mark;
    mark.Exists = true;
    mark.Size = qint64(info.st_size);
    mark.Modified = qint64(info.st_mtim.tv_sec) * 1000000000LL + qint64(info.st_mtim.tv_nsec);
    mark.Inode = quint64(info.st_ino);
    mark.Device = quint64(info.st_dev);
    return mark;
}

QByteArray Encode(const TJournal& journal, const QString& folder) {
    QByteArray payload;
    {
        QBuffer payloadBuffer(&payload);
        payloadBuffer.open(QIODevice::WriteOnly);
        QDataStream out(&payloadBuffer);
        out.setVersion(kStreamVersion);
        out << qint32(journal.Parts.size());
        for (const TPart& part : journal.Parts) {
            out << Relative(folder, part.File) << qint32(part.Defs.size());
            for (const TFieldDef& def : part.Defs) out << def.Name << qint32(def.DataType) << qint32(def.Size);
            out << part.Generation << qint32(part.Deleted.size());
            for (qint64 id : part.Deleted) out << id;
            for (const std::vector<TRow>* rows : {&part.Inserted, &part.Changed}) {
                out << qint32(rows->size());
                for (const TRow& row : *rows) {
                    out << row.Id << qint32(row.Values.size());
                    for (const QVariant& value : row.Values) out << value;
                }
            }
        }
        out << qint32(journal.Ops.size());
        for (const TOp& op : journal.Ops) {
            out << qint8(op.Kind) << (op.Staged.isEmpty() ? QString() : Relative(folder, op.Staged))
                << Relative(folder, op.Target) << op.Kept;
            if (op.Kept) out << op.Mark.Exists << op.Mark.Size << op.Mark.Modified << op.Mark.Inode << op.Mark.Device;
        }
    }
    QByteArray bytes = kMagic;
    QBuffer bytesBuffer(&bytes);
    bytesBuffer.open(QIODevice::Append);
    QDataStream out(&bytesBuffer);
    out.setVersion(kStreamVersion);
    out << payload << QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
    return bytes;
}

bool Decode(const QByteArray& bytes, const QString& folder, const QString& programFolder, TJournal& journal) {
    const bool first = bytes.startsWith(kMagicFirst);
    if (!first && !bytes.startsWith(kMagic)) return false;
    QByteArray payload, hash;
    {
        QDataStream in(bytes.mid(kMagic.size()));
        in.setVersion(kStreamVersion);
        in >> payload >> hash;
        if (in.status() != QDataStream::Ok || !in.atEnd()) return false;
    }
    if (hash != QCryptographicHash::hash(payload, QCryptographicHash::Sha256)) return false;
    QDataStream in(payload);
    in.setVersion(kStreamVersion);
    // No count may promise more than the bytes that are left could hold.
    const auto plausible = [&](qint32 count) { return count >= 0 && count <= payload.size(); };
    qint32 parts = 0;
    in >> parts;
    if (!plausible(parts)) return false;
    for (qint32 p = 0; p < parts && in.status() == QDataStream::Ok; ++p) {
        TPart part;
        QString relative;
        qint32 fields = 0;
        in >> relative >> fields;
        if (!Resolve(folder, programFolder, relative, part.File) || !plausible(fields) || fields == 0) return false;
        for (qint32 f = 0; f < fields; ++f) {
            TFieldDef def;
            qint32 type = 0, size = 0;
            in >> def.Name >> type >> size;
            if (type < int(TFieldType::ftString) || type > int(TFieldType::ftFloat) || size < 0) return false;
            def.DataType = TFieldType(type);
            def.Size = size;
            part.Defs.append(def);
        }
        qint32 deleted = 0;
        in >> part.Generation >> deleted;
        if (!plausible(deleted)) return false;
        for (qint32 i = 0; i < deleted; ++i) {
            qint64 id = 0;
            in >> id;
            part.Deleted.push_back(id);
        }
        for (std::vector<TRow>* rows : {&part.Inserted, &part.Changed}) {
            qint32 count = 0;
            in >> count;
            if (!plausible(count)) return false;
            for (qint32 r = 0; r < count && in.status() == QDataStream::Ok; ++r) {
                TRow row;
                qint32 values = 0;
                in >> row.Id >> values;
                if (values != fields) return false;
                row.Values.resize(values);
                for (QVariant& value : row.Values)
                    if (!ReadValue(in, value)) return false;
                rows->push_back(std::move(row));
            }
        }
        journal.Parts.append(std::move(part));
    }
    qint32 ops = 0;
    in >> ops;
    if (!plausible(ops)) return false;
    for (qint32 o = 0; o < ops && in.status() == QDataStream::Ok; ++o) {
        qint8 kind = 0;
        QString staged, target;
        TOp op;
        in >> kind >> staged >> target;
        if (!first) {
            in >> op.Kept;
            if (op.Kept) in >> op.Mark.Exists >> op.Mark.Size >> op.Mark.Modified >> op.Mark.Inode >> op.Mark.Device;
        }
        op.Kind = TOpKind(kind);
        if (op.Kind != TOpKind::Place && op.Kind != TOpKind::Remove) return false;
        if (!Resolve(folder, programFolder, target, op.Target)) return false;
        if (op.Kind == TOpKind::Place && !Resolve(folder, programFolder, staged, op.Staged)) return false;
        journal.Ops.append(op);
    }
    return in.status() == QDataStream::Ok && in.atEnd();
}

}  // namespace SaveJournal
