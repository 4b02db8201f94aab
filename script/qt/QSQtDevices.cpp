#include "script/qt/QSQtDevices.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPrinterInfo>
#include <QRawFont>
#include <array>
#include <cmath>

#include "platform/AtomicFile.h"

QFont QSQtFont(const TQSFontSpec& spec, int dpi) {
    QFont font(spec.Name.isEmpty() ? QFont().family() : spec.Name);
    font.setPixelSize(qMax(1, int(std::nearbyint(spec.Size * double(dpi) / 72.0))));
    font.setBold(spec.Bold);
    font.setItalic(spec.Italic);
    font.setUnderline(spec.Underline);
    font.setStrikeOut(spec.Strikeout);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

QColor QSQtColor(qint32 color) {
    const quint32 c = quint32(color);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// ---- Canvas ----

namespace {
// Where a glyph puts ink, in device pixels from its pen position on the baseline (y grows
// downwards), rounded outwards, and how far its pen moves.
struct TGlyphInk {
    bool Known = false;  // the font itself has the character
    bool Inked = false;
    double Left = 0, Top = 0, Right = 0, Bottom = 0, Advance = 0;
};
}  // namespace

struct TQSPainterCanvas::TDeviceFont {
    TQSFontSpec Spec;
    QFont Font;  // as the painter holds it
    double Ascent = 0;
    // The pixel sizes of the font on the device and on the measurer's reference.
    int PixelSize = 0, ReferencePixelSize = 0;
    // The glyphs of Latin-1, read when a text first asks; none when the font is made up by
    // slanting or thickening another, whose glyph bounds are not those drawn.
    bool GlyphsRead = false;
    std::array<TGlyphInk, 256> Glyphs{};

    void ReadGlyphs() {
        GlyphsRead = true;
        const QRawFont raw = QRawFont::fromFont(Font);
        if (!raw.isValid() || (Spec.Bold && raw.weight() < QFont::DemiBold) ||
            (Spec.Italic && raw.style() == QFont::StyleNormal))
            return;
        QString latin1;
        for (char16_t c = 0x20; c < 0x100; ++c)
            if (c < 0x7F || c >= 0xA0) latin1 += QChar(c);
        const QList<quint32> indexes = raw.glyphIndexesForString(latin1);
        if (indexes.size() != latin1.size()) return;
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(indexes);
        for (qsizetype i = 0; i < latin1.size(); ++i) {
            if (indexes[i] == 0) continue;  // not in this font: another would draw it
            TGlyphInk& g = Glyphs[latin1[i].unicode()];
            const QRectF box = raw.boundingRect(indexes[i]);
            g.Known = true;
            g.Inked = !box.isEmpty();
            g.Left = std::floor(box.left());
            g.Top = std::floor(box.top());
            g.Right = std::ceil(box.right());
            g.Bottom = std::ceil(box.bottom());
            g.Advance = advances[i].x();
        }
    }
};

TQSPainterCanvas::TQSPainterCanvas(QPainter& painter, int dpi) : m_painter(painter), m_dpi(dpi) {}

TQSPainterCanvas::~TQSPainterCanvas() = default;

TQSPainterCanvas::TDeviceFont& TQSPainterCanvas::DeviceFont(const TQSFontSpec& font) {
    for (const auto& f : m_fonts)
        if (f->Spec == font) return *f;
    auto f = std::make_unique<TDeviceFont>();
    f->Spec = font;
    // The painter is given the font, so that it is kept as the painter holds it.
    const QFont given = QSQtFont(font, m_dpi);
    m_painter.setFont(given);
    f->Font = m_painter.font();
    f->Ascent = QFontMetricsF(f->Font, m_painter.device()).ascent();
    f->PixelSize = given.pixelSize();
    f->ReferencePixelSize = QSQtFont(font, TQSFontMetricsMeasurer::kReferenceDpi).pixelSize();
    m_fonts.push_back(std::move(f));
    return *m_fonts.back();
}

void TQSPainterCanvas::SetFont(const TQSFontSpec& font, qint32 color) {
    m_textColor = QSQtColor(color);
    // Texts in turn often keep their font, and a script has only a few: each is made once.
    if (!m_font || !(m_font->Spec == font)) m_font = &DeviceFont(font);
    if (!(m_painter.font() == m_font->Font)) m_painter.setFont(m_font->Font);
}

void TQSPainterCanvas::SetPen(bool visible, qint32 color, int width) {
    m_painter.setPen(visible ? QPen(QSQtColor(color), width) : QPen(Qt::NoPen));
}

void TQSPainterCanvas::SetBrush(qint32 color) { m_painter.setBrush(QSQtColor(color)); }

// Where the text's ink can lie, from its glyphs' bounds and its width as measured on the
// reference and scaled to the device's pixel size. Pens only move forwards (a kerned pair
// never takes back a whole advance), so no glyph starts left of x, and none ends beyond the
// width by more than its own overhang and a kerning. Anything the bounds cannot vouch for
// (a character outside Latin-1 or missing from the font, an underline, a made-up face, a
// measurer without real widths) is left to the clip.
TQSPainterCanvas::TInk TQSPainterCanvas::InkOf(TDeviceFont& font, int x, double baseline, const QString& text,
                                               const QRect& clip, const TQSTextMeasurer* measurer) {
    if (font.Spec.Underline || font.Spec.Strikeout) return text.isEmpty() ? TInk::None : TInk::Unknown;
    if (!font.GlyphsRead) font.ReadGlyphs();
    double left = 0, top = 0, bottom = 0, overhang = 0;
    bool inked = false;
    for (const QChar c : text) {
        if (c.unicode() > 0xFF) return TInk::Unknown;
        const TGlyphInk& g = font.Glyphs[c.unicode()];
        if (!g.Known) return TInk::Unknown;
        if (!g.Inked) continue;
        if (!inked) {
            left = g.Left;
            top = g.Top;
            bottom = g.Bottom;
            overhang = g.Right - g.Advance;
            inked = true;
        } else {
            left = std::min(left, g.Left);
            top = std::min(top, g.Top);
            bottom = std::max(bottom, g.Bottom);
            overhang = std::max(overhang, g.Right - g.Advance);
        }
    }
    if (!inked) return TInk::None;
    const auto* reference = dynamic_cast<const TQSFontMetricsMeasurer*>(measurer);
    if (!reference || font.ReferencePixelSize <= 0) return TInk::Unknown;
    // The reference's width in its pixels, scaled to the device's; each glyph's advance may be
    // rounded on either, and a kerned pair at the end may pull the last pen back.
    const double width = reference->WidthMm(font.Spec, text) / 25.4 * TQSFontMetricsMeasurer::kReferenceDpi *
        font.PixelSize / font.ReferencePixelSize;
    const double slack = 0.01 * width + double(text.size()) / 16 + 0.2 * font.PixelSize + 2;
    const double right = double(x) + width + std::max(0.0, overhang) + slack;
    const bool inside = double(x) + left >= clip.left() && right <= clip.right() + 1 && baseline + top >= clip.top() &&
        baseline + bottom <= clip.bottom() + 1;
    return inside ? TInk::Inside : TInk::Unknown;
}

void TQSPainterCanvas::DrawText(int x, int y, const QString& text, const QRect& clip, const TQSTextMeasurer* measurer) {
    // The ascent of the font set last, unless the painter was given another one since.
    const bool ownFont = m_font && m_painter.font() == m_font->Font;
    const double ascent = ownFont ? m_font->Ascent : QFontMetricsF(m_painter.font(), m_painter.device()).ascent();
    if (ownFont && !m_painter.hasClipping() && m_painter.transform().type() <= QTransform::TxScale) {
        const TInk ink = InkOf(*m_font, x, y + ascent, text, clip, measurer);
        if (ink == TInk::None) {
            ++m_unclipped;
            return;
        }
        if (ink == TInk::Inside) {
            const QPen pen = m_painter.pen();
            const Qt::BGMode mode = m_painter.backgroundMode();
            m_painter.setBackgroundMode(Qt::TransparentMode);
            m_painter.setPen(m_textColor);
            m_painter.drawText(QPointF(x, y + ascent), text);
            m_painter.setPen(pen);
            m_painter.setBackgroundMode(mode);
            ++m_unclipped;
            return;
        }
    }
    m_painter.save();
    m_painter.setBackgroundMode(Qt::TransparentMode);
    m_painter.setClipRect(clip);
    m_painter.setPen(m_textColor);
    m_painter.drawText(QPointF(x, y + ascent), text);
    m_painter.restore();
}

void TQSPainterCanvas::DrawRectangle(const QRect& box, int cornerWidth, int cornerHeight) {
    if (cornerWidth == 0 && cornerHeight == 0)
        m_painter.drawRect(box);
    else
        m_painter.drawRoundedRect(box, cornerWidth / 2.0, cornerHeight / 2.0);
}

void TQSPainterCanvas::DrawLine(int x1, int y1, int x2, int y2) { m_painter.drawLine(x1, y1, x2, y2); }

void TQSPainterCanvas::DrawPicture(const QRect& box, const QByteArray& picture, bool transparent) {
    QImage image = QImage::fromData(picture);
    if (image.isNull() || box.isEmpty()) return;
    if (transparent) {
        // The picture's background is the colour of its bottom-left pixel.
        image = image.convertToFormat(QImage::Format_ARGB32);
        const QRgb background = image.pixel(0, image.height() - 1);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (row[x] == background) row[x] = qRgba(0, 0, 0, 0);
        }
    }
    m_painter.save();
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform);
    m_painter.drawImage(box, image);
    m_painter.restore();
}

