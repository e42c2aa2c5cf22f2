#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QIcon;

// The program's icons are drawn as SVG files in resources/icons (light grey
// symbols on transparent; the controls recolour them by alpha). IconImage
// renders one to an image and keeps it for later calls.
//
// name: the icon's base name ("dropdown"), or a resource path in the
// ":/icons/dropdown.png" form the controls name them by; either way the file
// read is ":/icons/dropdown.svg". size: the image size; empty means the SVG's
// own size. A missing or unreadable icon is logged once and gives a null image.
//
// GUI thread only (the cache is not locked).
QImage IconImage(const QString& name, QSize size = {});

// The resource path of an icon's SVG file (":/icons/<base name>.svg").
QString IconSvgPath(const QString& name);

// The application's own icon (":/icons/application_lmvs2.png") at the sizes
// window managers ask for: the main window and the console carry it.
QIcon ApplicationIcon();
