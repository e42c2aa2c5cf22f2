// lmv-test-needs: display media
// The window and its dialogs as a user first finds them, on a real display
// at the default window size: every text of a label, button or combo box is
// shown whole (its size is at least its size hint), menu entries read as
// enabled or dimmed, placeholders are readable, and the pieces that come up
// first (console, preferences) fit where they open. Screen grabs are saved
// to $LMV_SCREENSHOT_DIR (or the temporary folder) for a look.
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "ui/controls/ElidedLabel.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/GlobalTimeControlWidget.h"
#include "ui/controls/PopUpWidget.h"
#include "ui/controls/ViewerControlsWidget.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/ConsoleWindow.h"
#include "ui/dialogs/ExportDialog.h"
#include "ui/dialogs/MayaToolsDialog.h"
#include "ui/dialogs/PreferencesDialog.h"
#include "ui/mainwindow/ActionRegistry.h"
#include "ui/mainwindow/LumivaneX.h"
#include "ui/mainwindow/MonitorPanel.h"
#include "ui/sidebar/NoteEditorWindow.h"
#include "ui/sidebar/ProjectSettingsDialog.h"
#include "ui/viewer/EditCustomOverlayDialog.h"

#include "../controls/DialogAnswers.h"
#include "../controls/TextInk.h"
#include "MainWindowFixture.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextDocument>
#include <QtTest>

#include <cmath>
#include <functional>
#include <optional>

namespace {

using textink::Contrast;
using textink::Ink;
using textink::InkOf;
using textink::Luminance;

QString Describe(const QWidget* w)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(w))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        text = button->text();
    else if (const auto* combo = qobject_cast<const QComboBox*>(w))
        text = combo->currentText();
    return QStringLiteral("%1 \"%2\" (%3) %4x%5 hint %6x%7")
        .arg(QString::fromLatin1(w->metaObject()->className()), text.left(60), w->objectName())
        .arg(w->width())
        .arg(w->height())
        .arg(w->sizeHint().width())
        .arg(w->sizeHint().height());
}

// The shown widgets below top whose text is cut: a label narrower or lower
// than its size hint (word-wrapped labels only by height), a text button
// narrower than its hint, a combo box whose edit field is narrower than its
// current text.
QStringList CutTexts(QWidget* top)
{
    QStringList cut;
    const auto shown = [top](const QWidget* w) { return w->isVisibleTo(top) && w->isVisible(); };
    // A widget cut off sideways by its parents (pages may scroll up and
    // down, never sideways).
    for (QWidget* w : top->findChildren<QWidget*>()) {
        const bool texted = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)
                            || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w);
        if (!texted || !shown(w) || w->visibleRegion().isEmpty())
            continue;
        // Only the part that carries the text counts: a check box may be
        // wider than its text and lose empty room.
        const int needed = std::min(w->width(), qobject_cast<QLineEdit*>(w) ? w->width() : w->sizeHint().width());
        const QRect visible = w->visibleRegion().boundingRect();
        if (visible.left() > 0 || visible.right() < needed - 1)
            cut << QStringLiteral("clipped ") + Describe(w);
    }
    for (QLabel* label : top->findChildren<QLabel*>()) {
        if (!shown(label) || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        // A long path may be elided in its middle; its file name may not.
        if (const auto* elided = qobject_cast<const ElidedLabel*>(label)) {
            if (!elided->ShownText().endsWith(elided->text().section(QLatin1Char('/'), -1)))
                cut << Describe(label);
            continue;
        }
        const QSize hint = label->sizeHint();
        const bool narrow = !label->wordWrap() && label->width() < hint.width();
        const bool low = label->height() < (label->wordWrap() ? label->heightForWidth(label->width()) : hint.height());
        if (narrow || low)
            cut << Describe(label);
    }
    for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
        if (!shown(button) || button->text().isEmpty())
            continue;
        // A push button's hint holds the style's least button width (80);
        // its text needs the text's advance and the button's margins.
        int needed = button->sizeHint().width();
        if (qobject_cast<QPushButton*>(button)) {
            const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            needed = button->fontMetrics().horizontalAdvance(QString(button->text()).remove(QLatin1Char('&')))
                     + icon + 2 * margin;
            needed = std::min(needed, button->sizeHint().width());
        }
        if (button->width() < needed)
            cut << Describe(button);
    }
    for (QComboBox* combo : top->findChildren<QComboBox*>()) {
        if (!shown(combo) || combo->currentText().isEmpty() || combo->isEditable())
            continue;
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.currentText = combo->currentText();
        option.currentIcon = combo->itemIcon(combo->currentIndex());
        option.iconSize = combo->iconSize();
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        const int iconRoom = option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4;
        if (field.width() - iconRoom < combo->fontMetrics().horizontalAdvance(combo->currentText()))
            cut << Describe(combo);
    }
    return cut;
}

