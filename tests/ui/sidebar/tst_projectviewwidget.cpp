// The project section: its title before and after the panel reports the
// project's name, collapsing, and the four header buttons, which act through
// the section's focus: a click runs its command once, with or without the
// tree holding the focus; tabbing in runs nothing.

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/FolderItem.h"
#include "project/Project.h"
#include "project/ProjectManager.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/UiDialogs.h"
#include "ui/sidebar/ProjectPanel.h"
#include "ui/sidebar/ProjectTreeWidget.h"
#include "ui/sidebar/ProjectViewWidget.h"

#include <QCursor>
#include <QUndoStack>
#include <QtTest>

#include <memory>

class TestProjectViewWidget : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProjectManager> manager;
    std::unique_ptr<QWidget> window;
    ProjectViewWidget* view = nullptr;

    enum Button { NewFolder, NewTimeline, ImportFile, Delete };
    FlatButton* HeaderButton(Button which) const { return view->GetHeaderButtons().at(int(which)); }
    ProjectTreeWidget* Tree() const { return view->GetProjectPanel()->GetTreeWidget(); }
    int ChildCount(const QUuid& folderId) const
    {
        return int(manager->FindFolder(folderId)->GetChildren().size());
    }

    // Puts the pointer on the button (the hover shows it) and clicks it:
    // straight at the button, or through the window as the system delivers
    // it (to the widget under the pointer when the press arrives).
    void Click(Button which, bool throughWindow = false)
    {
        FlatButton* button = HeaderButton(which);
        QCursor::setPos(view->mapToGlobal(QPoint(view->width() / 2, view->height() / 2)));
        QCursor::setPos(button->mapToGlobal(button->rect().center()));
        QTRY_VERIFY(button->isVisible());
        if (throughWindow) {
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                              button->mapTo(window.get(), button->rect().center()));
        } else {
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        }
    }

private slots:
    void init()
    {
        settings::sideBarProjectExpanded = true;
        QCursor::setPos(0, 0);
        manager = std::make_unique<ProjectManager>();
        manager->AdoptProjectForTesting(new Project);
        window = std::make_unique<QWidget>();
        window->setGeometry(100, 100, 300, 400);
        view = new ProjectViewWidget(manager.get(), nullptr, window.get());
        view->setGeometry(0, 0, 300, 400);
    }
    void cleanup()
    {
        UiDialogs::SetFileDialogHookForTesting({});
        window.reset();
        manager->GetAvManager()->ShutdownAll();
        manager.reset();
        QCursor::setPos(0, 0);
    }

    void title_follows_the_project()
    {
        QCOMPARE(view->GetTitleText(), QStringLiteral("<STRONG>PROJECT VIEW</STRONG>"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(view->GetTitleText(), QStringLiteral("<STRONG>%1</STRONG>").arg(manager->GetProjectName().toUpper()));
        manager->SetProjectPath(QStringLiteral("/shows/review/Shot 10.lmvs2"));
        QCOMPARE(view->GetTitleText(), QStringLiteral("<STRONG>SHOT 10</STRONG>"));
    }

    void collapsing_hides_the_panel_and_is_stored()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        view->SetExpanded(false);
        QVERIFY(!view->GetProjectPanel()->isVisible());
        QVERIFY(!settings::sideBarProjectExpanded);
        QCOMPARE(view->height(), 24);
        // The next start opens it collapsed.
        ProjectViewWidget next(manager.get(), nullptr);
        QVERIFY(!next.IsExpanded());
        QVERIFY(next.GetProjectPanel()->isHidden());
        view->SetExpanded(true);
        QVERIFY(view->GetProjectPanel()->isVisible());
        QVERIFY(settings::sideBarProjectExpanded);
    }

    void import_button_asks_for_one_file()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QList<UiDialogs::FileDialogRequest> requests;
        UiDialogs::SetFileDialogHookForTesting([&](const UiDialogs::FileDialogRequest& request) {
            requests.append(request);
            return QStringList();
        });
        Click(ImportFile);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().kind, UiDialogs::FileDialogRequest::Kind::OpenFile);
        QCOMPARE(requests.first().caption, QStringLiteral("Import File"));
        QTRY_VERIFY(Tree()->hasFocus()); // the focus moves on to the tree
    }

    void one_click_one_command_data()
    {
        QTest::addColumn<bool>("treeFocused");
        QTest::addColumn<bool>("throughWindow");
        QTest::newRow("tree without focus") << false << false;
        QTest::newRow("tree focused") << true << false;
        QTest::newRow("tree without focus, through the window") << false << true;
        QTest::newRow("tree focused, through the window") << true << true;
    }
    void one_click_one_command()
    {
        QFETCH(bool, treeFocused);
        QFETCH(bool, throughWindow);
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Without the focus the press's focus-in runs the command; with it
        // the tree's losing the focus hides the buttons first, and the
        // click runs it.
        if (treeFocused) {
            Tree()->setFocus();
            QTRY_VERIFY(Tree()->hasFocus());
        } else {
            if (QWidget* focused = QApplication::focusWidget())
                focused->clearFocus();
            QVERIFY(!QApplication::focusWidget());
        }
        const QUuid projectFolder = manager->GetProjectFolderId();
        const int folders = ChildCount(projectFolder);
        const int steps = manager->GetUndoStack()->count();
        Click(NewFolder, throughWindow);
        QCOMPARE(ChildCount(projectFolder), folders + 1);
        QCOMPARE(manager->GetUndoStack()->count(), steps + 1);
        QTRY_VERIFY(Tree()->IsEditing()); // the new folder's rename editor
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!Tree()->IsEditing());
    }

    void tab_focus_runs_nothing()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        FlatButton* newFolder = HeaderButton(NewFolder);
        QCursor::setPos(newFolder->mapToGlobal(newFolder->rect().center()));
        const int steps = manager->GetUndoStack()->count();
        view->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(Tree()->hasFocus());
        QCOMPARE(manager->GetUndoStack()->count(), steps);
    }
};

QTEST_MAIN(TestProjectViewWidget)
#include "tst_projectviewwidget.moc"
