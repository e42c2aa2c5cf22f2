#include "ui/controls/ApplicationStyle.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace {

// WCAG relative luminance.
double Luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor Mix(const QColor& from, const QColor& to, double t)
{
    const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

} // namespace

ApplicationStyle::ApplicationStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

QPalette ApplicationStyle::DarkPalette()
{
    const QColor panel(45, 45, 48);
    const QColor text(208, 208, 208);
    const QColor highlight(42, 130, 218);
    QPalette palette;
    const struct
    {
        QPalette::ColorRole role;
        QColor color;
    } kRoles[] = {
        {QPalette::Window, panel},        {QPalette::Button, panel},
        {QPalette::AlternateBase, panel}, {QPalette::WindowText, text},
        {QPalette::Text, text},           {QPalette::ButtonText, text},
        {QPalette::ToolTipBase, text},    {QPalette::ToolTipText, text},
        {QPalette::Base, QColor(25, 25, 25)}, {QPalette::BrightText, Qt::red},
        {QPalette::Link, highlight},      {QPalette::Highlight, highlight},
        {QPalette::HighlightedText, Qt::black},
        // The mid tone of the dark panels (menu separators); without it the
        // light palette's would show.
        {QPalette::Mid, QColor(88, 88, 92)},
    };
    for (const auto& row : kRoles)
        palette.setBrush(QPalette::All, row.role, row.color);
    // Disabled texts read dimmer than enabled ones, and without the bright
    // etched copy the style draws in the light colour; placeholders stay
    // readable on the dark fields.
    const QColor dimText(128, 128, 128);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setBrush(QPalette::Disabled, role, dimText);
    palette.setBrush(QPalette::Disabled, QPalette::Light, Qt::transparent);
    palette.setBrush(QPalette::All, QPalette::PlaceholderText, QColor(136, 136, 136));
    return palette;
}

double ApplicationStyle::Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Steps of a twentieth from the highlight towards white (black on a light
// base); the first step that reads as well as the plain text wins.
QColor ApplicationStyle::SelectedTextOnBase(const QPalette& palette)
{
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    const double wanted = std::max(3.0, Contrast(palette.color(QPalette::Active, QPalette::Text), base));
    const QColor far = Contrast(Qt::white, base) >= Contrast(Qt::black, base) ? QColor(Qt::white) : QColor(Qt::black);
    constexpr int steps = 20;
    for (int step = 0; step < steps; ++step) {
        const QColor candidate = Mix(highlight, far, double(step) / steps);
        if (Contrast(candidate, base) >= wanted)
            return candidate;
    }
    return far;
}

// The outline sits between the text and the background, so that an empty box
// reads as a box without competing with the entry's text.
QColor ApplicationStyle::MenuBoxOutline(const QPalette& palette, QPalette::ColorGroup group)
{
    const QColor text = palette.color(group, QPalette::Text);
    const QColor window = palette.color(group, QPalette::Window);
    return QColor((text.red() * 5 + window.red() * 3) / 8, (text.green() * 5 + window.green() * 3) / 8,
                  (text.blue() * 5 + window.blue() * 3) / 8);
}

QColor ApplicationStyle::MenuTick(const QPalette& palette, QPalette::ColorGroup group)
{
    return palette.color(group, QPalette::Text);
}

QColor ApplicationStyle::MenuSeparator(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::Mid);
}

void ApplicationStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const
{
    if (element == PE_IndicatorCheckBox && qobject_cast<const QMenu*>(widget)) {
        DrawMenuCheckBox(option, painter);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ApplicationStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    if (element == CE_MenuItem) {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // A separator with a text (a section title) keeps the style's look.
        if (item && item->menuItemType == QStyleOptionMenuItem::Separator && item->text.isEmpty()) {
            DrawMenuSeparator(option, painter);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

// Nothing is filled: the box shows the entry's own background (the menu's,
// or the highlight under the pointer). The outline is drawn without
// antialiasing, so it is one colour on whole pixels; only the tick is
// smoothed, and it stays inside the outline.
void ApplicationStyle::DrawMenuCheckBox(const QStyleOption* option, QPainter* painter)
{
    const QPalette::ColorGroup group = option->state & State_Enabled ? QPalette::Active : QPalette::Disabled;
    QRect box = option->rect;
    const int side = std::min(box.width(), box.height());
    box = QRect(box.x() + (box.width() - side) / 2, box.y() + (box.height() - side) / 2, side, side);
    if (side < 4)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(MenuBoxOutline(option->palette, group), 1));
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    if (option->state & State_On) {
        const QRectF inner = QRectF(box).adjusted(3.0, 3.0, -3.0, -3.0);
        QPainterPath tick;
        tick.moveTo(inner.left(), inner.top() + inner.height() * 0.55);
        tick.lineTo(inner.left() + inner.width() * 0.38, inner.bottom() - inner.height() * 0.08);
        tick.lineTo(inner.right(), inner.top() + inner.height() * 0.1);
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setClipRect(box.adjusted(1, 1, -1, -1));
        painter->setPen(QPen(MenuTick(option->palette, group), std::max(1.5, side / 8.0), Qt::SolidLine,
                             Qt::RoundCap, Qt::RoundJoin));
        painter->drawPath(tick);
    }
    painter->restore();
}

// One pixel high, across the entry less a small margin at each end, at the
// entry's middle row.
void ApplicationStyle::DrawMenuSeparator(const QStyleOption* option, QPainter* painter)
{
    const QRect r = option->rect;
    const int margin = std::max(4, option->fontMetrics.height() / 3);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(QRect(r.left() + margin, r.top() + r.height() / 2, std::max(0, r.width() - 2 * margin), 1),
                      MenuSeparator(option->palette));
    painter->restore();
}
