#pragma once

// Elements for the runtime's document and persistence tests: each fills and reads its own
// document node and property-bag entry in the simplest way, and records what it was handed.

#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/PropertyBag.h"
#include "interfaces/kpm/XmlSupport.h"
#include "support/FakeDataSet.h"

#include <string>
#include <vector>

namespace kpmtest {

class DocumentElement : public testsupport::FakeElement {
public:
    using FakeElement::FakeElement;

    // The input-error code its input check gives every value.
    int32_t inputError = 0;
    // The "name" of every parameter-document node it read, and how often it started anew.
    std::vector<std::string> nodesRead;
    int initNews = 0;

    bool InitNew(const std::string&, kpm::DTMContext&) override {
        ++initNews;
        return true;
    }
    bool WriteToDtmVariable(pugi::xml_node node, kpm::DTMContext& context) override {
        kpm::XmlSupport& xml = context.get_XmlSupport();
        pugi::xml_node display = xml.AddChild("fdt:Display", xml.AddChild("fdt:Value", node));
        xml.SetAttribute("string", get_TransientValue(), display);
        return true;
    }
    bool ReadFromDtmVariable(pugi::xml_node node, kpm::DTMContext& context) override {
        nodesRead.push_back(node.attribute("name").value());
        kpm::XmlSupport& xml = context.get_XmlSupport();
        const pugi::xml_node display = xml.SelectSingleNode("fdt:Value/fdt:Display", node);
        const vb::Variant text = display ? xml.GetAttribute("string", display) : vb::Variant();
        if (text.isEmpty()) {
            return false;
        }
        put_TransientValue(text);
        return true;
    }
    bool WriteToDocVariable(pugi::xml_node node, kpm::DTMContext& context) override {
        context.get_XmlSupport().SetAttribute("fdt:display", get_TransientValue(), node);
        return true;
    }
    bool WriteToPropBag(kpm::PropertyBag& propBag, kpm::DTMContext&) override {
        propBag.WriteProperty(get_Name(), get_TransientValue(), vb::Variant());
        return true;
    }
    bool ReadFromPropBag(kpm::PropertyBag& propBag, kpm::DTMContext&) override {
        try {
            put_TransientValue(propBag.ReadProperty(get_Name(), vb::Variant()));
            return true;
        } catch (const vb::Error&) {
            return false;
        }
    }
    int32_t CalcParamErrorFlags(kpm::DTMContext&, const vb::Variant&) const override {
        return inputError;
    }
};

} // namespace kpmtest
