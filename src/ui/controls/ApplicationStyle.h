#pragma once

#include <QColor>
#include <QPalette>
#include <QProxyStyle>

// The application's style: Fusion with the menus' own look. A checkable menu
// entry shows the same box whether it is checked or not (a one-pixel outline
// on the menu's background, with the tick inside when checked), and a menu
// separator is a one-pixel line in the palette's mid tone. Drawing them here
// keeps the menus out of style-sheet drawing, which a rule on any one of a
// menu's sub-controls would switch the whole menu to.
//
// Lives on the GUI thread; owned by the application once set.
class ApplicationStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Wraps the style QStyleFactory makes for "Fusion".
    ApplicationStyle();

    // The dark palette of the application's look (set once at start-up).
    static QPalette DarkPalette();
    // WCAG contrast ratio of two colours (1 to 21).
    static double Contrast(const QColor& a, const QColor& b);
    // The text colour of a selected row in a list that paints no selection
    // background: the palette's highlighted text is meant for the highlight
    // and may vanish on the list's base (black on the dark base). This one
    // is the highlight's hue, lightened (darkened on a light base) until it
    // stands out from the base at least as much as the plain text does, so
    // a selected row reads as well as the others and still shows as chosen.
    static QColor SelectedTextOnBase(const QPalette& palette);

    // The colours the menus draw with, taken from a menu's palette for the
    // given state (disabled entries use the disabled group).
    static QColor MenuBoxOutline(const QPalette& palette, QPalette::ColorGroup group);
    static QColor MenuTick(const QPalette& palette, QPalette::ColorGroup group);
    static QColor MenuSeparator(const QPalette& palette);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

private:
    static void DrawMenuCheckBox(const QStyleOption* option, QPainter* painter);
    static void DrawMenuSeparator(const QStyleOption* option, QPainter* painter);
};
