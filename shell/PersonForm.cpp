#include "shell/PersonForm.h"

#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>

#include "controls/FREdits.h"
#include "controls/FRLabel.h"
#include "controls/FRLocks.h"
#include "controls/FRMultiChoice.h"
#include "core/ExtClientDataSet.h"
#include "core/ProgramFolders.h"
#include "platform/ClientDataSet.h"

QLabel* PersonFieldLabel(const QString& text, QWidget* parent) {
    auto* label = new TFRLabel(text, parent);
    label->setMinimumWidth(label->sizeHint().width());
    return label;
}

int AddPersonEdits(QWidget* parent, QGridLayout* grid, int row, TPersonEdits& edits) {
    auto addEdit = [&](TFRDBEdit*& edit, const char* name, const QString& label, const QString& field,
                       TFRDBLock** lock = nullptr, const char* lockName = nullptr, const QString& lockField = {}) {
        // The edit takes its longest text from its field.
        edit = new TFRDBEdit(parent);
        edit->setObjectName(QLatin1String(name));
        edit->SetDataField(field);
        grid->addWidget(PersonFieldLabel(label, parent), row, 0);
        grid->addWidget(edit, row, 1);
        if (lock) {
            *lock = new TFRDBLock(parent);
            (*lock)->setObjectName(QLatin1String(lockName));
            (*lock)->SetDataField(lockField);
            (*lock)->setToolTip(QStringLiteral("Lås uppgiften så att den inte lämnas ut till andra"));
            grid->addWidget(*lock, row, 2);
        }
        ++row;
    };
    addEdit(edits.UserName, "dbeditUserName", QStringLiteral("Namn:"), QStringLiteral("UserName"));
    addEdit(edits.Address, "dbeditAddress", QStringLiteral("Gatuadress:"), QStringLiteral("Address"),
            &edits.AddressLock, "dblockAddress", QStringLiteral("AddressLocked"));
    addEdit(edits.PostalAddress, "dbeditPostalAddress", QStringLiteral("Postadress:"), QStringLiteral("PostalAddress"));
    addEdit(edits.Country, "dbeditCountry", QStringLiteral("Land:"), QStringLiteral("Country"));
    addEdit(edits.EMail, "dbeditEMail", QStringLiteral("E-post:"), QStringLiteral("EMail"));
    addEdit(edits.TelephonePrivate, "dbeditTelephonePrivate", QStringLiteral("Telefon, privat:"),
            QStringLiteral("TelephonePrivate"), &edits.TelephonePrivateLock, "dblockTelephonePrivate",
            QStringLiteral("PrivateTelLocked"));
    addEdit(edits.TelephoneMobile, "dbeditTelephoneMobile", QStringLiteral("Telefon, mobil:"),
            QStringLiteral("TelephoneMobile"), &edits.TelephoneMobileLock, "dblockTelephoneMobile",
            QStringLiteral("MobileTelLocked"));
    addEdit(edits.BirthYear, "dbeditBirthYear", QStringLiteral("Födelseår:"), QStringLiteral("BirthYear"),
            &edits.BirthYearLock, "dblockBirthYear", QStringLiteral("BirthYearLocked"));
    edits.BirthYear->setValidator(new QIntValidator(0, 9999, edits.BirthYear));
    return row;
}

TFRDBMultiChoice* AddKnowledgeChoice(QWidget* parent, QGridLayout* grid, int row, int columns, int width) {
    auto* choice = new TFRDBMultiChoice(parent);
    choice->setObjectName(QStringLiteral("multicFungiKnowledge"));
    choice->SetItems({QStringLiteral("Nybörjare"), QStringLiteral("Medel"), QStringLiteral("Van"), QStringLiteral("Expert")});
    choice->SetColCount(columns);
    // Each column as wide as the longest word and its mark.
    choice->SetColWidth(width > 0 ? width : choice->fontMetrics().horizontalAdvance(QStringLiteral("Nybörjare")) + 32);
    choice->SetDataField(QStringLiteral("FungiKnowledge"));
    grid->addWidget(PersonFieldLabel(QStringLiteral("Svampkunskap:"), parent), row, 0);
    grid->addWidget(choice, row, 1, 1, 2, Qt::AlignLeft);
    return choice;
}

void TPersonPicture::Build(QWidget* parent, const char* imageName, QSize size, const QString& clipboardText) {
    Image = new QLabel(parent);
    Image->setObjectName(QLatin1String(imageName));
    Image->setFixedSize(size);
    Image->setAlignment(Qt::AlignCenter);
    Image->setFrameShape(QFrame::Box);
    FromFile = new QPushButton(QStringLiteral("Från fil..."), parent);
    FromFile->setObjectName(QStringLiteral("btnPicFromFile"));
    FromClipboard = new QPushButton(clipboardText, parent);
    FromClipboard->setObjectName(QStringLiteral("btnPicFromClipboard"));
    Remove = new QPushButton(QStringLiteral("Ta bort bild"), parent);
    Remove->setObjectName(QStringLiteral("btnRemovePic"));
}

void TPersonPicture::Show(TClientDataSet* table, const QString& datasetId) {
    QString file;
    if (table && table->Active() && !table->IsEmpty() && table->State() != TDataSetState::dsInsert) {
        const TField* hasPic = table->FindField(QStringLiteral("HasPic"));
        const QString key = GetUKey(table);
        if (hasPic && hasPic->AsBoolean() && IsValidRecordKey(key, datasetId)) file = GetContactPicFile(key);
    }
    Picture.Load(file);
    Picture.ShowIn(Image);
}

void TPersonPicture::TakeFromFile(QWidget* parent, TFRIniFile* settings, TField* hasPic) {
    if (Editing && Editing() && Picture.TakeFromFile(parent, settings, Image, hasPic) && Changed) Changed();
}

void TPersonPicture::TakeFromClipboard(TField* hasPic) {
    if (Editing && Editing() && Picture.TakeFromClipboard(Image, hasPic) && Changed) Changed();
}

void TPersonPicture::RemoveFrom(TField* hasPic) {
    if (!Editing || !Editing()) return;
    Picture.RemoveFrom(Image, hasPic);
    if (Changed) Changed();
}

void TPersonPicture::UpdateButtons(bool editing, bool hasPic) {
    FromFile->setEnabled(editing);
    FromClipboard->setEnabled(editing && TRecordPicture::ClipboardHasPicture());
    Remove->setEnabled(editing && hasPic);
}
