// The program killed at random moments while it saves visits and pictures, round after
// round, on one program folder. After each kill the next start must find on file exactly what
// the last acknowledged save left, or, when the save in flight got through, exactly that
// one: every row as it was entered, no visit with only some of its rows, no picture record
// without its files, and no temporary file left once the start is over.
//
// A round is one child process (this executable again) that saves until it is killed. Before
// each save it writes down what the files are to hold afterwards (the intent), after it the
// same as acknowledged (the ack); both with the checked writer, so a kill leaves one whole.
// After each acknowledged save the child reads the table files afresh and compares them,
// row by row, with the intent: a save that says it is done must have stored what was
// entered, not only what the program then holds in memory.
//
// The other modes save the other actions that write more than one file, each choosing its
// action at random: contacts (new, edited, deleted and moved contacts, new and deleted
// groups), users (new, edited and deleted users, the administrator hand-over), places (new
// places, new and deleted visits, deleted places), finds (new and deleted finds), recipes
// (new, edited and deleted recipes), knowledge (new, changed and deleted articles) and
// pictures (links added and fetched, the download tool, the CD import, deleted pictures).
// Besides the comparison, each checks that records and their files go together.
//
// The number of rounds: MYKO_CRASH_VISIT_ROUNDS, MYKO_CRASH_PICTURE_ROUNDS and, for the other
// modes, MYKO_CRASH_CONTACT_ROUNDS, _USER_, _PLACE_, _FIND_, _RECIPE_, _KNOWLEDGE_ and
// _PICTURES_ROUNDS (300 each make the full run; CTest's default is smaller so that the suite
// stays quick). The full run takes longer than QtTest's five minutes a test function: give it
// QTEST_FUNCTION_TIMEOUT too.
#include <QtTest>

#include <QApplication>
#include <QDirIterator>
#include <QComboBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTreeWidget>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QToolButton>
#include <csignal>
#include <memory>

#include "content/species/pictures/FungiPicImages.h"
#include "content/species/unitFrameFungi.h"
#include "content/species/pictures/unitFrameFungiPicDetails.h"
#include "content/species/pictures/unitFrameFungiPics.h"
#include "content/contacts/unitContactScreen.h"
#include "content/knowledge/unitFrameSciences.h"
#include "content/knowledge/unitScienceScreen.h"
#include "content/recipes/unitFoodScreen.h"
#include "content/recipes/unitFrameFoods.h"
#include "content/species/pictures/FungiPicOperations.h"
#include "content/species/unitFrameFungiFinds.h"
#include "content/tools/LPDownload.h"
#include "content/tools/SSImport.h"
#include "core/FRIConnection.h"
#include "core/UKeyStringlist.h"
#include "core/UserAccounts.h"
#include "shell/unitFrameUsers.h"
#include "zip/ZipMstr.h"
#include "content/contacts/unitFrameContacts.h"
#include "content/contacts/unitMoveContact.h"
#include "content/places/unitFramePlaces.h"
#include "content/species/unitFungiScreen.h"
#include "content/places/unitPlaceScreen.h"
#include "controls/FREdits.h"
#include "controls/FRSearchPanel.h"
#include "core/ExtClientDataSet.h"
#include "core/FRIniFile.h"
#include "core/ProgramFolders.h"
#include "shell/ScreenTestHost.h"
#include "core/unitDM.h"
#include "core/unitDMServices.h"
#include "shell/unitMain.h"
#include "shell/unitUserScreen.h"
#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "platform/UIServices.h"
#include "support/TestSupport.h"
#include "support/VisualTestSupport.h"
#include "shell/UserTestSupport.h"

namespace {

const char* const kChildMode = "MYKO_CRASH_CHILD";
const char* const kChildFolder = "MYKO_CRASH_FOLDER";
const char* const kChildSeed = "MYKO_CRASH_SEED";

const QStringList kSpecies = {"Kantarell", "Karljohan",           "Trattkantarell",     "Fårticka",         "Blodriska",
                              "Smörsopp",  "Rödgul trumpetsvamp", "Svart trumpetsvamp", "Fjällig bläckhatt"};
const QStringList kNames = {"Kalle", "Lisa", "Mats", "Nils", "Olle", "Pia"};

QString IntentFile(const QString& folder) { return folder + "/crash-intent.txt"; }
QString AckFile(const QString& folder) { return folder + "/crash-ack.txt"; }
QString ReadyFile(const QString& folder) { return folder + "/crash-ready.txt"; }

void WriteLines(const QString& file, QStringList lines) {
    lines.sort();
    WriteFileAtomically(file, lines.join('\n').toUtf8() + '\n');
}

// The lines of a state file; a line "#" and a number counts the saves acknowledged.
QStringList ReadLines(const QString& file, int* saves = nullptr) {
    const QByteArray bytes = testsupport::ReadBytes(file);
    QStringList lines;
    for (const QString& line : QString::fromUtf8(bytes).split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith('#')) {
            if (saves) *saves = line.mid(1).toInt();
            continue;
        }
        lines << line;
    }
    lines.sort();
    return lines;
}

QString Str(TClientDataSet* t, int row, const char* field) {
    return t->RecordValue(row, t->FieldByName(QLatin1String(field))->Index()).toString();
}

// What the visit tables hold, one line per visit, participant and find, and the uses of the
// two contacts that the visits count.
QStringList VisitStateOf(TClientDataSet* visits, TClientDataSet* people, TClientDataSet* finds,
                         TClientDataSet* contacts, const QString& anna, const QString& cecilia) {
    QStringList lines;
    for (int r = 0; r < visits->RecordCount(); ++r)
        lines << QStringLiteral("V|%1|%2|%3")
                     .arg(Str(visits, r, "UKey"), Str(visits, r, "VisitDate"), Str(visits, r, "Weather"));
    for (int r = 0; r < people->RecordCount(); ++r)
        lines << QStringLiteral("P|%1|%2|%3")
                     .arg(Str(people, r, "MasterUKey"), Str(people, r, "UKey"), Str(people, r, "Individual"));
    for (int r = 0; r < finds->RecordCount(); ++r)
        lines << QStringLiteral("F|%1|%2|%3|%4|%5|%6")
                     .arg(Str(finds, r, "MasterUKey"), Str(finds, r, "UKey"), Str(finds, r, "FungiUKey"),
                          Str(finds, r, "FungiName"), Str(finds, r, "BodyCount"), Str(finds, r, "BodyAge"));
    for (int r = 0; r < contacts->RecordCount(); ++r) {
        const QString key = Str(contacts, r, "UKey");
        if (key == anna || key == cecilia) lines << QStringLiteral("C|%1|%2").arg(key, Str(contacts, r, "RefCount"));
    }
    lines.sort();
    return lines;
}

// As the program holds them.
QStringList VisitState(TDM& dm, const QString& anna, const QString& cecilia) {
    for (TExtClientDataSet* table : {dm.cdsPlaceVisits, dm.cdsPlacePeople, dm.cdsPlaceFinds, dm.cdsContacts})
        table->OpenInternal();
    return VisitStateOf(dm.cdsPlaceVisits->InternalDataSet(), dm.cdsPlacePeople->InternalDataSet(),
                        dm.cdsPlaceFinds->InternalDataSet(), dm.cdsContacts->InternalDataSet(), anna, cecilia);
}

// As the table files hold them, read afresh.
QStringList VisitStateOnFile(const QString& folder, const QString& anna, const QString& cecilia) {
    TClientDataSet visits, people, finds, contacts;
    visits.LoadFromFile(folder + "/Data/Db/PlaceVisits.dat");
    people.LoadFromFile(folder + "/Data/Db/PlacePeople.dat");
    finds.LoadFromFile(folder + "/Data/Db/PlaceFinds.dat");
    contacts.LoadFromFile(folder + "/Data/Db/Contacts.dat");
    return VisitStateOf(&visits, &people, &finds, &contacts, anna, cecilia);
}

// What the picture tables hold: the pictures of the species, its count and main picture.
QStringList PictureStateOf(TClientDataSet* pics, TClientDataSet* fungi) {
    QStringList lines;
    for (int r = 0; r < pics->RecordCount(); ++r) {
        lines << QStringLiteral("P|%1|%2").arg(Str(pics, r, "MasterUKey"), Str(pics, r, "UKey"));
        if (pics->RecordValue(r, pics->FieldByName("IsMainPic")->Index()).toBool())
            lines << QStringLiteral("M|%1").arg(Str(pics, r, "UKey"));
    }
    for (int r = 0; r < fungi->RecordCount(); ++r)
        lines << QStringLiteral("S|%1|%2|%3")
                     .arg(Str(fungi, r, "UKey"), Str(fungi, r, "PicCount"), Str(fungi, r, "HasPic"));
    lines.sort();
    return lines;
}

QStringList PictureState(TDM& dm) {
    dm.cdsFungiPics->OpenInternal();
    dm.cdsFungi->OpenInternal();
    return PictureStateOf(dm.cdsFungiPics->InternalDataSet(), dm.cdsFungi->InternalDataSet());
}

QStringList PictureStateOnFile(const QString& folder) {
    TClientDataSet pics, fungi;
    pics.LoadFromFile(folder + "/Data/Db/FungiPics.dat");
    fungi.LoadFromFile(folder + "/Data/Db/Fungi.dat");
    return PictureStateOf(&pics, &fungi);
}

// The records of a picture state whose files are missing: a picture without its picture or
// thumbnail, a species marked with a main picture that has none.
QStringList PicturesWithoutFiles(const QStringList& state, const QString& folder) {
    QStringList missing;
    for (const QString& line : state) {
        const QStringList parts = line.split('|');
        bool whole = true;
        if (parts.first() == "P")
            whole = QFileInfo::exists(KeyFilePath(folder + "/", TKeyFile::FungiPic, parts.at(2))) &&
                QFileInfo::exists(KeyFilePath(folder + "/", TKeyFile::FungiPicThumb, parts.at(2)));
        if (parts.first() == "S" && parts.at(3) == "true")
            whole = QFileInfo::exists(KeyFilePath(folder + "/", TKeyFile::MainPic, parts.at(1)));
        if (!whole) missing << line;
    }
    return missing;
}

// Written by a child whose acknowledged save did not leave on file what was entered; the
// child then ends with kBrokenExit.
QString BrokenFile(const QString& folder) { return folder + "/crash-broken.txt"; }
constexpr int kBrokenExit = 10;

// After each acknowledged save the files hold, row by row, what was entered: else the
// difference is written down and the child ends.
void CheckAcknowledged(const QString& folder, int save, const QStringList& intent, const QStringList& onFile,
                       const QStringList& withoutFiles = {}) {
    if (onFile == intent && withoutFiles.isEmpty()) return;
    QStringList lines;
    int lost = 0;
    for (const QString& line : intent)
        if (!onFile.contains(line)) {
            lines << "missing: " + line;
            if (!line.startsWith("C|") && !line.startsWith("S|")) ++lost;
        }
    for (const QString& line : onFile)
        if (!intent.contains(line)) lines << "not entered: " + line;
    for (const QString& line : withoutFiles) lines << "no file for: " + line;
    lines.prepend(QStringLiteral("#%1 %2 %3").arg(save).arg(lost).arg(withoutFiles.size()));
    WriteFileAtomically(BrokenFile(folder), lines.join('\n').toUtf8() + '\n');
    std::_Exit(kBrokenExit);
}

