/*
 * Builds the tool bar from constant tables and turns clicks and drop-down choices into signals. A
 * tool's number serves as table index, button index and stored setting alike, and CheckToolButtons
 * derives the check marks from it. Drop-down rows carry their value as item data, which is what
 * the signals send. The Set and Toggle slots for hold frames and ghosting change the button and
 * send a request, while their Update counterparts change only the button, so a state reported back
 * does not cause a new request.
 */
#include "ui/viewer/AnnotationToolsWidget.h"

#include "app/KeyBindingManager.h"
#include "app/Settings.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/IconImage.h"
#include "ui/controls/MonitorComboBox.h"
#include "ui/controls/PopUpWidget.h"
#include "ui/controls/StateIcon.h"
#include "ui/controls/UiGlobals.h"
#include "ui/viewer/GhostingOptionsWidget.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>

namespace {

// One row serves twice: CreateButton takes the icon and margin, UpdateToolTips the text and
// binding.
struct ButtonRow
{
    const char* icon;
    int margin;
    const char* text;
    int binding; // key-binding command id
};

// Indexed by AnnotationToolType.
constexpr ButtonRow toolRows[] = {
    {":/icons/pencil.png", 3, "Pencil", 154},
    {":/icons/laser_pointer.png", 1, "Laser Pointer", 155},
    {":/icons/eraser.png", 2, "Eraser", 156},
    {":/icons/text.png", 4, "Text", 157},
    {":/icons/arrow.png", 4, "Arrow", 158},
    {":/icons/ellipse.png", 3, "Ellipse", 159},
    {":/icons/rectangle.png", 3, "Rectangle", 160},
};
// These two rows stay outside toolRows because they are toggles, and an index in that table is a
// tool number.
constexpr ButtonRow holdFramesRow = {":/icons/hold_frame.png", 4, "Hold Frames", 171};
constexpr ButtonRow ghostingRow = {":/icons/ghost.png", 4, "Ghosting", 172};
constexpr const char* ghostingHint = "\nRight-click for options";

// The order of the tool buttons in the bar.
constexpr AnnotationToolType barOrder[] = {
    AnnotationToolType::Pencil, AnnotationToolType::Eraser,  AnnotationToolType::LaserPointer,
    AnnotationToolType::Text,   AnnotationToolType::Arrow,   AnnotationToolType::Ellipse,
    AnnotationToolType::Rectangle,
};

// The data field is the value sent or matched for the row, independent of its position. A null
// icon makes a text-only row.
struct ComboRow
{
    const char* text;
    int data;
    const char* icon;
};

constexpr ComboRow layerRows[] = {
    {"Foreground", 0, ":/icons/layer_fg.png"},
    {"Background", 1, ":/icons/layer_bg.png"},
};
// Position and value differ here: row 0 carries 2 and row 2 carries 0. Code must therefore
// translate through the item data and never use the row number as the visibility.
constexpr ComboRow visibilityRows[] = {
    {"Off", 2, ":/icons/anno_vis_off.png"},
    {"Off During Playback", 1, ":/icons/anno_vis_playback_off.png"},
    {"On", 0, ":/icons/anno_vis_on.png"},
};
// The data is the opacity on a scale of 0 to 255, rounded down: 25% of 255 is 63.75 and becomes
// 63, 50% becomes 127.
constexpr ComboRow fillRows[] = {
    {"Off", 0, nullptr}, {"25%", 63, nullptr}, {"50%", 127, nullptr}, {"75%", 191, nullptr}, {"100%", 255, nullptr},
};
// Negative, so it cannot coincide with a fill opacity.
constexpr int selectFillColorData = -1;

FlatButton* CreateButton(const ButtonRow& row)
{
    return FlatButton::Create(IconImage(QLatin1String(row.icon)), QSize(24, 24), row.margin, QString());
}

// Makes an icon-only drop-down, as wide as the 24 pixel buttons it shares the column with.
MonitorComboBox* CreateComboBox(const char* title)
{
    auto* comboBox = new MonitorComboBox(QLatin1String(title));
    comboBox->SetTextVisible(false);
    comboBox->SetPopUpDirection(3);
    comboBox->setFixedWidth(24);
    return comboBox;
}

// The array size is deduced, so a table can gain rows without a count to maintain. Rows are added
// in table order.
template <size_t N>
void AddRows(MonitorComboBox* comboBox, const ComboRow (&rows)[N])
{
    for (const ComboRow& row : rows) {
        if (row.icon)
            comboBox->AddIconItem(CreateStateIconFromPath(QLatin1String(row.icon), true, false),
                                  QLatin1String(row.text), row.data);
        else
            comboBox->AddItem(QLatin1String(row.text), row.data);
    }
}

// Selects the first row whose data is the value, without a signal; false
// when none matches.
bool SelectRowWithData(MonitorComboBox* comboBox, int value)
{
    for (int row = 0; row < comboBox->Count(); ++row) {
        const QVariant data = comboBox->ItemData(row);
        // An entry without data gives an invalid QVariant whose toInt() is 0; without the validity
        // check it could pass for a row with the value 0.
        if (data.isValid() && data.toInt() == value) {
            comboBox->SetCurrentRow(row);
            return true;
        }
    }
    // The previous selection stays when no row matches.
    return false;
}

} // namespace

