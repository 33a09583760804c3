#pragma once

// The catalogue with its rules in a data model over the runtime's own data set, dictionary and
// window manager, inside a fake context that records the message boxes. Every change that the
// data model passes on to the rules is recorded with its nesting level and mode; a runaway
// nesting stops with an error instead of overflowing the stack.

#include "BuiltCatalogue.h"
#include "base/Convert.h"
#include "base/Error.h"
#include "catalogue/CatalogueRules.h"
#include "datamodel/clsDataElement.h"
#include "datamodel/clsDataModel.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/Dictionary.h"
#include "kpm/HARTUnits.h"
#include "kpm/RuntimeDataSet.h"
#include "kpm/RuntimeDictionary.h"
#include "kpm/RuntimeGuiManager.h"
#include "os/Process.h"
#include "support/FakeContext.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace catalogueruletest {

constexpr int32_t kEnglishUs = 1033;
constexpr int32_t kGermanGermany = 1031;

// One change that reached the rules.
struct Change {
    std::string key;
    int32_t level = 0;
    bool byUser = false; // the data set reported a user edit
    // Message boxes shown while the rules ran for this change, what it set off included.
    size_t boxesShown = 0;
};

// How a test changes an element.
enum class ChangeMode { user, device, neither };

inline const char* modeName(ChangeMode mode) {
    switch (mode) {
    case ChangeMode::user:
        return "user edit";
    case ChangeMode::device:
        return "device read";
    case ChangeMode::neither:
        return "neither";
    }
    return "";
}

// A dictionary's texts with the text of one key of the section "value_lists" replaced, or
// missing where the replacement is none.
class OneTextReplaced final : public kpm::Dictionary {
public:
    OneTextReplaced(kpm::Dictionary& texts, std::string key, std::optional<std::string> text)
        : m_texts(texts), m_key(std::move(key)), m_text(std::move(text)) {}

    const pugi::xml_document* Document() const override { return m_texts.Document(); }
    bool Load(kpm::DTMContext& context, const std::string& name) override {
        return m_texts.Load(context, name);
    }
    bool SelectLanguage(int32_t languageId, bool flag) override {
        return m_texts.SelectLanguage(languageId, flag);
    }
    int32_t CurrentLanguage() const override { return m_texts.CurrentLanguage(); }
    vb::Variant Lookup(const vb::Variant& section, const std::string& key,
                       const std::string& attribute) const override {
        if (section == vb::Variant("value_lists") && key == m_key && attribute == "text") {
            return m_text ? vb::Variant(*m_text) : vb::Variant();
        }
        return m_texts.Lookup(section, key, attribute);
    }
    pugi::xml_node GetSection(const std::string& name) const override {
        return m_texts.GetSection(name);
    }
    pugi::xml_node FindEntry(pugi::xml_node section, const std::string& key) const override {
        return m_texts.FindEntry(section, key);
    }

private:
    kpm::Dictionary& m_texts;
    std::string m_key;
    std::optional<std::string> m_text;
};

class CatalogueWithRules : public ::testing::Test {
protected:
    using Element = std::shared_ptr<dtm::clsDataElement>;

    // Deeper than any chain of the rules; reaching it means the rules do not end.
    static constexpr int32_t kLevelGuard = 12;

    CatalogueWithRules() {
        os::Process::instance().programFolder().set(m_folder.path());
        context.useDataSet(dataSet);
        context.useDictionary(dictionary);
        context.useGuiManager(windows);
        dataSet.setDataModel(&model);
        model.CreateModel(context);
        for (const auto& item : dataSet.Elements()) {
            item->InitNew("", context);
        }
        model.SetLanguage(context, kEnglishUs);
        changes.clear();
    }
    ~CatalogueWithRules() override { os::Process::instance().programFolder().reset(); }

