#include <QtTest>
#include "support/TestSupport.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>

#include "script/qt/QSQtDevices.h"

namespace {

// The print and paint engine of a printer of the system as far as a script needs one: it keeps
// every setting it is given, as a real printer's engine does, and counts the pages it gets.
class TKeepingEngine : public QPaintEngine, public QPrintEngine {
public:
    TKeepingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {
        m_values[PPK_QPageLayout] =
            QVariant::fromValue(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(5, 5, 5, 5)));
        m_values[PPK_CopyCount] = 1;
        m_values[PPK_Duplex] = int(QPrinter::DuplexNone);
        m_values[PPK_ColorMode] = int(QPrinter::Color);
        m_values[PPK_PaperSource] = int(QPrinter::Auto);
        m_values[PPK_CollateCopies] = true;
    }
    // QPaintEngine
    bool begin(QPaintDevice*) override {
        m_state = QPrinter::Active;
        ++Documents;
        Pages = 1;
        return true;
    }
    bool end() override {
        m_state = QPrinter::Idle;
        return true;
    }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    Type type() const override { return QPaintEngine::User; }
    // QPrintEngine
    void setProperty(PrintEnginePropertyKey key, const QVariant& value) override {
        if (key == PPK_QPageMargins) {
            QPageLayout layout = m_values[PPK_QPageLayout].value<QPageLayout>();
            const auto margins = value.value<QPair<QMarginsF, QPageLayout::Unit>>();
            layout.setUnits(margins.second);
            layout.setMargins(margins.first);
            m_values[PPK_QPageLayout] = QVariant::fromValue(layout);
            return;
        }
        m_values[key] = value;
    }
    QVariant property(PrintEnginePropertyKey key) const override {
        if (key == PPK_Resolution) return kDpi;
        return m_values.value(key);
    }
    bool newPage() override {
        ++Pages;
        return true;
    }
    bool abort() override { return true; }
    int metric(QPaintDevice::PaintDeviceMetric metric) const override {
        const QPageLayout layout = m_values[PPK_QPageLayout].value<QPageLayout>();
        const QRect paint = layout.paintRectPixels(kDpi);
        switch (metric) {
            case QPaintDevice::PdmWidth:
                return paint.width();
            case QPaintDevice::PdmHeight:
                return paint.height();
            case QPaintDevice::PdmWidthMM:
                return qRound(layout.paintRect(QPageLayout::Millimeter).width());
            case QPaintDevice::PdmHeightMM:
                return qRound(layout.paintRect(QPageLayout::Millimeter).height());
            case QPaintDevice::PdmDpiX:
            case QPaintDevice::PdmDpiY:
            case QPaintDevice::PdmPhysicalDpiX:
            case QPaintDevice::PdmPhysicalDpiY:
                return kDpi;
            case QPaintDevice::PdmDepth:
                return 32;
            case QPaintDevice::PdmNumColors:
                return INT_MAX;
            case QPaintDevice::PdmDevicePixelRatio:
                return 1;
            case QPaintDevice::PdmDevicePixelRatioScaled:
                return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }
    QPrinter::PrinterState printerState() const override { return m_state; }

    int Documents = 0;
    int Pages = 0;
    static constexpr int kDpi = 600;

private:
    QHash<PrintEnginePropertyKey, QVariant> m_values;
    QPrinter::PrinterState m_state = QPrinter::Idle;
};

// A printer of the system, as the print dialog hands it over.
class TKeepingPrinter : public QPrinter {
public:
    TKeepingPrinter() : QPrinter(QPrinter::HighResolution) { setEngines(&Engine, &Engine); }
    TKeepingEngine Engine;
};

}  // namespace

