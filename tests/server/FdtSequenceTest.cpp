/*
 * Checks the loaded library against the simulated device from end to end: values set in the device
 * must arrive in the data set by upload, and edits must reach the device by download and survive a
 * save and reload. Tables pair data set elements with their source in the device, and helpers
 * compare the two across their different types. Device variables are set before the transfer that
 * reads them, and a transfer needs startNew and SetCommunication first. A last test silences the
 * device and expects the upload to be reported as failed.
 */
#include "DtmSession.h"

#include "base/Convert.h"
#include "base/DateTime.h"
#include "frame/ProjectStore.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/IPrivateDataElement.h"
#include "kpm/FdtDocuments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace {

// An element of the data set and the simulated device's own variable that holds its value.
struct DevicePair {
    // The name by which the data set finds the element, with its group before the slash where it
    // has one.
    const char* key;
    // The name that setVariable and the reading calls of the simulated device take; it often
    // differs from the element's own name.
    const char* variable;
    frame::sim::Value deviceValue; // a value other than the device's factory value
};

// These values are written to the device before the upload and compared after it. Only numbers and
// texts may stand here, because expectHolds handles no other kind. Some entries are starting
// points for the edits that follow: the switch-off point 8.0 decides how the edited switch-on
// point is corrected.
const std::vector<DevicePair>& devicePairs() {
    static const std::vector<DevicePair> pairs = {
        {"UC015/smoothed_flow_damping", "damping", 7.5},
        {"UC015/flow_urv", "upper_range_value", 250.0},
        {"CMD134/cutoff_on", "cutoff_on", 3.0},
        {"CMD134/cutoff_off", "cutoff_off", 8.0},
        {"CMD140/current_max", "current_max", 21.0},
        {"CMD148/user_vol_factor", "user_volume_factor", 264.0},
        {"message", "message", std::string("PLANT 7 FLOW CONVERTER")},
        {"UC013/descriptor", "descriptor", std::string("LINE 4 INLET")},
        {"CMD148/user_vol_text", "user_volume_text", std::string("GALLN")},
    };
    return pairs;
}

// Removes blanks at the end only, so that a text padded to a fixed length equals its unpadded
// form. Blanks inside stay, as in "DISP  2.00", and a text of nothing but blanks becomes empty.
std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// Expects the element to hold the device value.
void expectHolds(kpm::DTMContext& context, const std::string& key,
                 const frame::sim::Value& deviceValue) {
    // Names the element in a failure message, since the callers run this helper over several keys.
    SCOPED_TRACE(key);
    // The transient value is the one that userEdit changes, so this helper serves after an upload
    // as well as after a reload of edited data.
    const vb::Variant value = context.get_DataSet().Item(key)->get_TransientValue();
    if (const double* number = std::get_if<double>(&deviceValue)) {
        // The tolerance grows with the value and has a fixed part for values near 0: for 250.0 it
        // is 0.00025 + 0.000001 = 0.000251. The English locale keeps the conversion independent of
        // the machine's settings.
        EXPECT_NEAR(vb::CDbl(value, vb::Locale::english()), *number,
                    std::abs(*number) * 1e-6 + 1e-6);
    } else {
        // Only the held text is trimmed, so the expected text must be given without trailing
        // blanks. A date or byte array would make std::get throw here.
        EXPECT_EQ(trimmed(vb::CStr(value, vb::Locale::english())),
                  std::get<std::string>(deviceValue));
    }
}

// Adds nothing to the base fixture but the suite name. GoogleTest builds a new fixture for each
// test, so device values set in one test do not reach the next.
class FdtSequenceTest : public servertest::DtmSessionTest {};