QImage Grab(QWidget* widget)
{
    return widget->screen()->grabWindow(widget->winId()).toImage();
}

// The most common colour of an area.
QRgb CommonColour(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb common = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            common = it.key();
        }
    return common;
}

int Distance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// What an open menu's check boxes and separators look like in its grab:
// every fault found, and how many of each were seen.
struct MenuLook
{
    QStringList faults;
    int unchecked = 0;
    int checked = 0;
    int separators = 0;
    // The outline of the first unchecked box (per enabled state): its colour
    // and its pixels, relative to the entry's top left corner.
    struct Box
    {
        QRgb outline = 0;
        QList<QPoint> pixels;
        int rowHeight = 0;
    };
    std::optional<Box> boxes[2];
};

// Checks the entries of a menu shown in the grab shot: the check column of
// an unchecked entry holds only the menu's background and one outline colour;
// a checked entry has that same outline (its tick inside, in other colours);
// a separator is a single row of one colour near the palette's mid tone.
void CheckMenuLook(QMenu* menu, const QImage& shot, MenuLook& look)
{
    const qreal ratio = shot.devicePixelRatio();
    const QRgb background = CommonColour(shot, shot.rect());
    const QColor mid = menu->palette().color(QPalette::Mid);
    const QString menuName = menu->title().isEmpty() ? menu->objectName() : menu->title();
    for (QAction* action : menu->actions()) {
        if (!action->isVisible() || action->menu())
            continue;
        // A separator the menu collapses (one at its end) takes no room.
        if (menu->actionGeometry(action).isEmpty())
            continue;
        // An entry's geometry takes in the menu's one-pixel frame at its ends
        // (and the first and last entries, at the top or bottom; separators,
        // a few pixels high, are never either).
        const int inset = action->isSeparator() ? 0 : 1;
        const QRect g = menu->actionGeometry(action).adjusted(1, inset, -1, -inset);
        const QRect r(g.topLeft() * ratio, g.size() * ratio);
        const QString what = menuName + QStringLiteral(" / ") + (action->isSeparator() ? QStringLiteral("-") : action->text());
        if (action->isSeparator()) {
            ++look.separators;
            QSet<int> rows;
            QSet<QRgb> colours;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (const QRgb c = shot.pixel(x, y) | 0xff000000u; c != background) {
                        rows.insert(y);
                        colours.insert(c);
                    }
            if (rows.size() != 1 || colours.size() != 1)
                look.faults << QStringLiteral("%1: %2 rows, %3 colours").arg(what).arg(rows.size()).arg(colours.size());
            else if (Distance(QColor(*colours.cbegin()), mid) > 24)
                look.faults << QStringLiteral("%1: line %2, mid tone %3").arg(what, QColor(*colours.cbegin()).name(), mid.name());
            continue;
        }
        if (!action->isCheckable() || !action->icon().isNull())
            continue;
        const QRect column(r.left(), r.top(), int(22 * ratio), r.height());
        QHash<QRgb, QList<QPoint>> byColour;
        for (int y = column.top(); y <= column.bottom(); ++y)
            for (int x = column.left(); x <= column.right(); ++x)
                byColour[shot.pixel(x, y) | 0xff000000u].append(QPoint(x, y) - r.topLeft());
        if (!byColour.contains(background)) {
            look.faults << what + QStringLiteral(": the box is not on the menu's background");
            continue;
        }
        std::optional<MenuLook::Box>& known = look.boxes[action->isEnabled() ? 1 : 0];
        if (!action->isChecked()) {
            ++look.unchecked;
            if (byColour.size() != 2) {
                look.faults << QStringLiteral("%1: %2 colours where the background and the outline belong")
                                   .arg(what)
                                   .arg(byColour.size());
                continue;
            }
            MenuLook::Box box;
            for (auto it = byColour.cbegin(); it != byColour.cend(); ++it)
                if (it.key() != background) {
                    box.outline = it.key();
                    box.pixels = it.value();
                }
            box.rowHeight = r.height();
            if (box.pixels.size() < 4 * 8)
                look.faults << what + QStringLiteral(": no box");
            else if (!known)
                known = box;
            else if (known->rowHeight == box.rowHeight
                     && (known->outline != box.outline || known->pixels != box.pixels))
                look.faults << what + QStringLiteral(": another box than the first unchecked one");
        } else {
            ++look.checked;
            if (byColour.size() < 3)
                look.faults << what + QStringLiteral(": no tick");
            if (known && known->rowHeight == r.height()) {
                const QList<QPoint> outline = byColour.value(known->outline);
                for (const QPoint& p : known->pixels)
                    if (!outline.contains(p)) {
                        look.faults << what + QStringLiteral(": the box's outline differs from an unchecked one's");
                        break;
                    }
            }
        }
    }
}

