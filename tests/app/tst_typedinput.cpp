// What a user types stays where it was typed, in the whole program: the program starts on a
// program folder with the shipped catalogue and the sample map sheet, and every value is given
// as a user gives it, with keys and mouse clicks on the real controls of the real screens.
//   - a find's date, amount and quality typed before "Karta..." are there when the find comes
//     back from the map, and its pending mark leaves the map once the find is saved;
//   - the species notes keep the view and the focus while they are typed and saved;
//   - a single choice of the species input form keeps its answer, and a description saved as
//     complete answers every question it asks;
//   - a long paragraph of the description's free text comes back as one;
//   - a picture downloaded while the user goes on to the next picture is the one marked.
#include <QtTest>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>

#include "content/maps/unitFrameMaps.h"
#include "content/maps/unitMapScreen.h"
#include "content/species/pictures/FungiPicImages.h"
#include "content/species/pictures/unitFrameFungiPicDetails.h"
#include "content/species/pictures/unitFrameFungiPics.h"
#include "content/species/unitFrameFungi.h"
#include "content/species/unitFrameFungiFinds.h"
#include "content/species/unitFungiScreen.h"
#include "content/species/unitInputFungi.h"
#include "content/unitContentScreens.h"
#include "controls/FREdits.h"
#include "controls/FRMapPanel.h"
#include "controls/FRMemos.h"
#include "controls/FRMultiChoice.h"
#include "controls/FRSearchPanel.h"
#include "controls/FRTitlePicture.h"
#include "core/ExtClientDataSet.h"
#include "core/FRIniFile.h"
#include "core/ProgramFolders.h"
#include "core/unitDM.h"
#include "shell/UserTestSupport.h"
#include "shell/unitFirstUser.h"
#include "shell/unitFrameUsers.h"
#include "shell/unitInetProgress.h"
#include "shell/unitMain.h"
#include "shell/unitSaveCompleted.h"
#include "shell/unitStartup.h"
#include "shell/unitUserScreen.h"
#include "platform/UIServices.h"
#include "support/LocalHttpServer.h"
#include "support/ShippedFolder.h"
#include "support/TestSupport.h"

namespace {

const char* const kSampleSheet = "110KALMARSUNDSHEET";
// Kalmar, on the sample sheet.
constexpr int kKalmarX = 1533822;
constexpr int kKalmarY = 6281934;

// A click in the middle of a choice's cell.
void ClickCell(TFRMultiChoice* choice, int index) {
    QTest::mouseClick(choice, Qt::LeftButton, {}, choice->ItemRect(index).center());
}

int ChosenCell(const TFRMultiChoice* choice) {
    for (int i = 0; i < choice->Count(); ++i)
        if (choice->Selected(i)) return i;
    return -1;
}

// Keys typed one by one into the widget that has the focus, as a user types; each event carries
// its character, which covers the Swedish letters.
void TypeKeys(const QString& text) {
    for (const QChar c : text) {
        QWidget* focused = QApplication::focusWidget();
        QVERIFY2(focused, qPrintable(text));
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(focused, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(focused, &release);
    }
}

// Clicks into the edit, selects what it holds and types over it.
void TypeOver(QLineEdit* edit, const QString& text) {
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    TypeKeys(text);
}

// A paragraph of about 200 characters, words only.
QString LongParagraph() {
    return QStringLiteral(
        "Vid torr väderlek blir hatten blekare och kanten spricker gärna upp, men de låga och "
        "grenade åsarna under hatten finns alltid kvar och skiljer den från alla giftiga "
        "förväxlingsarter i samma skog.");
}

QByteArray JpegPicture() {
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(200, 150, 40));
    return fungipics::JpegBytes(image);
}

}  // namespace

