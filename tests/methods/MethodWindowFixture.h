#pragma once

// Method windows on a device type manager of the shipped catalogue, with the messages and the
// dictionary texts they show.

#include "MethodsFixture.h"

#include "methods/MethodWindow.h"
#include "services/Texts.h"

#include "interfaces/kpm/GuiManager.h"
#include "kpm/FdtDocuments.h"
#include "ui/Controls.h"

#include <memory>
#include <string>

namespace methodstest {

class MethodWindowFixture : public MethodsFixture {
protected:
    ~MethodWindowFixture() override { closeWindows(); }

    // Destroys the windows that open made.
    void closeWindows() {
        for (auto& window : m_windows) {
            window->terminate();
        }
        m_windows.clear();
    }

    // A new window of type T, initialised on the instance under invokeId.
    template <class T> T& open(const std::string& invokeId) {
        auto window = std::make_unique<T>();
        T& opened = *window;
        EXPECT_TRUE(opened.Init(invokeId, "", dtm));
        m_windows.push_back(std::move(window));
        return opened;
    }

    std::string text(const std::string& section, const std::string& key) {
        return dtm::GetText(context(), section, key, "text");
    }
    // Expects exactly one message box since the last call, with that text and those buttons.
    void expectMessage(const std::string& section, const std::string& key, int32_t buttons) {
        ASSERT_EQ(presenter.shown.size(), 1u) << "one message of " << key;
        EXPECT_EQ(presenter.shown[0].prompt, text(section, key));
        EXPECT_EQ(presenter.shown[0].buttons, buttons);
        presenter.shown.clear();
    }
    void expectNoMessage() {
        EXPECT_TRUE(presenter.shown.empty())
            << "unexpected message: " << (presenter.shown.empty() ? "" : presenter.shown[0].prompt);
        presenter.shown.clear();
    }

    bool flag() { return at(dtm::methodRunningKey).TransientValue == vb::Variant(true); }
    void setUserLevel(const char* role) {
        ASSERT_TRUE(dtm->Config(kpm::buildUserInformation(role, "Someone")));
    }
    static void ok(dtm::MethodWindow& window) { ASSERT_TRUE(window.cmdOk.userClick()); }
    static void cancel(dtm::MethodWindow& window) { ASSERT_TRUE(window.cmdCancel.userClick()); }

private:
    std::vector<std::unique_ptr<dtm::MethodWindow>> m_windows;
};

} // namespace methodstest
