#include "kpm/RuntimeContext.h"

#include "base/Error.h"
#include "base/Text.h"
#include "interfaces/fdt/IDtmEvents.h"
#include "interfaces/fdt/IFdtContainer.h"
#include "interfaces/kpm/Extension.h"
#include "interfaces/kpm/IPrivateDataElement.h"
#include "interfaces/kpm/PropertyBag.h"
#include "kpm/RuntimeDictionary.h"

#include <algorithm>

namespace kpm {

RuntimeContext::RuntimeContext()
    : m_guiManager(*this), m_dataSet(*this, m_guiManager),
      m_dictionary(std::make_unique<RuntimeDictionary>()),
      m_communicationManager(*this, m_guiManager),
      m_onlineParameterHandler(*this, m_communicationManager) {}

RuntimeContext::~RuntimeContext() = default;

const vb::Locale& RuntimeContext::get_Locale() const {
    return m_locale ? *m_locale : vb::Locale::fromLcid(m_guiManager.get_LanguageId());
}

MessagePresenter& RuntimeContext::presenter() {
    return m_presenter != nullptr ? *m_presenter : m_defaultPresenter;
}

void RuntimeContext::ReportError(const std::string& text) {
    presenter().reportError(text);
}

int32_t RuntimeContext::MsgBox(const std::string& prompt, int32_t buttons) {
    return presenter().showMessage(prompt, buttons);
}

void RuntimeContext::setShellOpener(std::shared_ptr<os::ShellOpener> opener) {
    m_opener = opener ? std::move(opener) : std::make_shared<os::DesktopOpener>();
}

void RuntimeContext::setWallClock(std::shared_ptr<os::WallClock> clock) {
    m_wallClock = clock ? std::move(clock) : std::make_shared<os::SystemWallClock>();
}

void RuntimeContext::shareDictionaryFiles(DictionaryCache& files) {
    m_dictionary = std::make_unique<RuntimeDictionary>(&files);
}

void RuntimeContext::setDictionary(std::unique_ptr<Dictionary> dictionary) {
    if (!dictionary) {
        vb::raise(91, "The context needs a dictionary.");
    }
    m_dictionary = std::move(dictionary);
}

void RuntimeContext::Init(fdt::IFdtCommunicationEvents* owner, IPrivateDataModel* dataModel,
                          CommObject* commObj, IPrivateFunctions* functions) {
    setDataModel(dataModel);
    m_communicationManager.setCommObject(commObj);
    m_communicationManager.setCommunicationEvents(owner);
    m_functions = functions;
}

void RuntimeContext::put_DeviceType(std::shared_ptr<DeviceTypeInfo> deviceType) {
    if (deviceType) {
        m_deviceType = std::move(deviceType);
    }
}

void RuntimeContext::put_Container(fdt::IFdtContainer* container) {
    m_container = container;
    m_onlineParameterHandler.setDtmEvents(get_DtmEvents());
}

fdt::IDtmEvents* RuntimeContext::get_DtmEvents() const {
    return dynamic_cast<fdt::IDtmEvents*>(m_container);
}

void RuntimeContext::RegisterExtension(std::shared_ptr<Extension> extension,
                                       const std::string& typeName, const vb::Variant& option1,
                                       const vb::Variant& option2) {
    if (!extension) {
        return;
    }
    std::erase_if(m_extensions, [&](const ExtensionEntry& entry) {
        return vb::StrCompText(entry.typeName, typeName) == 0;
    });
    m_extensions.push_back({typeName, std::move(extension), option1, option2});
}

std::shared_ptr<Extension> RuntimeContext::GetExtension(const std::string& typeName) const {
    auto it = std::find_if(m_extensions.begin(), m_extensions.end(), [&](const auto& entry) {
        return vb::StrCompText(entry.typeName, typeName) == 0;
    });
    return it != m_extensions.end() ? it->extension : nullptr;
}

// A project load comes before the frame's SetLanguage, and the rules that run at its end look
// up their texts (the selection lists). Without a language every one of them would be reported
// as missing. Until the frame names its language the dictionary therefore takes the window
// manager's language, else its primary language, else English, the language that the texts
// and the help fall back to. SetLanguage selects the frame's language afterwards.
void RuntimeContext::selectLoadLanguage() {
    Dictionary& dictionary = *m_dictionary;
    if (dictionary.CurrentLanguage() != 0) {
        return;
    }
    if (!dictionary.HasDocument() && !dictionary.Load(*this, "DTMDictionary")) {
        return;
    }
    constexpr int32_t english = 1033;
    constexpr int32_t primaryLanguageMask = 0x3FF;
    const int32_t languageId = m_guiManager.get_LanguageId();
    if (languageId != 0 && (dictionary.SelectLanguage(languageId, false) ||
                            dictionary.SelectLanguage(languageId & primaryLanguageMask, false))) {
        return;
    }
    if (!dictionary.SelectLanguage(english, false)) {
        dictionary.SelectLanguage(english & primaryLanguageMask, false);
    }
}

void RuntimeContext::ReadProperties(PropertyBag& propBag) {
    selectLoadLanguage();
    std::vector<std::string> unread;
    m_dataSet.BeginUpdate();
    try {
        m_dataSet.walkElements([&](IPrivateDataElement& element) {
            if (!element.ReadFromPropBag(propBag, *this)) {
                unread.push_back(element.get_Name());
            }
        });
        const vb::Variant stored = propBag.ReadProperty(deviceTypeProperty, vb::Variant());
        if (stored.type() == vb::VarType::String && !stored.asString().empty()) {
            auto deviceType = std::make_shared<DeviceTypeInfo>();
            if (deviceType->ParseDeviceType(stored.asString(), *this)) {
                // The project keeps the type's ids; its name and texts, which every window's
                // headline shows, come from the supported type of the identity file.
                if (const auto supported = deviceType->FindSupportedType(*this)) {
                    deviceType->DeviceTypeInformation = supported->DeviceTypeInformation;
                    deviceType->DeviceTypeAttr1 = supported->DeviceTypeAttr1;
                    deviceType->DeviceTypeAttr2 = supported->DeviceTypeAttr2;
                    deviceType->DeviceTypeAttr3 = supported->DeviceTypeAttr3;
                }
                m_deviceType = std::move(deviceType);
            } else {
                unread.push_back(std::string(deviceTypeProperty));
            }
        }
    } catch (...) {
        m_dataSet.EndUpdate();
        throw;
    }
    m_dataSet.EndUpdate();
    // A stored value carries what its input check finds, as an edit would give it: a project
    // written elsewhere may hold values outside their ranges or texts too long for their field.
    m_dataSet.walkElements([&](IPrivateDataElement& element) { markInputCheck(*this, element); });
    m_dataSet.put_ModifiedState(false);
    if (!unread.empty()) {
        std::string names;
        for (const std::string& name : unread) {
            names += (names.empty() ? "" : ", ") + name;
        }
        ReportError("The project holds entries that could not be read; these start from their "
                    "initial values: " +
                    names + ".");
    }
}

void RuntimeContext::WriteProperties(PropertyBag& propBag) {
    for (const DataSet::ElementPtr& element : m_dataSet.Elements()) {
        element->WriteToPropBag(propBag, *this);
    }
    const std::string deviceType = m_deviceType->GetXml();
    if (!deviceType.empty()) {
        propBag.WriteProperty(deviceTypeProperty, vb::Variant(deviceType), vb::Variant());
    }
    m_dataSet.put_ModifiedState(false);
}

} // namespace kpm