// A shown window as it reaches the screen: the screen's pixels of its
// window against the widget's own painting, and the ink of its text. Empty
// when both agree and the text reads (3:1); otherwise what is wrong. The
// screen's grab is saved as lmv-readability-<name>.png.
QString PaintedOnScreen(QWidget* shown, const QString& name)
{
    if (!shown || !QTest::qWaitForWindowExposed(shown))
        return name + QStringLiteral(": not shown");
    QTest::qWait(50); // the first paint's flush
    const QImage screen = Grab(shown).convertToFormat(QImage::Format_RGB32);
    screen.save(testsupport::ScreenshotPath(QStringLiteral("lmv-readability-%1.png").arg(name)));
    QImage own = shown->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (own.size() != screen.size())
        own = own.scaled(screen.size());
    int differ = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            if (Distance(QColor(screen.pixel(x, y)), QColor(own.pixel(x, y))) > 24)
                ++differ;
    const int total = screen.width() * screen.height();
    // A text cursor may blink between the two grabs; little else may differ.
    if (total == 0 || differ * 20 > total)
        return QStringLiteral("%1: %2 of %3 pixels on the screen are not the window's")
            .arg(name)
            .arg(differ)
            .arg(total);
    const Ink ink = InkOf(screen, screen.rect());
    if (ink.contrast < 3.0)
        return QStringLiteral("%1: text contrast %2 on %3").arg(name).arg(ink.contrast).arg(ink.background.name());
    return QString();
}

// Watches for the first menu shown while open() runs a menu's own modal
// loop; checks it with PaintedOnScreen from inside that loop, then closes it
// (which ends the loop). The check's result, or a fault when no menu came.
class PoppedMenuCheck : public QObject
{
public:
    QString Run(const std::function<void()>& open, const QString& name)
    {
        this->name = name;
        result = name + QStringLiteral(": no menu opened");
        menu = nullptr;
        qApp->installEventFilter(this);
        open();
        qApp->removeEventFilter(this);
        return result;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !menu) {
            if (auto* shown = qobject_cast<QMenu*>(watched)) {
                menu = shown;
                // After the show has finished, in the menu's own loop.
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        result = PaintedOnScreen(menu, name);
                        menu->close();
                    },
                    Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QMenu* menu = nullptr;
    QString name;
    QString result;

};

QWidget* ShownTopLevel(const char* className)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits(className))
            return w;
    return nullptr;
}

} // namespace

class TestReadability : public QObject
{
    Q_OBJECT

    std::unique_ptr<LumivaneX> window;

    // Shows the window's widget, checks its texts and saves its grab.
    void CheckShown(QWidget* widget, const QString& name)
    {
        QVERIFY2(widget, qPrintable(name));
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        QTest::qWait(50); // the layout's last pass
        const QStringList cut = CutTexts(widget);
        Grab(widget).save(testsupport::ScreenshotPath(QStringLiteral("lmv-readability-%1.png").arg(name)));
        QVERIFY2(cut.isEmpty(), qPrintable(name + QStringLiteral(": ") + cut.join(QStringLiteral("; "))));
    }

private slots:
    void initTestCase()
    {
        mainwindowtest::UseTestSettings();
        settings::notesVisible = true;
        window = mainwindowtest::OpenShown({testsupport::MediaPath(QStringLiteral("av_h264_aac.mp4"))});
        QVERIFY(window);
        QCOMPARE(window->size(), QSize(1280, 720));
        QTRY_VERIFY_WITH_TIMEOUT(window->GetProjectManager()->GetAvManager()->HasPrimaryTimelineClips(), 20000);
    }
    void cleanupTestCase() { window.reset(); }

