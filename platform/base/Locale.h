#pragma once

#include <cstdint>
#include <string>

namespace vb {

// Order of day, month and year in a short date.
enum class DateOrder { MDY, DMY, YMD };

// The regional settings that text conversions follow. They are always handed in explicitly
// (from the frame's locale id); the process locale is never consulted.
class Locale {
public:
    struct Settings {
        char decimalSeparator = '.';
        char thousandsSeparator = ',';
        DateOrder dateOrder = DateOrder::MDY;
        char dateSeparator = '/';
        char timeSeparator = ':';
        bool hour12 = true; // 12-hour clock with AM/PM designators
        std::string amDesignator = "AM";
        std::string pmDesignator = "PM";
        bool leadingZeroDate = false; // day and month of a short date in two digits ("01.02.2024")
        bool leadingZeroHour = false; // hour of a long time in two digits ("03:04:05")
    };

    explicit Locale(Settings settings);

    char decimalSeparator() const noexcept { return m_settings.decimalSeparator; }
    char thousandsSeparator() const noexcept { return m_settings.thousandsSeparator; }
    DateOrder dateOrder() const noexcept { return m_settings.dateOrder; }
    char dateSeparator() const noexcept { return m_settings.dateSeparator; }
    char timeSeparator() const noexcept { return m_settings.timeSeparator; }
    bool hour12() const noexcept { return m_settings.hour12; }
    const std::string& amDesignator() const noexcept { return m_settings.amDesignator; }
    const std::string& pmDesignator() const noexcept { return m_settings.pmDesignator; }
    bool leadingZeroDate() const noexcept { return m_settings.leadingZeroDate; }
    bool leadingZeroHour() const noexcept { return m_settings.leadingZeroHour; }

    // US English: "." decimal, "," thousands, M/d/yyyy, h:mm:ss AM/PM.
    static const Locale& english();
    // German: "," decimal, "." thousands, dd.MM.yyyy, HH:mm:ss.
    static const Locale& german();
    // The settings for a Windows locale id, chosen by its primary language (lcid And &H3FF):
    // 7 gives german(), every other language english().
    static const Locale& fromLcid(int32_t lcid);

private:
    Settings m_settings;
};

} // namespace vb