AnnotationToolsWidget::AnnotationToolsWidget(KeyBindingManager* keys, QWidget* parent)
    : QWidget(parent)
    , keyBindings(keys)
{
    // The widgets must exist before they can be laid out and connected. Connecting last also keeps
    // the initial row selections from going out as requests.
    CreateWidgets();
    CreateLayout();
    CreateConnections();
}

void AnnotationToolsWidget::CreateWidgets()
{
    // Appending in table order makes the list index equal the tool number, which the lookup, check
    // and tooltip code relies on.
    for (const ButtonRow& row : toolRows)
        toolButtons.append(CreateButton(row));
    holdFramesButton = CreateButton(holdFramesRow);
    ghostingButton = CreateButton(ghostingRow);

    layerComboBox = CreateComboBox("Active Layer");
    AddRows(layerComboBox, layerRows);
    layerComboBox->SetCurrentRow(0);

    visibilityComboBox = CreateComboBox("Visibility");
    AddRows(visibilityComboBox, visibilityRows);
    // Row 1 is "Off During Playback"; the argument is a row number, not the row's data.
    visibilityComboBox->SetCurrentRow(1);

    fillComboBox = CreateComboBox("BG Fill");
    AddRows(fillComboBox, fillRows);
    fillComboBox->AddSeparator();
    // This row is an action, not an opacity: OnAnnotationBackgroundOpacityChanged recognises its
    // data and asks for a colour choice.
    fillComboBox->AddItem(QStringLiteral("Color..."), selectFillColorData, true);
    fillComboBox->SetIcon(IconImage(QStringLiteral(":/icons/annotation_bg.png")), 0);
    fillComboBox->SetCurrentRow(0);

    UpdateToolTips();
}

void AnnotationToolsWidget::CreateLayout()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 0, 2, 0);
    column->setSpacing(0);
    auto* tools = new QVBoxLayout();
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(1);
    // The bar position is not the tool number: the second place goes to the eraser, whose button
    // is toolButtons[2].
    for (AnnotationToolType tool : barOrder)
        tools->addWidget(toolButtons[int(tool)]);
    // Only on joining the column do the tool buttons get this bar as their parent, as the inner
    // layout has none before.
    column->addLayout(tools);
    column->addSpacing(6);
    column->addWidget(UiGlobals::CreateHorizontalSeparator());
    column->addSpacing(6);
    column->addWidget(ghostingButton);
    column->addWidget(holdFramesButton);
    column->addSpacing(6);
    column->addWidget(UiGlobals::CreateHorizontalSeparator());
    column->addSpacing(6);
    column->addWidget(layerComboBox);
    column->addWidget(fillComboBox);
    column->addWidget(visibilityComboBox);
    // The stretch takes up spare height, keeping the controls together at the top.
    column->addStretch();
}