    // The window carries its own icon, drawn from the resources.
    void windowIcon()
    {
        QVERIFY(!window->windowIcon().isNull());
        QVERIFY(!window->windowIcon().availableSizes().isEmpty());
        const QImage icon = window->windowIcon().pixmap(64, 64).toImage();
        QVERIFY(icon.pixelColor(32, 32).alpha() > 0);
    }

    void windowTexts()
    {
        CheckShown(window.get(), QStringLiteral("window"));
        // The side-bar panels fit the dock: no horizontal scroll bar.
        for (QScrollArea* area : window->findChildren<QScrollArea*>())
            if (area->isVisible())
                QVERIFY2(!area->horizontalScrollBar()->isVisible(), qPrintable(area->objectName()));
    }

    // Enabled entries stand out from the menu, disabled ones less, and both
    // enough to read (3:1); a checked entry shows its box as an unchecked one does.
    void menuEntriesContrast()
    {
        QMenu* edit = window->GetActionRegistry().Menu(MenuId::Edit);
        QVERIFY(edit);
        edit->popup(window->mapToGlobal(QPoint(40, 40)));
        QVERIFY(QTest::qWaitForWindowExposed(edit));
        QTest::qWait(50);
        const QImage shot = Grab(edit);
        shot.save(testsupport::ScreenshotPath(QStringLiteral("lmv-readability-menu-edit.png")));
        const qreal ratio = shot.devicePixelRatio();
        double enabled = 0, disabled = 0;
        QColor enabledInk, disabledInk;
        for (QAction* action : edit->actions()) {
            if (action->isSeparator() || action->menu())
                continue;
            const QRect r = edit->actionGeometry(action);
            const Ink ink = InkOf(shot, QRect(r.topLeft() * ratio, r.size() * ratio));
            if (action->isEnabled() && ink.contrast > enabled) {
                enabled = ink.contrast;
                enabledInk = ink.text;
            } else if (!action->isEnabled() && (disabled == 0 || ink.contrast < disabled)) {
                disabled = ink.contrast;
                disabledInk = ink.text;
            }
        }
        edit->close();
        QVERIFY2(disabled >= 3.0, qPrintable(QString::number(disabled)));
        QVERIFY2(enabled > disabled, qPrintable(QStringLiteral("%1 vs %2").arg(enabled).arg(disabled)));
        QVERIFY(Luminance(disabledInk) < Luminance(enabledInk));
    }

    // The check boxes and separators of every menu and of the time bar's
    // context menu, read from the pixels of the open menus.
    void menuBoxesAndSeparators()
    {
        QCursor::setPos(window->mapToGlobal(QPoint(window->width() - 4, window->height() - 4)));
        std::vector<QMenu*> menus;
        for (int id = 0; id < int(MenuId::Count); ++id)
            if (QMenu* menu = window->GetActionRegistry().Menu(MenuId(id)))
                menus.push_back(menu);
        GlobalTimeControlWidget* bar = window->GetMonitorPanel()->GlobalTimeControl();
        const std::unique_ptr<QMenu> barMenu(bar->CreateContextMenu(QPoint(bar->width() / 2, 10)));
        barMenu->setObjectName(QStringLiteral("time bar"));
        menus.push_back(barMenu.get());
        // One of our own, so that both boxes and a separator are there
        // whatever the window's menus hold just now.
        QMenu own(window.get());
        own.setObjectName(QStringLiteral("own"));
        own.addAction(QStringLiteral("Unchecked"))->setCheckable(true);
        QAction* checked = own.addAction(QStringLiteral("Checked"));
        checked->setCheckable(true);
        checked->setChecked(true);
        own.addSeparator();
        own.addAction(QStringLiteral("Plain"));
        menus.push_back(&own);

        MenuLook look;
        for (QMenu* menu : menus) {
            if (menu->actions().isEmpty())
                continue;
            menu->popup(window->mapToGlobal(QPoint(40, 40)));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            QTest::qWait(50);
            const QImage shot = Grab(menu);
            if (menu == &own || menu == barMenu.get())
                shot.save(testsupport::ScreenshotPath(
                    QStringLiteral("lmv-readability-menu-%1.png").arg(menu == &own ? "boxes" : "timebar")));
            CheckMenuLook(menu, shot, look);
            menu->hide();
            QTRY_VERIFY(!menu->isVisible());
        }
        QVERIFY2(look.faults.isEmpty(), qPrintable(look.faults.join(QStringLiteral("; "))));
        QVERIFY2(look.unchecked > 0 && look.checked > 0 && look.separators > 0,
                 qPrintable(QStringLiteral("%1 unchecked, %2 checked, %3 separators")
                                .arg(look.unchecked)
                                .arg(look.checked)
                                .arg(look.separators)));
    }