// ---- Measurer ----

namespace {
// Beyond these the oldest font, or every kept width, goes: memory stays bounded whatever runs.
constexpr size_t kKeptFonts = 16;
constexpr qsizetype kKeptWidths = 200000;
}  // namespace

TQSFontMetricsMeasurer::TMeasuredFont& TQSFontMetricsMeasurer::Font(const TQSFontSpec& font) const {
    if (!m_fonts.empty() && m_fonts.front()->Spec == font) return *m_fonts.front();
    auto it = std::find_if(m_fonts.begin(), m_fonts.end(), [&](const auto& f) { return f->Spec == font; });
    if (it == m_fonts.end()) {
        if (m_fonts.size() >= kKeptFonts) {
            m_keptWidths -= m_fonts.back()->Widths.size();
            m_fonts.pop_back();
        }
        m_fonts.insert(
            m_fonts.begin(),
            std::make_unique<TMeasuredFont>(TMeasuredFont{font, QFontMetricsF(QSQtFont(font, kReferenceDpi)), {}, {}}));
    } else {
        std::rotate(m_fonts.begin(), it, it + 1);
    }
    return *m_fonts.front();
}

double TQSFontMetricsMeasurer::WidthMm(const TQSFontSpec& font, const QString& text) const {
    TMeasuredFont& f = Font(font);
    const auto it = f.Widths.constFind(text);
    if (it != f.Widths.constEnd()) return *it;
    const double width = f.Metrics.horizontalAdvance(text) / kReferenceDpi * 25.4;
    if (m_keptWidths >= kKeptWidths) Forget();
    f.Widths.insert(text, width);
    ++m_keptWidths;
    return width;
}

