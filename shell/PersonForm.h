#pragma once
// The person form that users and contacts share: name, street and postal address, country,
// e-mail, private and mobile telephone and birth year in the rows of a grid (label, edit,
// lock), each detail a person may keep from others with its lock switch; the knowledge of
// mushrooms; and the person's picture with its buttons.
#include <QSize>
#include <QString>
#include <functional>

#include "shell/RecordPicture.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;
class TClientDataSet;
class TField;
class TFRDBEdit;
class TFRDBLock;
class TFRDBMultiChoice;
class TFRIniFile;

struct TPersonEdits {
    TFRDBEdit* UserName = nullptr;
    TFRDBEdit* Address = nullptr;
    TFRDBEdit* PostalAddress = nullptr;
    TFRDBEdit* Country = nullptr;
    TFRDBEdit* EMail = nullptr;
    TFRDBEdit* TelephonePrivate = nullptr;
    TFRDBEdit* TelephoneMobile = nullptr;
    TFRDBEdit* BirthYear = nullptr;
    TFRDBLock* AddressLock = nullptr;
    TFRDBLock* TelephonePrivateLock = nullptr;
    TFRDBLock* TelephoneMobileLock = nullptr;
    TFRDBLock* BirthYearLock = nullptr;
};

// Builds the person's edits and locks (named as the frames name them: "dbeditUserName",
// "dblockAddress", ...) on parent, in grid's columns 0 to 2 from row on; returns the next row.
int AddPersonEdits(QWidget* parent, QGridLayout* grid, int row, TPersonEdits& edits);

// The label of a form row; it is never squeezed below its text, the edits give way instead.
QLabel* PersonFieldLabel(const QString& text, QWidget* parent);

// The knowledge of mushrooms as a single choice ("Nybörjare" to "Expert") in the given number
// of columns of the given width (0: as wide as the longest word needs), in row of grid.
TFRDBMultiChoice* AddKnowledgeChoice(QWidget* parent, QGridLayout* grid, int row, int columns, int width);

// The person's picture: shown in Image, changed by the three buttons while the record is
// edited, and written or removed when the record is stored (Picture).
class TPersonPicture {
public:
    QLabel* Image = nullptr;
    QPushButton* FromFile = nullptr;  // "Från fil..."
    QPushButton* FromClipboard = nullptr;  // the form's own text
    QPushButton* Remove = nullptr;  // "Ta bort bild"
    TRecordPicture Picture;

    // Makes the picture (named imageName, of the size given) and the buttons on parent; the
    // form places them. Editing says whether the record is edited; Changed follows a change.
    void Build(QWidget* parent, const char* imageName, QSize size, const QString& clipboardText);
    std::function<bool()> Editing;
    std::function<void()> Changed;

    // Shows the picture of the table's current record: its file when it has one, else the
    // stock picture (a picture changed in the edit stays).
    void Show(TClientDataSet* table, const QString& datasetId);
    // The buttons: a picture from a file the user picks, or from the clipboard, or none.
    void TakeFromFile(QWidget* parent, TFRIniFile* settings, TField* hasPic);
    void TakeFromClipboard(TField* hasPic);
    void RemoveFrom(TField* hasPic);
    // Usable while editing; "Ta bort bild" while there is a picture, the clipboard's button
    // while the clipboard holds one.
    void UpdateButtons(bool editing, bool hasPic);
};
