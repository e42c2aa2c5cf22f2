#pragma once

#include <QDialog>

class QLabel;
class QTextEdit;

// The About box: the application's name, version, author and website, and a
// read-only credits text naming the libraries the program uses.
//
// The main window creates it once and reopens the same instance, so the year
// and names are those of its first opening. GUI thread only.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);

    QLabel* GetTitleLabel() const { return titleLabel; }
    QLabel* GetVersionLabel() const { return versionStringLabel; }
    QTextEdit* GetCreditsEdit() const { return eulaTextEdit; }

    // The title and credits texts as the form holds them, before the names,
    // the year, the fonts and the sizes are filled in.
    static QString TitleTemplate();
    static QString CreditsTemplate();

private:
    QLabel* titleLabel = nullptr;
    QLabel* versionStringLabel = nullptr;
    QLabel* authorNameLabel = nullptr;
    QLabel* websiteUrlLabel = nullptr;
    QTextEdit* eulaTextEdit = nullptr;
};