    void placeholdersContrast()
    {
        auto* form = new QWidget;
        form->setAttribute(Qt::WA_DeleteOnClose);
        auto* edit = new QLineEdit(form);
        edit->setPlaceholderText(QStringLiteral("<not_set>"));
        edit->setGeometry(10, 10, 200, 26);
        form->resize(220, 46);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        const QImage shot = Grab(form);
        const qreal ratio = shot.devicePixelRatio();
        const QRect inner = edit->geometry().adjusted(3, 3, -3, -3);
        const Ink ink = InkOf(shot, QRect(inner.topLeft() * ratio, inner.size() * ratio));
        form->close();
        QVERIFY2(ink.contrast >= 3.0, qPrintable(QString::number(ink.contrast)));
    }

    void dialogsTexts()
    {
        window->ShowAboutDialog();
        CheckShown(window->GetAboutDialog(), QStringLiteral("about"));
        window->GetAboutDialog()->close();

        window->ShowPreferencesDialog();
        PreferencesDialog* preferences = window->GetPreferencesDialog();
        QVERIFY(preferences);
        QVERIFY2(preferences->height() <= window->height() && preferences->width() <= window->width(),
                 qPrintable(QStringLiteral("%1x%2").arg(preferences->width()).arg(preferences->height())));
        auto* pages = preferences->findChild<QListWidget*>(QStringLiteral("menuListWdg"));
        QVERIFY(pages);
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentRow(page);
            CheckShown(preferences, QStringLiteral("preferences-%1").arg(pages->item(page)->text().toLower()));
        }
        preferences->close();

        window->ShowProjectSettingsDialog();
        CheckShown(ShownTopLevel("ProjectSettingsDialog"), QStringLiteral("project-settings"));
        ShownTopLevel("ProjectSettingsDialog")->close();

        // The window runs the export dialog modally; the same dialog, shown
        // here without a modal loop.
        auto exportOwner = std::make_unique<ExportDialog>(window->GetMonitorPanel());
        QWidget* exportDialog = exportOwner.get();
        exportDialog->show();
        CheckShown(exportDialog, QStringLiteral("export"));
        // An image sequence shows its padding and numbering whole.
        auto* format = exportDialog->findChildren<QComboBox*>().value(0);
        for (QComboBox* combo : exportDialog->findChildren<QComboBox*>())
            if (combo->findText(QStringLiteral("png")) >= 0)
                format = combo;
        format->setCurrentText(QStringLiteral("png"));
        CheckShown(exportDialog, QStringLiteral("export-png"));
        exportDialog->close();

