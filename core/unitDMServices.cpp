#include "core/unitDMServices.h"
// The services' construction, their table observers, stored records and the places.

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

#include "core/DMServicesShared.h"
#include "core/ExtClientDataSet.h"
#include "core/FRIniFile.h"
#include "core/MyUtils.h"
#include "core/ProgramFolders.h"
#include "core/SelLanguage.h"
#include "core/unitDM.h"
#include "platform/DataSetScopes.h"

using namespace dmservices;

// ---- Construction ----

TDMServices::TDMServices(TDM* dm) : QObject(dm), m_dm(dm) { setObjectName(QStringLiteral("DMServices")); }

TDMServices::~TDMServices() = default;

QString TDMServices::FileOf(TKeyFile kind, const QString& key) const {
    return KeyFilePath(m_dm->ProgramFolder(), kind, key);
}

TDMServices* TDMServices::Install(TDM* dm) {
    if (!dm) return nullptr;
    if (TDMServices* existing = Of(dm)) return existing;
    auto* services = new TDMServices(dm);
    services->BindHooks();
    return services;
}

TDMServices* TDMServices::Of(const TDM* dm) {
    return dm ? dm->findChild<TDMServices*>(QStringLiteral("DMServices"), Qt::FindDirectChildrenOnly) : nullptr;
}

TQuickSelectionHandler& TDMServices::QuickSelection() {
    return Hooks.QuickSelection ? *Hooks.QuickSelection : m_ownQuickSelection;
}

TExtClientDataSet* TDMServices::Table(const QString& name) const {
    TExtClientDataSet* table = m_dm->Table(name);
    if (!table) throw Exception(QStringLiteral("Tabellen %1 saknas").arg(name));
    return table;
}

void TDMServices::BindHooks() {
    // Observers, not the public events: a screen that sets a table's events keeps the counts
    // and cascades running.
    using E = TDataSetEvent;
    for (TExtClientDataSet* table : m_dm->Tables()) {
        const QString name = table->objectName();
        const bool counted = ReferenceFieldsOf(name) != nullptr;
        if (counted) {
            table->AddObserver(E::BeforeEdit, this, [this, table](TClientDataSet*) { OnBeforeEdit(table); });
            table->AddObserver(E::BeforePost, this, [this, table](TClientDataSet*) { OnBeforePost(table); });
            table->AddObserver(E::AfterPost, this, [this, table](TClientDataSet*) { OnAfterPost(table); });
        }
        if (counted || CascadeRuleOf(name)) {
            table->AddObserver(E::BeforeDelete, this, [this, table](TClientDataSet*) { OnBeforeDelete(table); });
            table->AddObserver(E::AfterDelete, this, [this, table](TClientDataSet*) { OnAfterDelete(table); });
        }
    }
    TExtClientDataSet* contacts = m_dm->cdsContacts;
    contacts->AddObserver(E::AfterInsert, this,
                          [contacts](TClientDataSet*) { contacts->FieldByName(kRefCount)->SetAsInteger(0); });
    m_dm->cdsFungi->AddObserver(E::AfterScroll, this, [this](TClientDataSet*) {
        if (Hooks.FungiScrolled) Hooks.FungiScrolled();
    });

    // The exchange's "added" and "deleting" events have nothing to do here.
    const auto nothing = [](TExtClientDataSet*) {};
    for (TExtClientDataSet* table :
         {m_dm->cdsFungi, m_dm->cdsFungiPics, m_dm->cdsContactGroupRows, m_dm->cdsPlacePeople})
        if (!table->OnEFAdded) table->OnEFAdded = nothing;
    for (TExtClientDataSet* table : {m_dm->cdsFungiPics, m_dm->cdsContactGroupRows, m_dm->cdsPlacePeople})
        if (!table->OnEFDeleting) table->OnEFDeleting = nothing;
}

// ---- Stored records ----

TDMServices::TRecord TDMServices::StoredRecord(TExtClientDataSet* table, const QString& key) {
    TRecord record;
    TClientDataSet* stored = StoredRecords(table);
    if (!stored || key.isEmpty()) return record;
    const int row = stored->FindRecordIndex(kUKey, key);
    if (row < 0) return record;
    record.Found = true;
    for (int i = 0; i < stored->FieldCount(); ++i)
        record.Values.insert(stored->Fields(i)->FieldName().toLower(), stored->RecordValue(row, i));
    return record;
}

