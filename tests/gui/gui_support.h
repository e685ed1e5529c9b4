// What every front-end test needs: Qt's offscreen platform unless the person running the tests
// asked for a real screen, a command line for the front end, and a count of the pixels in the
// colour the test curves are drawn in.
#pragma once

#include <QColor>
#include <QImage>
#include <QtGlobal>

#include "gui/frontend.h"

inline void UseOffscreenUnlessAsked()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline int StartTestFrontEnd()
{
    UseOffscreenUnlessAsked();
    static int argc = 1;
    static char name[] = "test_gui";
    static char* argv[] = {name, nullptr};
    return StartFrontEnd(argc, argv);
}

// Pixels close to pure red.
inline int RedPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 70 && c.blue() < 70) ++n;
        }
    return n;
}