// Follows one set of values along the whole path: device to data set, user edits, data set to
// device, project file, and a second instance. Each stage relies on the one before, so the
// transfers and the reload are asserted and stop the test, while single comparisons only record a
// failure and let the rest run.
TEST_F(FdtSequenceTest, anUploadEditDownloadAndSaveRunsThroughTheLoadedLibraryToTheDevice) {
    for (const DevicePair& pair : devicePairs()) {
        // Done before the upload, so that the values can reach the data set only by being read
        // from the device.
        m_device->setVariable(pair.variable, pair.deviceValue);
    }
    servertest::DtmInstance instance = createDtm();
    startNew(instance);
    ASSERT_TRUE(instance.dtm->SetCommunication(m_channel.get()));

    // Upload: every element of the table holds what the device holds.
    ASSERT_EQ(transfer(instance, true), std::optional<bool>(true));
    // The outcome alone says just that the transfer ended well; this loop checks that the values
    // arrived.
    for (const DevicePair& pair : devicePairs()) {
        expectHolds(*instance.context, pair.key, pair.deviceValue);
    }

    // User edits, then a download: the device holds the edited values. A switch-on point of
    // the cutoff at or above the switch-off point is corrected by the rules to one below it,
    // and the device receives the corrected value.
    userEdit(instance, "UC015/smoothed_flow_damping", vb::Variant(12.5F));
    // Shorter than the text uploaded before, so leftovers of the old message would show in the
    // comparison after the download.
    userEdit(instance, "message", vb::Variant("EDITED BY THE FRAME"));
    // The switch-off point was uploaded as 8.0, so 9.0 lies above it and the rules turn it into
    // 8.0 - 1.0 = 7.0. The range check in userEdit must still accept 9.0, because the correction
    // follows the edit.
    userEdit(instance, "CMD134/cutoff_on", vb::Variant(9.0F));
    // One edit of every other kind of field: a date, a 24-bit number, plain text, a code and
    // bits that share a byte with others.
    const struct {
        const char* key;
        // The value in the form a window would give it: a date, an integer or a text.
        vb::Variant edited;
        const char* variable;
        // The same value in the device's own form. Numbers are doubles there whatever their width
        // in the data set, so the edited int32_t 654321 is expected as 654321.0, and a date is
        // given as day, month, year.
        frame::sim::Value expected;
    } edits[] = {
        {"UC013/date", vb::Variant(vb::dateFromParts(2024, 5, 17)), "date",
         frame::sim::HartDate{17, 5, 2024}},
        {"final_assembly_number", vb::Variant(int32_t{654321}), "final_assembly_number", 654321.0},
        {"CMD148/user_vol_text", vb::Variant("BARRL"), "user_volume_text", std::string("BARRL")},
        {"CMD130/tube_diameter", vb::Variant(uint8_t{16}), "tube_diameter", 16.0},
        {"CMD146/field_frequency", vb::Variant(uint8_t{3}), "field_frequency", 3.0},
        {"CMD146/line_frequency", vb::Variant(uint8_t{1}), "line_frequency", 1.0},
    };
    // All edits are made before the one download below, so fields that share a command or a byte
    // are changed together and must not overwrite one another.
    for (const auto& edit : edits) {
        userEdit(instance, edit.key, edit.edited);
    }
    ASSERT_EQ(transfer(instance, false), std::optional<bool>(true));
    // From here the device is asked directly, not the data set, which would hold the edits even if
    // nothing had been sent. 12.5 has an exact binary form, so the float edit compares equal as a
    // double.
    EXPECT_DOUBLE_EQ(m_device->number("damping"), 12.5);
    EXPECT_EQ(trimmed(m_device->text("message")), "EDITED BY THE FRAME");
    // The corrected value, not the 9.0 that was entered.
    EXPECT_DOUBLE_EQ(m_device->number("cutoff_on"), 7.0);
    // The correction moves the switch-on point only; the switch-off point keeps its uploaded
    // value.
    EXPECT_DOUBLE_EQ(m_device->number("cutoff_off"), 8.0);
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.key);
        // Compares whole variants, so the kind must match as well as the value: an expected
        // integer in place of 16.0 would not do. Texts are not trimmed here.
        EXPECT_EQ(m_device->variable(edit.variable), edit.expected);
    }

    // Save into a project file, and reload it into a new instance: the same data set.
    frame::ProjectStore store(m_folder / "project.txt");
    // Kept to the end of the test as the reference for both the file's content and the second
    // instance's own save.
    frame::ProjectPropertyBag saved;
    instance.persistence->WriteProperties(saved);
    store.setInstance("MVC340", saved);
    store.save();
    // The first instance is saved before it is released. Its object stays alive in the local
    // variable, which the parameter comparison further down relies on.
    release(instance);

    // A second store on the same path starts without the first one's memory, so what it finds must
    // have come from the file.
    frame::ProjectStore reloadedStore(m_folder / "project.txt");
    ASSERT_TRUE(reloadedStore.load());
    // Asserted because the pointer is dereferenced just below and again for the reload.
    ASSERT_NE(reloadedStore.findInstance("MVC340"), nullptr);
    EXPECT_EQ(*reloadedStore.findInstance("MVC340"), saved);

    // startNew is not used here: it would call InitNew and set up a new instance. ReadProperties
    // takes the place of InitProperties and InitNew, while Environment still comes before it and
    // the user and language after it, in the same order as for a new instance.
    servertest::DtmInstance reloaded = createDtm();
    ASSERT_TRUE(reloaded.dtm->Environment("MVC340", &m_events));
    reloaded.persistence->ReadProperties(*reloadedStore.findInstance("MVC340"));
    ASSERT_TRUE(reloaded.dtm->Config(kpm::buildUserInformation("maintenance", "test")));
    ASSERT_TRUE(reloaded.dtm->SetLanguage(1033));
    // Saving the reloaded instance again compares the full set of properties at once; a property
    // lost or altered on reading would make the two bags differ.
    frame::ProjectPropertyBag resaved;
    reloaded.persistence->WriteProperties(resaved);
    EXPECT_EQ(resaved, saved);
    // Both instances were given the same user and language, so the documents can differ only
    // through the data.
    EXPECT_EQ(reloaded.parameters->GetParameters(""), instance.parameters->GetParameters(""));
    // Two of the edited values, checked in the data set itself: 12.5 and the new message, not the
    // uploaded 7.5 and "PLANT 7 FLOW CONVERTER".
    expectHolds(*reloaded.context, "UC015/smoothed_flow_damping", 12.5);
    expectHolds(*reloaded.context, "message", std::string("EDITED BY THE FRAME"));

    // The container is shared, and the first instance's release has already left
    // OnPreparedToRelease in it; uncleared, it would end the wait below at once. The release
    // helper does not fit here, since this instance was never given a communication to end.
    m_events.clear();
    EXPECT_TRUE(reloaded.dtm->PrepareToRelease());
    EXPECT_TRUE(runUntil([&] { return m_events.heard("OnPreparedToRelease"); }));
}

