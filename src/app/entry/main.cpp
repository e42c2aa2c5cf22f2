/*
 * Shows an empty window and returns the event loop's exit code.
 */
#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Lumivane Vessa 2"));
    window.resize(1280, 720);
    window.show();
    return app.exec();
}
