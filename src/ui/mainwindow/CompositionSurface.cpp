#include "ui/mainwindow/CompositionSurface.h"

#include <QSurfaceFormat>
#include <QWidget>

namespace {

// Sets a default surface format for its lifetime and puts the old one back.
class DefaultSurfaceFormatScope
{
public:
    explicit DefaultSurfaceFormatScope(const QSurfaceFormat& format)
        : saved(QSurfaceFormat::defaultFormat())
    {
        QSurfaceFormat::setDefaultFormat(format);
    }
    ~DefaultSurfaceFormatScope() { QSurfaceFormat::setDefaultFormat(saved); }
    DefaultSurfaceFormatScope(const DefaultSurfaceFormatScope&) = delete;
    DefaultSurfaceFormatScope& operator=(const DefaultSurfaceFormatScope&) = delete;

private:
    const QSurfaceFormat saved;
};

} // namespace

void CreateCompositionSurface(QWidget* window)
{
    if (!window || !window->isWindow() || window->testAttribute(Qt::WA_WState_Created))
        return;
    // The native window takes its requested format from the default format
    // when it is made, here.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSamples(0);
    const DefaultSurfaceFormatScope scope(format);
    window->winId(); // creates it (a top level is native anyway)
}
