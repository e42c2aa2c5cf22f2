/*
 * Builds a row of four drop-downs and a wipe button and translates between their rows and the
 * viewer's enum values. A user's choice arrives as a row, is turned into the value stored with
 * that row and leaves as a request signal; the Update methods go the other way and look up the row
 * for a value. The overlay box also holds two command rows, which are undone in the box before
 * they act, using the last overlay reported through UpdateViewerOverlayDrawable. The overlay
 * options pop-up is built on first use and then reused.
 */
#include "ui/controls/ViewerControlsWidget.h"

#include "app/KeyBindingManager.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/IconImage.h"
#include "ui/controls/MonitorComboBox.h"
#include "ui/controls/PopUpWidget.h"
#include "ui/controls/StateIcon.h"
#include "ui/controls/UiGlobals.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>

#include <algorithm>

namespace {

constexpr int toggleABWipeBinding = 93;
// The command rows have negative values so that OnViewerOverlayChanged can tell them from the
// overlays by sign; overlay values run from 0 to 7.
constexpr int optionsData = -1;
constexpr int editCustomData = -2;

// The overlay options pop-up keeps its last screen position for the whole
// process (GUI thread).
QPoint overlayOptionsPosition(0, 0);

// The value is stored as the row's item data and cast straight to the viewer enum in the change
// handlers, so it must match the numbers in ViewerTypes.h.
struct IconRow
{
    const char* text;
    int value;
    const char* icon;
};

// Rows start at value 1, so here row and value differ by one: "Grid" is row 3 with value 4. Going
// through the stored value keeps them apart.
constexpr IconRow layoutRows[] = {
    {"A/B", 1, ":/icons/viewer_a_over_b.png"},
    {"H-Split", 2, ":/icons/viewer_horizontal.png"},
    {"V-Split", 3, ":/icons/viewer_vertical.png"},
    {"Grid", 4, ":/icons/viewer_grid.png"},
};

constexpr IconRow backgroundRows[] = {
    {"Black", 0, ":/icons/background_black.png"},
    {"Medium Grey", 1, ":/icons/background_medium_grey.png"},
    {"Light Grey", 2, ":/icons/background_light_grey.png"},
    {"White", 3, ":/icons/background_white.png"},
};

// Each value here equals its row index, and OnViewerOverlayChanged relies on that when it passes a
// drawable's number to SetCurrentRow. Inserting or reordering rows would make it restore the wrong
// one.
constexpr IconRow overlayRows[] = {
    {"Off", 0, ":/icons/overlay_none.png"},
    {"Safe Area", 1, ":/icons/overlay_safe_area.png"},
    {"Center", 2, ":/icons/overlay_center.png"},
    {"Grid", 3, ":/icons/overlay_grid.png"},
    {"Phi Grid", 4, ":/icons/overlay_phi_grid.png"},
    {"Dynamic Symmetry", 5, ":/icons/overlay_dyn_symm.png"},
    {"Image", 6, ":/icons/overlay_image.png"},
    {"Custom", 7, ":/icons/overlay_custom.png"},
};

struct AlphaRow
{
    const char* text;
    float alpha;
};

// The label states transparency and the number opacity, so "25%" carries 0.75. These fractions are
// exact in binary floating point, which lets UpdateViewerTransparency compare with ==.
constexpr AlphaRow transparencyRows[] = {
    {"Off", 1.0f}, {"25%", 0.75f}, {"50%", 0.5f}, {"75%", 0.25f}, {"100%", 0.0f},
};

template <size_t N>
void AddIconRows(MonitorComboBox* comboBox, const IconRow (&rows)[N], bool tint, bool disabledTint)
{
    for (const IconRow& row : rows)
        comboBox->AddIconItem(CreateStateIconFromPath(QLatin1String(row.icon), tint, disabledTint),
                              QLatin1String(row.text), row.value);
}

} // namespace

ViewerControlsWidget::ViewerControlsWidget(KeyBindingManager* keys, QWidget* parent)
    : QWidget(parent)
    , keyBindings(keys)
{
    // The widgets must come first, since the other two steps use the pointers it fills. Connecting
    // last keeps the row selection made during set-up from reaching the handlers.
    CreateWidgets();
    CreateLayout();
    CreateConnections();
}

