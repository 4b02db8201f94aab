// Save journal decoder, read at every start: any bytes either decode to a journal whose every
// path lies inside the program folder and whose rows fit their fields, or are refused. A
// journal read is written again to the same journal.
//
// The first byte chooses the form: odd, the rest is the journal's inside, sealed here with the
// magic and the checksum (bit 1 chooses the first or the second form) so that the decoder
// reads on past its checks; even, the rest is taken as it is.
#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>

#include <cstdint>
#include <cstdlib>

#include "core/SaveJournal.h"

namespace {

QByteArray Sealed(const QByteArray& inside, bool firstForm) {
    QByteArray bytes(firstForm ? "MYKOSAVEJOURNAL1" : "MYKOSAVEJOURNAL2");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::Append);
    QDataStream out(&buffer);
    out.setVersion(QDataStream::Qt_6_4);
    out << inside << QCryptographicHash::hash(inside, QCryptographicHash::Sha256);
    return bytes;
}

void CheckInside(const SaveJournal::TJournal& journal, const QString& program) {
    for (const SaveJournal::TPart& part : journal.Parts) {
        if (!part.File.startsWith(program) || part.File.contains(QLatin1String("/../"))) abort();
        if (part.Defs.isEmpty()) abort();
        for (const std::vector<SaveJournal::TRow>* rows : {&part.Inserted, &part.Changed})
            for (const SaveJournal::TRow& row : *rows)
                if (row.Values.size() != part.Defs.size()) abort();
    }
    for (const SaveJournal::TOp& op : journal.Ops) {
        if (!op.Target.startsWith(program)) abort();
        if (op.Kind == SaveJournal::TOpKind::Place && !op.Staged.startsWith(program)) abort();
        if (op.Kind != SaveJournal::TOpKind::Place && op.Kind != SaveJournal::TOpKind::Remove) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Paths only: nothing is read or written there.
    static const QString program = QStringLiteral("/myko/program/");
    static const QString folder = program + QStringLiteral("Data/Db/");
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QByteArray bytes = (data[0] & 1) ? Sealed(rest, (data[0] & 2) != 0) : rest;

    SaveJournal::TJournal journal;
    if (!SaveJournal::Decode(bytes, folder, program, journal)) return 0;
    CheckInside(journal, program);

    SaveJournal::TJournal again;
    if (!SaveJournal::Decode(SaveJournal::Encode(journal, folder), folder, program, again)) abort();
    if (again.Parts.size() != journal.Parts.size() || again.Ops.size() != journal.Ops.size()) abort();
    for (qsizetype i = 0; i < journal.Parts.size(); ++i) {
        const SaveJournal::TPart& a = journal.Parts.at(i);
        const SaveJournal::TPart& b = again.Parts.at(i);
        if (a.File != b.File || a.Defs != b.Defs || a.Generation != b.Generation || a.Deleted != b.Deleted ||
            a.Inserted.size() != b.Inserted.size() || a.Changed.size() != b.Changed.size())
            abort();
    }
    for (qsizetype i = 0; i < journal.Ops.size(); ++i) {
        const SaveJournal::TOp& a = journal.Ops.at(i);
        const SaveJournal::TOp& b = again.Ops.at(i);
        if (a.Kind != b.Kind || a.Target != b.Target || a.Staged != b.Staged || a.Kept != b.Kept || !(a.Mark == b.Mark))
            abort();
    }
    return 0;
}
