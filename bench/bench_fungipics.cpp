// Making the 90-pixel thumbnail (as BMP) and the 211 x 211 main picture from the marker square (as
// JPEG) of a 12-megapixel JPEG, beside two peers doing the same job on the same file:
//  - ImageMagick's /usr/bin/convert (./dev bench installs it), told the size it will need
//    ("-define jpeg:size=...", so that it too decodes at a reduced size), with the time of an
//    empty start of the same program (a 1 x 1 picture made and thrown away), measured right
//    before each job, taken off (the median of those starts), so that the process start does
//    not count;
//  - Qt in this process: QImageReader decoding at the same reduced size, a smooth scale and
//    the same encoder, without our cropping and fitting rules.
// Ours and each peer run in turn (bench/BenchSupport.h); a ratio below 1 means ours is faster.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "content/species/pictures/FungiPicImages.h"
#include "BenchSupport.h"

namespace {

const QString kConvert = QStringLiteral("/usr/bin/convert");
constexpr int kWidth = 4000, kHeight = 3000;

struct TPictureFile {
    QTemporaryDir Tmp;
    QString File;
    TPictureFile() {
        // A photograph-like picture: smooth gradients with fine texture, 4000 x 3000.
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        quint32 x = 12345;
        for (int row = 0; row < image.height(); ++row) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
            for (int col = 0; col < image.width(); ++col) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                const int n = int(x & 31);
                line[col] = qRgb((col * 255 / kWidth + n) & 255, (row * 255 / kHeight + n) & 255, (128 + n) & 255);
            }
        }
        File = Tmp.filePath("Pic12MP.jpg");
        const QByteArray bytes = fungipics::JpegBytes(image);
        QFile f(File);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::abort();
    }
};

TPictureFile& Picture() {
    static TPictureFile picture;
    return picture;
}

// The reduced sizes both sides decode at: twice the final size, as ours does.
const QSize kThumbnailDecode =
    QSize(kWidth, kHeight).scaled(2 * fungipics::ThumbnailSize, 2 * fungipics::ThumbnailSize, Qt::KeepAspectRatio);
// The whole picture at the scale that gives the centred square twice the main picture's side.
const QSize kMainDecode(kWidth * 2 * fungipics::MainPictureSize / kHeight, 2 * fungipics::MainPictureSize);

QByteArray Encoded(const QImage& picture, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    writer.write(picture);
    return bytes;
}

// ---- Ours ----

double OursThumbnail() {
    const QString file = Picture().File;
    return benchsupport::TimeMs([&] { benchmark::DoNotOptimize(fungipics::BmpBytes(fungipics::ReadThumbnail(file))); })
        .Value;
}

double OursMainPicture() {
    const QString file = Picture().File;
    return benchsupport::TimeMs(
               [&] { benchmark::DoNotOptimize(fungipics::JpegBytes(fungipics::ReadMainPicture(file, QRect()))); })
        .Value;
}

// ---- Qt in this process ----

double QtThumbnail() {
    const QString file = Picture().File;
    return benchsupport::TimeMs([&] {
               QImageReader reader(file);
               reader.setScaledSize(kThumbnailDecode);
               const QImage small = reader.read().scaled(fungipics::ThumbnailSize, fungipics::ThumbnailSize,
                                                         Qt::KeepAspectRatio, Qt::SmoothTransformation);
               benchmark::DoNotOptimize(Encoded(small, "bmp", -1));
           })
        .Value;
}