void AnnotationToolsWidget::CreateConnections()
{
    for (FlatButton* button : toolButtons)
        connect(button, &FlatButton::clicked, this, &AnnotationToolsWidget::SetActiveToolFromSender);
    connect(holdFramesButton, &FlatButton::clicked, this, &AnnotationToolsWidget::ToggleHoldFramesEnabled);
    connect(ghostingButton, &FlatButton::clicked, this, &AnnotationToolsWidget::ToggleGhostingEnabled);
    connect(ghostingButton, &FlatButton::rightClicked, this, &AnnotationToolsWidget::ShowGhostingOptions);
    connect(layerComboBox, &MonitorComboBox::CurrentRowChanged, this, &AnnotationToolsWidget::OnAnnotationLayerChanged);
    connect(visibilityComboBox, &MonitorComboBox::CurrentRowChanged, this,
            &AnnotationToolsWidget::OnAnnotationVisibilityChanged);
    connect(fillComboBox, &MonitorComboBox::CurrentRowChanged, this,
            &AnnotationToolsWidget::OnAnnotationBackgroundOpacityChanged);
}

FlatButton* AnnotationToolsWidget::GetToolButton(AnnotationToolType tool) const
{
    const int index = int(tool);
    // A value outside the button list yields null, so callers must check the result.
    return index >= 0 && index < toolButtons.size() ? toolButtons[index] : nullptr;
}

// Makes the tool buttons exclusive: the one at activeTool is checked and the others are cleared.
void AnnotationToolsWidget::CheckToolButtons()
{
    for (int i = 0; i < toolButtons.size(); ++i)
        toolButtons[i]->SetChecked(i == activeTool);
}

void AnnotationToolsWidget::SetActiveTool(AnnotationToolType tool)
{
    activeTool = int(tool);
    // The member and the setting are both updated before the signal, so a receiver that reads
    // either one sees the new tool.
    settings::activeAnnotationTool = activeTool;
    CheckToolButtons();
    emit ActiveToolChanged(tool);
}

void AnnotationToolsWidget::SetActiveToolFromSender()
{
    // The position in the list is the tool number. A sender that is not a tool button gives -1 and
    // is ignored.
    const int index = toolButtons.indexOf(qobject_cast<FlatButton*>(sender()));
    if (index >= 0)
        SetActiveTool(AnnotationToolType(index));
}

// Takes the tool from the settings. A number outside 0 to 6, such as 9, is replaced by 0 in the
// settings as well. The signal goes out even when the tool is unchanged, so receivers can bring
// themselves into line.
void AnnotationToolsWidget::SyncUiToSettings()
{
    if (settings::activeAnnotationTool > 6 || settings::activeAnnotationTool < 0)
        settings::activeAnnotationTool = 0;
    activeTool = settings::activeAnnotationTool;
    CheckToolButtons();
    emit ActiveToolChanged(AnnotationToolType(activeTool));
}

void AnnotationToolsWidget::SetHoldFramesEnabled(bool enabled)
{
    holdFramesButton->SetChecked(enabled);
    emit EnableHoldFramesRequested(enabled);
}

// The button's check mark is the only state kept here: it is flipped first, and the new value is
// then sent as the request.
void AnnotationToolsWidget::ToggleHoldFramesEnabled()
{
    holdFramesButton->SetChecked(!holdFramesButton->IsChecked());
    emit EnableHoldFramesRequested(holdFramesButton->IsChecked());
}

// Shows a state without sending EnableHoldFramesRequested, unlike SetHoldFramesEnabled.
void AnnotationToolsWidget::UpdateHoldFramesBtn(bool enabled)
{
    holdFramesButton->SetChecked(enabled);
}

void AnnotationToolsWidget::SetGhostingEnabled(bool enabled)
{
    ghostingButton->SetChecked(enabled);
    emit EnableGhostingRequested(enabled);
}

// Works like the hold-frames toggle: flip the check mark, then request the state it now shows.
void AnnotationToolsWidget::ToggleGhostingEnabled()
{
    ghostingButton->SetChecked(!ghostingButton->IsChecked());
    emit EnableGhostingRequested(ghostingButton->IsChecked());
}

void AnnotationToolsWidget::UpdateGhostingBtn(bool enabled)
{
    ghostingButton->SetChecked(enabled);
}