void ViewerControlsWidget::CreateWidgets()
{
    layoutComboBox = new MonitorComboBox(QStringLiteral("Viewer Layout"));
    AddIconRows(layoutComboBox, layoutRows, true, false);
    // 70 pixels, or wider when the font needs it to show the longest name.
    layoutComboBox->setFixedWidth(std::max(70, layoutComboBox->sizeHint().width()));

    backgroundComboBox = new MonitorComboBox(QStringLiteral("Background"));
    backgroundComboBox->setFixedWidth(24);
    backgroundComboBox->SetTextVisible(false);
    AddIconRows(backgroundComboBox, backgroundRows, false, false);

    transparencyComboBox = new MonitorComboBox(QStringLiteral("Transparency"));
    transparencyComboBox->setFixedWidth(24);
    transparencyComboBox->SetTextVisible(false);
    for (const AlphaRow& row : transparencyRows)
        transparencyComboBox->AddItem(QLatin1String(row.text), row.alpha);
    transparencyComboBox->SetIcon(IconImage(QStringLiteral(":/icons/viewer_transparency.png")), 0);

    overlayComboBox = new MonitorComboBox(QStringLiteral("Overlay"));
    overlayComboBox->setFixedWidth(24);
    overlayComboBox->SetTextVisible(false);
    overlayComboBox->SetActiveWhenNotFirst(true);
    AddIconRows(overlayComboBox, overlayRows, true, true);
    overlayComboBox->AddSeparator();
    QPixmap blank(48, 48);
    // A new QPixmap has undefined contents, so it is cleared to give the command rows an empty
    // icon.
    blank.fill(Qt::transparent);
    overlayComboBox->AddIconItem(QIcon(blank), QStringLiteral("Options..."), optionsData);
    overlayComboBox->AddIconItem(QIcon(blank), QStringLiteral("Edit Custom..."), editCustomData);
    // Row 0 is "Off", in step with lastOverlayDrawable, which also starts at 0.
    overlayComboBox->SetCurrentRow(0);

    for (MonitorComboBox* comboBox : {layoutComboBox, backgroundComboBox, transparencyComboBox, overlayComboBox})
        comboBox->SetPopUpDirection(1);

    wipeButton = FlatButton::Create(IconImage(QStringLiteral(":/icons/viewer_wipe.png")), QSize(24, 24), 4, QString());
    UpdateToolTips();
}

void ViewerControlsWidget::CreateLayout()
{
    // The controls were made without a parent; adding them to this layout makes them children of
    // the strip, which then owns them.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addStretch();
    row->addWidget(layoutComboBox);
    row->addSpacing(4);
    row->addWidget(UiGlobals::CreateVerticalSeparator());
    row->addSpacing(4);
    row->addWidget(backgroundComboBox);
    row->addWidget(transparencyComboBox);
    row->addWidget(overlayComboBox);
    row->addWidget(wipeButton);
}

void ViewerControlsWidget::CreateConnections()
{
    connect(layoutComboBox, &MonitorComboBox::CurrentRowChanged, this, &ViewerControlsWidget::OnCurrentLayoutChanged);
    connect(backgroundComboBox, &MonitorComboBox::CurrentRowChanged, this, &ViewerControlsWidget::OnBackgroundChanged);
    connect(transparencyComboBox, &MonitorComboBox::CurrentRowChanged, this,
            &ViewerControlsWidget::OnCurrentTransparencyChanged);
    connect(overlayComboBox, &MonitorComboBox::CurrentRowChanged, this, &ViewerControlsWidget::OnViewerOverlayChanged);
    connect(wipeButton, &FlatButton::clicked, this, &ViewerControlsWidget::OnWipeClicked);
}

void ViewerControlsWidget::UpdateToolTips()
{
    const QString text = QStringLiteral("A/B Wipe");
    // The shortcut is read at the time of the call, so a changed key binding shows up in the tip
    // after the next call.
    wipeButton->setToolTip(keyBindings ? keyBindings->GetTitleWithShortcut(toggleABWipeBinding, text) : text);
}

bool ViewerControlsWidget::SelectRowWithValue(MonitorComboBox* comboBox, int value)
{
    for (int row = 0; row < comboBox->Count(); ++row) {
        const QVariant data = comboBox->ItemData(row);
        // A row without data yields an invalid QVariant whose toInt() is 0; without the validity
        // check it could be taken for value 0, such as Black or Off.
        if (data.isValid() && data.toInt() == value) {
            comboBox->SetCurrentRow(row);
            return true;
        }
    }
    return false;
}

void ViewerControlsWidget::OnCurrentLayoutChanged(int row)
{
    emit LayoutChangeRequested(static_cast<ViewerLayoutType>(layoutComboBox->ItemData(row).toInt()));
}

void ViewerControlsWidget::OnBackgroundChanged(int row)
{
    emit BackgroundChangeRequested(static_cast<ViewerBackgroundType>(backgroundComboBox->ItemData(row).toInt()));
}

void ViewerControlsWidget::OnCurrentTransparencyChanged(int row)
{
    emit OpacityChangeRequested(0, transparencyComboBox->ItemData(row).toFloat());
}