class TestTypedInput : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::ShippedFolder> m_folder;
    std::unique_ptr<TProgramBlock> m_block;
    std::unique_ptr<testsupport::ClockGuard> m_clock;
    QStringList m_messages;
    // What the test does with a modal dialog the program opens (the input form and its save
    // question).
    std::function<void(QDialog*)> m_onDialog;

    TformFRMain* main() const { return m_block->MainForm(); }
    TDM* dm() const { return m_block->DM(); }
    TFRFungiScreen* fungiScreen() const { return qobject_cast<TFRFungiScreen*>(main()->Screen(ssFungi)); }
    TFRMapScreen* mapScreen() const { return qobject_cast<TFRMapScreen*>(main()->Screen(ssMap)); }
    TframeFungi* fungiFrame() const { return fungiScreen()->FungiFrame(); }
    TframeFungiFinds* findsFrame() const { return qobject_cast<TframeFungiFinds*>(fungiScreen()->FindScreen->Frame()); }
    TframeFungiFindDetails* findFrame() const {
        return qobject_cast<TframeFungiFindDetails*>(fungiScreen()->FindDetailScreen->Frame());
    }
    TframeFungiPics* picsFrame() const { return qobject_cast<TframeFungiPics*>(fungiScreen()->PicScreen->Frame()); }
    TframeFungiPicDetails* picFrame() const {
        return qobject_cast<TframeFungiPicDetails*>(fungiScreen()->PicDetailScreen->Frame());
    }
    bool NavigationLocked() const { return !main()->sbtnQuit->isEnabled(); }

    QString Take() {
        const QString text = m_messages.join('\n');
        m_messages.clear();
        return text;
    }

    void Click(QAbstractButton* button) {
        QVERIFY2(button && button->isVisible() && button->isEnabled(), button ? qPrintable(button->text()) : "");
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The species screen on the species, found by its Latin name in the search panel.
    void ShowSpecies(const QString& latin) {
        // The main window is the active one again after any window the last test opened.
        Activate(main());
        QTest::mouseClick(fungiScreen()->MenuButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        TFRSearchPanel* search = fungiFrame()->searchFungi;
        TypeOver(search->Edit, latin);
        QTest::keyClick(search->Edit, Qt::Key_Return);
        QCOMPARE(dm()->cdsFungi->FieldByName("LatinName")->AsString(), latin);
    }

    void ShowSubScreen(int tag) {
        QTest::mouseClick(fungiFrame()->SubScreenButton(tag), Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // "Komplettera": the form is handed to the action while it is open (its save question is
    // answered "Spara och LÅS").
    void Complete(const std::function<void(TformInputFungi*)>& action) {
        bool opened = false;
        m_onDialog = [&](QDialog* d) {
            if (auto* form = qobject_cast<TformInputFungi*>(d)) {
                opened = true;
                Activate(form);
                action(form);
            }
        };
        Click(fungiFrame()->btnComplete);
        m_onDialog = nullptr;
        QVERIFY(opened);
        // Back in the main window, as after any dialog.
        Activate(main());
    }

    // The window becomes the one the keys go to (a dialog beside an active parent counts as
    // active without being so: the application's active window is waited for).
    static void Activate(QWidget* window) {
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
    }

    void NextPage(TformInputFungi* form, int times) {
        for (int i = 0; i < times; ++i) QTest::mouseClick(form->btnNext, Qt::LeftButton);
    }

    // A stored value of the species shown.
    QVariant Stored(const QString& field) const {
        TClientDataSet* stored = dm()->cdsFungi->InternalDataSet();
        const int row = stored->FindRecordIndex("UKey", GetUKey(dm()->cdsFungi));
        return row < 0 ? QVariant() : stored->RecordValue(row, stored->FieldByName(field)->Index());
    }

    // The find detail marked on the sample sheet at Kalmar; its mark is returned.
    TFRMapObj MarkOnTheMap(bool accept) {
        Click(findFrame()->btnMap);
        [&] { QCOMPARE(main()->CurrentScreen(), mapScreen()); }();
        TframeMaps* maps = mapScreen()->MapsFrame();
        maps->ShowMapAt(kSampleSheet, kKalmarX, kKalmarY);
        Click(maps->sbtnMark);
        QWidget* surface = maps->panelMap->Surface();
        QTest::mouseDClick(surface, Qt::LeftButton, {}, QPoint(surface->width() / 2, surface->height() / 2));
        const TFRMapObj mark = mapScreen()->MapObjs().empty() ? TFRMapObj{} : mapScreen()->MapObjs().front();
        [&] { QCOMPARE(int(mapScreen()->MapObjs().size()), 1); }();
        Click(accept ? maps->sbtnSaveMarks : maps->sbtnCancelMarks);
        QCoreApplication::processEvents();
        return mark;
    }

private Q_SLOTS:
    void initTestCase() {
        RegisterCoreScreens();
        RegisterContentScreens();
        m_clock = std::make_unique<testsupport::ClockGuard>(std::nullopt, true);
        UIServices::SetMessageHook([this](const UIServices::TShownMessage& m) {
            m_messages << m.Text;
            return m.Buttons == UIServices::TMsgButtons::YesNo ? UIServices::TMsgResult::Yes
                                                               : UIServices::TMsgResult::OK;
        });
        m_folder = std::make_unique<testsupport::ShippedFolder>(true);
        UIServices::SetDialogHook([this](QDialog* d) {
            if (auto* form = qobject_cast<TformCreateFirstUser*>(d)) {
                TypeInto(form->frameUsers->dbeditUserName, "Greta Gran");
                QTest::mouseClick(form->frameUsers->btnSave, Qt::LeftButton);
            } else if (auto* save = qobject_cast<TformSaveCompleted*>(d)) {
                QTest::mouseClick(save->btnSaveLocked, Qt::LeftButton);
            } else if (m_onDialog) {
                m_onDialog(d);
            }
        });
        m_block = std::make_unique<TProgramBlock>(m_folder->dir.path());
        QCOMPARE(m_block->StartUp(), TProgramBlock::TStartResult::LoggedIn);
        // The user has asked for "Komplettera" among the species' tools.
        UsersSettings()->WriteBool("Settings/CompleteButton", true);
        main()->resize(1024, 768);
        main()->show();
        QVERIFY(QTest::qWaitForWindowExposed(main()));
        main()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main()));
        QCOMPARE(Take(), QString());
    }

    void cleanupTestCase() {
        main()->QuitSequence();
        m_block.reset();
        UIServices::SetDialogHook({});
        UIServices::SetMessageHook({});
        m_clock.reset();
    }

    void cleanup() {
        if (QTest::currentTestFailed()) return;
        QCOMPARE(Take(), QString());
        QVERIFY(!NavigationLocked());
    }

    // ---- A find taken to the map and back ----

    void findTypedValues_comeBackFromTheMap_data() {
        QTest::addColumn<bool>("newFind");
        QTest::addColumn<bool>("accept");
        QTest::newRow("new find, Spara on the map") << true << true;
        QTest::newRow("new find, Avbryt on the map") << true << false;
        QTest::newRow("changed find, Spara on the map") << false << true;
        QTest::newRow("changed find, Avbryt on the map") << false << false;
    }
    void findTypedValues_comeBackFromTheMap() {
        QFETCH(bool, newFind);
        QFETCH(bool, accept);
        ShowSpecies("Cantharellus cibarius");
        ShowSubScreen(1);
        TExtClientDataSet* finds = dm()->cdsFungiFinds;
        if (!newFind) {
            // A find of the user's own, stored before with other values.
            Click(findsFrame()->sbtnNew);
            TypeOver(findFrame()->editDate, "2025-07-01");
            TypeOver(findFrame()->dbeditProvince, "Kalmar län");
            Click(findFrame()->btnSave);
            QCOMPARE(finds->State(), TDataSetState::dsBrowse);
            QListWidget* list = findsFrame()->listEntries;
            list->scrollToItem(list->item(finds->RecNo() - 1));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(finds->RecNo() - 1)).center());
            Click(findsFrame()->sbtnEdit);
        } else {
            Click(findsFrame()->sbtnNew);
        }
        QVERIFY(findFrame() && findFrame()->isVisible());
        const QString key = GetUKey(finds);
        const QString x = findFrame()->dbeditPositionX->text();
        TypeOver(findFrame()->editDate, "2026-08-21");
        ClickCell(findFrame()->multicBodyCount, 3);  // "6-10"
        ClickCell(findFrame()->multicBodyAge, 2);  // "Perfekta"
        QTest::mouseClick(findFrame()->dbmemoRouteNote->viewport(), Qt::LeftButton);
        TypeKeys("Stigen mot sjön");
        if (newFind) TypeOver(findFrame()->dbeditProvince, "Kalmar län");

        const TFRMapObj mark = MarkOnTheMap(accept);

        // Back in the find, still being entered, with everything as it was typed.
        QVERIFY(findFrame() && findFrame()->isVisible());
        QCOMPARE(GetUKey(finds), key);
        QCOMPARE(findFrame()->editDate->text(), QString("2026-08-21"));
        QCOMPARE(ChosenCell(findFrame()->multicBodyCount), 3);
        QCOMPARE(ChosenCell(findFrame()->multicBodyAge), 2);
        QCOMPARE(findFrame()->dbmemoRouteNote->toPlainText(), QString("Stigen mot sjön"));
        QCOMPARE(findFrame()->dbeditPositionX->text(), accept ? QString::number(mark.X) : x);
        if (newFind && accept) {
            for (QSize size : {QSize(800, 600), QSize(1280, 1024)}) {
                main()->resize(size);
                QCoreApplication::processEvents();
                QVERIFY(main()->grab().save(
                    testsupport::ArtefactDir() +
                    QString("/typedinput_find_after_map_%1x%2.png").arg(size.width()).arg(size.height())));
            }
            main()->resize(1024, 768);
            QCoreApplication::processEvents();
        }

        Click(findFrame()->btnSave);
        QCOMPARE(finds->State(), TDataSetState::dsBrowse);
        QVERIFY(LocateUKey(finds, key));
        QCOMPARE(finds->FieldByName("FindDate")->AsDate(), QDate(2026, 8, 21));
        QCOMPARE(finds->FieldByName("BodyCount")->AsInteger(), 3);
        QCOMPARE(finds->FieldByName("BodyAge")->AsInteger(), 2);
        QCOMPARE(finds->FieldByName("RouteNote")->AsString(), QString("Stigen mot sjön"));
        QCOMPARE(finds->FieldByName("PositionX")->AsInteger(), accept ? mark.X : x.toInt());
    }

    // The red flag of a mark is pending only until the find takes it.
    void pendingFlag_leavesTheMapWithTheFind_data() {
        QTest::addColumn<bool>("saveFind");
        QTest::newRow("find saved") << true;
        QTest::newRow("find cancelled") << false;
    }
    void pendingFlag_leavesTheMapWithTheFind() {
        QFETCH(bool, saveFind);
        ShowSpecies("Cantharellus cibarius");
        ShowSubScreen(1);
        TExtClientDataSet* finds = dm()->cdsFungiFinds;
        const int before = finds->RecordCount();
        Click(findsFrame()->sbtnNew);
        TypeOver(findFrame()->dbeditProvince, "Kalmar län");
        MarkOnTheMap(true);
        Click(saveFind ? findFrame()->btnSave : findFrame()->btnCancel);
        QCOMPARE(finds->RecordCount(), before + (saveFind ? 1 : 0));
        QVERIFY(mapScreen()->MapObjs().empty());
        if (!saveFind) return;

        // "Karta" on the find's row: the find alone, in green, and no flag beside it.
        Click(findsFrame()->sbtnMap);
        QCOMPARE(main()->CurrentScreen(), mapScreen());
        TframeMaps* maps = mapScreen()->MapsFrame();
        QVERIFY(maps->ShowingDetail());
        QVERIFY(mapScreen()->MapObjs().empty());
        QVERIFY(maps->panelMap->Surface()->grab().save(testsupport::ArtefactDir() + "/typedinput_find_on_map.png"));
        Click(maps->sbtnBack);
        maps->ShowMapAt(kSampleSheet, kKalmarX, kKalmarY);
        QVERIFY(mapScreen()->MapObjs().empty());
    }

    // ---- The species notes ----

    void notes_typedAllInTheView() {
        ShowSpecies("Cantharellus cibarius");
        TframeFungi* frame = fungiFrame();
        QCOMPARE(frame->ShownPageName(), QString("tabsFullData"));
        TFRMemo* memo = frame->memoPrivate;
        QScrollBar* bar = frame->scrollDescription->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // Scrolled down to the notes, as a user scrolls, and typed in.
        while (bar->value() < bar->maximum()) QTest::keyClick(bar, Qt::Key_PageDown);
        const int scrolled = bar->value();
        QVERIFY(scrolled > 0);
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        TypeKeys("XYZ");

        QCOMPARE(memo->toPlainText(), QString("XYZ"));
        QVERIFY(memo->hasFocus());
        QCOMPARE(bar->value(), scrolled);
        QVERIFY(frame->btnSaveNotes->isVisible());
        QVERIFY(NavigationLocked());
        for (QSize size : {QSize(800, 600), QSize(1280, 1024)}) {
            main()->resize(size);
            QCoreApplication::processEvents();
            frame->scrollDescription->ensureWidgetVisible(frame->btnSaveNotes);
            QVERIFY(main()->grab().save(testsupport::ArtefactDir() +
                                        QString("/typedinput_notes_%1x%2.png").arg(size.width()).arg(size.height())));
        }
        main()->resize(1024, 768);
        QCoreApplication::processEvents();
        frame->scrollDescription->ensureWidgetVisible(frame->btnSaveNotes);
        const int atButtons = bar->value();

        Click(frame->btnSaveNotes);
        QCOMPARE(dm()->cdsFungiPrivateTexts->RecordCount(), 1);
        QCOMPARE(dm()->cdsFungiPrivateTexts->FieldByName("RowText")->AsString(), QString("XYZ"));
        QVERIFY(memo->hasFocus());
        QCOMPARE(bar->value(), atButtons);
        QVERIFY(!NavigationLocked());

        // More typed and given up: the saved notes are back, the view and the focus stay.
        TypeKeys("Å");
        QCOMPARE(bar->value(), atButtons);
        QVERIFY(memo->hasFocus());
        Click(frame->btnCancelNotes);
        QCOMPARE(memo->toPlainText(), QString("XYZ"));
        QVERIFY(memo->hasFocus());
        QCOMPARE(bar->value(), atButtons);
        QTest::keyClick(memo, Qt::Key_End);
        TypeKeys("W");
        QCOMPARE(memo->toPlainText(), QString("XYZW"));
        Click(frame->btnCancelNotes);
    }

    // ---- The species input form ----

    void singleChoice_keepsItsAnswer_data() {
        QTest::addColumn<int>("keys");  // 0: a click on the chosen cell, 1: Tab to it and Space
        QTest::newRow("click") << 0;
        QTest::newRow("Tab and Space") << 1;
    }
    void singleChoice_keepsItsAnswer() {
        QFETCH(int, keys);
        ShowSpecies("Boletus edulis");
        if (keys == 0) {
            // The main picture's caption: the long one-word name, whole.
            QCOMPARE(fungiFrame()->picMain->Caption(), QString("Karljohanssvamp"));
            QCOMPARE(fungiFrame()->picMain->ShownCaption(), QString("Karljohanssvamp"));
            for (QSize size : {QSize(800, 600), QSize(1280, 1024)}) {
                main()->resize(size);
                QCoreApplication::processEvents();
                QVERIFY(main()->grab().save(
                    testsupport::ArtefactDir() +
                    QString("/typedinput_karljohanssvamp_%1x%2.png").arg(size.width()).arg(size.height())));
            }
            main()->resize(1024, 768);
            QCoreApplication::processEvents();
        }
        const int answer = Stored("LinedHat").toInt();
        QVERIFY(answer >= 0);
        Complete([&](TformInputFungi* form) {
            NextPage(form, 4);
            QVERIFY(form->PageTitle(form->PageIndex()).startsWith("Steg 5 av 10"));
            TFRMultiChoice* lined = form->multicLinedHat;
            QCOMPARE(ChosenCell(lined), answer);
            if (keys == 0) {
                ClickCell(lined, answer);
            } else {
                // The page's first question has the focus; the next one is a Tab away.
                QCOMPARE(QApplication::focusWidget(), form->multicScaledHat);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QCOMPARE(QApplication::focusWidget(), lined);
                QTest::keyClick(lined, Qt::Key_Space);
            }
            QCOMPARE(ChosenCell(lined), answer);
            QTest::mouseClick(form->btnSave, Qt::LeftButton);
        });
        QCOMPARE(Stored("FungiData").toString(), QString("CPLD"));
        QCOMPARE(Stored("LinedHat").toInt(), answer);
    }

    // An answer left empty before (by an older version) is asked for when the description is
    // saved as complete.
    void completeDescription_asksForAnEmptyAnswer() {
        ShowSpecies("Boletus edulis");
        TExtClientDataSet* fungi = dm()->cdsFungi;
        fungi->Edit();
        fungi->FieldByName("LinedHat")->SetAsInteger(-1);
        fungi->FieldByName("FungiData")->SetAsString("CPNG");
        fungi->Post();
        Complete([&](TformInputFungi* form) {
            QTest::mouseClick(form->btnSave, Qt::LeftButton);
            QCOMPARE(Take(),
                     QString("Beskrivningen kan inte sparas som komplett: frågan \"Strimmig hatt\" på sidan "
                             "\"Steg 5 av 10: Hatt och fot\" saknar svar."));
            QVERIFY(form->isVisible());
            QCOMPARE(form->PageIndex(), 4);
            QCOMPARE(form->focusWidget(), form->multicLinedHat);
            QCOMPARE(Stored("FungiData").toString(), QString("CPNG"));
            ClickCell(form->multicLinedHat, 3);  // "Nej"
            QTest::mouseClick(form->btnSave, Qt::LeftButton);
            QCOMPARE(Take(), QString());
            QVERIFY(!form->isVisible());
        });
        QCOMPARE(Stored("FungiData").toString(), QString("CPLD"));
        QCOMPARE(Stored("LinedHat").toInt(), 3);
    }

    void longParagraph_comesBackAsOne() {
        ShowSpecies("Cantharellus cibarius");
        const QString paragraph = LongParagraph();
        QVERIFY(paragraph.size() > 2 * 80);
        Complete([&](TformInputFungi* form) {
            NextPage(form, 9);
            QCOMPARE(form->PageIndex(), 9);
            QTest::mouseClick(form->memoInformation->viewport(), Qt::LeftButton);
            QTest::keyClick(form->memoInformation, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(form->memoInformation, Qt::Key_Return);
            QTest::keyClick(form->memoInformation, Qt::Key_Return);
            TypeKeys(paragraph);
            QVERIFY(form->memoInformation->toPlainText().endsWith("\n\n" + paragraph));
            QTest::mouseClick(form->btnSave, Qt::LeftButton);
            QCOMPARE(Take(), QString());
        });
        for (int save = 1; save <= 2; ++save) {
            // On the species page, and in the form, whose second save changes nothing.
            QVERIFY2(fungiFrame()->memoTexts->toPlainText().split('\n').contains(paragraph),
                     qPrintable(QString::number(save)));
            Complete([&](TformInputFungi* form) {
                QVERIFY(form->memoInformation->toPlainText().split('\n').contains(paragraph));
                QTest::mouseClick(form->btnSave, Qt::LeftButton);
            });
        }
        // Stored in rows of the row width, the paragraph's rows each but the last going on.
        TExtClientDataSet* texts = dm()->cdsFungiTexts;
        QStringList rows;
        QList<int> pieces;  // the rows each line takes
        bool goesOn = false;
        for (int row = 0; row < texts->RecordCount(); ++row) {
            const QString text = texts->RecordValue(row, texts->FieldByName("RowText")->Index()).toString();
            if (goesOn) {
                rows.last() += text;
                ++pieces.last();
            } else {
                rows << text;
                pieces << 1;
            }
            goesOn = texts->RecordValue(row, texts->FieldByName("Broken")->Index()).toBool();
            QVERIFY(text.size() <= 80);
        }
        QVERIFY(rows.contains(paragraph));
        QCOMPARE(pieces.value(rows.indexOf(paragraph)), 3);
    }

    // ---- A linked picture downloaded ----

    void download_marksThePictureItWasStartedFor_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("answered late, the user on the next picture") << false;
        QTest::newRow("Avbryt while the server waits") << true;
    }
    void download_marksThePictureItWasStartedFor() {
        QFETCH(bool, cancel);
        testsupport::TLocalHttpServer server;
        QVERIFY(server.Listening());
        // A species without pictures gets two linked pictures, as an import brings them; the
        // first is to give the species its main picture.
        TExtClientDataSet* fungi = dm()->cdsFungi;
        QString latin;
        {
            TClientDataSet* stored = fungi->InternalDataSet();
            auto at = [stored](int row, const char* field) {
                return stored->RecordValue(row, stored->FieldByName(field)->Index());
            };
            for (int row = 0; row < stored->RecordCount() && latin.isEmpty(); ++row)
                if (at(row, "FungiData").toString() == "UNCP" && !at(row, "HasPic").toBool())
                    latin = at(row, "LatinName").toString();
        }
        QVERIFY(!latin.isEmpty());
        ShowSpecies(latin);
        TExtClientDataSet* pics = dm()->cdsFungiPics;
        QStringList keys;
        for (const char* path : {"/forsta.jpg", "/andra.jpg"}) {
            pics->Append();
            pics->FieldByName("PicIndex")->SetAsInteger(int(keys.size()) + 1);
            pics->FieldByName("PicType")->SetAsString("LINK");
            pics->FieldByName("PicURL")->SetAsString(server.Url(path));
            pics->FieldByName("PicSource")->SetAsString("Svampbilder på nätet");
            pics->FieldByName("MainPicSource")->SetAsBoolean(keys.isEmpty());
            pics->FieldByName("MainPicX2")->SetAsInteger(200);
            pics->FieldByName("MainPicY2")->SetAsInteger(200);
            pics->Post();
            keys << GetUKey(pics);
        }
        ShowSubScreen(4);
        TFRTitlePicture* first = picsFrame()->Tiles().value(0);
        QVERIFY(first);
        QTest::mouseClick(first, Qt::LeftButton);
        QCOMPARE(GetUKey(pics), keys[0]);
        Click(picsFrame()->sbtnInfo);
        QVERIFY(picFrame() && picFrame()->isVisible());

        bool asked = false;
        server.OnRequest = [&](QTcpSocket* socket, const QByteArray& path) {
            asked = true;
            QCOMPARE(path, QByteArray("/forsta.jpg"));
            // The wait is shown, with the picture's address and a way out.
            TformInetProgress* window = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<TformInetProgress*>(w); p && p->isVisible()) window = p;
            QVERIFY(window);
            QVERIFY2(window->lblInfo->text().contains(server.Url("/forsta.jpg")), qPrintable(window->lblInfo->text()));
            QVERIFY(!picFrame()->btnClose->isEnabled());
            if (cancel) {
                QTest::mouseClick(window->btnCancel, Qt::LeftButton);
                return;
            }
            // The user goes on to the next picture; then the answer comes.
            QTest::mouseClick(picFrame()->sbtnNext, Qt::LeftButton);
            QCOMPARE(GetUKey(pics), keys[1]);
            testsupport::TLocalHttpServer::Reply(
                socket, testsupport::TLocalHttpServer::Answer("200 OK", "Content-Type: image/jpeg\r\n", JpegPicture()));
        };
        QTest::mouseDClick(picFrame()->imgPicture, Qt::LeftButton);
        QVERIFY(asked);

        auto downloaded = [&](const QString& key) {
            TClientDataSet* stored = pics->InternalDataSet();
            const int row = stored->FindRecordIndex("UKey", key);
            return stored->RecordValue(row, stored->FieldByName("PicDownloaded")->Index()).toBool();
        };
        QCOMPARE(downloaded(keys[0]), !cancel);
        QVERIFY(!downloaded(keys[1]));
        QCOMPARE(QFile::exists(GetFungiPicFile(keys[0])), !cancel);
        QVERIFY(!QFile::exists(GetFungiPicFile(keys[1])));
        QCOMPARE(fungi->FieldByName("HasPic")->AsBoolean(), !cancel);
        // The user stays where the user went.
        QCOMPARE(GetUKey(pics), keys[cancel ? 0 : 1]);
        QVERIFY(picFrame()->btnClose->isEnabled());
        if (!cancel) {
            QVERIFY(LocateUKey(pics, keys[0]));
            QVERIFY(pics->FieldByName("IsMainPic")->AsBoolean());
            QVERIFY(QFile::exists(GetMainPicFile(GetUKey(fungi))));
        }
        Click(picFrame()->btnClose);
    }
};

QTEST_MAIN(TestTypedInput)
#include "tst_typedinput.moc"
