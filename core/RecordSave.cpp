#include "core/RecordSave.h"

#include "core/ExtClientDataSet.h"
#include "core/SaveUnit.h"
#include "platform/Exception.h"

TRecordSave::TRecordSave(TDM* dm, TClientDataSet* table) : m_table(table) {
    m_inner = TSaveUnit::Current() != nullptr;
    if (m_table->State() == TDataSetState::dsEdit || m_table->State() == TDataSetState::dsInsert) {
        m_table->UpdateRecord();
        m_inserting = m_table->State() == TDataSetState::dsInsert;
        m_key = GetUKey(m_table);
        for (int i = 0; i < m_table->FieldCount(); ++i) m_typed.append(m_table->Fields(i)->Value());
    }
    m_unit = std::make_unique<TSaveUnit>(dm);
}

TRecordSave::~TRecordSave() {
    const bool stands = m_unit->Committed();
    // The unit goes first: a save that did not stand puts the tables back as their files hold them.
    m_unit.reset();
    if (stands || m_inner || m_typed.isEmpty()) return;
    try {
        EditAgain();
    } catch (...) {
        // Whatever the record shows then, the files are as they were.
    }
}

void TRecordSave::Commit() { m_unit->Commit(); }

QString TRecordSave::Finish() {
    try {
        m_unit->Commit();
    } catch (const Exception& e) {
        if (!m_unit->Committed()) throw;
        return e.Message();
    }
    return QString();
}

bool TRecordSave::Committed() const { return m_unit->Committed(); }

void TRecordSave::EditAgain() {
    // A post that never happened left the edit open; what the save put in besides what was
    // typed goes back all the same.
    if (m_table->State() != TDataSetState::dsEdit && m_table->State() != TDataSetState::dsInsert) {
        if (!m_inserting && LocateUKey(m_table, m_key))
            m_table->Edit();
        else
            m_table->Append();
    }
    for (int i = 0; i < m_typed.size() && i < m_table->FieldCount(); ++i) m_table->Fields(i)->SetValue(m_typed[i]);
}
