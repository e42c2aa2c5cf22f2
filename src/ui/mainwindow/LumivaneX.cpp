#include "ui/mainwindow/LumivaneX.h"

#include "app/Settings.h"
#include "project/ProjectManager.h"

#include <QTimer>

namespace {

constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;

} // namespace

LumivaneX::LumivaneX(const QStringList& paths, QWidget* parent) : LumivaneBase(paths, parent)
{
    Initialize();
    QTimer::singleShot(0, this, &QWidget::show);
}

LumivaneX::~LumivaneX() = default;

void LumivaneX::Initialize()
{
    setWindowTitle(settings::appDisplayName);
    resize(kDefaultWidth, kDefaultHeight);
    // A new project, with the default timeline as the preferences ask.
    GetProjectManager()->NewProject(true);
}
