// Child windows kept above their parent: the child becomes transient for it.
#include "platform/Platform.h"

#include <QWindow>
#include <QtTest>

// Signal counts matter here as much as the resulting parent, since they show that a repeated call
// leaves the child untouched.
class TestChildWindow : public QObject
{
    Q_OBJECT

private slots:
    void attachAndDetach()
    {
        QWindow parent;
        QWindow other;
        QWindow child;
        QSignalSpy changed(&child, &QWindow::transientParentChanged);

        platform::AttachChildWindow(&parent, &child);
        QCOMPARE(child.transientParent(), &parent);
        platform::AttachChildWindow(&parent, &child); // again: nothing changes
        QCOMPARE(changed.count(), 1);

        // The first attach ran on a child not yet shown; this one runs on a visible child.
        child.show();
        platform::AttachChildWindow(&other, &child); // a new parent replaces the old
        QCOMPARE(child.transientParent(), &other);

        platform::DetachChildWindow(&child);
        QCOMPARE(child.transientParent(), nullptr);
        platform::DetachChildWindow(&child);
        // Three changes in all: none to parent, parent to other, other to none. The repeated
        // attach and the second detach add nothing.
        QCOMPARE(changed.count(), 3);
    }

    void ignoresMissingWindows()
    {
        QWindow window;
        platform::AttachChildWindow(nullptr, &window);
        platform::AttachChildWindow(&window, nullptr);
        platform::AttachChildWindow(&window, &window);
        platform::DetachChildWindow(static_cast<QWindow*>(nullptr));
        // One check covers all the calls above, which offered the window as child, as parent and
        // as both.
        QCOMPARE(window.transientParent(), nullptr);
    }
};

QTEST_MAIN(TestChildWindow)
#include "tst_childwindow.moc"
