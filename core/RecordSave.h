#pragma once
// A record's save as one save unit (core/SaveUnit): its post and all that goes with it (detail
// rows, files, counts) land together. When the save fails before it stands, none of it lands,
// every table is back as its files hold it, and the record is in its edit again with what was
// typed, for another try or a cancel.
//
//     TRecordSave save(dm, table);   // with the record's fields as they are to be stored
//     table->Post();
//     ... detail rows, TPendingFile::Commit ...
//     save.Commit();
//
// Made while another unit is open, it is part of that one and leaves the record to it.
#include <QString>
#include <QVector>
#include <QVariant>
#include <memory>

class TClientDataSet;
class TDM;
class TSaveUnit;

class TRecordSave {
public:
    TRecordSave(TDM* dm, TClientDataSet* table);
    ~TRecordSave();
    TRecordSave(const TRecordSave&) = delete;
    TRecordSave& operator=(const TRecordSave&) = delete;

    // As TSaveUnit::Commit: a failure before the save stands raises after the record is in
    // its edit again; one after it raises with the save standing.
    void Commit();
    // Commit, but a failure after the save stood (a file that is written at the next start)
    // comes back as its text, for the caller to tell once it has left the edit; empty when
    // everything was written.
    [[nodiscard]] QString Finish();
    // Whether the save stands.
    bool Committed() const;

private:
    void EditAgain();

    TClientDataSet* m_table;
    bool m_inserting = false;
    bool m_inner = false;
    QString m_key;
    QVector<QVariant> m_typed;
    std::unique_ptr<TSaveUnit> m_unit;
};