class TestQSQtDevices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void measurerScalesWithSize() {
        TQSFontMetricsMeasurer measurer;
        TQSFontSpec small{QString(), 10};
        TQSFontSpec large{QString(), 20};
        const QString text = QStringLiteral("Blodriska och åkerröksvamp");
        const double w10 = measurer.WidthMm(small, text), w20 = measurer.WidthMm(large, text);
        QVERIFY(w10 > 10 && w10 < 150);
        QVERIFY(qAbs(w20 / w10 - 2.0) < 0.03);
        QVERIFY(measurer.WidthMm(small, text + u'x') > w10);
        QVERIFY(measurer.HeightMm(small) > 3 && measurer.HeightMm(small) < 7);
        // A line cut with the real widths fits.
        QString rest = text;
        const QString line = WrapLine(measurer, small, rest, w10 / 2);
        QVERIFY(!line.isEmpty() && !rest.isEmpty());
        QVERIFY(measurer.WidthMm(small, line) <= w10 / 2);
    }

    // What the measurer keeps gives exactly what measuring afresh gives: fonts used in turn,
    // more fonts than it keeps, the same text in several fonts, and after Forget.
    void keptWidthsAreFreshWidths() {
        QList<TQSFontSpec> fonts;
        for (int size = 6; size <= 26; size += 2) fonts.append(TQSFontSpec{QStringLiteral("Liberation Sans"), size});
        fonts.append(TQSFontSpec{QStringLiteral("Liberation Sans"), 10, true});
        fonts.append(TQSFontSpec{QStringLiteral("Liberation Sans"), 10, false, true});
        fonts.append(TQSFontSpec{QStringLiteral("DejaVu Sans"), 10});
        fonts.append(TQSFontSpec{QStringLiteral("DejaVu Sans"), 12, true});
        fonts.append(TQSFontSpec{QStringLiteral("Liberation Serif"), 10});
        fonts.append(TQSFontSpec{QStringLiteral("Liberation Mono"), 9});
        fonts.append(TQSFontSpec{QString(), 10});
        QVERIFY(fonts.size() > 16);
        const QStringList texts{QStringLiteral("Kontakt 0001 Åström"),
                                QStringLiteral("kontakt1@exempel.se"),
                                QStringLiteral("Svampstigen 1, 123 45 Älvsjö"),
                                QString(),
                                QStringLiteral(" "),
                                QStringLiteral("AV To WA")};
        const TQSFontMetricsMeasurer kept;
        for (int pass = 0; pass < 3; ++pass) {
            for (const QString& text : texts)
                for (const TQSFontSpec& font : fonts) {
                    const TQSFontMetricsMeasurer fresh;
                    QCOMPARE(kept.WidthMm(font, text), fresh.WidthMm(font, text));
                    QCOMPARE(kept.HeightMm(font), fresh.HeightMm(font));
                    if (!text.isEmpty()) QCOMPARE(kept.CharWidthMm(font, text[0]), fresh.CharWidthMm(font, text[0]));
                }
            if (pass == 1) kept.Forget();
        }
        // Lines cut with kept widths are those cut afresh.
        for (const TQSFontSpec& font : fonts) {
            QString keptRest = texts[2] + u' ' + texts[0], freshRest = keptRest;
            while (!keptRest.isEmpty()) {
                const TQSFontMetricsMeasurer fresh;
                QCOMPARE(WrapLine(kept, font, keptRest, 25), WrapLine(fresh, font, freshRest, 25));
                QCOMPARE(keptRest, freshRest);
            }
        }
    }

    void painterCanvas() {
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            TQSPainterCanvas canvas(painter, 96);
            canvas.SetPen(false, 0, 0);
            canvas.SetBrush(0x0000FF);  // red in the lowest byte
            canvas.DrawRectangle(QRect(10, 10, 50, 30), 0, 0);
            canvas.SetFont(TQSFontSpec{QString(), 12}, 0xFF0000);
            canvas.DrawText(100, 10, QStringLiteral("Åäö"), QRect(100, 10, 10, 80), nullptr);
        }
        QCOMPARE(image.pixelColor(30, 20), QColor(255, 0, 0));
        QCOMPARE(image.pixelColor(5, 5), QColor(Qt::white));
        // The clip keeps the text inside its area.
        for (int y = 0; y < 100; ++y)
            for (int x = 111; x < 200; ++x) QCOMPARE(image.pixelColor(x, y), QColor(Qt::white));
    }

    // What the user chose in the print dialog besides the printer reaches the printer the
    // script prints to; the script's paper goes to it as well.
    void printerTarget_printsToTheChosenPrinter_data() {
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("duplex");
        QTest::addColumn<int>("colour");
        QTest::addColumn<int>("source");
        QTest::newRow("three copies, both sides")
            << 3 << int(QPrinter::DuplexLongSide) << int(QPrinter::Color) << int(QPrinter::Auto);
        QTest::newRow("grey, by hand, short side")
            << 1 << int(QPrinter::DuplexShortSide) << int(QPrinter::GrayScale) << int(QPrinter::Manual);
    }
    void printerTarget_printsToTheChosenPrinter() {
        QFETCH(int, copies);
        QFETCH(int, duplex);
        QFETCH(int, colour);
        QFETCH(int, source);
        TKeepingPrinter chosen;
        chosen.setCopyCount(copies);
        chosen.setDuplex(QPrinter::DuplexMode(duplex));
        chosen.setColorMode(QPrinter::ColorMode(colour));
        chosen.setPaperSource(QPrinter::PaperSource(source));
        chosen.setCollateCopies(false);

        TQSPRNData data;
        data.SetTarget(std::make_unique<TQSPrinterTarget>(chosen));
        TQSDeviceMode mode;
        ApplyPaperSettings(mode, 1, 297, 210, 1);
        data.Target()->SetDeviceMode(mode);
        QCOMPARE(data.DPIX, TKeepingEngine::kDpi);
        data.BeginDoc(QStringLiteral("Mykotekshallen - Faktablad"));
        data.NewPage();
        data.EndDoc();

        const auto* target = dynamic_cast<const TQSPrinterTarget*>(data.Target());
        QVERIFY(target);
        QCOMPARE(&target->Printer(), static_cast<const QPrinter*>(&chosen));
        QCOMPARE(chosen.Engine.Documents, 1);
        QCOMPARE(chosen.Engine.Pages, 2);
        QCOMPARE(chosen.docName(), QString("Mykotekshallen - Faktablad"));
        QCOMPARE(chosen.copyCount(), copies);
        QCOMPARE(int(chosen.duplex()), duplex);
        QCOMPARE(int(chosen.colorMode()), colour);
        QCOMPARE(int(chosen.paperSource()), source);
        QVERIFY(!chosen.collateCopies());
        QCOMPARE(chosen.pageLayout().fullRect(QPageLayout::Millimeter).size().toSize(), QSize(297, 210));
    }

    void pdfTarget() {
        const QString path = testsupport::ArtefactDir() + QStringLiteral("/qsqt_target.pdf");
        {
            TQSPdfTarget target(path);
            TQSDeviceMode mode;
            ApplyPaperSettings(mode, 1, 297, 210, 1);
            target.SetDeviceMode(mode);
            QCOMPARE(target.DpiX(), 600);
            QCOMPARE(target.PhysicalOffset(), QPoint());
            QCOMPARE(target.PrintableSizeMm().toSize(), QSize(297, 210));
            target.BeginDoc(QStringLiteral("Mykotekshallen - Test"));
            QVERIFY(target.Canvas());
            target.Canvas()->SetFont(TQSFontSpec{QString(), 12}, 0);
            target.Canvas()->DrawText(472, 591, QStringLiteral("Kantarell"), QRect(0, 0, 7000, 5000), nullptr);
            target.NewPage();
            target.EndDoc();
            QCOMPARE(target.Canvas(), nullptr);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");
    }
};

QTEST_MAIN(TestQSQtDevices)
#include "tst_qsqtdevices.moc"
