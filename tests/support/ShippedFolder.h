#pragma once
// A program folder as the build lays it out, in a temporary folder of its own: resources,
// scripts, stock pictures, the species catalogue with its pictures, the recipes and, when
// asked for, the sample map sheet with the maps table that lists it (by a path relative to
// the program folder). The tests of the whole program start on it.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include "support/TestSupport.h"

namespace testsupport {

// Copies every file below a folder into another, with their subfolders.
inline void CopyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + "/" + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
    }
}

struct ShippedFolder {
    QTemporaryDir dir;
    explicit ShippedFolder(bool withMapSheet = false) {
        const QString build = qEnvironmentVariable("MYKO_BUILD_DIR");
        for (const char* sub : {"Data/Res", "Data/Scripts", "Data/Pics"}) CopyTree(ProgramDir() + "/" + sub, path(sub));
        CopyTree(build + "/catalogue/Db", path("Data/Db"));
        for (const char* pics : {"MainPics", "FungiPics", "FungiPicThumbs"})
            CopyTree(build + "/catalogue/" + pics, path(QString("Data/Pics/") + pics));
        CopyTree(build + "/resources/Db", path("Data/Db"));
        if (withMapSheet) {
            CopyTree(ProgramDir() + "/Data/Samples", path("Data/Samples"));
            QFile::copy(ProgramDir() + "/Data/Db/Maps.dat", path("Data/Db/Maps.dat"));
        }
    }
    QString path(const QString& relative) const { return dir.path() + "/" + relative; }
};

}  // namespace testsupport
