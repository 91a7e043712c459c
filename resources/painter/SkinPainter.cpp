// Paints the program's own pictures: the title-bar buttons (Skin/buttons/), the style sheet's
// images (skin/images/) and the message-box icons (ui/res/, committed and compiled in as
// resources). Shapes only, no text, so it needs
// no font and no display.
//
//   quillon_skin_painter buttons DIR   writes sys_min.png, sys_max.png, sys_normal.png, sys_cls.png
//   quillon_skin_painter icons DIR     writes infomation.png, error.png, question.png
//   quillon_skin_painter sheet DIR     writes the style sheet's images: title_bg.png,
//                                      arrow_down.png, check_on.png, check_off.png

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

const QColor kGlyph(60, 60, 60);

// Draws one square PNG, size pixels on each side. The image starts fully transparent so only the
// drawn shapes show. The painter lives in its own block so painting has ended before the file is
// saved. A failed save is reported on stderr and gives false.
bool paint(const QString &path, int size, const std::function<void(QPainter &)> &draw)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
    }
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "quillon_skin_painter: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Round caps and joins keep line ends and rectangle corners soft at these sizes. 1.6 is the
// default stroke; the minimise and close glyphs use 2.0.
QPen glyphPen(qreal width = 1.6)
{
    return QPen(kGlyph, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

bool paintButtons(const QString &dir)
{
    const int s = 20;
    // Each result is and-ed into ok rather than returned early, so every button file is attempted
    // even after one fails.
    bool ok = paint(dir + QStringLiteral("/sys_min.png"), s, [](QPainter &p) {
        p.setPen(glyphPen(2.0));
        p.drawLine(QPointF(5, 14), QPointF(15, 14));
    });
    ok &= paint(dir + QStringLiteral("/sys_max.png"), s, [](QPainter &p) {
        p.setPen(glyphPen());
        p.drawRect(QRectF(5, 5, 10, 10));
        // A second line one unit below the top edge thickens the top of the square.
        p.drawLine(QPointF(5, 6), QPointF(15, 6));
    });
    ok &= paint(dir + QStringLiteral("/sys_normal.png"), s, [](QPainter &p) {
        p.setPen(glyphPen());
        p.drawRect(QRectF(4, 7, 9, 9));
        // The back square shows only its outline, from the front square's top edge at (7,7) round
        // to its right edge at (13,13). It therefore seems to lie behind the front square, which
        // spans 4..13 by 7..16.
        p.drawPolyline(QPolygonF({QPointF(7, 7), QPointF(7, 4), QPointF(16, 4), QPointF(16, 13), QPointF(13, 13)}));
    });
    ok &= paint(dir + QStringLiteral("/sys_cls.png"), s, [](QPainter &p) {
        p.setPen(glyphPen(2.0));
        p.drawLine(QPointF(5, 5), QPointF(15, 15));
        p.drawLine(QPointF(15, 5), QPointF(5, 15));
    });
    return ok;
}

// Paints a 28-pixel coloured disc with a darker rim inside the 32-pixel icon. It then leaves the
// painter with no pen and a white brush, so each caller's next shapes come out as plain white
// fills.
void disc(QPainter &p, const QColor &colour)
{
    p.setPen(QPen(colour.darker(130), 1.5));
    p.setBrush(colour);
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
}

bool paintIcons(const QString &dir)
{
    const int s = 32;
    bool ok = paint(dir + QStringLiteral("/infomation.png"), s, [](QPainter &p) {
        disc(p, QColor(40, 110, 200));
        // The dot above the bar gives an "i"; the error icon swaps them into an exclamation mark.
        p.drawEllipse(QRectF(14, 7, 4, 4));
        p.drawRoundedRect(QRectF(14, 13, 4, 12), 1.5, 1.5);
    });
    ok &= paint(dir + QStringLiteral("/error.png"), s, [](QPainter &p) {
        disc(p, QColor(210, 50, 40));
        p.drawRoundedRect(QRectF(14, 7, 4, 12), 1.5, 1.5);
        p.drawEllipse(QRectF(14, 21, 4, 4));
    });
    ok &= paint(dir + QStringLiteral("/question.png"), s, [](QPainter &p) {
        disc(p, QColor(40, 150, 90));
        QPainterPath hook;
        hook.moveTo(11.5, 12.5);
        // From the left of the 9-unit circle, the -240 degree sweep runs clockwise over the top
        // and ends at -60 degrees, at the lower right. The curve then bends down to the stem at
        // (16, 19.5).
        hook.arcTo(QRectF(11.5, 7, 9, 9), 180, -240);
        hook.quadTo(16, 16.5, 16, 19.5);
        // The brush must be cleared first: disc left it white, and the path would otherwise be
        // filled as well as stroked.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(hook);
        // Back to the white fill for the dot under the hook.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(14, 22, 4, 4));
    });
    return ok;
}

bool paintSheetImages(const QString &dir)
{
    // A soft vertical gradient for the caption, stretched by the style sheet.
    QImage title(1, 35, QImage::Format_ARGB32);
    for (int y = 0; y < title.height(); ++y) {
        // The image is one pixel wide and 35 high. The shade falls from 238 at the top to 238 -
        // 34*18/35 = 221 at the bottom, with blue kept a little above red.
        const int shade = 238 - y * 18 / title.height();
        title.setPixelColor(0, y, QColor(shade, shade + 2, qMin(255, shade + 8)));
    }
    bool ok = title.save(dir + QStringLiteral("/title_bg.png"), "PNG");
    ok &= paint(dir + QStringLiteral("/arrow_down.png"), 12, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kGlyph);
        p.drawPolygon(QPolygonF({QPointF(2, 4), QPointF(10, 4), QPointF(6, 9)}));
    });
    auto box = [](QPainter &p) {
        p.setPen(QPen(QColor(120, 120, 120), 1));
        p.setBrush(Qt::white);
        // The half-unit offset puts the 1-pixel pen on pixel centres, so the box edge stays crisp
        // under antialiasing.
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
    };
    ok &= paint(dir + QStringLiteral("/check_off.png"), 16, box);
    // The ticked box reuses the same box lambda, so both states have identical frames, and then
    // draws the tick over it.
    ok &= paint(dir + QStringLiteral("/check_on.png"), 16, [&box](QPainter &p) {
        box(p);
        p.setPen(QPen(QColor(40, 110, 200), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(4, 8.5), QPointF(7, 11.5), QPointF(12, 4.5)}));
    });
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    // Exit code 2 means wrong usage, 1 means a folder or file could not be made, and 0 means
    // success.
    if (argc != 3) {
        std::fprintf(stderr, "usage: quillon_skin_painter buttons|icons|sheet DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[2]);
    // mkpath also creates missing parents and succeeds when the folder already exists. The folder
    // is created before the kind of picture is checked.
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "quillon_skin_painter: cannot create %s\n", argv[2]);
        return 1;
    }
    const QByteArray what(argv[1]);
    if (what == "buttons")
        return paintButtons(dir) ? 0 : 1;
    if (what == "icons")
        return paintIcons(dir) ? 0 : 1;
    if (what == "sheet")
        return paintSheetImages(dir) ? 0 : 1;
    std::fprintf(stderr, "usage: quillon_skin_painter buttons|icons|sheet DIR\n");
    return 2;
}