void AnnotationToolsWidget::ShowGhostingOptions()
{
    // The pop-up is built on first use and reused afterwards, so its options widget is connected
    // only once.
    if (!ghostingPopUp) {
        ghostingOptions = new GhostingOptionsWidget();
        connect(ghostingOptions, &GhostingOptionsWidget::GhostingPropertiesChanged, this,
                &AnnotationToolsWidget::OnGhostingPropertiesUpdated);
        auto* title = new QLabel(QStringLiteral("<strong><i>Ghosting</i></strong>"));
        title->setAlignment(Qt::AlignCenter);
        ghostingPopUp = new PopUpWidget(this);
        ghostingPopUp->AddWidget(title);
        ghostingPopUp->AddWidget(ghostingOptions);
        ghostingPopUp->RebuildLayout();
    }
    // The pop-up can refuse to reopen; it is then neither moved nor shown.
    if (!ghostingPopUp->IsReopenAllowed())
        return;
    // The button's position is relative to this bar, hence the mapping to screen coordinates. The
    // pop-up starts 4 pixels right of the button, level with its top: a 24 pixel wide button at x
    // 2 gives x 30 within the bar.
    ghostingPopUp->move(mapToGlobal(QPoint(ghostingButton->x() + ghostingButton->width() + 4, ghostingButton->y())));
    ghostingPopUp->show();
}

void AnnotationToolsWidget::OnGhostingPropertiesUpdated()
{
    // A tint dialog hides the pop-up; it comes back once the tint is chosen.
    if (ghostingPopUp && ghostingPopUp->isHidden())
        ShowGhostingOptions();
    emit GhostingPropertiesUpdated();
}

void AnnotationToolsWidget::OnAnnotationLayerChanged(int row)
{
    // Sends the row's data, not its number, as the layer.
    emit AnnotationActiveLayerChangeRequested(AnnotationLayer(layerComboBox->ItemData(row).toInt()));
}

void AnnotationToolsWidget::OnAnnotationVisibilityChanged(int row)
{
    emit AnnotationVisibilityChangeRequested(AnnotationVisibility(visibilityComboBox->ItemData(row).toInt()));
}

void AnnotationToolsWidget::OnAnnotationBackgroundOpacityChanged(int row)
{
    // Choosing "50%" sends 127, while "Color..." yields -1 and asks for a colour instead of an
    // opacity.
    const int data = fillComboBox->ItemData(row).toInt();
    if (data == selectFillColorData)
        emit AnnotationSelectBackgroundFillColorRequested();
    else
        emit AnnotationBackgroundOpacityChangeRequested(data);
}

void AnnotationToolsWidget::UpdateAnnotationLayer(AnnotationLayer layer)
{
    SelectRowWithData(layerComboBox, int(layer));
}

// Finds the row by its data, so a visibility of 2 selects row 0, "Off".
void AnnotationToolsWidget::UpdateAnnotationVisibility(AnnotationVisibility visibility)
{
    SelectRowWithData(visibilityComboBox, int(visibility));
}

void AnnotationToolsWidget::UpdateAnnotationOpacity(int opacity)
{
    // Only the offered fills; the "Color..." row (data -1) is never selected.
    if (opacity >= 0)
        SelectRowWithData(fillComboBox, opacity);
}

// Relies on toolButtons and toolRows sharing their order. It can run again at any time after the
// buttons exist, and without a key binding manager it uses the plain titles.
void AnnotationToolsWidget::UpdateToolTips()
{
    const auto tip = [this](const ButtonRow& row) {
        const QString text = QLatin1String(row.text);
        return keyBindings ? keyBindings->GetTitleWithShortcut(row.binding, text) : text;
    };
    for (int i = 0; i < toolButtons.size(); ++i)
        toolButtons[i]->setToolTip(tip(toolRows[i]));
    holdFramesButton->setToolTip(tip(holdFramesRow));
    // The hint follows the title and any shortcut on a line of its own.
    ghostingButton->setToolTip(tip(ghostingRow) + QLatin1String(ghostingHint));
}

void AnnotationToolsWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Reapplies the check marks from activeTool each time the bar is shown.
    CheckToolButtons();
}