void TDMServices::UpdateStored(TExtClientDataSet* table, const QString& key,
                               const QList<QPair<QString, QVariant>>& values, bool stamp) {
    table->OpenInternal();
    TClientDataSet* internal = table->InternalDataSet();
    QList<QPair<QString, QVariant>> all = values;
    if (stamp && internal->FindField(kTimestamp)) all.append({kTimestamp, MakeTimeCode(15)});
    if (!LocateUKey(internal, key)) return;

    {
        TEditScope edit(internal);
        for (const auto& [field, value] : all) internal->FieldByName(field)->SetValue(value);
        edit.Post();
    }
    if (table->Active()) {
        // An edit that is open on the same record keeps the new values when it is posted.
        if (table->State() == TDataSetState::dsEdit && GetUKey(table) == key)
            for (const auto& [field, value] : all) table->FieldByName(field)->SetValue(value);
        TClientDataSet visible;
        visible.CloneCursor(table);
        if (LocateUKey(&visible, key)) {
            TEditScope edit(&visible);
            for (const auto& [field, value] : all) visible.FieldByName(field)->SetValue(value);
            edit.Post();
        }
    }
    if (table->AutoSave()) table->SaveInternal();
}

// ---- Places ----

void TDMServices::SetPlaceSelection(const QString& province, const QString& district) {
    // LoadData closes the table itself and keeps the stored records while the file still
    // holds exactly them; closing it here first would read the whole file again.
    TExtClientDataSet* places = m_dm->cdsPlaces;
    QStringList sel;
    if (!district.isEmpty())
        sel.append(QStringLiteral("Str(District = %1)").arg(SelQuote(district)));
    else if (!province.isEmpty())
        sel.append(QStringLiteral("Str(Province = %1)").arg(SelQuote(province)));
    places->SetSel(sel);
    places->LoadData();
}

// ---- Places of each species ----

// The stored records of one table, as values that stay as they are whatever the table does
// after, with the positions of the fields read.
struct TStoredRows {
    std::vector<TRecordValues> Rows;
    std::vector<int> Fields;

    std::vector<TFieldType> Types;

    TStoredRows() = default;
    TStoredRows(TClientDataSet* records, std::initializer_list<QString> names) {
        if (!records) return;
        Rows.reserve(size_t(records->RecordCount()));
        for (int row = 0; row < records->RecordCount(); ++row) Rows.push_back(*records->RecordValuesAt(row));
        for (const QString& name : names) {
            const int field = FieldIndex(records, name);
            Fields.push_back(field);
            Types.push_back(field >= 0 ? records->Fields(field)->DataType() : TFieldType::ftUnknown);
        }
    }
    // A field's value as text, as the table gives it.
    QString Text(size_t row, int which) const {
        const int field = Fields[size_t(which)];
        if (field < 0 || Rows[row].IsNull(field)) return QString();
        const TFieldType type = Types[size_t(which)];
        return type == TFieldType::ftString ? Rows[row].Text(field) : Rows[row].Value(field, type).toString();
    }
    // Whether the table still stores exactly these records.
    bool StillIn(const TClientDataSet* records) const {
        if (!records || records->RecordCount() != int(Rows.size())) return false;
        for (size_t row = 0; row < Rows.size(); ++row)
            if (!records->RecordValuesAt(int(row))->SameBlock(Rows[row])) return false;
        return true;
    }
};

struct TDMServices::TPlaceRecords {
    bool HasPlaces = false;
    TStoredRows Places, Visits, Finds;
    // The places table's fields for the rows made: their positions, widths and the keys' prefix.
    int FieldCount = 0;
    int RowFungi = -1, RowKey = -1, RowPlace = -1, RowName = -1;
    std::vector<int> Widths;
    QString KeyPrefix;

    bool StillIn(TDM* dm) const {
        const auto stored = [](TExtClientDataSet* table) {
            TClientDataSet* internal = table->InternalDataSet();
            return internal->Active() ? internal : nullptr;
        };
        return HasPlaces && Places.StillIn(stored(dm->cdsPlaces)) && Visits.StillIn(stored(dm->cdsPlaceVisits)) &&
            Finds.StillIn(stored(dm->cdsPlaceFinds));
    }

    // The rows of the places of each species: one per species and place where the species was
    // found at least once, in the order of the places, their visits and finds. The rows are
    // made here and given to the table at once: no post, no drawn key and no time stamp for a
    // table that is rebuilt whole each time. A row's key is the table's identifier and its
    // number, unique within the table. Each value is stored as a post would store it: cut to
    // its field's width, an empty text left empty. Reads nothing but these records.
    std::vector<TRecordValues> Rows() const {
        std::vector<TRecordValues> rows;
        if (!HasPlaces) return rows;
        QHash<QString, QStringList> visitsOfPlace;
        visitsOfPlace.reserve(qsizetype(Visits.Rows.size()));
        for (size_t row = 0; row < Visits.Rows.size(); ++row)
            visitsOfPlace[Visits.Text(row, 0)].append(Visits.Text(row, 1));
        QHash<QString, QStringList> fungiOfVisit;
        fungiOfVisit.reserve(qsizetype(Finds.Rows.size()));
        for (size_t row = 0; row < Finds.Rows.size(); ++row) fungiOfVisit[Finds.Text(row, 0)].append(Finds.Text(row, 1));

        TRecordValues::Builder builder;
        const auto put = [&](int field, const QString& text) {
            if (field >= 0 && !text.isEmpty()) builder.SetText(field, text, Widths[size_t(field)]);
        };
        QSet<QString> listed;
        for (size_t placeRow = 0; placeRow < Places.Rows.size(); ++placeRow) {
            const QString key = Places.Text(placeRow, 0);
            if (key.isEmpty()) continue;
            const auto visitsHere = visitsOfPlace.constFind(key);
            if (visitsHere == visitsOfPlace.cend()) continue;
            const QString name = Places.Text(placeRow, 1);
            listed.clear();
            for (const QString& visit : *visitsHere) {
                const auto fungiHere = fungiOfVisit.constFind(visit);
                if (fungiHere == fungiOfVisit.cend()) continue;
                for (const QString& fungiKey : *fungiHere) {
                    if (fungiKey.isEmpty() || listed.contains(fungiKey)) continue;
                    builder.Start(FieldCount);
                    put(RowFungi, fungiKey);
                    put(RowKey, KeyPrefix + LettersFromNumber(15, quint64(rows.size()) + 1));
                    put(RowPlace, key);
                    put(RowName, name);
                    rows.push_back(builder.Finish());
                    listed.insert(fungiKey);
                }
            }
        }
        return rows;
    }
};

