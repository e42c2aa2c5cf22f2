/*
 * Builds the About box from two HTML templates and fills in their placeholders by plain text
 * replacement. The constructor first puts the raw templates into the widgets, then reads them
 * back, substitutes the name, year, Qt version, font family and sizes, and sets the finished
 * texts. A replacement that finds no match does nothing and reports nothing, so the spelling of
 * placeholders and styles in the templates must stay in step with the constructor.
 */
#include "ui/dialogs/AboutDialog.h"

#include "app/Settings.h"

#include <QDate>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString authorName = QStringLiteral("The Lumivane developers");
const QString websiteUrl = QStringLiteral("https://www.lumivane.com/vessa2");

// A row of the name block: a caption of at most 54 px (wider only when its
// font needs more for the whole text), then its value.
QHBoxLayout* CaptionRow(QWidget* parent, const QString& caption, QLabel* value)
{
    auto* label = new QLabel(caption, parent);
    // A caption whose hint is 40 px gets a maximum of 54, one that needs 70 px gets 70, so no text
    // is cut off.
    label->setMaximumWidth(std::max(54, label->sizeHint().width()));
    // Created without a parent; the caller's addLayout takes ownership.
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(value);
    return row;
}

// The family that stands in for the form's 'Segoe UI': the system's general
// font (the fonts are set up at start-up; before that, ask the platform).
QString GeneralFamily()
{
    const QString family = settings::generalFont.family();
    return family.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family() : family;
}

} // namespace

// The placeholder's angle brackets are written as entities, because bare ones would be parsed as
// an HTML tag and not shown. The 12pt size marks the text that the constructor enlarges.
QString AboutDialog::TitleTemplate()
{
    return QStringLiteral(
        "<html><head/><body style=\" font-family:'Segoe UI'; font-size:9pt; font-weight:400;\">"
        "<p style=\" margin-top:14px; margin-bottom:12px;\">"
        "<span style=\" font-size:12pt; font-weight:600;\">&lt;Application Name&gt;</span></p>"
        "</body></html>");
}

// Each 9pt size here is a marker too: the constructor looks for that exact style text to enlarge
// the credits.
QString AboutDialog::CreditsTemplate()
{
    return QStringLiteral(
        "<html><head/><body style=\" font-family:'Segoe UI'; font-size:9pt; font-weight:400;\">"
        "<p><span style=\" font-size:9pt;\">&lt;Application Name&gt; is a media review player "
        "for animation and film work.</span></p>"
        "<p><span style=\" font-size:9pt;\">Copyright &copy; &lt;Year&gt; The Lumivane developers. "
        "All rights reserved.</span></p>"
        "<p><span style=\" font-size:9pt; font-weight:600;\">Libraries</span></p>"
        "<p><span style=\" font-size:9pt;\">Qt &lt;qt_version&gt; (LGPL v3), "
        "https://www.qt.io</span></p>"
        "<p><span style=\" font-size:9pt;\">FFmpeg (LGPL v2.1 or later), "
        "https://ffmpeg.org</span></p>"
        "<p><span style=\" font-size:9pt;\">Rubber Band Library (GPL v2 or later), "
        "https://breakfastquay.com/rubberband</span></p>"
        "</body></html>");
}

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    resize(536, 378);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    titleLabel = new QLabel(TitleTemplate(), this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setMinimumWidth(360);
    versionStringLabel = new QLabel(this);
    versionStringLabel->setObjectName(QStringLiteral("versionStringLabel"));
    authorNameLabel = new QLabel(authorName, this);
    authorNameLabel->setObjectName(QStringLiteral("authorNameLabel"));
    websiteUrlLabel = new QLabel(websiteUrl, this);
    websiteUrlLabel->setObjectName(QStringLiteral("websiteUrlLabel"));
    // The address is plain text rather than a link, so selecting it with the mouse is how a user
    // copies it.
    websiteUrlLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    eulaTextEdit = new QTextEdit(this);
    eulaTextEdit->setObjectName(QStringLiteral("eulaTextEdit"));
    eulaTextEdit->setReadOnly(true);
    eulaTextEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    eulaTextEdit->setHtml(CreditsTemplate());

    auto* okButton = new QPushButton(tr("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    // Accepting only hides the dialog and does not delete it, which lets the same instance be
    // opened again.
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* nameBlock = new QVBoxLayout;
    nameBlock->setContentsMargins(0, 0, 0, 0);
    nameBlock->addWidget(titleLabel);
    nameBlock->addLayout(CaptionRow(this, tr("Version: "), versionStringLabel));
    nameBlock->addLayout(CaptionRow(this, tr("Author: "), authorNameLabel));
    nameBlock->addLayout(CaptionRow(this, tr("Website:"), websiteUrlLabel));

    auto* okLayout = new QHBoxLayout;
    okLayout->setObjectName(QStringLiteral("okLayout"));
    // Equal stretches on both sides keep the button centred.
    okLayout->addStretch();
    okLayout->addWidget(okButton);
    okLayout->addStretch();

    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(4);
    // Adding the block to the dialog's own layout hands over its ownership, nested caption rows
    // included.
    outer->addLayout(nameBlock);
    outer->addSpacerItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Fixed));
    outer->addWidget(eulaTextEdit);
    outer->addLayout(okLayout);

    setWindowTitle(tr("About ") + settings::appDisplayName);
    outer->setContentsMargins(9, 9, 9, 6);
    okButton->setMinimumSize(60, 24);

    // A label returns its text exactly as it was set, so the title replacements work on the
    // template's own wording.
    QString title = titleLabel->text();
    title.replace(QStringLiteral("&lt;Application Name&gt;"), settings::appDisplayName);
    versionStringLabel->setText(settings::appVersion);

    // The quotes belong to the replaced text as well, so a family name containing spaces stays one
    // quoted CSS name.
    const QString family = QStringLiteral("'%1'").arg(GeneralFamily());
    // Unlike the label, the document returns HTML that Qt writes anew from its contents, so the
    // credits replacements have to match Qt's output and not just the template.
    QString credits = eulaTextEdit->document()->toHtml();
    title.replace(QStringLiteral("'Segoe UI'"), family);
    credits.replace(QStringLiteral("'Segoe UI'"), family);
    // Set before the final setHtml, so that text without a font of its own is laid out in the
    // system font.
    eulaTextEdit->document()->setDefaultFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    credits.replace(QStringLiteral("&lt;Application Name&gt;"), settings::appDisplayName);
    credits.replace(QStringLiteral("&lt;Year&gt;"), QString::number(QDate::currentDate().year()));
    credits.replace(QStringLiteral("&lt;qt_version&gt;"), settings::qtRuntimeVersion);
    // The two size rules apply to different texts. Run on a single text in the opposite order,
    // they would chain: 9pt would become 12pt and then 20pt.
    title.replace(QStringLiteral("font-size:12pt;"), QStringLiteral("font-size:20pt;"));
    credits.replace(QStringLiteral("font-size:9pt;"), QStringLiteral("font-size:12pt;"));
    // Replaces the raw template shown until now, so every credits substitution has to come before
    // this line.
    eulaTextEdit->setHtml(credits);
    titleLabel->setText(title);
}