        window->ShowMayaToolsDialog();
        CheckShown(ShownTopLevel("MayaToolsDialog"), QStringLiteral("maya-tools"));
        ShownTopLevel("MayaToolsDialog")->close();
    }

    // Pop-ups opened from a dialog or a secondary window, not from the
    // window itself, reach the screen as painted as the window's own menus:
    // the export dialog's format list, a file dialog's message box over it,
    // the custom overlay editor's menu and its name dialog, the note editor
    // window's heading menu.
    void popUpsOfDialogsPainted()
    {
        QCursor::setPos(window->mapToGlobal(QPoint(window->width() - 4, window->height() - 4)));
        QStringList faults;

        auto exportDialog = std::make_unique<ExportDialog>(window->GetMonitorPanel());
        exportDialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(exportDialog.get()));
        QComboBox* format = nullptr;
        for (QComboBox* combo : exportDialog->findChildren<QComboBox*>())
            if (combo->findText(QStringLiteral("png")) >= 0)
                format = combo;
        QVERIFY(format);
        format->showPopup();
        faults << PaintedOnScreen(format->view()->window(), QStringLiteral("popup-export-format"));
        format->hidePopup();

        // What a file dialog shows for a name that is not there, over it.
        QFileDialog files(exportDialog.get());
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.show();
        QVERIFY(QTest::qWaitForWindowExposed(&files));
        QMessageBox notFound(QMessageBox::Warning, files.windowTitle(),
                             QStringLiteral("missing.mp4\nFile not found.\nPlease verify the correct file name was given."),
                             QMessageBox::Ok, &files);
        notFound.show();
        faults << PaintedOnScreen(&notFound, QStringLiteral("popup-file-not-found"));
        notFound.close();
        files.close();
        exportDialog->close();

        EditCustomOverlayDialog overlays(window.get());
        overlays.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overlays));
        auto* gear = overlays.findChild<QPushButton*>(QStringLiteral("overlayMenuButton"));
        QVERIFY(gear);
        PoppedMenuCheck menuCheck;
        faults << menuCheck.Run([gear] { gear->click(); }, QStringLiteral("popup-overlay-menu"));
        {
            testsupport::DialogAnswers answers({[&faults](QDialog& dialog) {
                dialog.show();
                faults << PaintedOnScreen(&dialog, QStringLiteral("popup-new-overlay"));
                dialog.hide();
                return int(QDialog::Rejected);
            }});
            overlays.NewOverlay();
            QCOMPARE(answers.asked.size(), 1);
        }
        overlays.close();

        NoteEditorWindow notes(nullptr, window.get());
        notes.SetText(QStringLiteral("# Title\n\nSome text"));
        notes.SetEditMode(true);
        notes.show();
        QVERIFY(QTest::qWaitForWindowExposed(&notes));
        FlatButton* styles = nullptr;
        for (FlatButton* button : notes.findChildren<FlatButton*>())
            if (button->toolTip() == QLatin1String("Text Styles"))
                styles = button;
        QVERIFY(styles);
        faults << menuCheck.Run([styles] { emit styles->clicked(); }, QStringLiteral("popup-note-headings"));
        notes.close();

        faults.removeAll(QString());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    void popUpsTexts()
    {
        MonitorPanel* panel = window->GetMonitorPanel();
        panel->ShowTimeControlFrameOffsetPopup();
        PopUpWidget* popUp = nullptr;
        for (PopUpWidget* p : panel->findChildren<PopUpWidget*>())
            if (p->isVisible())
                popUp = p;
        QVERIFY(popUp);
        CheckShown(popUp, QStringLiteral("popup-frame-offset"));
        // The title keeps off the edges.
        for (QLabel* label : popUp->findChildren<QLabel*>())
            if (label->text().contains(QLatin1String("TC Frame Offset Override")))
                QVERIFY(label->fontMetrics().horizontalAdvance(QStringLiteral("TC Frame Offset Override")) + 8
                        <= popUp->width());
        popUp->close();

        QTRY_VERIFY(!popUp->isVisible());
        panel->ShowViewerOverlayOptionsPopUp();
        CheckShown(panel->ViewerControls()->OverlayOptionsPopUp(), QStringLiteral("popup-overlay-options"));
        panel->ViewerControls()->OverlayOptionsPopUp()->close();
    }

    // The console opens first at a useful size, over the window rather
    // than in the screen's corner over its menu bar.
    void consoleFirstPlace()
    {
        settings::consoleWindowGeometry.clear();
        window->ShowConsoleWindow();
        auto* console = qobject_cast<ConsoleWindow*>(ShownTopLevel("ConsoleWindow"));
        QVERIFY(console);
        QVERIFY(QTest::qWaitForWindowExposed(console));
        QVERIFY2(console->width() >= 600 && console->height() >= 360,
                 qPrintable(QStringLiteral("%1x%2").arg(console->width()).arg(console->height())));
        QVERIFY(window->frameGeometry().contains(console->geometry().center()));
        CheckShown(console, QStringLiteral("console"));
        console->close();
    }
};

QTEST_MAIN(TestReadability)
#include "tst_readability.moc"