TDMServices::TPlaceRecords TDMServices::PlaceRecords() const {
    TPlaceRecords from;
    // Every stored place, visit and find, whatever the place selection shows.
    from.Visits = TStoredRows(StoredRecords(m_dm->cdsPlaceVisits), {kMasterUKey, kUKey});
    from.Finds = TStoredRows(StoredRecords(m_dm->cdsPlaceFinds), {kMasterUKey, QStringLiteral("FungiUKey")});
    TClientDataSet* places = StoredRecords(m_dm->cdsPlaces);
    from.HasPlaces = places != nullptr;
    from.Places = TStoredRows(places, {kUKey, QStringLiteral("PlaceName")});
    const TDM::TTableInfo* info = TDM::FindTableInfo(m_dm->cdsFungiSubPlaces->objectName());
    const TFieldDefs& defs = info->Fields;
    from.FieldCount = int(defs.size());
    const auto position = [&](const QString& name) {
        for (int i = 0; i < defs.size(); ++i)
            if (defs.at(i).Name.compare(name, Qt::CaseInsensitive) == 0) return i;
        return -1;
    };
    from.RowFungi = position(kMasterUKey);
    from.RowKey = position(kUKey);
    from.RowPlace = position(QStringLiteral("PlaceUKey"));
    from.RowName = position(QStringLiteral("PlaceName"));
    for (const TFieldDef& def : defs) from.Widths.push_back(def.Size);
    from.KeyPrefix = m_dm->cdsFungiSubPlaces->DatasetId();
    return from;
}

void TDMServices::StartPlacesPerFungi() {
    auto from = std::make_unique<TPlaceRecords>(PlaceRecords());
    const TPlaceRecords* records = from.get();
    m_placesBuilt = std::async(std::launch::async, [records] { return records->Rows(); });
    m_placesFrom = std::move(from);
}

void TDMServices::BuildPlacesPerFungi() {
    TExtClientDataSet* subPlaces = m_dm->cdsFungiSubPlaces;
    const TDM::TTableInfo* info = TDM::FindTableInfo(subPlaces->objectName());
    TDataSource* master = subPlaces->MasterSource() ? subPlaces->MasterSource() : m_dm->dsFungi;

    // What a thread built is taken while the records it was built from are still the stored ones.
    std::vector<TRecordValues> rows;
    bool built = false;
    if (m_placesBuilt.valid()) {
        try {
            rows = m_placesBuilt.get();
            built = m_placesFrom->StillIn(m_dm);
        } catch (...) {}
        m_placesFrom.reset();
    }

    // A working table: its rows live in memory only.
    subPlaces->SetMasterSource(nullptr);
    struct Relink {
        TExtClientDataSet* table;
        TDataSource* master;
        bool done = false;
        void Now() {
            done = true;
            table->SetMasterSource(master);
        }
        ~Relink() {
            if (!done) table->SetMasterSource(master);
        }
    } relink{subPlaces, master};
    subPlaces->Close();
    TClientDataSet* internal = subPlaces->InternalDataSet();
    internal->Close();
    internal->SetFieldDefs(info->Fields);
    internal->CreateDataSet();
    internal->SetLogChanges(false);
    subPlaces->SetFieldDefs(info->Fields);
    subPlaces->CreateDataSet();

    if (!built) {
        const TPlaceRecords from = PlaceRecords();
        if (!from.HasPlaces) return;
        rows = from.Rows();
    }
    internal->AppendRecordValues(std::move(rows));
    // Back on its master first, so that the visible table orders only the rows it shows; it
    // shares the rows of the internal table.
    relink.Now();
    std::vector<int> all(size_t(internal->RecordCount()));
    std::iota(all.begin(), all.end(), 0);
    subPlaces->AppendSharedRecords(*internal, all);
    subPlaces->First();
}
