#pragma once

#include <QByteArray>
#include <QColor>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <span>
#include <variant>

// One row per key of the settings file: where it lives, which variable of
// app/Settings.h holds it, how it is read, whether the override file may set
// it, and how validation brings it back into range. Load, override, save and
// validation all walk this one table (app/SettingsFile.cpp).
namespace settingstable {

using ValueRef = std::variant<bool*, int*, uint16_t*, float*, double*, QString*, QStringList*,
                              QByteArray*, QPoint*, QColor*, std::atomic<bool>*,
                              std::atomic<int>*>;

// How a stored value becomes the variable's value (beyond the plain
// conversion to the variable's type, with the current value as fallback for a
// missing key).
enum class ReadAs : uint8_t {
    Plain,
    EmptyFallback, // a missing key gives an empty text, not the current value
    Float,         // a double read in single precision, then widened
    Flag,          // an int read as a flag: 0 or 1
    ColorPresets,  // sixteen built-in colour names, replaced position by position
};

enum class Rule : uint8_t {
    None,
    Clamp,            // below lo gives lo, above hi gives hi (not-a-number gives lo)
    ResetOutside,     // outside lo..hi gives reset
    ResetOutsideOpen, // outside lo <= v < hi gives reset
    ExportFormat,     // not one of settings::exportFileFormats gives the first
};

struct SettingKey
{
    const char* group;
    const char* key;
    ValueRef value;
    ReadAs read = ReadAs::Plain;
    bool overridable = false; // read from the override file's "preferences" group
    Rule rule = Rule::None;
    double lo = 0;
    double hi = 0;
    double reset = 0;

    constexpr SettingKey As(ReadAs how) const { SettingKey k = *this; k.read = how; return k; }
    constexpr SettingKey Override() const { SettingKey k = *this; k.overridable = true; return k; }
    constexpr SettingKey Clamp(double low, double high) const
    {
        SettingKey k = *this; k.rule = Rule::Clamp; k.lo = low; k.hi = high; return k;
    }
    constexpr SettingKey ResetOutside(double low, double high, double to) const
    {
        SettingKey k = *this; k.rule = Rule::ResetOutside; k.lo = low; k.hi = high; k.reset = to;
        return k;
    }
    constexpr SettingKey ResetOutsideOpen(double low, double high, double to) const
    {
        SettingKey k = *this; k.rule = Rule::ResetOutsideOpen; k.lo = low; k.hi = high;
        k.reset = to; return k;
    }
    constexpr SettingKey OneOfExportFormats() const
    {
        SettingKey k = *this; k.rule = Rule::ExportFormat; return k;
    }
};

// Visitor over the alternatives of ValueRef: std::visit(Overloaded{lambdas...}, ref).
template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// Every key, grouped as in the settings file.
std::span<const SettingKey> SettingKeys();

// The sixteen colours the annotation colour presets start from.
QStringList BuiltInColorPresets();

} // namespace settingstable