// Where an uploaded element's value comes from in the simulated device.
struct FromVariable {
    const char* variable; // a number, text or date variable, as the element holds it
};
// For elements that hold a single flag out of a status byte. With 0x62 in byte 3, the mask 0x40
// gives 1 and the mask 0x10 gives 0. For a variable that holds a number the index is not used.
struct FromBits {
    const char* variable; // a status byte variable, or a byte array with index
    std::size_t index;
    uint8_t mask; // the element holds 1 when a bit of the mask is set, else 0
};
// For elements with no variable of their own to compare with. The number is worked out by hand
// from changedDeviceVariables and must be changed along with it.
struct Computed {
    double value; // what the device computes from the values set below
};
using Source = std::variant<FromVariable, FromBits, Computed>;

// One row of the comparison; the kind of source decides how expectFromDevice finds the expected
// value.
struct UploadedElement {
    const char* key;
    Source source;
};

// Every element that an upload fills, with its source in the device's own table. The
// observation copies read the same commands as the parameters they copy.
const std::vector<UploadedElement>& uploadedElements() {
    // The computed entries depend on the values set in the device. The sum of the totalizers is
    // 1234.5 - 34.5 = 1200.0, and the flow is the mean of 150.0 with no amplitude. If the upper
    // range value became 300.0, the same flow would be 50 % and 12 mA instead of 60 % and 13.6 mA.
    // A new element that the upload fills needs a row here, or the test's last loop fails.
    static const std::vector<UploadedElement> elements = {
        // What the rules derive from what was read: the DTM's tag, the device status and the
        // measured values of the observation and characteristic windows.
        {"~/Tag", FromVariable{"tag"}},
        {"DevState", Computed{16.0}}, // more status available: command 48 has bits set
        {"observe_flow_value", Computed{150.0}},
        {"characteristic_flow_value", Computed{150.0}},
        {"observe_flow_urv", FromVariable{"upper_range_value"}},
        {"observe_flow_lrv", FromVariable{"lower_range_value"}},
        {"observe_positive_tot_value", FromVariable{"positive_total"}},
        {"observe_negative_tot_value", FromVariable{"negative_total"}},
        {"observe_tots_sum_value", Computed{1200.0}},
        {"CMD148/language", FromVariable{"user_language"}},
        {"CMD148/user_vol_text", FromVariable{"user_volume_text"}},
        {"CMD148/user_time_text", FromVariable{"user_time_text"}},
        {"CMD148/user_vol_factor", FromVariable{"user_volume_factor"}},
        {"CMD148/user_time_factor", FromVariable{"user_time_factor"}},
        {"CMD148_observe/language", FromVariable{"user_language"}},
        {"CMD148_observe/user_vol_text", FromVariable{"user_volume_text"}},
        {"CMD148_observe/user_time_text", FromVariable{"user_time_text"}},
        {"CMD148_observe/user_vol_factor", FromVariable{"user_volume_factor"}},
        {"CMD148_observe/user_time_factor", FromVariable{"user_time_factor"}},
        {"flow_vars_units", FromVariable{"flow_units"}},
        {"UC001_observe/flow_vars_units", FromVariable{"flow_units"}},
        {"UC001_observe/flow_value", Computed{150.0}},
        {"CMD130/tube_diameter", FromVariable{"tube_diameter"}},
        {"CMD130/ac_dc_mode", FromVariable{"ac_dc_mode"}},
        {"CMD130/empty_pipe_mode", FromVariable{"empty_pipe_mode"}},
        {"CMD050/primary_variable_code", FromVariable{"pv_code"}},
        {"CMD050/secondary_variable_code", FromVariable{"sv_code"}},
        {"UC015/flow_urv", FromVariable{"upper_range_value"}},
        {"UC015/smoothed_flow_damping", FromVariable{"damping"}},
        {"UC015/flow_lrv", FromVariable{"lower_range_value"}},
        {"UC015/password_control", FromVariable{"write_protect"}},
        {"UC015/range_units_code", FromVariable{"flow_units"}},
        {"UC015_observe/flow_urv", FromVariable{"upper_range_value"}},
        {"UC015_observe/flow_lrv", FromVariable{"lower_range_value"}},
        {"total_vars_units", FromVariable{"total_units"}},
        {"CMD033/total_units", FromVariable{"total_units"}},
        {"CMD033/raw_flow_value", Computed{150.0}},
        {"CMD033/positive_tot_value", FromVariable{"positive_total"}},
        {"CMD033/negative_tot_value", FromVariable{"negative_total"}},
        {"CMD033/tots_sum_value", Computed{1200.0}},
        {"CMD134/cutoff_control", FromVariable{"cutoff_control"}},
        {"CMD134/cutoff_on", FromVariable{"cutoff_on"}},
        {"CMD134/cutoff_off", FromVariable{"cutoff_off"}},
        {"CMD132/type_of_terminal_A1", FromVariable{"terminal_type_a1"}},
        {"CMD132_observe/type_of_terminal_A1", FromVariable{"terminal_type_a1"}},
        {"AO1_function", FromVariable{"output_function_1"}},
        {"AO2_function", FromVariable{"output_function_2"}},
        {"AO3_function", FromVariable{"output_function_3"}},
        {"CMD140/current_zero_pct", FromVariable{"current_zero"}},
        {"CMD140/current_hundred_pct", FromVariable{"current_full"}},
        {"CMD140/current_max", FromVariable{"current_max"}},
        {"CMD140/current_error", FromVariable{"current_error"}},
        {"CMD140/rev_range_indicator", FromVariable{"reverse_range_indicator"}},
        {"CMD140/reverse_range", FromVariable{"reverse_range"}},
        {"CMD142/pulse_type_P", FromVariable{"pulse_type_2"}},
        {"CMD142/pulse_ctrl_P", FromVariable{"pulse_control_2"}},
        {"CMD142/pulse_width_P", FromVariable{"pulse_width_2"}},
        {"CMD142/pulse_unit_P", FromVariable{"pulse_unit_2"}},
        {"CMD142_P2/pulse_type_P2", FromVariable{"pulse_type_3"}},
        {"CMD142_P2/pulse_ctrl_P2", FromVariable{"pulse_control_3"}},
        {"CMD142_P2/pulse_width_P2", FromVariable{"pulse_width_3"}},
        {"CMD142_P2/pulse_unit_P2", FromVariable{"pulse_unit_3"}},
        {"CMD159/pulse_value_P", FromVariable{"pulse_value_2"}},
        {"CMD159/pulse_value_P2", FromVariable{"pulse_value_3"}},
        {"function_C1", FromVariable{"io_function_0"}},
        {"function_C2", FromVariable{"io_function_1"}},
        {"function_A1", FromVariable{"io_function_2"}},
        {"function_A2", FromVariable{"io_function_3"}},
        {"function_D1", FromVariable{"io_function_4"}},
        {"function_D2", FromVariable{"io_function_5"}},
        {"observe_function_C1", FromVariable{"io_function_0"}},
        {"observe_function_C2", FromVariable{"io_function_1"}},
        {"observe_function_A1", FromVariable{"io_function_2"}},
        {"observe_function_A2", FromVariable{"io_function_3"}},
        {"observe_function_D1", FromVariable{"io_function_4"}},
        {"observe_function_D2", FromVariable{"io_function_5"}},
        {"CMD156/auto_ext_range", FromVariable{"auto_ext_range"}},
        {"CMD156/trip_point_low_1", FromVariable{"trip_low_1"}},
        {"CMD156/trip_point_high_1", FromVariable{"trip_high_1"}},
        {"CMD156/trip_point_low_2", FromVariable{"trip_low_2"}},
        {"CMD156/trip_point_high_2", FromVariable{"trip_high_2"}},
        {"CMD156/trip_point_1_fct", FromVariable{"trip_function_1"}},
        {"CMD156/trip_point_2_fct", FromVariable{"trip_function_2"}},
        {"CMD146/primary_head_value", FromVariable{"primary_head"}},
        {"CMD146/field_frequency", FromVariable{"field_frequency"}},
        {"CMD146/selftest_mode", FromVariable{"selftest_mode"}},
        {"CMD146/adc_gain", FromVariable{"adc_gain"}},
        {"CMD146/special_filter_mode", FromVariable{"special_filter_mode"}},
        {"CMD146/empty_pipe_fct", FromVariable{"empty_pipe_function"}},
        {"CMD146/sign_of_measurements", FromVariable{"sign_of_measurements"}},
        {"CMD146/field_current", FromVariable{"field_current"}},
        {"CMD146/line_frequency", FromVariable{"line_frequency"}},
        {"CMD146/application", FromVariable{"application"}},
        {"CMD146/filter_counter_val", FromVariable{"filter_counter"}},
        {"CMD146/filter_limit_val", FromVariable{"filter_limit"}},
        {"CMD146/display_message", FromVariable{"display_message"}},
        {"message", FromVariable{"message"}},
        {"UC013/tag", FromVariable{"tag"}},
        {"UC013/descriptor", FromVariable{"descriptor"}},
        {"UC013/date", FromVariable{"date"}},
        {"final_assembly_number", FromVariable{"final_assembly_number"}},
        {"UC014/sensor_serial_number", FromVariable{"sensor_serial_number"}},
        // The sensor's limits follow the nominal size: 12 m/s and 0.3 m/s in a 125 mm tube.
        {"UC014/sensor_upper_limit", Computed{530.1438}},
        {"UC014/sensor_min_span", Computed{13.2536}},
        {"UC000/manufacturer_id", FromVariable{"manufacturer_id"}},
        {"UC000/device_type", FromVariable{"device_type"}},
        {"UC000/request_preambles", FromVariable{"request_preambles"}},
        {"UC000/universal_revision", FromVariable{"universal_revision"}},
        {"UC000/transmitter_revision", FromVariable{"device_revision"}},
        {"UC000/software_revision", FromVariable{"software_revision"}},
        {"UC000/hardware_revision", FromVariable{"hardware_revision"}},
        {"UC000/device_id", FromVariable{"device_id"}},
        // 150 m3/h in a range of 0 to 250 m3/h: 60 %, 13.6 mA on a 4 to 20 mA output.
        {"CMD002/AO1_analog_value", Computed{13.6}},
        {"CMD002/AO1_pct_of_range", Computed{60.0}},
        {"CC048/device_fatal_error", FromBits{"additional_status", 0, 0x80}},
        {"CC048/epipe_parameter_error", FromBits{"additional_status", 3, 0x40}},
        {"CC048/counter_overflow", FromBits{"additional_status", 3, 0x20}},
        {"CC048/power_fail_detected", FromBits{"additional_status", 3, 0x10}},
        {"CC048/selftest_over", FromBits{"additional_status", 3, 0x08}},
        {"CC048/local_user", FromBits{"additional_status", 3, 0x04}},
        {"CC048/empty_pipe_detected", FromBits{"additional_status", 3, 0x02}},
        {"CC048/adc_overranged", FromBits{"additional_status", 3, 0x01}},
        {"CC048/adc_field_error", FromBits{"additional_status", 4, 0x20}},
        {"CC048/adc_gain_error", FromBits{"additional_status", 4, 0x10}},
        {"CC048/adc_parameter_error", FromBits{"additional_status", 4, 0x08}},
        {"CC048/adc_hardware_error", FromBits{"additional_status", 4, 0x01}},
        {"CC048/i_open", FromBits{"additional_status", 5, 0x02}},
        {"CC048/i_short", FromBits{"additional_status", 5, 0x01}},
        {"CC048/pulse_output_P2_overranged", FromBits{"additional_status", 8, 0x04}},
        {"CC048/pulse_output_P_overranged", FromBits{"additional_status", 8, 0x02}},
        {"CC048/current_output_overranged", FromBits{"additional_status", 8, 0x01}},
        {"CC048/pulse_output_P2_fixed", FromBits{"additional_status", 11, 0x04}},
        {"CC048/pulse_output_P_fixed", FromBits{"additional_status", 11, 0x02}},
        {"CC048/current_output_fixed", FromBits{"additional_status", 11, 0x01}},
        {"DIS1/Ident", FromVariable{"module_ident_3"}},
        {"DIS1/Status", FromVariable{"module_status_3"}},
        {"ADC/Ident", FromVariable{"module_ident_7"}},
        {"ADC/Status", FromVariable{"module_status_7"}},
        {"RS/Ident", FromVariable{"module_ident_5"}},
        {"RS/Status", FromVariable{"module_status_5"}},
        {"IO1/Ident", FromVariable{"module_ident_1"}},
        {"IO1/Status", FromVariable{"module_status_1"}},
        {"CMD153/control_C1_state", FromBits{"input_states", 0, 0x01}},
        {"CMD153/control_C2_state", FromBits{"input_states", 0, 0x04}},
        {"CMD153/status_A1_state", FromBits{"output_states", 0, 0x01}},
        {"CMD153/status_A2_state", FromBits{"output_states", 0, 0x04}},
        {"CMD153/status_D1_state", FromBits{"output_states", 0, 0x10}},
        {"CMD153/status_D2_state", FromBits{"output_states", 0, 0x40}},
    };
    return elements;
}