void ViewerControlsWidget::OnViewerOverlayChanged(int row)
{
    const int value = overlayComboBox->ItemData(row).toInt();
    if (value >= 0) {
        emit ViewerOverlayChangeRequested(static_cast<ViewerOverlayDrawable>(value));
        return;
    }
    // The box already shows the command row, so the overlay in force is selected again before the
    // command runs. With Grid (3) active, choosing "Options..." gives -1, puts the box back on row
    // 3 and opens the pop-up.
    overlayComboBox->SetCurrentRow(lastOverlayDrawable);
    if (value == editCustomData)
        emit EditCustomOverlayRequested();
    else if (value == optionsData)
        ShowOverlayOptionsPopUp(QPoint(0, 0), true, false);
}

void ViewerControlsWidget::OnWipeClicked()
{
    // The button is flipped first so that the signal carries the new state; UpdateWipeState can
    // later set it to what the viewer reports.
    wipeButton->SetChecked(!wipeButton->IsChecked());
    emit WipeEnabledRequested(wipeButton->IsChecked());
}

void ViewerControlsWidget::UpdateViewerLayout(ViewerLayoutType layoutType)
{
    // A single viewport has no row: the box then shows no layout rather
    // than keeping the name of the one the viewer left.
    if (!SelectRowWithValue(layoutComboBox, static_cast<int>(layoutType)))
        layoutComboBox->SetCurrentRow(-1);
    // The overlay box and the wipe button are usable in the A/B layout alone; their selection and
    // checked state are left as they were.
    const bool ab = layoutType == ViewerLayoutType::AB;
    overlayComboBox->setEnabled(ab);
    wipeButton->setEnabled(ab);
}

void ViewerControlsWidget::UpdateViewerBackground(ViewerBackgroundType backgroundType)
{
    SelectRowWithValue(backgroundComboBox, static_cast<int>(backgroundType));
}

void ViewerControlsWidget::UpdateViewerTransparency(float alpha)
{
    for (int row = 0; row < transparencyComboBox->Count(); ++row) {
        // Exact comparison: 0.75 selects the "25%" row, while 0.3 matches nothing and leaves the
        // box unchanged.
        if (transparencyComboBox->ItemData(row).toFloat() == alpha) {
            transparencyComboBox->SetCurrentRow(row);
            return;
        }
    }
}

void ViewerControlsWidget::UpdateViewerOverlayDrawable(ViewerOverlayDrawable drawable)
{
    // The number is remembered only once a matching row was found, because it is later used as a
    // row to go back to.
    if (SelectRowWithValue(overlayComboBox, static_cast<int>(drawable)))
        lastOverlayDrawable = static_cast<int>(drawable);
}

void ViewerControlsWidget::UpdateWipeState(bool enable)
{
    wipeButton->SetChecked(enable);
}

void ViewerControlsWidget::ShowOverlayOptionsPopUp(QPoint pos, bool useContextMenuOffsets, bool usePreviousPosition)
{
    if (!overlayOptionsPopUp) {
        auto* title = new QLabel(QStringLiteral("<strong><i>Overlay Options</i></strong>"));
        title->setAlignment(Qt::AlignCenter);
        overlayOptionsPopUp = new PopUpWidget(this);
        overlayOptionsPopUp->AddWidget(title);
        // The panel is looked at only during this first build, so one set afterwards is not added
        // to the pop-up.
        if (overlayOptionsPanel)
            overlayOptionsPopUp->AddWidget(overlayOptionsPanel);
        overlayOptionsPopUp->RebuildLayout();
    }
    // A refused reopening returns before the shared position is touched.
    if (!overlayOptionsPopUp->IsReopenAllowed())
        return;

    const int w = overlayOptionsPopUp->width();
    const int h = overlayOptionsPopUp->height();
    // Centring example: pos (50, 10) and a 200 by 100 pop-up give the strip point (-50, -40),
    // which is then mapped to the screen. With both flags set neither branch runs and the stored
    // position is used as it is.
    if (!useContextMenuOffsets)
        overlayOptionsPosition = mapToGlobal(QPoint(pos.x() - static_cast<int>(w / 2.0), pos.y() - static_cast<int>(h / 2.0)));
    else if (!usePreviousPosition)
        overlayOptionsPosition = mapToGlobal(QPoint(width() - w + 6, height() + 4));
    overlayOptionsPopUp->move(overlayOptionsPosition);
    overlayOptionsPopUp->show();
}

void ViewerControlsWidget::ShowEditCustomOverlayDialog()
{
    emit EditCustomOverlayRequested();
}
