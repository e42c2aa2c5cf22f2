/*
 * Edits the encoder options of one export format in a modal dialog. Edit turns away formats
 * without settings, builds the dialog from the caller's struct, runs it, and then has Store read
 * the widgets back into the same struct. The constructor settles the movie or image branch once in
 * m_movie and creates the widgets of that branch only. Store has to follow the same flag, because
 * the other branch's pointers stay null.
 */
#include "ui/dialogs/VideoCodecSettingsDialog.h"
#include "ui/controls/UiDialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

bool IsMovieFormat(const QString& format)
{
    return format == QLatin1String("mp4") || format == QLatin1String("mov");
}

bool IsImageFormat(const QString& format)
{
    return format == QLatin1String("png") || format == QLatin1String("jpg");
}

// A combo whose items carry their index as data; an index with no item
// leaves it without a current item.
QComboBox* ChoiceCombo(const QStringList& texts, int current)
{
    // Made without a parent; adding it to the form layout later gives it to the dialog, which then
    // deletes it.
    auto* combo = new QComboBox;
    for (int i = 0; i < texts.size(); ++i)
        combo->addItem(texts.at(i), i);
    // The first addItem has already selected item 0, so -1 is needed to clear it. With four texts,
    // 3 is kept while 4 becomes -1.
    combo->setCurrentIndex(current >= 0 && current < texts.size() ? current : -1);
    return combo;
}

} // namespace

bool VideoCodecSettingsDialog::HasSettings(const QString& format)
{
    return IsMovieFormat(format) || IsImageFormat(format);
}

bool VideoCodecSettingsDialog::Edit(const QString& format, const QString& codec, CodecSettings& values,
                                    QWidget* parent)
{
    if (!HasSettings(format))
        return false;
    VideoCodecSettingsDialog dialog(format, codec, values, parent);
    UiDialogs::ExecDialog(dialog);
    // Writes only the fields of the branch shown: after an mp4 edit, imagePadding and
    // imageNumbering are as before.
    dialog.Store(values);
    return true;
}

VideoCodecSettingsDialog::VideoCodecSettingsDialog(const QString& format, const QString& codec,
                                                   const CodecSettings& values, QWidget* parent)
    : QDialog(parent)
    , m_movie(IsMovieFormat(format))
{
    setMinimumWidth(220);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 10);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    if (m_movie) {
        setWindowTitle(QStringLiteral("Codec Settings (%1)").arg(codec));
        m_quality = ChoiceCombo({QStringLiteral("Very High  "), QStringLiteral("High"), QStringLiteral("Medium"),
                                 QStringLiteral("Low")},
                                values.h264Quality);
        m_preset = ChoiceCombo({QStringLiteral("Very Slow"), QStringLiteral("Slow"), QStringLiteral("Medium"),
                                QStringLiteral("Fast"), QStringLiteral("Very Fast"), QStringLiteral("Ultra Fast")},
                               values.h264Preset);
        form->addRow(QStringLiteral("Quality:"), m_quality);
        form->addRow(QStringLiteral("Preset:"), m_preset);
        return;
    }

    setWindowTitle(QStringLiteral("Image Sequence Settings"));
    // No layout adopts a button group, so the dialog must be its parent.
    m_numbering = new QButtonGroup(this);
    m_numbering->setExclusive(true);
    auto* numberingRow = new QHBoxLayout;
    numberingRow->setContentsMargins(0, 0, 0, 0);
    const QStringList names{QStringLiteral("Zero Based"), QStringLiteral("One Based"), QStringLiteral("Match Frame")};
    for (int i = 0; i < names.size(); ++i) {
        auto* radio = new QRadioButton(names.at(i));
        // The id is the imageNumbering value itself, so the order of the names must match the
        // numbers documented in CodecSettings.
        m_numbering->addButton(radio, i);
        numberingRow->addWidget(radio);
    }
    // A stored 7 becomes 0 here, so button() is asked only for ids that have a radio and does not
    // return null.
    const int numbering = (values.imageNumbering == 1 || values.imageNumbering == 2) ? values.imageNumbering : 0;
    m_numbering->button(numbering)->setChecked(true);

    m_padding = new QSpinBox;
    m_padding->setFixedWidth(40);
    m_padding->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_padding->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The range must be set before the value, since setValue clamps to the range in force: a
    // padding of 9 shows as 6, and Store then writes 6 back.
    m_padding->setRange(1, 6);
    m_padding->setValue(values.imagePadding);

    form->addRow(QStringLiteral("Numbering:"), numberingRow);
    form->addRow(QStringLiteral("Padding:"), m_padding);
}

void VideoCodecSettingsDialog::Store(CodecSettings& values) const
{
    if (m_movie) {
        // Without a current item currentData is an invalid QVariant, whose toInt gives 0.
        values.h264Quality = m_quality->currentData().toInt();
        values.h264Preset = m_preset->currentData().toInt();
        return;
    }
    values.imagePadding = m_padding->value();
    // checkedId gives -1 when no radio is checked, which max turns into 0.
    values.imageNumbering = std::max(0, m_numbering->checkedId());
}
