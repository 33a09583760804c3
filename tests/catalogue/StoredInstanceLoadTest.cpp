// A stored instance comes back through the runtime's own loads (the project's property bag and
// the frame's parameter document): the rules hear the whole data set change, never as a user
// edit, so values that a user edit converted once are not converted again.
#include "BuiltCatalogue.h"
#include "catalogue/CatalogueRules.h"
#include "datamodel/clsDataElement.h"
#include "datamodel/clsDataModel.h"
#include "interfaces/kpm/DataSet.h"
#include "kpm/MemoryPropertyBag.h"
#include "kpm/RuntimeContext.h"
#include "os/Process.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kEnglishUs = 1033;
constexpr int32_t kParameterDocumentMode = 64;

// One change that reached the rules, with the mode the data set reported for it.
struct Change {
    std::string key;
    bool byUser = false;
    bool byDevice = false;
};

// One device instance on the runtime's context, its data model with the catalogue's rules.
class Instance {
public:
    Instance() {
        context.setDataModel(&model);
        model.CreateModel(context);
        model.SetLanguage(context, kEnglishUs);
        changes.clear();
    }

    dtm::clsDataElement& at(const std::string& key) {
        return *dtm::element(context.get_DataSet(), key);
    }

    void userEdit(const std::string& key, const vb::Variant& value) {
        kpm::DataSet& dataSet = context.get_DataSet();
        at(key).TransientValue = value;
        kpm::ScopedUserEdit edit(dataSet);
        dataSet.NotifyParameterChanged(at(key), "");
    }

    kpm::RuntimeContext context;
    std::vector<Change> changes;

private:
    dtm::RuleHooks hooks() {
        dtm::RuleHooks hooks = dtm::catalogueRuleHooks(cataloguetest::testInputs());
        hooks.OnElementChanged = [this, rules = hooks.OnElementChanged](
                                     dtm::clsDataElement& changed, kpm::DTMContext& ctx,
                                     int32_t level) {
            kpm::DataSet& dataSet = ctx.get_DataSet();
            changes.push_back({changed.Name, dataSet.ChangedByUser(), dataSet.ChangedByDevice()});
            rules(changed, ctx, level);
        };
        return hooks;
    }

public:
    dtm::clsDataModel model{hooks()};
};

class StoredInstanceLoad : public ::testing::Test {
protected:
    StoredInstanceLoad() { os::Process::instance().programFolder().set(m_folder.path()); }
    ~StoredInstanceLoad() override { os::Process::instance().programFolder().reset(); }

    testsupport::ProgramFolder m_folder;
};

// The values and units of keys in an instance.
struct Stored {
    std::string key;
    vb::Variant value;
    uint8_t unit;
};

std::vector<Stored> snapshot(Instance& instance, const std::vector<const char*>& keys) {
    std::vector<Stored> values;
    for (const char* key : keys) {
        values.push_back({key, instance.at(key).TransientValue, instance.at(key).nUnit});
    }
    return values;
}

TEST_F(StoredInstanceLoad, neitherLoadIsAUserEditAndNoStoredValueIsConvertedAgain) {
    // Values a user edit converted: the flow unit from m3/h to L/min (then the parameter
    // document is taken), and a pulse value turned from a frequency into pulses per cubic metre
    // (then the project is saved).
    auto saved = std::make_unique<Instance>();
    saved->userEdit("flow_vars_units", uint8_t{17});
    ASSERT_EQ(saved->at("UC015/flow_urv").nUnit, 17);
    const std::vector<const char*> flowKeys = {"UC015/flow_urv", "UC014/sensor_upper_limit",
                                               "flow_vars_units", "UC015/range_units_code"};
    const std::vector<Stored> inDocument = snapshot(*saved, flowKeys);
    const std::string document = saved->context.get_ParameterDocument().GetParameters(
        saved->context, "", kParameterDocumentMode);
    saved->userEdit("CMD142/pulse_type_P", uint8_t{1});
    ASSERT_EQ(saved->at("CMD159/pulse_value_P").nUnit, 3);
    std::vector<const char*> allKeys = flowKeys;
    allKeys.insert(allKeys.end(), {"CMD159/pulse_value_P", "CMD142/pulse_unit_P"});
    const std::vector<Stored> inProject = snapshot(*saved, allKeys);
    kpm::MemoryPropertyBag bag;
    saved->context.WriteProperties(bag);
    saved.reset();

    struct Case {
        const char* name;
        std::function<void(kpm::RuntimeContext&)> load;
        const std::vector<Stored>& expected;
    };
    const Case cases[] = {
        {"the project's property bag", [&](kpm::RuntimeContext& ctx) { ctx.ReadProperties(bag); },
         inProject},
        {"the frame's parameter document",
         [&](kpm::RuntimeContext& ctx) {
             // As the device type manager takes a document from the frame: inside one update.
             ctx.get_DataSet().BeginUpdate();
             EXPECT_TRUE(ctx.get_ParameterDocument().SetParameters(document, ctx, "",
                                                                   kParameterDocumentMode));
             ctx.get_DataSet().EndUpdate();
         },
         inDocument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instance loaded;
        c.load(loaded.context);

        ASSERT_FALSE(loaded.changes.empty()) << "the rules heard the data set change";
        for (const Change& change : loaded.changes) {
            EXPECT_FALSE(change.byUser) << change.key;
            EXPECT_FALSE(change.byDevice) << change.key;
        }
        for (const Stored& stored : c.expected) {
            SCOPED_TRACE(stored.key);
            EXPECT_EQ(loaded.at(stored.key).TransientValue, stored.value);
            EXPECT_EQ(loaded.at(stored.key).nUnit, stored.unit);
        }
        EXPECT_TRUE(loaded.context.defaultPresenter().errors().empty());
    }
}

} // namespace