// The program's own temporary files and journals left anywhere in the program folder.
QStringList LeftOvers(const QString& folder) {
    QStringList found;
    QDirIterator it(folder + "/Data", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    static const QRegularExpression pattern("(\\.[A-Za-z0-9]{6}\\.(tmp|new)|\\.journal[^/]*|-journal)$");
    while (it.hasNext()) {
        const QString path = it.next();
        if (pattern.match(path).hasMatch()) found << path.mid(folder.size());
    }
    return found;
}

// ---- The child: saves until it is killed ----

// A file of the program's Data/Res, copied into the program folder of the rounds once.
void CopyResource(const QString& folder, const QString& source) {
    const QString target = folder + "/Data/Res/" + QFileInfo(source).fileName();
    if (QFileInfo::exists(target)) return;
    QDir().mkpath(folder + "/Data/Res");
    QFile::copy(source, target);
}

struct ChildEnvironment {
    testsupport::UIServicesGuard ui;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TFRIniFile> settings;
    QString folder;
    QString anna, annaContact, cecilia;

    explicit ChildEnvironment(const QString& programFolder) : folder(programFolder) {
        UIServices::SetMessageHook([](const UIServices::TShownMessage& m) {
            // A delete's question is answered yes and a wizard's closing word read; anything
            // else the saves show may not pass unnoticed: it ends the child with the text.
            if (m.Buttons == UIServices::TMsgButtons::YesNo) return UIServices::TMsgResult::Yes;
            if (m.Icon == UIServices::TMsgIcon::Information || m.Icon == UIServices::TMsgIcon::Warning)
                return UIServices::TMsgResult::OK;
            std::fprintf(stderr, "box: %s\n", qPrintable(m.Text));
            std::_Exit(3);
            return UIServices::TMsgResult::OK;
        });
        SetProgramFolder(folder);
        dm = std::make_unique<TDM>(folder);
        if (!dm->StartupErrors().isEmpty()) {
            std::fprintf(stderr, "start-up: %s\n", qPrintable(dm->StartupErrors().join('\n')));
            std::_Exit(4);
        }
        settings = UseDataModule(dm.get());
        TExtClientDataSet* users = dm->cdsUsers;
        TExtClientDataSet* contacts = dm->cdsContacts;
        if (users->IsEmpty()) {
            annaContact = Add(contacts, {{"UserName", "Anna Andersson"}});
            cecilia = Add(contacts, {{"UserName", "Cecilia Ek"}});
            anna = Add(users, {{"UserName", "Anna Andersson"}, {"ContactUKey", annaContact}});
        } else {
            users->First();
            anna = GetUKey(users);
            annaContact = users->FieldByName("ContactUKey")->AsString();
            for (contacts->First(); !contacts->Eof(); contacts->Next())
                if (contacts->FieldByName("UserName")->AsString() == "Cecilia Ek") cecilia = GetUKey(contacts);
        }
        SelectCurrentUser(anna);
    }
    static QString Add(TExtClientDataSet* table, const QList<QPair<const char*, QString>>& values) {
        table->Append();
        for (const auto& [field, value] : values) table->FieldByName(field)->SetAsString(value);
        table->Post();
        return GetUKey(table);
    }
    ~ChildEnvironment() {
        SetUserEnvironment({});
        SetProgramFolder(QString());
    }
};

int RunVisitChild(const QString& folder, quint32 seed) {
    ChildEnvironment env(folder);
    TDM& dm = *env.dm;
    QRandomGenerator random(seed);
    QMap<QString, QString> species;  // name -> key
    for (dm.cdsFungi->First(); !dm.cdsFungi->Eof(); dm.cdsFungi->Next())
        species.insert(dm.cdsFungi->FieldByName("SwedishName")->AsString(), GetUKey(dm.cdsFungi));
    for (const QString& name : kSpecies)
        if (!species.contains(name)) species.insert(name, ChildEnvironment::Add(dm.cdsFungi, {{"SwedishName", name}}));
    if (dm.cdsPlaces->IsEmpty())
        ChildEnvironment::Add(dm.cdsPlaces,
                              {{"PlaceName", "Storskogen"}, {"Province", "Skåne län"}, {"CreatedBy", env.annaContact}});

    CopyResource(folder, testsupport::ProgramDir() + "/Data/Res/Districts.dat");
    auto main = std::make_unique<TformFRMain>();
    main->SetDataModule(&dm);
    main->BuildContactNameList();
    main->resize(800, 600);
    main->show();
    TformFRMain::ClearScreenFactories();
    RegisterPlaceScreen();
    main->CreateScreens();
    auto* screen = qobject_cast<TFRPlaceScreen*>(main->Screen(ssPlace));
    screen->Activate(QString());
    TframePlaces* f = screen->PlacesFrame();
    for (auto it = species.cbegin(); it != species.cend(); ++it)
        f->searchFungi->SearchList.AddUKey(it.key(), it.value());

    // What the files hold when the child starts is the acknowledged state of this round.
    const QStringList start = VisitState(dm, env.annaContact, env.cecilia);
    WriteLines(AckFile(folder), start);
    QFile::remove(IntentFile(folder));
    // Anna's uses other than her visits (the place, say) stay as they are.
    int annaOthers = 0;
    for (const QString& line : start) {
        if (line.startsWith("C|" + env.annaContact + "|")) annaOthers += line.section('|', 2).toInt();
        if (line.startsWith("V|")) --annaOthers;
    }
    WriteFileAtomically(ReadyFile(folder), "ready");

    TExtClientDataSet* visits = dm.cdsPlaceVisits;
    for (int save = 0;; ++save) {
        const bool isNew = visits->IsEmpty() || random.bounded(10) < 6;
        if (!isNew) visits->SetRecNo(int(random.bounded(quint32(visits->RecordCount()))) + 1);
        f->UpdateFrame();
        f->VisitStart(isNew);
        if (!f->EditingVisit()) return 5;
        f->editVisitDate->setText(QDate(2024, 8, 1).addDays(int(random.bounded(60))).toString("yyyy-MM-dd"));
        visits->FieldByName("Weather")->SetAsString(QStringLiteral("väder %1").arg(save));
        TClientDataSet* workPeople = screen->WorkPeople();
        TClientDataSet* workFinds = screen->WorkFinds();
        // Some rows go, some come.
        for (TClientDataSet* work : {workPeople, workFinds}) {
            const int drop = work->RecordCount() > 0 ? int(random.bounded(quint32(work->RecordCount() + 1))) : 0;
            for (int i = 0; i < drop && work->RecordCount() > 0; ++i) {
                QListWidget* list = work == workPeople ? f->listPeople : f->listFinds;
                list->setCurrentRow(int(random.bounded(quint32(work->RecordCount()))));
                if (work == workPeople)
                    f->btnPeopleDeleteClick();
                else
                    f->btnFindDeleteClick();
            }
        }
        const int newPeople = int(random.bounded(3));
        for (int i = 0; i < newPeople; ++i) {
            f->btnPeopleNewClick();
            if (random.bounded(3) == 0) {
                f->searchPeople->Edit->setText("Cecilia");
                f->searchPeople->Search();
            } else {
                f->searchPeople->Edit->setText(kNames.at(int(random.bounded(quint32(kNames.size())))));
            }
            f->btnPeopleSaveClick();
        }
        const int newFinds = 1 + int(random.bounded(4));
        for (int i = 0; i < newFinds; ++i) {
            f->btnFindNewClick();
            const QString& name = kSpecies.at(int(random.bounded(quint32(kSpecies.size()))));
            f->searchFungi->Edit->setText(name);
            f->FindChosen(species.value(name));
            workFinds->FieldByName("BodyCount")->SetAsInteger(int(random.bounded(10)));
            workFinds->FieldByName("BodyAge")->SetAsInteger(1 + int(random.bounded(3)));
            // Now and then the last one is left for the visit's save to keep.
            if (i + 1 < newFinds || random.bounded(2) == 0) f->btnFindSaveClick();
        }

        // The intent: the state after this save, worked out from the state and the rows in hand.
        const QString visitKey = GetUKey(visits);
        QStringList intent;
        for (const QString& line : VisitState(dm, env.annaContact, env.cecilia)) {
            if (line.startsWith("V|" + visitKey + "|") || line.startsWith("P|" + visitKey + "|") ||
                line.startsWith("F|" + visitKey + "|") || line.startsWith("C|"))
                continue;
            intent << line;
        }
        intent << QStringLiteral("V|%1|%2|%3")
                      .arg(visitKey, f->editVisitDate->text(), visits->FieldByName("Weather")->AsString());
        int ceciliaUses = 0;
        for (int r = 0; r < workPeople->RecordCount(); ++r) {
            const QString who = Str(workPeople, r, "Individual");
            intent << QStringLiteral("P|%1|%2|%3").arg(visitKey, Str(workPeople, r, "UKey"), who);
        }
        auto addFind = [&](TClientDataSet* t, int r, bool pending) {
            const auto v = [&](const char* field) {
                return pending ? t->FieldByName(QLatin1String(field))->AsString() : Str(t, r, field);
            };
            intent << QStringLiteral("F|%1|%2|%3|%4|%5|%6")
                          .arg(visitKey, v("UKey"), v("FungiUKey"), v("FungiName"), v("BodyCount"), v("BodyAge"));
        };
        for (int r = 0; r < workFinds->RecordCount(); ++r) addFind(workFinds, r, false);
        if (workFinds->State() == TDataSetState::dsInsert) addFind(workFinds, -1, true);
        int visitCount = 0;
        for (const QString& line : intent) {
            if (line.startsWith("V|")) ++visitCount;
            if (line.startsWith("P|") && line.endsWith("| UKEY=" + env.cecilia)) ++ceciliaUses;
        }
        // Anna's uses: her others, and each visit she made.
        intent << QStringLiteral("C|%1|%2").arg(env.annaContact).arg(annaOthers + visitCount)
               << QStringLiteral("C|%1|%2").arg(env.cecilia).arg(ceciliaUses);
        WriteLines(IntentFile(folder), intent);
        f->btnVisitSaveClick();
        if (f->EditingVisit()) return 6;
        intent.sort();
        CheckAcknowledged(folder, save + 1, intent, VisitStateOnFile(folder, env.annaContact, env.cecilia));
        WriteLines(AckFile(folder),
                   VisitState(dm, env.annaContact, env.cecilia) << QStringLiteral("#%1").arg(save + 1));
    }
}

int RunPictureChild(const QString& folder, quint32 seed) {
    ChildEnvironment env(folder);
    TDM& dm = *env.dm;
    QRandomGenerator random(seed);
    QDir().mkpath(folder + "/Data/Pics");
    for (const QString& name : QDir(testsupport::ProgramDir() + "/Data/Pics").entryList({"_*.bmp"}, QDir::Files))
        if (!QFileInfo::exists(folder + "/Data/Pics/" + name))
            QFile::copy(testsupport::ProgramDir() + "/Data/Pics/" + name, folder + "/Data/Pics/" + name);
    QString species;
    if (dm.cdsFungi->IsEmpty())
        species = ChildEnvironment::Add(dm.cdsFungi,
                                        {{"SwedishName", "Kantarell"},
                                         {"LatinName", "Cantharellus cibarius"},
                                         {"HasPic", "False"},
                                         {"PicCount", "0"}});
    else
        species = GetUKey(dm.cdsFungi);
    // The contact of the user is the photographer and creator of the pictures.
    if (!LocateUKey(dm.cdsUsers, env.anna)) return 7;
    const QString source = folder + "/svamp.jpg";
    if (!QFileInfo::exists(source)) {
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(QColor(200, 150, 60));
        image.save(source, "JPG");
    }

    CopyResource(folder, testsupport::SourceDir() + "/data/Res/Texts.dat");
    auto window = std::make_unique<TestMainWindow>();
    window->show();
    auto* screen = static_cast<TFRFungiScreen*>(CreateFungiScreen(window.get()));
    screen->Activate(QString());
    static_cast<void>(LocateUKey(dm.cdsFungi, species));
    screen->FungiFrame()->ShowSubScreen(4);
    screen->UpdateFrame();

    WriteLines(AckFile(folder), PictureState(dm));
    QFile::remove(IntentFile(folder));
    WriteFileAtomically(ReadyFile(folder), "ready");

    for (int save = 0;; ++save) {
        static_cast<void>(LocateUKey(dm.cdsFungi, species));
        screen->PicDetailScreen->NewFromFile(source);
        auto* d = qobject_cast<TframeFungiPicDetails*>(screen->PicDetailScreen->Frame());
        if (!d || dm.cdsFungiPics->State() != TDataSetState::dsInsert) return 8;
        const bool main = random.bounded(3) == 0;
        if (main) d->sbtnMarker->click();
        const QString key = GetUKey(dm.cdsFungiPics);
        QStringList intent;
        int count = 1;
        bool hasPic = main;
        for (const QString& line : PictureState(dm)) {
            if (line.startsWith("S|")) {
                hasPic = hasPic || line.endsWith("|true");
                continue;
            }
            if (main && line.startsWith("M|")) continue;
            if (line.startsWith("P|")) ++count;
            intent << line;
        }
        intent << QStringLiteral("P|%1|%2").arg(species, key)
               << QStringLiteral("S|%1|%2|%3").arg(species).arg(count).arg(hasPic ? "true" : "false");
        if (main) intent << QStringLiteral("M|%1").arg(key);
        WriteLines(IntentFile(folder), intent);
        d->btnSaveClick();
        if (dm.cdsFungiPics->State() != TDataSetState::dsBrowse) return 9;
        intent.sort();
        const QStringList onFile = PictureStateOnFile(folder);
        CheckAcknowledged(folder, save + 1, intent, onFile, PicturesWithoutFiles(onFile, folder));
        WriteLines(AckFile(folder), PictureState(dm) << QStringLiteral("#%1").arg(save + 1));
        screen->FungiFrame()->ShowSubScreen(4);
    }
}

// ---- The tables of a state, from memory or afresh from their files ----

class TTables {
public:
    explicit TTables(TDM& dm) : m_dm(&dm), m_folder(dm.ProgramFolder()) {}
    explicit TTables(QString folder) : m_folder(std::move(folder)) {}
    // A table's stored records ("cdsContacts").
    TClientDataSet* operator()(const char* table) {
        if (m_dm) {
            TExtClientDataSet* t = m_dm->Table(QLatin1String(table));
            t->OpenInternal();
            return t->InternalDataSet();
        }
        auto& loaded = m_loaded[QLatin1String(table)];
        if (!loaded) {
            loaded = std::make_unique<TClientDataSet>();
            loaded->LoadFromFile(m_folder + "/Data/Db/" + QLatin1String(table).mid(3) + ".dat");
        }
        return loaded.get();
    }
    // The files of a folder below the program folder.
    QStringList Files(const QString& sub) const {
        return QDir(m_folder + "/" + sub).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QString Folder() const { return m_folder; }

private:
    TDM* m_dm = nullptr;
    QString m_folder;
    std::map<QString, std::unique_ptr<TClientDataSet>> m_loaded;
};

// The lines of a state: Tag|values of the fields given, one a record.
void AddRows(QStringList& lines, TClientDataSet* table, const char* tag, std::initializer_list<const char*> fields) {
    for (int r = 0; r < table->RecordCount(); ++r) {
        QStringList values{QLatin1String(tag)};
        for (const char* field : fields) {
            const TField* f = table->FieldByName(QLatin1String(field));
            // A Boolean left empty is false.
            values << (f->DataType() == TFieldType::ftBoolean
                           ? QString(table->RecordValue(r, f->Index()).toBool() ? "true" : "false")
                           : Str(table, r, field));
        }
        lines << values.join('|');
    }
}

// The uses each contact counts.
void AddUses(QStringList& lines, TTables& t) {
    TClientDataSet* contacts = t("cdsContacts");
    for (int r = 0; r < contacts->RecordCount(); ++r)
        lines << QStringLiteral("C|%1|%2").arg(Str(contacts, r, "UKey"), Str(contacts, r, "RefCount"));
}

using TStateOf = std::function<QStringList(TTables&)>;

QStringList Sorted(QStringList lines) {
    lines.sort();
    return lines;
}

// The loop of a mode's child: before each save the intent, after it the check against the
// files and the ack. Prepare gets the state as memory holds it, readies a save, and gives the
// state the save is to leave (the intent) and the action that makes it.
int SaveUntilKilled(
    const QString& folder, TDM& dm, const TStateOf& stateOf,
    const std::function<bool(int save, const QStringList& now, QStringList& intent, std::function<void()>& act)>& prepare) {
    TTables memory(dm);
    WriteLines(AckFile(folder), stateOf(memory));
    QFile::remove(IntentFile(folder));
    WriteFileAtomically(ReadyFile(folder), "ready");
    for (int save = 0;; ++save) {
        QStringList intent;
        std::function<void()> act;
        TTables state(dm);
        if (!prepare(save, stateOf(state), intent, act)) return 5;
        WriteLines(IntentFile(folder), intent);
        act();
        TTables files(folder);
        CheckAcknowledged(folder, save + 1, Sorted(intent), Sorted(stateOf(files)));
        TTables now(dm);
        WriteLines(AckFile(folder), stateOf(now) << QStringLiteral("#%1").arg(save + 1));
    }
}

// Lines of the state with the given beginning, or without it.
QStringList Having(const QStringList& lines, const QString& start) {
    QStringList out;
    for (const QString& line : lines)
        if (line.startsWith(start)) out << line;
    return out;
}
QStringList Without(const QStringList& lines, const std::function<bool(const QStringList& parts)>& drop) {
    QStringList out;
    for (const QString& line : lines)
        if (!drop(line.split('|'))) out << line;
    return out;
}

template <typename T>
const T& Pick(QRandomGenerator& random, const QList<T>& from) {
    return from.at(int(random.bounded(quint32(from.size()))));
}

QString WriteSourcePicture(const QString& path, QColor colour) {
    if (!QFileInfo::exists(path)) {
        QImage image(120, 90, QImage::Format_RGB32);
        image.fill(colour);
        image.save(path);
    }
    return path;
}

// ---- Contacts: new, edited, deleted and moved contacts, new and deleted groups ----

QStringList ContactsState(TTables& t) {
    QStringList lines;
    AddRows(lines, t("cdsContacts"), "K", {"UKey", "UserName", "HasPic", "RefCount"});
    AddRows(lines, t("cdsContactGroups"), "G", {"UKey", "GroupName"});
    AddRows(lines, t("cdsContactGroupRows"), "R", {"MasterUKey", "ContactUKey", "ContactName"});
    for (const QString& file : t.Files("Data/Pics/ContactPics")) lines << "J|" + file;
    return lines;
}

int RunContactsChild(const QString& folder, quint32 seed) {
    ChildEnvironment env(folder);
    TDM& dm = *env.dm;
    QRandomGenerator random(seed);
    const QString picture = WriteSourcePicture(folder + "/kontakt.bmp", QColor(40, 120, 40));
    UIServices::SetChooserHook([picture](const UIServices::TChooserRequest&) {
        return UIServices::TChooserAnswer{true, {picture}, {}};
    });
    QStringList moveTo;  // the groups the move dialog ticks
    UIServices::SetDialogHook([&moveTo](QDialog* d) {
        auto* form = qobject_cast<TformMoveContact*>(d);
        if (!form) std::_Exit(7);
        for (int i = 0; i < form->checklistGroups->count(); ++i) {
            QListWidgetItem* item = form->checklistGroups->item(i);
            item->setCheckState(moveTo.contains(item->data(Qt::UserRole).toString()) ? Qt::Checked : Qt::Unchecked);
        }
        form->accept();
    });
    auto window = std::make_unique<TestMainWindow>();
    window->show();
    auto* screen = static_cast<TFRContactScreen*>(CreateContactScreen(window.get()));
    screen->Activate(QString());
    TframeContacts* f = screen->ContactsFrame();
    TExtClientDataSet* contacts = dm.cdsContacts;
    TExtClientDataSet* groups = dm.cdsContactGroups;
    const QString mine = QString::fromLatin1(MyContactsGroupKey);
    const auto choose = [&](const QString& group) {
        if (!LocateUKey(groups, group)) std::_Exit(7);
        f->comboGroups->setCurrentIndex(f->comboGroups->findText(groups->FieldByName("GroupName")->AsString()));
    };
    // The contacts of the group shown that may be changed, by their row in the list.
    const auto changeable = [&](bool unused) {
        QList<int> rows;
        for (int i = 0; i < f->listboxGroupMembers->count(); ++i) {
            f->listboxGroupMembers->setCurrentRow(i);
            const bool fixed = !contacts->FieldByName("UserUKey")->AsString().isEmpty() ||
                GetUKey(contacts).endsWith("AAAAAAAAAAAAAAA");
            if (!fixed && (!unused || contacts->FieldByName("RefCount")->AsInteger() == 0)) rows << i;
        }
        return rows;
    };
    return SaveUntilKilled(folder, dm, ContactsState, [&](int save, const QStringList& now, QStringList& intent, std::function<void()>& act) {
        QStringList groupKeys;
        for (const QString& line : Having(now, "G|")) groupKeys << line.section('|', 1, 1);
        choose(Pick(random, groupKeys));
        const int contactCount = int(Having(now, "K|").size());
        QStringList own = groupKeys;
        own.removeAll(mine);
        const int action = int(random.bounded(own.size() > 3 ? 6u : 5u));
        QList<int> rows = changeable(action == 2);
        if ((action >= 1 && action <= 3 && rows.isEmpty()) || (action == 0 && contactCount > 10) ||
            (action == 4) || (action == 5 && own.isEmpty())) {
            // Nothing to change in this group: a new group instead.
            f->sbtnNewGroupClick();
            const QString key = GetUKey(groups);
            const QString name = QStringLiteral("Grupp %1").arg(key.right(6));
            TypeInto(f->dbeditGroupName, name);
            intent = now;
            intent << QStringLiteral("G|%1|%2").arg(key, name);
            act = [f] { f->btnSaveClick(); };
            return true;
        }
        if (action == 0) {
            // A new contact, in the group shown and in "Mina kontakter".
            const QString group = GetUKey(groups);
            f->sbtnNewContactClick();
            const QString key = GetUKey(contacts);
            const QString name = QStringLiteral("Kontakt %1").arg(key.right(6));
            TypeInto(f->dbeditUserName, name);
            const bool withPicture = random.bounded(2) == 0;
            if (withPicture) f->btnPicFromFileClick();
            intent = now;
            intent << QStringLiteral("K|%1|%2|%3|0").arg(key, name, withPicture ? "true" : "false")
                   << QStringLiteral("R|%1|%2|%3").arg(group, key, name);
            if (group != mine) intent << QStringLiteral("R|%1|%2|%3").arg(mine, key, name);
            if (withPicture) intent << "J|US" + key + ".jpg";
            act = [f] { f->btnSaveClick(); };
            return true;
        }
        if (action <= 3) f->listboxGroupMembers->setCurrentRow(Pick(random, rows));
        const QString key = GetUKey(contacts);
        const QString name = contacts->FieldByName("UserName")->AsString();
        if (action == 1) {
            // Renamed, the picture perhaps put in or taken away.
            const bool had = contacts->FieldByName("HasPic")->AsBoolean();
            f->sbtnEditContactClick();
            const QString renamed = QStringLiteral("Ändrad %1 %2").arg(key.right(6)).arg(save);
            TypeInto(f->dbeditUserName, renamed);
            bool has = had;
            if (random.bounded(2) == 0) {
                has = !had;
                if (has)
                    f->btnPicFromFileClick();
                else
                    f->btnRemovePicClick();
            }
            intent = Without(now, [&](const QStringList& p) {
                return (p[0] == "K" && p[1] == key) || (p[0] == "R" && p[2] == key) || (p[0] == "J" && p[1] == "US" + key + ".jpg");
            });
            intent << QStringLiteral("K|%1|%2|%3|%4")
                          .arg(key, renamed, has ? "true" : "false", contacts->FieldByName("RefCount")->AsString());
            for (const QString& line : Having(now, "R|"))
                if (line.section('|', 2, 2) == key) intent << QStringLiteral("R|%1|%2|%3").arg(line.section('|', 1, 1), key, renamed);
            if (has) intent << "J|US" + key + ".jpg";
            act = [f] { f->btnSaveClick(); };
            return true;
        }
        if (action == 2) {
            // Deleted from every group.
            intent = Without(now, [&](const QStringList& p) {
                return (p[0] == "K" && p[1] == key) || (p[0] == "R" && p[2] == key) || (p[0] == "J" && p[1] == "US" + key + ".jpg");
            });
            act = [f] { f->sbtnDeleteContactClick(); };
            return true;
        }
        if (action == 3) {
            // Into some groups and out of the others.
            moveTo.clear();
            for (const QString& group : groupKeys)
                if (random.bounded(2) == 0) moveTo << group;
            intent = Without(now, [&](const QStringList& p) { return p[0] == "R" && p[2] == key; });
            for (const QString& group : std::as_const(moveTo)) intent << QStringLiteral("R|%1|%2|%3").arg(group, key, name);
            act = [f] { f->sbtnMoveContactClick(); };
            return true;
        }
        // A group goes, with its rows (never "Mina kontakter").
        const QString group = Pick(random, own);
        choose(group);
        intent = Without(now, [&](const QStringList& p) { return (p[0] == "G" && p[1] == group) || (p[0] == "R" && p[1] == group); });
        act = [f] { f->sbtnDeleteGroupClick(); };
        return true;
    });
}

// ---- Users: new, edited and deleted users, the administrator hand-over ----

// A contact that mirrors a user is known by the user's key (its own key is made in the
// save); so are the pictures of both.
QStringList UsersState(TTables& t) {
    TClientDataSet* users = t("cdsUsers");
    TClientDataSet* contacts = t("cdsContacts");
    QStringList lines;
    QMap<QString, QString> mirrorOf;
    QSet<QString> userKeys;
    for (int r = 0; r < contacts->RecordCount(); ++r) {
        const QString key = Str(contacts, r, "UKey");
        const QString user = Str(contacts, r, "UserUKey");
        const bool pic = contacts->RecordValue(r, contacts->FieldByName("HasPic")->Index()).toBool();
        if (!user.isEmpty()) mirrorOf.insert(key, user);
        lines << QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(user.isEmpty() ? "K" : "M", user.isEmpty() ? key : user, Str(contacts, r, "UserName"),
                          pic ? "true" : "false", Str(contacts, r, "RefCount"));
    }
    for (int r = 0; r < users->RecordCount(); ++r) {
        const QString key = Str(users, r, "UKey");
        userKeys.insert(key);
        const bool pic = users->RecordValue(r, users->FieldByName("HasPic")->Index()).toBool();
        lines << QStringLiteral("U|%1|%2|%3|%4")
                     .arg(key, Str(users, r, "UserName"), Str(users, r, "UserData"), pic ? "true" : "false");
        lines << QStringLiteral("L|%1|%2")
                     .arg(key, mirrorOf.value(Str(users, r, "ContactUKey")) == key ? "ok" : "no mirror");
    }
    for (const QString& file : t.Files("Data/Pics/ContactPics")) {
        const QString key = file.mid(2).chopped(4);
        if (userKeys.contains(key))
            lines << "FU|" + key;
        else if (mirrorOf.contains(key))
            lines << "FM|" + mirrorOf.value(key);
        else
            lines << "FK|" + key;
    }
    return lines;
}

int RunUsersChild(const QString& folder, quint32 seed) {
    ChildEnvironment env(folder);
    TDM& dm = *env.dm;
    QRandomGenerator random(seed);
    TExtClientDataSet* users = dm.cdsUsers;
    // The users are managed by the administrator, who is logged in.
    QString admin;
    for (users->First(); !users->Eof(); users->Next())
        if (users->FieldByName("UserData")->AsString() == QLatin1String(AdministratorMark)) admin = GetUKey(users);
    if (admin.isEmpty()) {
        if (!LocateUKey(users, env.anna)) return 7;
        users->Edit();
        users->FieldByName("UserData")->SetAsString(QLatin1String(AdministratorMark));
        users->Post();
        admin = env.anna;
    }
    SelectCurrentUser(admin);
    const QString picture = WriteSourcePicture(folder + "/person.bmp", QColor(180, 40, 40));
    UIServices::SetChooserHook([picture](const UIServices::TChooserRequest&) {
        return UIServices::TChooserAnswer{true, {picture}, {}};
    });
    auto window = std::make_unique<TestMainWindow>();
    window->show();
    auto* screen = static_cast<TFRUserScreen*>(CreateUserScreen(window.get()));
    screen->Activate(QString());
    TframeUsers* f = screen->UsersFrame();
    const auto choose = [&](const QString& key) {
        const int row = users->FindRecordIndex("UKey", key);
        if (row < 0) std::_Exit(7);
        f->listboxUsers->setCurrentRow(row);
        if (GetUKey(users) != key) std::_Exit(7);
    };
    return SaveUntilKilled(folder, dm, UsersState, [&](int save, const QStringList& now, QStringList& intent, std::function<void()>& act) {
        const QString self = LoggedInUserKey();
        QStringList others;
        for (const QString& line : Having(now, "U|"))
            if (line.section('|', 1, 1) != self) others << line.section('|', 1, 1);
        int action = int(random.bounded(4u));
        if (others.isEmpty() || (action == 0 && others.size() < 5)) action = 0;
        if (action == 0) {
            // A new user, now and then with a picture.
            f->btnNewUserClick();
            const QString key = GetUKey(users);
            const QString name = QStringLiteral("Användare %1").arg(key.right(6));
            TypeInto(f->dbeditUserName, name);
            const bool pic = random.bounded(2) == 0;
            if (pic) f->btnPicFromFileClick();
            intent = now;
            intent << QStringLiteral("U|%1|%2||%3").arg(key, name, pic ? "true" : "false")
                   << QStringLiteral("M|%1|%2|%3|1").arg(key, name, pic ? "true" : "false") << "L|" + key + "|ok";
            if (pic) intent << "FU|" + key << "FM|" + key;
            act = [f] { f->btnSaveClick(); };
            return true;
        }
        const QString key = action == 1 && random.bounded(3) == 0 ? self : Pick(random, others);
        choose(key);
        const QString contact = users->FieldByName("ContactUKey")->AsString();
        const QString name = users->FieldByName("UserName")->AsString();
        const bool had = users->FieldByName("HasPic")->AsBoolean();
        const QString role = users->FieldByName("UserData")->AsString();
        // The line of the user's contact, as a mirror or as a contact of its own.
        QString contactLine;
        for (const QString& line : now)
            if (line.startsWith("M|" + key + "|") || line.startsWith("K|" + contact + "|")) contactLine = line;
        const int uses = contactLine.isEmpty() ? 1 : contactLine.section('|', 4, 4).toInt();
        const auto dropUser = [&](const QStringList& p) {
            return (p[0] == "U" && p[1] == key) || (p[0] == "L" && p[1] == key) || (p[0] == "FU" && p[1] == key) ||
                (p[0] == "M" && p[1] == key) || (p[0] == "FM" && p[1] == key) || (p[0] == "K" && p[1] == contact) ||
                (p[0] == "FK" && p[1] == contact);
        };
        if (action == 2) {
            // Deleted: the contact stays, no longer standing for a user, with one use less.
            intent = Without(now, dropUser);
            if (!contactLine.isEmpty()) {
                const QStringList p = contactLine.split('|');
                intent << QStringLiteral("K|%1|%2|%3|%4").arg(contact, p[2], p[3]).arg(std::max(0, uses - 1));
                if (now.contains("FM|" + key) || now.contains("FK|" + contact)) intent << "FK|" + contact;
            }
            act = [f] { f->btnDeleteUserClick(); };
            return true;
        }
        // Edited (renamed, the picture perhaps changed), or given the administrator's role.
        f->btnEditUserClick();
        const bool handOver = action == 3 && key != self;
        QString renamed = name;
        bool has = had;
        if (handOver) {
            QTest::mouseClick(f->multicFirstUser->Cell(0), Qt::LeftButton);
        } else {
            renamed = QStringLiteral("Ändrad %1 %2").arg(key.right(6)).arg(save);
            TypeInto(f->dbeditUserName, renamed);
            if (random.bounded(2) == 0) {
                has = !had;
                if (has)
                    f->btnPicFromFileClick();
                else
                    f->btnRemovePicClick();
            }
        }
        intent = Without(now, dropUser);
        intent << QStringLiteral("U|%1|%2|%3|%4")
                      .arg(key, renamed, handOver ? QString::fromLatin1(AdministratorMark) : role, has ? "true" : "false")
               << QStringLiteral("M|%1|%2|%3|%4").arg(key, renamed, has ? "true" : "false").arg(uses)
               << "L|" + key + "|ok";
        if (has) intent << "FU|" + key << "FM|" + key;
        if (handOver) {
            // The role leaves the one who gave it.
            for (QString& line : intent)
                if (line.startsWith("U|" + self + "|")) {
                    QStringList p = line.split('|');
                    p[3].clear();
                    line = p.join('|');
                }
        }
        act = [f, screen, handOver, key] {
            f->btnSaveClick();
            // The new administrator takes over the managing.
            if (handOver) {
                SelectCurrentUser(key);
                screen->Activate(QString());
            }
        };
        return true;
    });
}

// ---- Places: new places, new and deleted visits, deleted places ----

QStringList PlacesState(TTables& t) {
    QStringList lines;
    AddRows(lines, t("cdsPlaces"), "L", {"UKey", "PlaceName", "CreatedBy"});
    AddRows(lines, t("cdsPlaceVisits"), "V", {"UKey", "MasterUKey", "Weather"});
    AddRows(lines, t("cdsPlacePeople"), "P", {"MasterUKey", "Individual"});
    AddRows(lines, t("cdsPlaceFinds"), "F", {"MasterUKey", "FungiName"});
    AddUses(lines, t);
    return lines;
}

// A count line changed by a number of uses.
void AddUses(QStringList& lines, const QString& contact, int uses) {
    for (QString& line : lines)
        if (line.startsWith("C|" + contact + "|"))
            line = QStringLiteral("C|%1|%2").arg(contact).arg(line.section('|', 2, 2).toInt() + uses);
}

int RunPlacesChild(const QString& folder, quint32 seed) {
    ChildEnvironment env(folder);
    TDM& dm = *env.dm;
    QRandomGenerator random(seed);
    QMap<QString, QString> species;
    for (dm.cdsFungi->First(); !dm.cdsFungi->Eof(); dm.cdsFungi->Next())
        species.insert(dm.cdsFungi->FieldByName("SwedishName")->AsString(), GetUKey(dm.cdsFungi));
    for (const QString& name : kSpecies.mid(0, 3))
        if (!species.contains(name)) species.insert(name, ChildEnvironment::Add(dm.cdsFungi, {{"SwedishName", name}}));
    CopyResource(folder, testsupport::ProgramDir() + "/Data/Res/Districts.dat");
    auto main = std::make_unique<TformFRMain>();
    main->SetDataModule(&dm);
    main->BuildContactNameList();
    main->show();
    TformFRMain::ClearScreenFactories();
    RegisterPlaceScreen();
    main->CreateScreens();
    auto* screen = qobject_cast<TFRPlaceScreen*>(main->Screen(ssPlace));
    screen->Activate(QString());
    TframePlaces* f = screen->PlacesFrame();
    for (auto it = species.cbegin(); it != species.cend(); ++it) f->searchFungi->SearchList.AddUKey(it.key(), it.value());
    TExtClientDataSet* places = dm.cdsPlaces;
    TExtClientDataSet* visits = dm.cdsPlaceVisits;
    return SaveUntilKilled(folder, dm, PlacesState, [&](int save, const QStringList& now, QStringList& intent, std::function<void()>& act) {
        const int placeCount = places->RecordCount();
        int action = placeCount == 0 ? 0 : int(random.bounded(10u));
        if (action == 9 && placeCount < 3) action = 0;
        if (action == 0 || placeCount == 0) {
            // A new place.
            screen->NewPlace();
            const QString key = GetUKey(places);
            const QString name = QStringLiteral("Plats %1").arg(key.right(6));
            TypeInto(f->dbeditPlaceName, name);
            places->FieldByName("Province")->SetAsString("Skåne län");
            intent = now;
            intent << QStringLiteral("L|%1|%2|%3").arg(key, name, env.annaContact);
            AddUses(intent, env.annaContact, 1);
            act = [f] { f->btnSaveClick(); };
            return true;
        }
        f->listPlacesClick(int(random.bounded(quint32(placeCount))));
        const QString place = GetUKey(places);
        // The uses of a visit's rows that go with it.
        const auto dropVisit = [&](QStringList& lines, const QString& visit) {
            AddUses(lines, env.annaContact, -1);
            for (const QString& line : Having(now, "P|" + visit + "|"))
                if (line.endsWith(" UKEY=" + env.cecilia)) AddUses(lines, env.cecilia, -1);
            lines = Without(lines, [&](const QStringList& p) {
                return (p[0] == "V" && p[1] == visit) || ((p[0] == "P" || p[0] == "F") && p[1] == visit);
            });
        };
        if (action == 9) {
            // The place goes with its visits, their participants and finds.
            intent = now;
            for (const QString& line : Having(now, "V|"))
                if (line.section('|', 2, 2) == place) dropVisit(intent, line.section('|', 1, 1));
            AddUses(intent, env.annaContact, -1);
            intent = Without(intent, [&](const QStringList& p) { return p[0] == "L" && p[1] == place; });
            act = [f] { f->sbtnPlaceDeleteClick(); };
            return true;
        }
        if (action >= 6 && visits->RecordCount() > 0) {
            // A visit goes with its participants and finds.
            visits->SetRecNo(int(random.bounded(quint32(visits->RecordCount()))) + 1);
            intent = now;
            dropVisit(intent, GetUKey(visits));
            act = [f] { f->sbtnVisitDeleteClick(); };
            return true;
        }
        // A new visit with its participants and finds.
        f->VisitStart(true);
        const QString visit = GetUKey(visits);
        f->editVisitDate->setText(QDate(2024, 8, 1).addDays(int(random.bounded(60))).toString("yyyy-MM-dd"));
        const QString weather = QStringLiteral("väder %1").arg(save);
        visits->FieldByName("Weather")->SetAsString(weather);
        intent = now;
        intent << QStringLiteral("V|%1|%2|%3").arg(visit, place, weather);
        AddUses(intent, env.annaContact, 1);
        if (random.bounded(2) == 0) {
            f->btnPeopleNewClick();
            f->searchPeople->Edit->setText("Cecilia");
            f->searchPeople->Search();
            f->btnPeopleSaveClick();
            intent << QStringLiteral("P|%1| UKEY=%2").arg(visit, env.cecilia);
            AddUses(intent, env.cecilia, 1);
        }
        f->btnPeopleNewClick();
        const QString who = Pick(random, kNames);
        f->searchPeople->Edit->setText(who);
        f->btnPeopleSaveClick();
        intent << QStringLiteral("P|%1|%2").arg(visit, who);
        const QString name = Pick(random, species.keys());
        f->btnFindNewClick();
        f->searchFungi->Edit->setText(name);
        f->FindChosen(species.value(name));
        f->btnFindSaveClick();
        intent << QStringLiteral("F|%1|%2").arg(visit, name);
        act = [f] { f->btnVisitSaveClick(); };
        return true;
    });
}

// ---- Finds of a species: new and deleted finds ----

QStringList FindsState(TTables& t) {
    QStringList lines;
    AddRows(lines, t("cdsFungiFinds"), "D", {"UKey", "MasterUKey", "FindDate", "CreatedBy"});
    AddUses(lines, t);
    return lines;
}

int RunFindsChild(const QString& folder, quint32 seed) {
    ChildEnvironment env(folder);
    TDM& dm = *env.dm;
    QRandomGenerator random(seed);
    CopyResource(folder, testsupport::SourceDir() + "/data/Res/Texts.dat");
    const QString species = dm.cdsFungi->IsEmpty()
        ? ChildEnvironment::Add(dm.cdsFungi, {{"SwedishName", "Kantarell"}, {"LatinName", "Cantharellus cibarius"}})
        : GetUKey(dm.cdsFungi);
    auto window = std::make_unique<TestMainWindow>();
    window->show();
    auto* screen = static_cast<TFRFungiScreen*>(CreateFungiScreen(window.get()));
    screen->Activate(QString());
    TExtClientDataSet* finds = dm.cdsFungiFinds;
    const auto showList = [&] {
        static_cast<void>(LocateUKey(dm.cdsFungi, species));
        screen->FungiFrame()->ShowSubScreen(1);
        screen->UpdateFrame();
        return qobject_cast<TframeFungiFinds*>(screen->FindScreen->Frame());
    };
    return SaveUntilKilled(folder, dm, FindsState, [&](int save, const QStringList& now, QStringList& intent, std::function<void()>& act) {
        TframeFungiFinds* list = showList();
        if (!list) return false;
        if (finds->RecordCount() > 0 && (finds->RecordCount() > 6 || random.bounded(3) == 0)) {
            finds->SetRecNo(int(random.bounded(quint32(finds->RecordCount()))) + 1);
            const QString key = GetUKey(finds);
            intent = Without(now, [&](const QStringList& p) { return p[0] == "D" && p[1] == key; });
            AddUses(intent, GetCreatedBy(finds), -1);
            act = [list] { list->btnDeleteClick(); };
            return true;
        }
        screen->FindDetailScreen->NewFind();
        auto* d = qobject_cast<TframeFungiFindDetails*>(screen->FindDetailScreen->Frame());
        if (!d) return false;
        const QString key = GetUKey(finds);
        const QDate date = QDate(2024, 8, 1).addDays(save % 60);
        TypeInto(d->editDate, date.toString("yyyy-MM-dd"));
        finds->FieldByName("Province")->SetAsString("Skåne län");
        intent = now;
        intent << QStringLiteral("D|%1|%2|%3|%4").arg(key, species, date.toString(Qt::ISODate), env.annaContact);
        AddUses(intent, env.annaContact, 1);
        act = [d] { d->btnSaveClick(); };
        return true;
    });
}

// ---- Recipes: new, edited and deleted recipes with their texts and pictures ----

// A recipe's text as the user reads it, from its rows in the order of their numbers.
QString RecipeText(TClientDataSet* texts, const QString& recipe, int flag) {
    QMap<int, QPair<QString, bool>> rows;
    for (int r = 0; r < texts->RecordCount(); ++r) {
        if (Str(texts, r, "MasterUKey") != recipe || Str(texts, r, "RowFlag").toInt() != flag) continue;
        QString text = Str(texts, r, "RowText");
        if (text.endsWith(QChar(254))) text[text.size() - 1] = ' ';
        rows.insert(Str(texts, r, "RowNo").toInt(),
                    {text, texts->RecordValue(r, texts->FieldByName("Broken")->Index()).toBool()});
    }
    QString html;
    for (const auto& [text, broken] : std::as_const(rows)) html += text + (broken ? "" : "\n");
    return QTextDocumentFragment::fromHtml(html).toPlainText().trimmed();
}

QStringList RecipesState(TTables& t) {
    QStringList lines;
    TClientDataSet* foods = t("cdsFoods");
    TClientDataSet* texts = t("cdsFoodTexts");
    AddRows(lines, foods, "E", {"UKey", "MasterUKey", "FoodName", "HasPic", "CreatedBy"});
    for (int r = 0; r < foods->RecordCount(); ++r)
        for (int flag : {0, 1}) {
            const QString text = RecipeText(texts, Str(foods, r, "UKey"), flag);
            if (!text.isEmpty()) lines << QStringLiteral("T|%1|%2|%3").arg(Str(foods, r, "UKey")).arg(flag).arg(text);
        }
    for (const QString& file : t.Files("Data/Pics/FoodPics")) lines << "Y|" + file;
    AddUses(lines, t);
    return lines;
}

int RunRecipesChild(const QString& folder, quint32 seed) {
    ChildEnvironment env(folder);
    TDM& dm = *env.dm;
    QRandomGenerator random(seed);
    if (dm.cdsFoodTypes->IsEmpty())
        ChildEnvironment::Add(dm.cdsFoodTypes, {{"CatIndex", "0"},
                                                {"CategoryName", "Soppor"},
                                                {"InsertHeader", "Ny soppa"},
                                                {"EditHeader", "Ändra soppa"}});
    const QString picture = WriteSourcePicture(folder + "/recept.bmp", QColor(200, 120, 40));
    UIServices::SetChooserHook([picture](const UIServices::TChooserRequest&) {
        return UIServices::TChooserAnswer{true, {picture}, {}};
    });
    auto window = std::make_unique<TestMainWindow>();
    window->show();
    auto* screen = static_cast<TFRFoodScreen*>(CreateFoodScreen(window.get(), &dm, env.settings.get()));
    screen->Activate(QString());
    TframeFoods* f = screen->FoodFrame();
    const QString anna = env.annaContact;
    f->CurrentContactKey = [anna] { return anna; };
    f->UpdateFrame();
    TExtClientDataSet* foods = dm.cdsFoods;
    const QString category = GetUKey(dm.cdsFoodTypes);
    return SaveUntilKilled(folder, dm, RecipesState, [&](int save, const QStringList& now, QStringList& intent, std::function<void()>& act) {
        const int count = foods->RecordCount();
        const int action = count == 0 ? 0 : int(random.bounded(count > 5 ? 3u : 2u));
        const auto fill = [&](const QString& key, bool isNew) {
            const QString name = QStringLiteral("Recept %1 %2").arg(key.right(6)).arg(save);
            f->editFoodName->setText(name);
            f->editServeCount->setText("4");
            f->editPrepTime->setText("10");
            f->editCookingTime->setText("20");
            const QString ingredients = QStringLiteral("Svamp och grädde %1").arg(save);
            const QString preparation = random.bounded(3) == 0 ? QString() : QStringLiteral("Stek i smör %1").arg(save);
            f->memoIngredients->setPlainText(ingredients);
            f->memoPreparation->setPlainText(preparation);
            bool pic = isNew ? false : foods->FieldByName("HasPic")->AsBoolean();
            if (random.bounded(2) == 0) {
                pic = !pic;
                if (pic)
                    f->btnPicFromFileClick();
                else
                    f->btnRemovePicClick();
            }
            intent = Without(now, [&](const QStringList& p) {
                return (p[0] == "E" && p[1] == key) || (p[0] == "T" && p[1] == key) ||
                    (p[0] == "Y" && p[1].contains(key));
            });
            intent << QStringLiteral("E|%1|%2|%3|%4|%5").arg(key, category, name, pic ? "true" : "false", anna)
                   << QStringLiteral("T|%1|0|%2").arg(key, ingredients);
            if (!preparation.isEmpty()) intent << QStringLiteral("T|%1|1|%2").arg(key, preparation);
            if (pic)
                intent << "Y|" + QFileInfo(GetFoodPicFile(key)).fileName()
                       << "Y|" + QFileInfo(GetFoodPicThumbFile(key)).fileName();
            if (isNew) AddUses(intent, anna, 1);
            act = [f] { f->btnSaveClick(); };
        };
        if (action == 0) {
            f->btnNewClick();
            fill(GetUKey(foods), true);
            return true;
        }
        foods->SetRecNo(int(random.bounded(quint32(count))) + 1);
        const QString key = GetUKey(foods);
        if (action == 1) {
            f->btnShowClick();
            f->btnEditClick();
            fill(key, false);
            return true;
        }
        intent = Without(now, [&](const QStringList& p) {
            return (p[0] == "E" && p[1] == key) || (p[0] == "T" && p[1] == key) || (p[0] == "Y" && p[1].contains(key));
        });
        AddUses(intent, anna, -1);
        act = [f] { f->btnDeleteClick(); };
        return true;
    });
}

// ---- Knowledge base: new, changed and deleted articles ----

QStringList KnowledgeState(TTables& t) {
    QStringList lines;
    AddRows(lines, t("cdsKnowbase"), "B", {"UKey", "ItemName", "ItemType", "CreatedBy"});
    for (const QString& file : t.Files("Data/KnowBase")) lines << "Y|" + file;
    AddUses(lines, t);
    return lines;
}

int RunKnowledgeChild(const QString& folder, quint32 seed) {
    ChildEnvironment env(folder);
    TDM& dm = *env.dm;
    QRandomGenerator random(seed);
    CopyResource(folder, testsupport::ProgramDir() + "/Data/Res/Districts.dat");
    const QString article = folder + "/artikel/main.htm";
    if (!QFileInfo::exists(article)) testsupport::WriteBytes(article, "<h1>Sporer</h1><p>Om sporavtryck.</p>");
    UIServices::SetChooserHook([article](const UIServices::TChooserRequest&) {
        return UIServices::TChooserAnswer{true, {article}, {}};
    });
    TformFRMain::ClearScreenFactories();
    auto main = std::make_unique<TformFRMain>();
    main->SetDataModule(&dm);
    main->zipMain->SetDLLDirectory(testsupport::ProgramDir());
    RegisterScienceScreen();
    main->CreateScreens();
    auto* screen = qobject_cast<TFRScienceScreen*>(main->Screen(ssScience));
    main->show();
    screen->Navigate();
    TframeSciences* f = screen->ScienceFrame();
    TExtClientDataSet* items = dm.cdsKnowbase;
    const auto select = [&](const QString& key) {
        QTreeWidgetItem* node = f->NodeOfKey(key);
        if (!node) std::_Exit(7);
        f->treeviewMain->setCurrentItem(node);
        if (GetUKey(items) != key) std::_Exit(7);
    };
    return SaveUntilKilled(folder, dm, KnowledgeState, [&](int save, const QStringList& now, QStringList& intent, std::function<void()>& act) {
        const int count = items->RecordCount();
        const int action = count == 0 ? 0 : int(random.bounded(count > 5 ? 3u : 2u));
        QString key;
        if (action == 0) {
            f->NewItemClick(0);
            key = GetUKey(items);
        } else {
            items->SetRecNo(int(random.bounded(quint32(count))) + 1);
            key = GetUKey(items);
            select(key);
        }
        intent = Without(now, [&](const QStringList& p) {
            return (p[0] == "B" && p[1] == key) || (p[0] == "Y" && p[1] == key + ".dat");
        });
        if (action == 2) {
            AddUses(intent, GetCreatedBy(items), -1);
            act = [f] { f->sbtnDeleteClick(); };
            return true;
        }
        if (action == 1) f->sbtnEditClick();
        f->btnGetDataClick();
        const QString name = QStringLiteral("Artikel %1 %2").arg(key.right(6)).arg(save);
        TypeInto(f->dbeditItemName, name);
        intent << QStringLiteral("B|%1|%2|1|%3").arg(key, name, action == 0 ? env.annaContact : GetCreatedBy(items))
               << "Y|" + key + ".dat";
        if (action == 0) AddUses(intent, env.annaContact, 1);
        act = [f] { f->btnSaveClick(); };
        return true;
    });
}

// ---- Species pictures: deleted, fetched from the web, downloaded by the tool, imported ----

QStringList PicturesState(TTables& t) {
    QStringList lines;
    AddRows(lines, t("cdsFungiPics"), "Q", {"UKey", "MasterUKey", "PicType", "PicDownloaded", "IsMainPic"});
    AddRows(lines, t("cdsFungi"), "S", {"UKey", "PicCount", "HasPic"});
    for (const char* sub : {"Data/Pics/FungiPics", "Data/Pics/FungiPicThumbs", "Data/Pics/MainPics"})
        for (const QString& file : t.Files(QLatin1String(sub))) lines << "Y|" + file;
    return lines;
}

// Answers every request with the same picture.
class TChildPictureServer : public QObject {
public:
    // On the port of the last round when it is free, so that its links still lead here.
    TChildPictureServer(QByteArray picture, const QString& portFile) : m_picture(std::move(picture)) {
        const quint16 last = quint16(testsupport::ReadBytes(portFile).toUInt());
        if (last == 0 || !m_server.listen(QHostAddress::LocalHost, last)) m_server.listen(QHostAddress::LocalHost, 0);
        WriteFileAtomically(portFile, QByteArray::number(m_server.serverPort()));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n")) return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                  QByteArray::number(m_picture.size()) + "\r\nConnection: close\r\n\r\n" + m_picture);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/svamp.jpg").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
    QByteArray m_picture;
};

int RunPicturesChild(const QString& folder, quint32 seed) {
    ChildEnvironment env(folder);
    TDM& dm = *env.dm;
    QRandomGenerator random(seed);
    QDir().mkpath(folder + "/Data/Pics");
    for (const QString& name : QDir(testsupport::ProgramDir() + "/Data/Pics").entryList({"_*.bmp"}, QDir::Files))
        if (!QFileInfo::exists(folder + "/Data/Pics/" + name))
            QFile::copy(testsupport::ProgramDir() + "/Data/Pics/" + name, folder + "/Data/Pics/" + name);
    CopyResource(folder, testsupport::SourceDir() + "/data/Res/Texts.dat");
    TUKeyStringlist names;
    QStringList species;
    for (const auto& [swedish, latin] :
         {std::pair<QString, QString>{"Kantarell", "Cantharellus cibarius"}, {"Karljohan", "Boletus edulis"}}) {
        QString key;
        for (dm.cdsFungi->First(); !dm.cdsFungi->Eof(); dm.cdsFungi->Next())
            if (dm.cdsFungi->FieldByName("LatinName")->AsString() == latin) key = GetUKey(dm.cdsFungi);
        if (key.isEmpty())
            key = ChildEnvironment::Add(dm.cdsFungi,
                                        {{"SwedishName", swedish}, {"LatinName", latin}, {"HasPic", "False"}, {"PicCount", "0"}});
        species << key;
        names.AddUKey(latin, key);
    }
    // A CD with one picture of the first species.
    const QString cd = folder + "/cd/";
    QImage cdImage(200, 150, QImage::Format_RGB32);
    cdImage.fill(QColor(120, 70, 30));
    if (!QFileInfo::exists(cd + "bild.jpg")) {
        QDir().mkpath(cd);
        cdImage.save(cd + "bild.jpg");
    }
    if (dm.cdsSSImport->IsEmpty()) {
        ChildEnvironment::Add(dm.cdsSSImportHeader, {{"Release", "1"}, {"PicCount", "1"}, {"HdSpace", "1"}});
        ChildEnvironment::Add(dm.cdsSSImport, {{"CD", "1"}, {"Art", "Cantharellus cibarius"}, {"Filnamn", "bild.jpg"}});
    }
    TSSReleases releases;
    releases.Load(dm.cdsSSImportHeader);
    const QString cdPicture = SSPictureKey(dm.cdsFungiPics->DatasetId(), GetUKey(dm.cdsSSImport));
    QImage web(300, 200, QImage::Format_RGB32);
    web.fill(QColor(60, 140, 60));
    TChildPictureServer server(fungipics::JpegBytes(web), folder + "/crash-port.txt");
    TFRIConnection connection;
    connection.SetQuiet(true);
    connection.SetTimeout(20000);

    auto window = std::make_unique<TestMainWindow>();
    window->show();
    auto* screen = static_cast<TFRFungiScreen*>(CreateFungiScreen(window.get()));
    screen->Activate(QString());
    screen->PicScreen->SetConnection(&connection);
    TExtClientDataSet* pics = dm.cdsFungiPics;
    TExtClientDataSet* fungi = dm.cdsFungi;
    const auto show = [&](const QString& key) {
        static_cast<void>(LocateUKey(fungi, key));
        screen->FungiFrame()->ShowSubScreen(4);
        screen->UpdateFrame();
        return qobject_cast<TframeFungiPics*>(screen->PicScreen->Frame());
    };
    return SaveUntilKilled(folder, dm, PicturesState, [&](int save, const QStringList& now, QStringList& intent, std::function<void()>& act) {
        const QString kind = Pick(random, QList<QString>{"link", "fetch", "download", "import", "delete"});
        // The pictures of a species as the state tells them.
        const auto picturesOf = [&](const QString& s) {
            QStringList out;
            for (const QString& line : Having(now, "Q|"))
                if (line.section('|', 2, 2) == s) out << line;
            return out;
        };
        const auto speciesLine = [&](QStringList& lines, const QString& s, int count, bool hasPic) {
            lines = Without(lines, [&](const QStringList& p) { return p[0] == "S" && p[1] == s; });
            lines << QStringLiteral("S|%1|%2|%3").arg(s).arg(count).arg(hasPic ? "true" : "false");
        };
        const auto hasMain = [&](const QString& s) { return Having(now, "S|" + s + "|").value(0).endsWith("|true"); };
        const auto fileLines = [&](const QString& key) {
            return QStringList{"Y|" + QFileInfo(GetFungiPicFile(key)).fileName(),
                               "Y|" + QFileInfo(GetFungiPicThumbFile(key)).fileName()};
        };
        // The pending links that lead to this round's server, whichever species; the tool
        // fetches all there are.
        QStringList pending;
        int allPending = 0;
        for (const QString& line : Having(now, "Q|")) {
            if (line.section('|', 3, 3) != "LINK" || line.section('|', 4, 4) != "false") continue;
            ++allPending;
            if (LocateUKey(fungi, line.section('|', 2, 2)) && LocateUKey(pics, line.section('|', 1, 1)) &&
                pics->FieldByName("PicURL")->AsString() == server.Url())
                pending << line;
        }
        const bool cdThere = !Having(now, "Q|" + cdPicture + "|").isEmpty();
        if (!Having(now, "Q|").isEmpty() && (kind == "delete" || (kind == "import" && cdThere) || Having(now, "Q|").size() > 8)) {
            const QStringList p = Pick(random, Having(now, "Q|")).split('|');
            const QString key = p[1], s = p[2];
            TframeFungiPics* grid = show(s);
            if (!grid || !LocateUKey(pics, key)) return false;
            grid->TileClick(pics->RecNo() - 1);
            const bool main = p[5] == "true";
            intent = Without(now, [&](const QStringList& q) { return q[0] == "Q" && q[1] == key; });
            for (const QString& file : fileLines(key)) intent.removeAll(file);
            speciesLine(intent, s, int(picturesOf(s).size()) - 1, hasMain(s) && !main);
            if (main) intent.removeAll("Y|" + QFileInfo(GetMainPicFile(s)).fileName());
            act = [grid] { grid->btnDeleteClick(); };
            return true;
        }
        if (kind == "import" && !cdThere) {
            // The CD's picture, into the first species.
            const QString s = species.first();
            intent = now;
            intent << QStringLiteral("Q|%1|%2|EXTERN|false|false").arg(cdPicture, s) << fileLines(cdPicture);
            speciesLine(intent, s, int(picturesOf(s).size()) + 1, hasMain(s));
            act = [&dm, &names, releases, cd, s, &screen] {
                static_cast<void>(LocateUKey(dm.cdsFungi, s));
                TSSImport run(&dm, names);
                run.Run(releases.first(), cd, false);
                if (run.Imported != 1) std::_Exit(8);
                screen->UpdateFrame();
            };
            return true;
        }
        if ((kind == "fetch" || kind == "download") && !pending.isEmpty() && (kind == "fetch" || allPending == 1)) {
            // A link fetched on its picture, or by the download of every pending link.
            const QStringList p = Pick(random, pending).split('|');
            const QString key = p[1], s = p[2];
            if (!LocateUKey(fungi, s)) return false;
            pics->SetMasterSource(dm.dsFungi);
            if (!LocateUKey(pics, key)) return false;
            const bool source = pics->FieldByName("MainPicSource")->AsBoolean();
            const bool main = source && !hasMain(s);
            intent = Without(now, [&](const QStringList& q) { return q[0] == "Q" && q[1] == key; });
            intent << QStringLiteral("Q|%1|%2|LINK|true|%3").arg(key, s, main ? "true" : "false") << fileLines(key);
            if (main) {
                speciesLine(intent, s, int(picturesOf(s).size()), true);
                intent << "Y|" + QFileInfo(GetMainPicFile(s)).fileName();
            }
            if (kind == "fetch") {
                // Double-clicked on the picture's details.
                TframeFungiPics* grid = show(s);
                if (!grid || !LocateUKey(pics, key)) return false;
                grid->TileClick(pics->RecNo() - 1);
                grid->sbtnInfo->click();
                auto* details = qobject_cast<TframeFungiPicDetails*>(screen->PicDetailScreen->Frame());
                if (!details) return false;
                act = [details] {
                    details->PictureDoubleClick();
                    details->btnCloseClick();
                };
            } else {
                act = [&dm, &connection] {
                    TLPDownload run(&dm, connection);
                    run.CountLinkedPictures();
                    run.DownloadAll();
                    if (run.Failures > 0) {
                        std::fprintf(stderr, "download: %s\n", qPrintable(run.FailureLines.join('\n')));
                        std::_Exit(8);
                    }
                };
            }
            return true;
        }
        // A link to a picture on the web, now and then the source of the species' main picture.
        const QString s = Pick(random, species);
        show(s);
        pics->Append();
        const QString key = GetUKey(pics);
        pics->FieldByName("MasterUKey")->SetAsString(s);
        pics->FieldByName("PicIndex")->SetAsInteger(save);
        pics->FieldByName("PicType")->SetAsString("LINK");
        pics->FieldByName("PicURL")->SetAsString(server.Url());
        pics->FieldByName("MainPicSource")->SetAsBoolean(random.bounded(2) == 0);
        intent = now;
        intent << QStringLiteral("Q|%1|%2|LINK|false|false").arg(key, s);
        speciesLine(intent, s, int(picturesOf(s).size()) + 1, hasMain(s));
        act = [pics] { pics->Post(); };
        return true;
    });
}

int RoundsFrom(const char* variable, int fallback) {
    bool ok = false;
    const int rounds = qEnvironmentVariableIntValue(variable, &ok);
    return ok && rounds > 0 ? rounds : fallback;
}

}  // namespace

class TestCrashSaves : public QObject {
    Q_OBJECT

    struct TTally {
        int Rounds = 0;
        int Acknowledged = 0;  // saves acknowledged before the kills, summed over the rounds
        int InFlightLanded = 0;  // rounds whose save in flight was found whole after the kill
        int Mismatches = 0;  // rounds whose files matched neither the ack nor the intent
        int RowsLost = 0;  // acknowledged rows missing from the files
        int LeftOvers = 0;  // temporary files found after the next start
        int PicturesWithoutFiles = 0;
        int PartialVisits = 0;
        QStringList Details;
    };

    // Runs the rounds of one mode and checks each one's files after the next start.
    TTally RunRounds(const QString& mode, int rounds, int maxDelayMs,
                     const std::function<QStringList(TDM&, const QString&, TTally&)>& stateOf) {
        TTally tally;
        QTemporaryDir dir;
        const QString folder = dir.path();
        QElapsedTimer clock;
        clock.start();
        for (int round = 0; round < rounds; ++round) {
            QFile::remove(ReadyFile(folder));
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(kChildMode, mode);
            env.insert(kChildFolder, folder);
            env.insert(kChildSeed, QString::number(round * 7919 + 13));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {});
            if (!child.waitForStarted(20000)) {
                tally.Details << "child did not start";
                break;
            }
            // Killed at a random moment once it saves.
            QElapsedTimer waiting;
            waiting.start();
            while (!QFileInfo::exists(ReadyFile(folder)) && child.state() == QProcess::Running &&
                   waiting.elapsed() < 60000)
                QThread::msleep(2);
            QThread::msleep(QRandomGenerator::global()->bounded(quint32(maxDelayMs)));
            if (child.state() == QProcess::Running) ::kill(pid_t(child.processId()), SIGKILL);
            child.waitForFinished(20000);
            if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == kBrokenExit) {
                // An acknowledged save that left on file something else than was entered.
                const QStringList lines = QString::fromUtf8(testsupport::ReadBytes(BrokenFile(folder))).split('\n');
                const QStringList counts = lines.value(0).mid(1).split(' ');
                tally.RowsLost += counts.value(1).toInt();
                tally.PicturesWithoutFiles += counts.value(2).toInt();
                ++tally.Mismatches;
                tally.Details << QStringLiteral("round %1, acknowledged save %2 not as entered: %3")
                                     .arg(round)
                                     .arg(counts.value(0), lines.mid(1).join("; "));
                break;
            }
            if (child.exitStatus() != QProcess::CrashExit) {
                tally.Details
                    << QStringLiteral("round %1: the child ended by itself (%2)").arg(round).arg(child.exitCode());
                ++tally.Mismatches;
                break;
            }
            ++tally.Rounds;

            // The next start: what the files hold then.
            int saves = 0;
            const QStringList ack = ReadLines(AckFile(folder), &saves);
            tally.Acknowledged += saves;
            const QStringList intent = ReadLines(IntentFile(folder));
            QStringList state;
            {
                TDM dm(folder);
                if (!dm.StartupErrors().isEmpty()) tally.Details << dm.StartupErrors();
                state = stateOf(dm, folder, tally);
            }
            const QStringList left = LeftOvers(folder);
            tally.LeftOvers += int(left.size());
            if (!left.isEmpty()) tally.Details << QStringLiteral("round %1 left: %2").arg(round).arg(left.join(", "));
            if (state == intent && !intent.isEmpty() && intent != ack) ++tally.InFlightLanded;
            if (state != ack && state != intent) {
                ++tally.Mismatches;
                int lost = 0;
                for (const QString& line : ack)
                    if (!line.startsWith("C|") && !line.startsWith("S|") && !state.contains(line)) ++lost;
                tally.RowsLost += lost;
                QStringList extra, missing;
                for (const QString& line : state)
                    if (!ack.contains(line) && !intent.contains(line)) extra << line;
                for (const QString& line : intent)
                    if (!state.contains(line)) missing << line;
                tally.Details << QStringLiteral("round %1: %2 acknowledged rows lost; not as entered: %3; missing: %4")
                                     .arg(round)
                                     .arg(lost)
                                     .arg(extra.join("; "), missing.join("; "));
            }
            // A visit whose rows are neither those acknowledged nor those in flight.
            QSet<QString> visits;
            for (const QString& line : state)
                if (line.startsWith("V|")) visits.insert(line.section('|', 1, 1));
            for (const QString& visit : std::as_const(visits)) {
                const auto rowsOf = [&](const QStringList& lines) {
                    QStringList rows;
                    for (const QString& line : lines)
                        if ((line.startsWith("P|") || line.startsWith("F|")) && line.section('|', 1, 1) == visit)
                            rows << line;
                    return rows;
                };
                const QStringList rows = rowsOf(state);
                if (rows != rowsOf(ack) && rows != rowsOf(intent)) ++tally.PartialVisits;
            }
        }
        qInfo(
            "%s: %d rounds in %.1f s, %d saves acknowledged, %d with the save in flight found whole, %d mismatches, "
            "%d acknowledged rows lost, %d visits with a partial set of rows, %d left-over files, %d pictures "
            "without files",
            qPrintable(mode), tally.Rounds, clock.elapsed() / 1000.0, tally.Acknowledged, tally.InFlightLanded,
            tally.Mismatches, tally.RowsLost, tally.PartialVisits, tally.LeftOvers, tally.PicturesWithoutFiles);
        return tally;
    }

    // Whole rounds, nothing acknowledged lost, nothing half, nothing left over.
    static void CheckTally(const TTally& tally, int rounds) {
        QVERIFY2(tally.Details.isEmpty(), qPrintable(tally.Details.join('\n')));
        QCOMPARE(tally.Rounds, rounds);
        QCOMPARE(tally.Mismatches, 0);
        QCOMPARE(tally.RowsLost, 0);
        QCOMPARE(tally.PartialVisits, 0);
        QCOMPARE(tally.PicturesWithoutFiles, 0);
        QCOMPARE(tally.LeftOvers, 0);
        QVERIFY(tally.Acknowledged > 0);
    }

    // The rounds of a mode, with its check that the records and their files go together.
    void RunMode(const char* mode, const char* variable, int fallback, const TStateOf& stateOf,
                 const std::function<QStringList(const QStringList&)>& apart = {}) {
        const int rounds = RoundsFrom(variable, fallback);
        const TTally tally = RunRounds(QLatin1String(mode), rounds, 800, [&](TDM& dm, const QString&, TTally& tally) {
            TTables tables(dm);
            const QStringList state = stateOf(tables);
            if (apart)
                for (const QString& line : apart(state)) {
                    ++tally.PicturesWithoutFiles;
                    tally.Details << "record and file apart: " + line;
                }
            return Sorted(state);
        });
        CheckTally(tally, rounds);
    }