double QtMainPicture() {
    const QString file = Picture().File;
    return benchsupport::TimeMs([&] {
               QImageReader reader(file);
               reader.setScaledSize(kMainDecode);
               const QImage decoded = reader.read();
               const int side = std::min(decoded.width(), decoded.height());
               const QImage square =
                   decoded.copy((decoded.width() - side) / 2, (decoded.height() - side) / 2, side, side)
                       .scaled(fungipics::MainPictureSize, fungipics::MainPictureSize, Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
               benchmark::DoNotOptimize(Encoded(square, "jpg", fungipics::JpegQuality));
           })
        .Value;
}

// ---- ImageMagick ----

bool HaveConvert() { return QFileInfo(kConvert).isExecutable(); }

// Runs convert with the arguments; the time of the whole process in ms, -1 when it failed.
double RunConvert(const QStringList& arguments) {
    const auto start = benchsupport::Clock::now();
    const int rc = QProcess::execute(kConvert, arguments);
    return rc == 0 ? benchsupport::MsSince(start) : -1;
}

QString Size(const QSize& size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

// The job less the start of the program: an empty start (a 1 x 1 picture made and thrown away)
// is run right before each job, and the median of those so far is taken off, so that one slow
// start on a busy machine does not swing a pair.
double ConvertLessStart(const QStringList& arguments, std::vector<double>& starts, bool& failed) {
    const double start = RunConvert(
        {QStringLiteral("-size"), QStringLiteral("1x1"), QStringLiteral("xc:white"), QStringLiteral("null:")});
    const double job = RunConvert(arguments);
    if (start < 0 || job < 0) failed = true;
    starts.push_back(start);
    return job - benchsupport::Median(starts);
}

QStringList ConvertThumbnailArguments() {
    const QString size = QString::number(fungipics::ThumbnailSize);
    return {QStringLiteral("-define"),
            QStringLiteral("jpeg:size=") + Size(kThumbnailDecode),
            Picture().File,
            QStringLiteral("-thumbnail"),
            size + QLatin1Char('x') + size,
            Picture().Tmp.filePath(QStringLiteral("convert.bmp"))};
}

QStringList ConvertMainPictureArguments() {
    const QString side = QString::number(fungipics::MainPictureSize);
    return {QStringLiteral("-define"),
            QStringLiteral("jpeg:size=") + Size(kMainDecode),
            Picture().File,
            QStringLiteral("-gravity"),
            QStringLiteral("center"),
            QStringLiteral("-crop"),
            QStringLiteral("%1x%1+0+0").arg(std::min(kMainDecode.width(), kMainDecode.height())),
            QStringLiteral("+repage"),
            QStringLiteral("-resize"),
            side + QLatin1Char('x') + side + QLatin1Char('!'),
            QStringLiteral("-quality"),
            QString::number(fungipics::JpegQuality),
            Picture().Tmp.filePath(QStringLiteral("convert.jpg"))};
}

benchsupport::TInTurn g_thumbQt("90-pixel thumbnail (BMP) of a 12-megapixel JPEG", "ours", "Qt reader, same size",
                                benchsupport::TGoal::None());
benchsupport::TInTurn g_thumbConvert("90-pixel thumbnail (BMP) of a 12-megapixel JPEG, against ImageMagick", "ours",
                                     "convert less its start", benchsupport::TGoal::None());
benchsupport::TInTurn g_mainQt("211-pixel main picture (JPEG) of a 12-megapixel JPEG", "ours", "Qt reader, same size",
                               benchsupport::TGoal::None());
benchsupport::TInTurn g_mainConvert("211-pixel main picture (JPEG) of a 12-megapixel JPEG, against ImageMagick", "ours",
                                    "convert less its start", benchsupport::TGoal::None());

void BM_ThumbnailQtInTurn(benchmark::State& state) { g_thumbQt.Run(state, OursThumbnail, QtThumbnail); }
void BM_MainPictureQtInTurn(benchmark::State& state) { g_mainQt.Run(state, OursMainPicture, QtMainPicture); }

void ConvertInTurn(benchmark::State& state, benchsupport::TInTurn& comparison, double (*ours)(),
                   const QStringList& arguments) {
    if (!HaveConvert()) {
        state.SkipWithError("/usr/bin/convert is missing (ImageMagick)");
        return;
    }
    bool failed = false;
    std::vector<double> starts;
    comparison.Run(state, ours, [&] { return ConvertLessStart(arguments, starts, failed); });
    if (failed) state.SkipWithError("convert failed");
}
void BM_ThumbnailConvertInTurn(benchmark::State& state) {
    ConvertInTurn(state, g_thumbConvert, OursThumbnail, ConvertThumbnailArguments());
}
void BM_MainPictureConvertInTurn(benchmark::State& state) {
    ConvertInTurn(state, g_mainConvert, OursMainPicture, ConvertMainPictureArguments());
}

const auto* const g_registered = [] {
    benchsupport::RegisterInTurn("BM_ThumbnailQtInTurn", BM_ThumbnailQtInTurn, 21);
    benchsupport::RegisterInTurn("BM_ThumbnailConvertInTurn", BM_ThumbnailConvertInTurn);
    benchsupport::RegisterInTurn("BM_MainPictureQtInTurn", BM_MainPictureQtInTurn, 21);
    return benchsupport::RegisterInTurn("BM_MainPictureConvertInTurn", BM_MainPictureConvertInTurn);
}();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchsupport::RatioReporter reporter;
    if (!benchsupport::Run(argc, argv, reporter)) return 1;
    if (!HaveConvert()) std::printf("\nconvert not run: install ImageMagick\n");
    benchmark::Shutdown();
    return 0;
}
