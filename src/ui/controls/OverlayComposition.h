#pragma once

#include <QColor>
#include <QString>

// One composition overlay: a name, seven drawable elements and an image.
// The fields follow the keys of an overlay file one to one, in file order,
// and carry the key names. Each element has enabled, colour (RGB; an edited
// colour carries opacity / 100 as its alpha), opacity (percent, 1 to 100) and
// style (1 solid, 2 dashed); some elements have parameters after the style.
// Element prefixes: bd border, sa safe area, ct centre cross, gd grid, pg phi
// grid, ds dynamic symmetry, ds_gd the dynamic symmetry's grid.
//
// A plain value; the two process-wide records live in UiGlobals (GUI thread).
struct OverlayComposition
{
    QString name = QStringLiteral("Default");

    bool bd_enabled = false;
    QColor bd_color = QColor(0, 0, 255);
    int bd_opacity = 100;
    int bd_style = 1;

    bool sa_enabled = false;
    QColor sa_color = QColor(0, 255, 0);
    int sa_opacity = 100;
    int sa_style = 1;
    int sa_action = 90; // action-safe area, percent of the image
    int sa_title = 80;  // title-safe area, percent of the image

    bool ct_enabled = false;
    QColor ct_color = QColor(255, 0, 255);
    int ct_opacity = 100;
    int ct_style = 1;
    int ct_size = 1; // 1 to 10

    bool gd_enabled = false;
    QColor gd_color = QColor(0, 255, 255);
    int gd_opacity = 100;
    int gd_style = 1;
    int gd_rows = 3;    // 2 to 10
    int gd_columns = 3; // 2 to 10

    bool pg_enabled = false;
    QColor pg_color = QColor(255, 255, 0);
    int pg_opacity = 100;
    int pg_style = 1;

    bool ds_enabled = true;
    QColor ds_color = QColor(255, 0, 0);
    int ds_opacity = 100;
    int ds_style = 1;

    bool ds_gd_enabled = true;
    QColor ds_gd_color = QColor(255, 255, 0);
    int ds_gd_opacity = 50;
    int ds_gd_style = 2;

    QString image_path;
    int image_top = 0;  // pixels, 0 to 4096
    int image_left = 0; // pixels, 0 to 4096
    int image_opacity = 100;

    bool operator==(const OverlayComposition&) const = default;
};
