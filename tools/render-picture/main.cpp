// render-picture: draws one of our SVG pictures into the raster file the program ships (BMP strips
// of the command bar, ICO message icons, the wizard's JPEG, PNG icons). Runs at build time.
//
//   render-picture INPUT.svg OUTPUT.(bmp|ico|jpg|png) WIDTH HEIGHT [BACKGROUND]
//
// BACKGROUND (a colour name such as "#c0c0c0" or "white") fills the picture before drawing; formats
// without transparency (BMP, JPEG) get white when none is given.

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 5 || argc > 6) {
        std::fprintf(stderr,
                     "usage: render-picture INPUT.svg OUTPUT.(bmp|ico|jpg|png) WIDTH HEIGHT "
                     "[BACKGROUND]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString input = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    bool widthOk = false;
    bool heightOk = false;
    const int width = QString::fromLocal8Bit(argv[3]).toInt(&widthOk);
    const int height = QString::fromLocal8Bit(argv[4]).toInt(&heightOk);
    if (!widthOk || !heightOk || width <= 0 || height <= 0) {
        std::fprintf(stderr, "render-picture: bad size %s x %s\n", argv[3], argv[4]);
        return 2;
    }
    QSvgRenderer renderer(input);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render-picture: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString suffix = QFileInfo(output).suffix().toLower();
    const bool opaque = suffix == "bmp" || suffix == "jpg" || suffix == "jpeg";
    QImage image(width, height, QImage::Format_ARGB32);
    if (argc == 6) {
        image.fill(QColor(QString::fromLocal8Bit(argv[5])));
    } else {
        image.fill(opaque ? QColor(Qt::white) : QColor(Qt::transparent));
    }
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, width, height));
    }
    if (opaque) {
        image = image.convertToFormat(QImage::Format_RGB888);
    }
    if (!image.save(output, suffix == "jpg" ? "JPEG" : suffix.toUpper().toLatin1().constData(),
                    suffix == "jpg" || suffix == "jpeg" ? 92 : -1)) {
        std::fprintf(stderr, "render-picture: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