private Q_SLOTS:
    void visitSavesKilledLoseNothing() {
        const int rounds = RoundsFrom("MYKO_CRASH_VISIT_ROUNDS", 40);
        const TTally tally = RunRounds("visit", rounds, 250, [](TDM& dm, const QString&, TTally&) {
            QString anna, cecilia;
            dm.cdsContacts->OpenInternal();
            TClientDataSet* contacts = dm.cdsContacts->InternalDataSet();
            for (int r = 0; r < contacts->RecordCount(); ++r) {
                const QString name = Str(contacts, r, "UserName");
                if (name == "Anna Andersson") anna = Str(contacts, r, "UKey");
                if (name == "Cecilia Ek") cecilia = Str(contacts, r, "UKey");
            }
            return VisitState(dm, anna, cecilia);
        });
        QVERIFY2(tally.Details.isEmpty(), qPrintable(tally.Details.join('\n')));
        QCOMPARE(tally.Rounds, rounds);
        QCOMPARE(tally.Mismatches, 0);
        QCOMPARE(tally.RowsLost, 0);
        QCOMPARE(tally.PartialVisits, 0);
        QCOMPARE(tally.LeftOvers, 0);
        QVERIFY(tally.Acknowledged > 0);
    }

    void contactSavesKilledLoseNothing() {
        const int rounds = RoundsFrom("MYKO_CRASH_CONTACT_ROUNDS", 6);
        const TTally tally = RunRounds("contacts", rounds, 800, [](TDM& dm, const QString&, TTally& tally) {
            TTables tables(dm);
            const QStringList state = ContactsState(tables);
            // A contact with a picture has its file, and a file its contact.
            for (const QString& line : Having(state, "K|")) {
                const QStringList p = line.split('|');
                if ((p[3] == "true") != state.contains("J|US" + p[1] + ".jpg")) {
                    ++tally.PicturesWithoutFiles;
                    tally.Details << "picture and record apart: " + line;
                }
            }
            return Sorted(state);
        });
        CheckTally(tally, rounds);
    }

    void userSavesKilledLoseNothing() {
        RunMode("users", "MYKO_CRASH_USER_ROUNDS", 6, UsersState, [](const QStringList& state) {
            QStringList apart;
            for (const QString& line : Having(state, "U|")) {
                const QStringList p = line.split('|');
                if ((p[4] == "true") != state.contains("FU|" + p[1])) apart << line;
                if (!state.contains("L|" + p[1] + "|ok") && state.contains("M|" + p[1])) apart << line;
            }
            int admins = 0;
            for (const QString& line : Having(state, "U|")) admins += line.section('|', 3, 3) == "TOLP";
            if (admins != 1) apart << QStringLiteral("%1 administrators").arg(admins);
            return apart;
        });
    }

    void placeSavesKilledLoseNothing() { RunMode("places", "MYKO_CRASH_PLACE_ROUNDS", 6, PlacesState); }

    void findSavesKilledLoseNothing() { RunMode("finds", "MYKO_CRASH_FIND_ROUNDS", 6, FindsState); }

    void recipeSavesKilledLoseNothing() {
        RunMode("recipes", "MYKO_CRASH_RECIPE_ROUNDS", 6, RecipesState, [](const QStringList& state) {
            QStringList apart;
            for (const QString& line : Having(state, "E|")) {
                const QStringList p = line.split('|');
                const bool files = state.contains("Y|" + QFileInfo(KeyFilePath("/", TKeyFile::FoodPic, p[1])).fileName());
                if ((p[4] == "true") != files) apart << line;
            }
            return apart;
        });
    }

    void knowledgeSavesKilledLoseNothing() {
        RunMode("knowledge", "MYKO_CRASH_KNOWLEDGE_ROUNDS", 5, KnowledgeState, [](const QStringList& state) {
            QStringList apart;
            for (const QString& line : Having(state, "B|"))
                if (!state.contains("Y|" + line.section('|', 1, 1) + ".dat")) apart << line;
            return apart;
        });
    }

    void pictureFileSavesKilledLoseNothing() {
        RunMode("pictures", "MYKO_CRASH_PICTURES_ROUNDS", 6, PicturesState, [](const QStringList& state) {
            QStringList apart;
            for (const QString& line : Having(state, "Q|")) {
                const QStringList p = line.split('|');
                const bool has = p[3] != "LINK" || p[4] == "true";
                for (TKeyFile kind : {TKeyFile::FungiPic, TKeyFile::FungiPicThumb})
                    if (state.contains("Y|" + QFileInfo(KeyFilePath("/", kind, p[1])).fileName()) != has) apart << line;
            }
            for (const QString& line : Having(state, "S|")) {
                const QStringList p = line.split('|');
                if ((p[3] == "true") != state.contains("Y|" + QFileInfo(KeyFilePath("/", TKeyFile::MainPic, p[1])).fileName()))
                    apart << line;
            }
            return apart;
        });
    }

    void pictureSavesKilledLoseNothing() {
        const int rounds = RoundsFrom("MYKO_CRASH_PICTURE_ROUNDS", 20);
        const TTally tally = RunRounds("picture", rounds, 250, [](TDM& dm, const QString& folder, TTally& tally) {
            const QStringList state = PictureState(dm);
            // Every picture record has its picture and thumbnail, a species with a main
            // picture its main picture's file.
            for (const QString& line : PicturesWithoutFiles(state, folder)) {
                ++tally.PicturesWithoutFiles;
                tally.Details << QStringLiteral("no file for %1").arg(line);
            }
            return state;
        });
        QVERIFY2(tally.Details.isEmpty(), qPrintable(tally.Details.join('\n')));
        QCOMPARE(tally.Rounds, rounds);
        QCOMPARE(tally.Mismatches, 0);
        QCOMPARE(tally.RowsLost, 0);
        QCOMPARE(tally.PicturesWithoutFiles, 0);
        QCOMPARE(tally.LeftOvers, 0);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString mode = qEnvironmentVariable(kChildMode);
    if (!mode.isEmpty()) {
        // A child that fails on its own ends by itself, never as if it were killed.
        std::set_terminate([] {
            try {
                if (std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
            } catch (const Exception& e) {
                std::fprintf(stderr, "uncaught: %s\n", qPrintable(e.Message()));
            } catch (...) {
                std::fprintf(stderr, "uncaught exception\n");
            }
            std::_Exit(12);
        });
        const QString folder = qEnvironmentVariable(kChildFolder);
        const quint32 seed = quint32(qEnvironmentVariableIntValue(kChildSeed));
        if (mode == "visit") return RunVisitChild(folder, seed);
        if (mode == "picture") return RunPictureChild(folder, seed);
        if (mode == "contacts") return RunContactsChild(folder, seed);
        if (mode == "users") return RunUsersChild(folder, seed);
        if (mode == "places") return RunPlacesChild(folder, seed);
        if (mode == "finds") return RunFindsChild(folder, seed);
        if (mode == "recipes") return RunRecipesChild(folder, seed);
        if (mode == "knowledge") return RunKnowledgeChild(folder, seed);
        if (mode == "pictures") return RunPicturesChild(folder, seed);
        return 2;
    }
    TestCrashSaves test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashsaves.moc"