double TQSFontMetricsMeasurer::CharWidthMm(const TQSFontSpec& font, QChar c) const {
    TMeasuredFont& f = Font(font);
    const auto it = f.CharWidths.constFind(c.unicode());
    if (it != f.CharWidths.constEnd()) return *it;
    const double width = f.Metrics.horizontalAdvance(c) / kReferenceDpi * 25.4;
    f.CharWidths.insert(c.unicode(), width);
    return width;
}

void TQSFontMetricsMeasurer::Forget() const {
    for (const auto& f : m_fonts) f->Widths.clear();
    m_keptWidths = 0;
}

double TQSFontMetricsMeasurer::HeightMm(const TQSFontSpec& font) const {
    return Font(font).Metrics.height() / kReferenceDpi * 25.4;
}

// ---- Paged devices ----

TQSPaintTarget::~TQSPaintTarget() = default;

void TQSPaintTarget::ApplyMode(QPagedPaintDevice& device, const TQSDeviceMode& mode) {
    QPageSize size;
    if (mode.PaperCode == TQSDeviceMode::kA3)
        size = QPageSize(QPageSize::A3);
    else if (mode.PaperCode == TQSDeviceMode::kA5)
        size = QPageSize(QPageSize::A5);
    else if (mode.PaperCode == TQSDeviceMode::kA4)
        size = QPageSize(QPageSize::A4);
    // The record's width and length hold the page in its orientation; the paper itself is
    // described upright.
    const bool landscape = mode.Orientation == TQSDeviceMode::kLandscape;
    const double w = mode.PaperWidth / 10.0, h = mode.PaperLength / 10.0;
    const QSizeF upright = landscape ? QSizeF(h, w) : QSizeF(w, h);
    if (!size.isValid() || size.size(QPageSize::Millimeter) != upright)
        size = QPageSize(upright, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    device.setPageLayout(QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
}

void TQSPaintTarget::BeginDoc(const QString& title) {
    SetTitle(title);
    m_painter = std::make_unique<QPainter>(&Device());
    m_canvas = std::make_unique<TQSPainterCanvas>(*m_painter, DpiY());
}

void TQSPaintTarget::NewPage() { Device().newPage(); }

void TQSPaintTarget::ClosePainter() {
    m_canvas.reset();
    if (m_painter) m_painter->end();
    m_painter.reset();
}

void TQSPaintTarget::EndDoc() {
    const bool open = m_painter != nullptr;
    ClosePainter();
    if (open) Finished();
}

void TQSPaintTarget::Abort() {
    if (m_painter) Dropping();
    ClosePainter();
}

TQSPrinterTarget::TQSPrinterTarget(int printerIndex)
    : m_own(std::make_unique<QPrinter>(QPrinter::HighResolution)), m_printer(m_own.get()) {
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    if (printerIndex >= 0 && printerIndex < printers.size())
        m_printer->setPrinterName(printers[printerIndex].printerName());
}

TQSPrinterTarget::TQSPrinterTarget(QPrinter& chosen) : m_printer(&chosen) {}

TQSPrinterTarget::~TQSPrinterTarget() { Abort(); }

void TQSPrinterTarget::SetDeviceMode(const TQSDeviceMode& mode) {
    m_mode = mode;
    ApplyMode(*m_printer, mode);
    // The painter's origin is the corner of what the printer can print; the engine subtracts
    // that offset itself.
    m_printer->setPageMargins(m_printer->pageLayout().minimumMargins(), QPageLayout::Millimeter);
}

QPoint TQSPrinterTarget::PhysicalOffset() const {
    const QPageLayout layout = m_printer->pageLayout();
    const int dpi = m_printer->resolution();
    const QPoint corner = layout.paintRectPixels(dpi).topLeft() - layout.fullRectPixels(dpi).topLeft();
    return corner;
}

QSizeF TQSPrinterTarget::PrintableSizeMm() const {
    return m_printer->pageLayout().paintRect(QPageLayout::Millimeter).size();
}

TQSPdfTarget::TQSPdfTarget(const QString& fileName)
    : m_fileName(fileName), m_buffer(std::make_unique<QBuffer>()), m_writer(m_buffer.get()) {
    m_buffer->open(QIODevice::WriteOnly);
    m_writer.setResolution(600);
}

TQSPdfTarget::~TQSPdfTarget() { Abort(); }

void TQSPdfTarget::Finished() {
    const QByteArray document = m_buffer->data();
    m_buffer->buffer().clear();
    m_buffer->seek(0);
    WriteFileAtomically(m_fileName, document);
}

void TQSPdfTarget::SetDeviceMode(const TQSDeviceMode& mode) {
    m_mode = mode;
    ApplyMode(m_writer, mode);
}

QSizeF TQSPdfTarget::PrintableSizeMm() const { return m_writer.pageLayout().fullRect(QPageLayout::Millimeter).size(); }

void QSUseQtPrinters(TQSPRNData& data, const QString& pdfFileName) {
    data.PrinterFactory = [](int index) { return std::make_unique<TQSPrinterTarget>(index); };
    data.FallbackTarget = [pdfFileName] { return std::make_unique<TQSPdfTarget>(pdfFileName); };
}
