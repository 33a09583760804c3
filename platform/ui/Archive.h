#pragma once

#include "interfaces/kpm/Forward.h"
#include "ui/Control.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kpm {
class ArchiveSamples;
}

namespace ui {

class Trend;

// The elements a curve belongs to, each with its key ("" for none), in the order added.
class ArchiveElements {
public:
    using ElementPtr = std::shared_ptr<kpm::IPrivateDataElement>;

    // Adds the element; vb::Error 91 for none.
    void Add(ElementPtr element, const std::string& key);
    int32_t Count() const { return static_cast<int32_t>(m_items.size()); }
    // The element at index (0 to Count() - 1); vb::Error 9 outside.
    const ElementPtr& Item(int32_t index) const;
    // The keys of the elements, in order.
    std::vector<std::string> names() const;

private:
    struct Entry {
        ElementPtr element;
        std::string key;
    };
    std::vector<Entry> m_items;
};

// One curve of the archive control: the element whose measured values it records, with its
// label, unit, value scale and ranges, and the command groups from whose reading the values
// come (UnitElements).
class ArchiveCurve {
public:
    using ElementPtr = std::shared_ptr<kpm::IPrivateDataElement>;

    // The element whose values the curve records; reads back the element set.
    const ElementPtr& DataElement() const { return m_element; }
    void DataElement(ElementPtr element);
    ArchiveElements& UnitElements() { return m_unitElements; }
    const ArchiveElements& UnitElements() const { return m_unitElements; }

    const std::string& Label() const { return m_label; }
    void Label(const std::string& label) { m_label = label; }
    const std::string& Unit() const { return m_unit; }
    void Unit(const std::string& unit) { m_unit = unit; }
    // The value scale the curve is drawn against, and its curve in the trend.
    int16_t ScaleIndex() const { return m_scaleIndex; }
    void ScaleIndex(int16_t index) { m_scaleIndex = index; }
    int16_t CurveIndex() const { return m_curveIndex; }
    void CurveIndex(int16_t index) { m_curveIndex = index; }

    // The elements whose values give the shown value range (while the control updates it);
    // none by default.
    const ElementPtr& RangeMinElement() const { return m_rangeMinElement; }
    void RangeMinElement(ElementPtr element) { m_rangeMinElement = std::move(element); }
    const ElementPtr& RangeMaxElement() const { return m_rangeMaxElement; }
    void RangeMaxElement(ElementPtr element) { m_rangeMaxElement = std::move(element); }

    // The whole value range the curve can take (its maximum, then its minimum) and the range
    // shown at the start (its maximum, then its minimum; equal values: the whole range). Values
    // that are not finite numbers raise vb::Error 380 and change nothing.
    void SetRange(double rangeMax, double rangeMin, double shownMax, double shownMin);
    double rangeMax() const { return m_rangeMax; }
    double rangeMin() const { return m_rangeMin; }
    double shownMax() const { return m_shownMax; }
    double shownMin() const { return m_shownMin; }

private:
    ElementPtr m_element;
    ArchiveElements m_unitElements;
    std::string m_label;
    std::string m_unit;
    int16_t m_scaleIndex = 0;
    int16_t m_curveIndex = 0;
    ElementPtr m_rangeMinElement;
    ElementPtr m_rangeMaxElement;
    double m_rangeMax = 100;
    double m_rangeMin = 0;
    double m_shownMax = 0;
    double m_shownMin = 0;
};

// The curves handed to the archive control: the same objects in the order added, each under a
// key of its own.
class ArchiveCurves {
public:
    using CurvePtr = std::shared_ptr<ArchiveCurve>;

    // Adds the curve under key; vb::Error 457 when the key is taken, 91 for no curve.
    void Add(CurvePtr curve, const std::string& key);
    int32_t Count() const { return static_cast<int32_t>(m_curves.size()); }
    // The curve at index (0 to Count() - 1) or under key; vb::Error 9 when there is none.
    const CurvePtr& Item(int32_t index) const;
    const CurvePtr& Item(const std::string& key) const;
    const std::string& Key(int32_t index) const;

