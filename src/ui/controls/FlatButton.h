#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRect>
#include <QWidget>

// The flat, borderless icon button of the control strips, tool bars and
// colour swatches. It paints its image recoloured by state: always in the
// tint colour when one is set, otherwise light (235, 235, 235) while hovered
// or checked, else in the image's own colours. Without an image it fills the
// icon rectangle with its fill colour (a swatch). Left and right buttons
// report press, release and click (a release inside) separately. It never
// takes the focus and never checks itself: owners call SetChecked.
//
// GUI thread only.
class FlatButton : public QWidget
{
    Q_OBJECT

public:
    explicit FlatButton(QWidget* parent = nullptr);

    // A new parentless button of fixed size showing image inset by margin.
    static FlatButton* Create(const QImage& image, QSize size, int margin, const QString& toolTip);

    // An invalid fill restores the palette background taken at construction;
    // an invalid tint removes the tint.
    void SetColors(const QColor& fill, const QColor& tint);
    QColor GetColor() const { return fillColor; }
    void SetImage(const QImage& image, int margin);
    void SetChecked(bool checked);
    bool IsChecked() const { return checked; }
    void SetHoverEnabled(bool enabled) { hoverEnabled = enabled; }
    // Rebuilds the recoloured icon and the icon rectangle and repaints.
    void UpdateIcon(bool hovered);

signals:
    void clicked();
    void pressed();
    void released();
    void rightClicked();
    void rightPressed();
    void rightReleased();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon icon;
    QRect iconRect;
    QImage image;
    int margin = 0;
    QColor fillColor;
    QColor tintColor;
    QColor defaultFillColor;
    bool hoverEnabled = true;
    bool checked = false;
};
