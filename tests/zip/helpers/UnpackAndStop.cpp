// For the tests of an unpacking stopped in the middle: unpacks an archive through the zip
// component, as the program does, and stops itself (SIGSTOP) within the first entry of at
// least SIZE bytes, once part of it is written; the test then looks at the folder and ends the
// process as a user would.
//
//     zip_unpackandstop MODULEFOLDER ARCHIVE FOLDER SIZE
//
// Exit code 0 when the unpacking went through, 1 when the component reported an error.
#include <QCoreApplication>

#include <csignal>
#include <cstdio>

#include "zip/ZipMstr.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s MODULEFOLDER ARCHIVE FOLDER SIZE\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const quint32 size = QByteArray(argv[4]).toUInt();
    TZipArchiver z;
    z.SetUnattended(true);
    z.SetDLLDirectory(QString::fromLocal8Bit(argv[1]));
    z.SetZipFileName(QString::fromLocal8Bit(argv[2]));
    z.SetExtrBaseDir(QString::fromLocal8Bit(argv[3]));
    z.SetExtrOptions(Zip::ExtrDirNames | Zip::ExtrOverWrite);
    quint32 current = 0;
    bool stopped = false;
    z.OnProgress = [&](QObject*, ProgressType type, const QString&, quint32 bytes) {
        if (type == ProgressType::FileStart) current = bytes;
        if (type == ProgressType::FileBytes && current >= size && !stopped) {
            stopped = true;
            ::raise(SIGSTOP);
        }
    };
    return z.Extract() == 0 ? 0 : 1;
}