    auto begin() const { return m_curves.begin(); }
    auto end() const { return m_curves.end(); }

private:
    std::vector<CurvePtr> m_curves;
    std::vector<std::string> m_keys;
};

// The archive control: it records every change of each curve's element as a sample (the local
// time, the value, the curve's unit) into the device instance's archive object, which outlives
// the control, and shows the archive as a trend chart (its inner ctlTrend) and as a table
// (htmlOf). Values that carry a communication or command error, and values that are not
// numbers, are not recorded. A lock of the data set disables the control; recording goes on.
//
// Lifecycle: created -> the window sets the trend's look -> Init (between Initializing True and
// False) -> ParameterChanged ... -> Terminate. Init draws what the archive already holds.
class ctlDTMArchive final : public Control {
public:
    // curves: the number of curves of the inner trend (1 or more).
    explicit ctlDTMArchive(std::string name, int16_t curves = 2, int32_t index = -1);
    ~ctlDTMArchive() override;

    // Set around Init by its user; it changes nothing.
    bool Initializing() const { return m_initializing; }
    void Initializing(bool initializing) { m_initializing = initializing; }
    // Keeps the context, the curves (the same objects, in order) and the archive object, and
    // shows the archive. vb::Error 91 for no archive, 5 for a curve without element and 381 for
    // a curve index outside the trend's curves; nothing is kept then.
    void Init(kpm::DTMContext& context, const ArchiveCurves& curves,
              std::shared_ptr<kpm::ArchiveSamples> archive);
    void SetLanguage(int32_t& LanguageId);
    // Lets the context, the curves and the archive go; nothing is recorded afterwards.
    void Terminate();
    // Records a sample for each curve of the element; a range element of a curve updates the
    // shown range while UpdateActRanges holds.
    void ParameterChanged(kpm::IPrivateDataElement& element);
    // The data set was loaded: the shown ranges follow the range elements again.
    void ParameterSetChanged();
    void Enable(bool& bEnable) { Enabled(bEnable); }
    // The curves handed to Init; none before Init and after Terminate.
    const ArchiveCurves& Curves() const { return m_curves; }
    Trend& ctlTrend() const { return *m_trend; }

    // Stored design properties: the shown ranges follow the range elements; the width of the
    // table's label column and the smallest size of the control, in twips.
    bool UpdateActRanges() const { return m_updateActRanges; }
    void UpdateActRanges(bool update) { m_updateActRanges = update; }
    int32_t PropColWidth() const { return m_propColWidth; }
    void PropColWidth(int32_t width) { m_propColWidth = width; }
    int32_t MinHeight() const { return m_minHeight; }
    void MinHeight(int32_t height) { m_minHeight = height; }
    int32_t MinWidth() const { return m_minWidth; }
    void MinWidth(int32_t width) { m_minWidth = width; }

    // The inspecting side.
    bool initialised() const { return m_context != nullptr; }
    // Whether Initializing was True when Init ran last.
    bool initialisedWhileInitializing() const { return m_initialisedWhileInitializing; }
    int32_t languageId() const { return m_languageId; }
    // The archive object while initialised; null otherwise.
    const std::shared_ptr<kpm::ArchiveSamples>& archive() const { return m_archive; }

private:
    void showRanges();
    void showArchive();
    // Shows the newest point of the chart inside the visible time window.
    void followTime(double time);

    Trend* m_trend;
    kpm::DTMContext* m_context = nullptr;
    ArchiveCurves m_curves;
    std::shared_ptr<kpm::ArchiveSamples> m_archive;
    bool m_initializing = false;
    bool m_initialisedWhileInitializing = false;
    // The chart shows a point: its time window follows the newest one.
    bool m_hasTime = false;
    int32_t m_languageId = 0;
    bool m_updateActRanges = true;
    int32_t m_propColWidth = 2500;
    int32_t m_minHeight = 3795;
    int32_t m_minWidth = 4000;
};

} // namespace ui