// Device values other than the factory's for every variable that an upload reads (the
// identity that the connection checks excepted), and a steady process: 150 m3/h and
// totalizers that stand still.
const std::vector<std::pair<const char*, frame::sim::Value>>& changedDeviceVariables() {
    // The flow and the totalizers have to stand still because expectFromDevice reads the device
    // after the upload: a total that ran on would no longer equal the uploaded one. A variable
    // without an entry here, such as flow_units, is still compared, at the value that the device
    // has by itself.
    static const std::vector<std::pair<const char*, frame::sim::Value>> variables = {
        {"user_language", 2.0},
        {"user_volume_text", std::string("USGAL")},
        {"user_time_text", std::string("MIN")},
        {"user_volume_factor", 264.17},
        {"user_time_factor", 60.0},
        {"tube_diameter", 13.0}, // 125 mm
        {"ac_dc_mode", 1.0},
        {"empty_pipe_mode", 2.0},
        {"sv_code", 0.0},
        {"upper_range_value", 250.0},
        {"lower_range_value", 0.0},
        {"damping", 7.5},
        {"write_protect", 1.0},
        {"positive_total", 1234.5},
        {"negative_total", 34.5},
        {"totalizer_running", 0.0},
        {"flow_mean", 150.0},
        {"flow_amplitude", 0.0},
        {"cutoff_control", 0.0},
        {"cutoff_on", 3.0},
        {"cutoff_off", 6.0},
        {"terminal_type_a1", 1.0},
        {"output_function_1", 2.0},
        {"output_function_2", 10.0},
        {"output_function_3", 0.0},
        {"current_max", 21.5},
        {"current_error", 3.5},
        {"reverse_range_indicator", 1.0},
        {"reverse_range", 80.0},
        {"pulse_type_2", 0.0},
        {"pulse_control_2", 100.0},
        {"pulse_width_2", 0.2},
        {"pulse_value_2", 2000.0},
        {"pulse_type_3", 0.0},
        {"pulse_control_3", 50.0},
        {"pulse_width_3", 0.1},
        {"pulse_unit_3", 13.0},
        {"pulse_value_3", 20.0},
        {"io_function_0", 190.0},
        {"io_function_1", 191.0},
        {"io_function_2", 22.0},
        {"io_function_3", 248.0},
        {"io_function_4", 255.0},
        {"io_function_5", 191.0},
        {"auto_ext_range", 40.0},
        {"trip_low_1", 10.0},
        {"trip_high_1", 20.0},
        {"trip_low_2", 30.0},
        {"trip_high_2", 40.0},
        {"trip_function_1", 10.0},
        {"trip_function_2", 2.0},
        {"primary_head", 3.25},
        {"field_frequency", 2.0},
        {"selftest_mode", 1.0},
        {"adc_gain", 3.0},
        {"special_filter_mode", 1.0},
        {"empty_pipe_function", 2.0},
        {"sign_of_measurements", 1.0},
        {"field_current", 1.0},
        {"line_frequency", 2.0},
        {"application", 1.0},
        {"filter_counter", 20.0},
        {"filter_limit", 8.0},
        {"display_message", 3.0},
        {"message", std::string("PLANT 7 FLOW CONVERTER")},
        {"tag", std::string("FT4711")},
        {"descriptor", std::string("LINE 4 INLET")},
        {"date", frame::sim::HartDate{24, 6, 2021}},
        {"final_assembly_number", 4711.0},
        {"sensor_serial_number", 123456.0},
        {"request_preambles", 7.0},
        {"software_revision", 3.0},
        {"hardware_revision", 4.0},
        {"device_id", 654321.0},
        {"additional_status",
         std::vector<uint8_t>{0, 0, 0, 0x62, 0x28, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"input_states", 5.0},
        {"output_states", 65.0}, // A1 and D2
        {"module_ident_3", std::string("DISP  2.00")},
        {"module_status_3", std::string("FAULT")},
        {"module_ident_7", std::string("ADC   3.10")},
        {"module_ident_5", std::string("RS    1.50")},
        {"module_ident_1", std::string("IO    2.40")},
        {"module_status_1", std::string("CHECK")},
    };
    return variables;
}

// Expects the element to hold its value in the device.
void expectFromDevice(const vb::Variant& held, const Source& source,
                      frame::SimulatedMvc340& device) {
    // Allows a relative error of 1e-5, ten times that of expectHolds, which also covers the
    // rounding of the computed entries: for 13.2536 the limit is about 0.00013. The fixed part
    // keeps a small tolerance where 0 is expected, as for the lower range value.
    const auto expectNumber = [&](double expected) {
        EXPECT_NEAR(vb::CDbl(held, vb::Locale::english()), expected,
                    std::abs(expected) * 1e-5 + 1e-6);
    };
    // Computed values need no look at the device, so they are dealt with first.
    if (const auto* computed = std::get_if<Computed>(&source)) {
        expectNumber(computed->value);
    } else if (const auto* bits = std::get_if<FromBits>(&source)) {
        const frame::sim::Value& value = device.variable(bits->variable);
        // A status variable is either a plain number, which is the byte itself, or a byte array,
        // from which the index picks one. An index past the end throws in at() instead of reading
        // beyond the array.
        const uint8_t byte = std::holds_alternative<double>(value)
                                 ? static_cast<uint8_t>(std::get<double>(value))
                                 : std::get<std::vector<uint8_t>>(value).at(bits->index);
        // The element holds 1 or 0, not the masked bits: output_states is 65, or 0x41, so the mask
        // 0x40 leaves 0x40 and 1 is expected, while 0x04 leaves nothing and 0 is expected.
        expectNumber((byte & bits->mask) != 0 ? 1.0 : 0.0);
    } else {
        // The other two kinds of source are ruled out above, so this std::get cannot throw. The
        // type of the variable then selects the comparison.
        const frame::sim::Value& value = device.variable(std::get<FromVariable>(source).variable);
        if (const double* number = std::get_if<double>(&value)) {
            expectNumber(*number);
        } else if (const std::string* text = std::get_if<std::string>(&value)) {
            // Both sides are trimmed, as either may be padded with blanks.
            EXPECT_EQ(trimmed(vb::CStr(held, vb::Locale::english())), trimmed(*text));
        } else if (const auto* date = std::get_if<frame::sim::HartDate>(&value)) {
            // The two date types have no common form, so the held date is split and rebuilt as the
            // device's day, month and year.
            const vb::DateParts parts = vb::dateToParts(held.asDate());
            EXPECT_EQ((frame::sim::HartDate{parts.day, parts.month, parts.year}), *date);
        } else {
            // Reached when a row names a byte array through FromVariable; such a variable has to
            // be listed with FromBits, an index and a mask.
            ADD_FAILURE() << "no element holds a byte array variable";
        }
    }
}

// Compares in both directions: the first loop requires that each listed element was read and holds
// the right value, the second that each element read is listed. Together they keep the table equal
// to what the upload fills.
TEST_F(FdtSequenceTest, anUploadLeavesEveryUploadedElementHoldingTheSimulatedDevicesValue) {
    // Set before the DTM is connected, so the upload meets the changed values from its first
    // command.
    for (const auto& [variable, value] : changedDeviceVariables()) {
        m_device->setVariable(variable, value);
    }
    servertest::DtmInstance instance = createDtm();
    startNew(instance);
    ASSERT_TRUE(instance.dtm->SetCommunication(m_channel.get()));
    ASSERT_EQ(transfer(instance, true), std::optional<bool>(true));

    kpm::DataSet& dataSet = instance.context->get_DataSet();
    // Collects the keys for the second loop. A key listed twice would be compared twice but stored
    // once.
    std::set<std::string> listed;
    for (const UploadedElement& uploaded : uploadedElements()) {
        SCOPED_TRACE(uploaded.key);
        listed.insert(uploaded.key);
        // Asserted so that an unknown key ends the test here and is not passed on to Item.
        ASSERT_TRUE(dataSet.Contains(uploaded.key));
        const auto element = dataSet.Item(uploaded.key);
        // The device value stays empty until a transfer fills it. Without this check, an element
        // whose default happens to equal the device's value would pass unread.
        EXPECT_FALSE(element->get_DeviceValue().isEmpty()) << "not read from the device";
        // The mask covers bits 16 to 23 of the flags; one of them set is enough to fail.
        EXPECT_EQ(element->get_StatusFlags() & 0xFF0000, 0) << "a transfer error";
        expectFromDevice(element->get_TransientValue(), uploaded.source, *m_device);
    }
    // No element that the upload read is left out of the comparison.
    for (const auto& element : dataSet.Elements()) {
        // Elements with an empty device value were not read by the upload and need no row in the
        // table.
        if (!element->get_DeviceValue().isEmpty()) {
            EXPECT_TRUE(listed.contains(element->get_Name()))
                << element->get_Name() << " was read but is not compared";
        }
    }
    release(instance);
}

// Separates a failure that the library reports from one that it leaves open: the wait in transfer
// has to end by an outcome, not by its timeout.
TEST_F(FdtSequenceTest, anUploadFromADeviceThatStopsAnsweringIsReportedAsFailed) {
    servertest::DtmInstance instance = createDtm();
    startNew(instance);
    // In force before the communication is set, so the device is silent from the first command.
    // SetCommunication is still expected to succeed; the failure has to show in the transfer.
    m_device->injectNoAnswer(frame::everyCommand, 1000);
    ASSERT_TRUE(instance.dtm->SetCommunication(m_channel.get()));
    // Needs the reported value false. A refused start or a wait that runs out gives an empty
    // optional, which does not compare equal.
    EXPECT_EQ(transfer(instance, true), std::optional<bool>(false));
    // The release steps must also complete after a failed transfer, with both callbacks arriving.
    release(instance);
}

} // namespace
