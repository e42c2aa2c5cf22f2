// lumivane-bench note-text: one note of N pieces in one paragraph turned into
// plain text as the client API's bookmark list and the notes CSV do it, and,
// with --qt, by Qt's Markdown reader alone on the same note, side by side.
//
//   lines     "line <i>" lines (soft line ends)
//   emphasis  "**b<i>** " runs
//   links     "[a<i>](u) " links
//
// Figures: "n= shape= ms= chars=" and with --qt "qt_ms= ratio=<ours/qt>".

#include "BenchCommands.h"

#include "timeline/NotePlainText.h"

#include <QElapsedTimer>

#include <cstdio>

namespace {

QString Piece(const QString& shape)
{
    if (shape == QLatin1String("emphasis"))
        return QStringLiteral("**b%1** ");
    if (shape == QLatin1String("links"))
        return QStringLiteral("[a%1](u) ");
    return QStringLiteral("line %1\n");
}

} // namespace

int RunNoteTextCommand(const QStringList& args)
{
    int n = 0;
    QString shape = QStringLiteral("lines");
    bool qt = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--shape") && i + 1 < args.size())
            shape = args[++i];
        else if (args[i] == QLatin1String("--qt"))
            qt = true;
        else
            n = args[i].toInt();
    }
    if (n <= 0) {
        std::fprintf(stderr, "note-text: N must be a positive count\n");
        return 2;
    }
    const QString piece = Piece(shape);
    QString note;
    for (int i = 0; i < n; ++i)
        note += piece.arg(i);

    QElapsedTimer timer;
    timer.start();
    const QString ours = NotePlainText::FromMarkdown(note);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("n=%d shape=%s ms=%.1f chars=%lld", n, qPrintable(shape), ms,
                static_cast<long long>(ours.size()));
    if (qt) {
        timer.restart();
        const QString reference = NotePlainText::FromMarkdownQt(note);
        const double qtMs = double(timer.nsecsElapsed()) / 1e6;
        std::printf(" qt_ms=%.1f ratio=%.4f same=%s", qtMs, qtMs > 0 ? ms / qtMs : 0.0,
                    reference == ours ? "yes" : "no");
    }
    std::printf("\n");
    return 0;
}