    dtm::RuleHooks makeHooks() {
        dtm::RuleHooks hooks = dtm::catalogueRuleHooks(cataloguetest::testInputs());
        hooks.OnElementChanged =
            [this, rules = hooks.OnElementChanged](dtm::clsDataElement& changed,
                                                   kpm::DTMContext& ctx, int32_t level) {
                const size_t index = changes.size();
                changes.push_back({changed.Name, level, ctx.get_DataSet().ChangedByUser()});
                if (level > kLevelGuard) {
                    vb::raise(28, "the rules nest without end at " + changed.Name);
                }
                if (beforeRules) {
                    beforeRules(changed, level);
                }
                const size_t boxesBefore = context.messageBoxes().size();
                rules(changed, ctx, level);
                if (index < changes.size() && changes[index].key == changed.Name) {
                    changes[index].boxesShown = context.messageBoxes().size() - boxesBefore;
                }
            };
        return hooks;
    }

    Element at(const std::string& key) const { return dtm::element(dataSet, key); }
    kpm::HARTUnits& units() const { return *model.HARTUnits(); }

    // Sets the current value without announcing it.
    void set(const std::string& key, const vb::Variant& value) { at(key)->TransientValue = value; }

    // Announces key as changed in the given mode; a value that is not Empty is stored first
    // (by a device read also as the value read).
    void change(ChangeMode mode, const std::string& key, const vb::Variant& value = {}) {
        Element target = at(key);
        if (!value.isEmpty()) {
            target->TransientValue = value;
            if (mode == ChangeMode::device) {
                target->DeviceValue = value;
            }
        }
        switch (mode) {
        case ChangeMode::user: {
            kpm::ScopedUserEdit edit(dataSet);
            dataSet.NotifyParameterChanged(*target, "");
            break;
        }
        case ChangeMode::device: {
            kpm::ScopedDeviceResponse response(dataSet);
            dataSet.NotifyParameterChanged(*target, "");
            break;
        }
        case ChangeMode::neither:
            dataSet.NotifyParameterChanged(*target, "");
            break;
        }
    }
    void userEdit(const std::string& key, const vb::Variant& value) {
        change(ChangeMode::user, key, value);
    }
    void deviceRead(const std::string& key, const vb::Variant& value) {
        change(ChangeMode::device, key, value);
    }

    // How often key reached the rules since the last clear, and at which levels.
    int timesChanged(const std::string& key) const {
        return static_cast<int>(std::count_if(changes.begin(), changes.end(),
                                              [&](const Change& c) { return c.key == key; }));
    }
    int timesAtLevel(const std::string& key, int32_t level) const {
        return static_cast<int>(std::count_if(changes.begin(), changes.end(), [&](const Change& c) {
            return c.key == key && c.level == level;
        }));
    }
    std::vector<int32_t> levelsOf(const std::string& key) const {
        std::vector<int32_t> levels;
        for (const Change& c : changes) {
            if (c.key == key) {
                levels.push_back(c.level);
            }
        }
        return levels;
    }
    int32_t deepestLevel() const {
        int32_t deepest = 0;
        for (const Change& c : changes) {
            deepest = std::max(deepest, c.level);
        }
        return deepest;
    }
    // The deepest level of a change whose rules showed a message box; 0 when none did. Only
    // the corrections of a user's own edit tell the user something, so anything above 1 means
    // they ran for a nested change.
    int32_t deepestLevelShowingABox() const {
        int32_t deepest = 0;
        for (const Change& c : changes) {
            if (c.boxesShown > 0) {
                deepest = std::max(deepest, c.level);
            }
        }
        return deepest;
    }
    std::vector<std::string> changedKeys() const {
        std::vector<std::string> keys;
        for (const Change& c : changes) {
            keys.push_back(c.key);
        }
        return keys;
    }
    // The keys in the data set's order.
    std::vector<std::string> order() const {
        std::vector<std::string> keys;
        for (const auto& item : dataSet.Elements()) {
            keys.push_back(item->get_Name());
        }
        return keys;
    }

    testsupport::ProgramFolder m_folder;
    testsupport::FakeContext context;
    kpm::RuntimeDictionary dictionary;
    kpm::RuntimeGuiManager windows{context};
    kpm::RuntimeDataSet dataSet{context, windows};
    std::vector<Change> changes;
    // Runs for every change before the rules (a test's own nested notification).
    std::function<void(dtm::clsDataElement& changed, int32_t level)> beforeRules;
    dtm::clsDataModel model{makeHooks()};
};

} // namespace catalogueruletest
