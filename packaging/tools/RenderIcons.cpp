// Build tool: writes the window's icon as the desktop's icon files,
// OUTPUT/<n>x<n>/apps/bresolan.png for each size of the hicolor theme from 16 to 256 pixels,
// from the drawing the window itself uses.
#include "ui/Glyphs.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

using namespace bresolan;

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: bresolan-render-icons OUTPUT\n");
        return 1;
    }
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(arguments.at(1)).arg(size);
        const QString file = folder + QStringLiteral("/bresolan.png");
        if (!QDir().mkpath(folder) || !Glyphs::windowImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "bresolan-render-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
