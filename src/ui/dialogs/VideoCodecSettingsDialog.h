#pragma once

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QSpinBox;

// The encoder options of the default export format, as the preferences hold
// them until their OK: quality and preset of the movie formats, numbering and
// digit count of image sequences.
struct CodecSettings
{
    int h264Quality = 0;    // 0 very high .. 3 low
    int h264Preset = 0;     // 0 very slow .. 5 ultra fast
    int imagePadding = 4;   // digits, 1..6
    int imageNumbering = 0; // 0 zero based, 1 one based, 2 match frame
};

// The small modal dialog behind "Settings..." of the preferences' Export
// page. It has no buttons: closing its window or pressing Escape ends it, and
// either way the choices take effect. A value with no matching choice shows
// none and comes back as the first choice.
//
// GUI thread only.
class VideoCodecSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    // True when the format has settings: "mp4" and "mov" (codec names the
    // title) and "png" and "jpg". Exact, case-sensitive names.
    static bool HasSettings(const QString& format);
    // Runs the dialog for the format and writes the choices into values when
    // it closes. Shows nothing and returns false for a format without settings.
    static bool Edit(const QString& format, const QString& codec, CodecSettings& values, QWidget* parent);

private:
    VideoCodecSettingsDialog(const QString& format, const QString& codec, const CodecSettings& values,
                             QWidget* parent);
    void Store(CodecSettings& values) const;

    bool m_movie = false;
    QComboBox* m_quality = nullptr;
    QComboBox* m_preset = nullptr;
    QButtonGroup* m_numbering = nullptr;
    QSpinBox* m_padding = nullptr;
};
