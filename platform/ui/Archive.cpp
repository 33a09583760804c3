/*
 * Records the changing values of elements as timed samples in a shared archive and draws them in
 * an inner trend. Init checks its arguments, keeps them, enables the curves and draws what the
 * archive holds; after that ParameterChanged finds the curves of an element by name, stores each
 * usable value and draws it once the archive has accepted it. The archive keeps date serials, the
 * chart seconds since 1970, and chartTime converts between them. A null m_context marks the
 * control as not initialised, and notifications are then ignored.
 */
#include "ui/Archive.h"

#include "base/Convert.h"
#include "base/DateTime.h"
#include "base/Error.h"
#include "interfaces/kpm/ArchiveSamples.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/ElementCodes.h"
#include "interfaces/kpm/IPrivateDataElement.h"
#include "os/Clock.h"
#include "ui/Trend.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>

namespace ui {

namespace {

constexpr int errObjectNotSet = 91;
constexpr int errKeyInUse = 457;

// The date serial of 1970-01-01, where chart time starts.
constexpr double epochSerial = 25'569.0;
constexpr double secondsPerDay = 86'400.0;
// The visible time window of a chart that has not seen a point yet, in seconds.
constexpr double firstWindow = 120.0;

double chartTime(vb::Date date) {
    // Serial 25570.5 is 1.5 days after the epoch, so it gives 129600 seconds. Rounding to whole
    // milliseconds removes the noise of the fraction, so that equal moments compare equal in
    // showArchive.
    return std::round((date.serial - epochSerial) * secondsPerDay * 1000.0) / 1000.0;
}

std::string nameOf(const kpm::IPrivateDataElement& element) {
    return element.get_Name();
}

// The element's value as a finite number, when it is one.
std::optional<double> numberOf(const kpm::IPrivateDataElement& element, const vb::Locale& locale) {
    try {
        const double value = vb::CDbl(element.get_TransientValue(), locale);
        // Infinities and NaN convert without an error but cannot be placed on a chart.
        if (std::isfinite(value)) {
            return value;
        }
    } catch (const vb::Error&) {
        // Empty, a text or a value of no number: nothing to record.
    }
    return std::nullopt;
}

} // namespace

void ArchiveElements::Add(ElementPtr element, const std::string& key) {
    if (!element) {
        vb::raise(errObjectNotSet, "Object variable or With block variable not set");
    }
    // Unlike in ArchiveCurves, keys may repeat here.
    m_items.push_back({std::move(element), key});
}

const ArchiveElements::ElementPtr& ArchiveElements::Item(int32_t index) const {
    if (index < 0 || index >= Count()) {
        vb::raise(vb::errSubscriptOutOfRange);
    }
    // The reference points into the vector, so a later Add may invalidate it.
    return m_items[static_cast<std::size_t>(index)].element;
}

std::vector<std::string> ArchiveElements::names() const {
    std::vector<std::string> names;
    for (const Entry& entry : m_items) {
        names.push_back(nameOf(*entry.element));
    }
    return names;
}

void ArchiveCurve::DataElement(ElementPtr element) {
    if (!element) {
        vb::raise(errObjectNotSet, "Object variable or With block variable not set");
    }
    m_element = std::move(element);
}

void ArchiveCurve::SetRange(double rangeMax, double rangeMin, double shownMax, double shownMin) {
    // All four values are checked before the first is stored, so a failing call leaves the old
    // ranges whole.
    for (const double value : {rangeMax, rangeMin, shownMax, shownMin}) {
        checkFinite(value);
    }
    m_rangeMax = rangeMax;
    m_rangeMin = rangeMin;
    m_shownMax = shownMax;
    m_shownMin = shownMin;
}

void ArchiveCurves::Add(CurvePtr curve, const std::string& key) {
    if (!curve) {
        vb::raise(errObjectNotSet, "Object variable or With block variable not set");
    }
    if (std::find(m_keys.begin(), m_keys.end(), key) != m_keys.end()) {
        vb::raise(errKeyInUse, "This key is already associated with an element of this collection");
    }
    m_curves.push_back(std::move(curve));
    // The two vectors run in parallel: a curve and its key share one index, which both Item by key
    // and Key rely on.
    m_keys.push_back(key);
}

const ArchiveCurves::CurvePtr& ArchiveCurves::Item(int32_t index) const {
    if (index < 0 || index >= Count()) {
        vb::raise(vb::errSubscriptOutOfRange);
    }
    return m_curves[static_cast<std::size_t>(index)];
}

const ArchiveCurves::CurvePtr& ArchiveCurves::Item(const std::string& key) const {
    const auto found = std::find(m_keys.begin(), m_keys.end(), key);
    if (found == m_keys.end()) {
        vb::raise(vb::errSubscriptOutOfRange);
    }
    return m_curves[static_cast<std::size_t>(found - m_keys.begin())];
}

const std::string& ArchiveCurves::Key(int32_t index) const {
    // Called only for its range check, which raises before m_keys is read.
    Item(index);
    return m_keys[static_cast<std::size_t>(index)];
}

ctlDTMArchive::ctlDTMArchive(std::string name, int16_t curves, int32_t index)
    : Control(ControlKind::Archive, std::move(name), index),
      m_trend(&add<Trend>("ctlTrend", curves)) {}

ctlDTMArchive::~ctlDTMArchive() = default;

void ctlDTMArchive::Init(kpm::DTMContext& context, const ArchiveCurves& curves,
                         std::shared_ptr<kpm::ArchiveSamples> archive) {
    if (!archive) {
        vb::raise(errObjectNotSet, "Object variable or With block variable not set");
    }
    // Every curve is checked before any member changes, so a failing Init leaves the control as it
    // was. With two trend curves, only the indexes 0 and 1 pass.
    for (const ArchiveCurves::CurvePtr& curve : curves) {
        if (!curve->DataElement()) {
            vb::raise(vb::errInvalidProcedureCall, "An archive curve has no element");
        }
        if (curve->CurveIndex() < 0 || curve->CurveIndex() >= m_trend->curveCount()) {
            vb::raise(vb::errInvalidPropertyArrayIndex);
        }
    }
    // Kept as a plain pointer: the context must stay alive until Terminate or the next Init.
    m_context = &context;
    m_initialisedWhileInitializing = m_initializing;
    // Copies the list but shares the curve objects, so later changes to a curve are seen here.
    m_curves = curves;
    m_archive = std::move(archive);
    for (const ArchiveCurves::CurvePtr& curve : m_curves) {
        m_trend->CurveEnabled(curve->CurveIndex(), true);
    }
    showRanges();
    showArchive();
}

void ctlDTMArchive::SetLanguage(int32_t& LanguageId) {
    m_languageId = LanguageId;
    changed(Property::Other);
}

void ctlDTMArchive::Terminate() {
    // The curves are switched off while m_curves still lists them. Points already drawn are not
    // removed here, and showArchive takes them into account at the next Init.
    for (const ArchiveCurves::CurvePtr& curve : m_curves) {
        m_trend->CurveEnabled(curve->CurveIndex(), false);
    }
    m_context = nullptr;
    m_curves = {};
    m_archive.reset();
}

void ctlDTMArchive::ParameterChanged(kpm::IPrivateDataElement& element) {
    if (!initialised()) {
        return;
    }
    const std::string name = nameOf(element);
    bool ranges = false;
    // No break on a match: several curves may record the same element, and an element may be a
    // range limit of one curve and the value of another.
    for (const ArchiveCurves::CurvePtr& curve : m_curves) {
        for (const auto* range : {&curve->RangeMinElement(), &curve->RangeMaxElement()}) {
            // Tested before the error flags below, so a range element counts as changed whatever
            // its status. A missing range element is skipped before its name is read.
            ranges = ranges || (*range && nameOf(**range) == name);
        }
        if (nameOf(*curve->DataElement()) != name ||
            (element.get_StatusFlags() & kpm::sfErrorMask) != 0) {
            continue;
        }
        const std::optional<double> value = numberOf(element, m_context->get_Locale());
        if (!value) {
            continue;
        }
        // The time is built from whole seconds, so changes within the same second get the same
        // chart time.
        const os::LocalDateTime now = m_context->get_WallClock().now();
        const vb::Date time =
            vb::dateFromParts(now.year, now.month, now.day, now.hour, now.minute, now.second);
        // A sample the archive turns down is not drawn either, which keeps the chart in step with
        // the archive.
        if (m_archive->addSample(name, time, *value, curve->Unit())) {
            m_trend->NewPointTime(curve->CurveIndex(), chartTime(time));
            m_trend->NewPointValue(curve->CurveIndex(), *value);
            followTime(chartTime(time));
        }
    }
    // Done once after the loop, since showRanges goes through all curves anyway.
    if (ranges && m_updateActRanges) {
        showRanges();
    }
    changed(Property::Value);
}

void ctlDTMArchive::ParameterSetChanged() {
    if (!initialised()) {
        return;
    }
    // Only the ranges are read again; loading a data set records no samples here.
    showRanges();
    m_trend->Refresh();
    changed(Property::Value);
}

void ctlDTMArchive::showRanges() {
    const vb::Locale& locale = m_context->get_Locale();
    for (const ArchiveCurves::CurvePtr& curve : m_curves) {
        const int16_t index = curve->CurveIndex();
        double low = curve->shownMin();
        double high = curve->shownMax();
        // Equal shown limits stand for the whole range: a curve left at its defaults has 0 and 0
        // shown, and so gets 0 to 100.
        if (low == high) {
            low = curve->rangeMin();
            high = curve->rangeMax();
        }
        if (m_updateActRanges && curve->RangeMinElement() && curve->RangeMaxElement()) {
            const std::optional<double> lrv = numberOf(*curve->RangeMinElement(), locale);
            const std::optional<double> urv = numberOf(*curve->RangeMaxElement(), locale);
            // A range that the elements give inside the whole range, with a width.
            if (lrv && urv && *lrv < *urv) {
                // Limits of -20 and 50 in a whole range of 0 to 100 show 0 to 50. When a limit is
                // missing, not a number or not below the other, the range chosen above stays.
                low = std::max(*lrv, curve->rangeMin());
                high = std::min(*urv, curve->rangeMax());
            }
        }
        // The trend is never given a range without width: limits of 50 and 50 become 50 to 51.
        if (low >= high) {
            high = low + 1.0;
        }
        m_trend->CurveRangeMin(index, low);
        m_trend->CurveRangeMax(index, high);
    }
}

void ctlDTMArchive::showArchive() {
    std::optional<double> first;
    std::optional<double> last;
    for (const ArchiveCurves::CurvePtr& curve : m_curves) {
        const int16_t index = curve->CurveIndex();
        // A control initialised again keeps what it has drawn and adds what is newer.
        const std::deque<TrendPoint>& drawn = m_trend->points(index);
        // Fixed before the loop, so only samples up to the last point drawn earlier are skipped;
        // new samples that share a time are all added.
        const std::optional<double> drawnUntil =
            drawn.empty() ? std::nullopt : std::optional<double>(drawn.back().time);
        for (const kpm::ArchiveSample& sample : m_archive->samples(nameOf(*curve->DataElement()))) {
            const double time = chartTime(sample.time);
            if (drawnUntil && time <= *drawnUntil) {
                continue;
            }
            m_trend->NewPointTime(index, time);
            m_trend->NewPointValue(index, sample.value);
            // value_or lets the first added sample set both ends; later ones, of any curve, only
            // widen the span.
            first = std::min(first.value_or(time), time);
            last = std::max(last.value_or(time), time);
        }
    }
    m_hasTime = m_hasTime || first.has_value();
    if (first) {
        m_trend->XRangeMin(0, *first);
        m_trend->XActualRangeMin(0, *first);
        // Samples from 1000 to 1050 give an axis of 1000 to 1120, at least firstWindow wide;
        // samples from 1000 to 1500 give 1000 to 1500.
        m_trend->XRangeMax(0, std::max(*last, *first + firstWindow));
        m_trend->XActualRangeMax(0, std::max(*last, *first + firstWindow));
    }
    m_trend->Refresh();
}

void ctlDTMArchive::followTime(double time) {
    // The first point of an empty chart opens the window at its left edge, leaving 120 seconds to
    // fill.
    if (!m_hasTime) {
        m_hasTime = true;
        m_trend->XRangeMin(0, time);
        m_trend->XActualRangeMin(0, time);
        m_trend->XRangeMax(0, time + firstWindow);
        m_trend->XActualRangeMax(0, time + firstWindow);
    } else if (const double from = m_trend->XActualRangeMin(0), to = m_trend->XActualRangeMax(0);
               time > to) {
        // The whole archive stays in the chart's range; the window keeps its width.
        m_trend->XRangeMax(0, time);
        // from and to were read before any change: a window of 1000 to 1120 and a point at 1130
        // give 1010 to 1130, while the chart's range still starts where it did.
        m_trend->XActualRangeMin(0, time - (to - from));
        m_trend->XActualRangeMax(0, time);
    } else if (time < m_trend->XRangeMin(0)) {
        // The clock was set back.
        m_trend->XRangeMin(0, time);
        // Only the left ends move, so the window grows: 1000 to 1120 with a point at 940 becomes
        // 940 to 1120.
        m_trend->XActualRangeMin(0, time);
    }
    // Reached also when the point already lies inside the window, since it still has to be drawn.
    m_trend->Refresh();
}

} // namespace ui
