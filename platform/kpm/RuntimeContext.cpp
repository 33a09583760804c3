#include "kpm/RuntimeContext.h"

#include "base/Error.h"
#include "kpm/RuntimeDictionary.h"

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

void RuntimeContext::setDictionary(std::unique_ptr<Dictionary> dictionary) {
    if (!dictionary) {
        vb::raise(91, "The context needs a dictionary.");
    }
    m_dictionary = std::move(dictionary);
}

} // namespace kpm
