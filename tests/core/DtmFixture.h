#pragma once

// A device type manager in its own program folder, with the frame's container, the frame's HART
// channel to a simulated MVC340, a manual clock on the message loop and scripted message boxes.

#include "core/DTMMain.h"
#include "frame/HartChannel.h"
#include "frame/RecordingContainer.h"
#include "frame/SimulatedMvc340.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/Dictionary.h"
#include "interfaces/kpm/IPrivateGUI.h"
#include "kpm/FdtDocuments.h"
#include "kpm/MessagePresenter.h"
#include "kpm/RuntimeContext.h"
#include "os/Clock.h"
#include "os/MessageLoop.h"
#include "os/Process.h"
#include "services/DtmProcess.h"
#include "support/FreshDtmProcess.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace coretest {

// Answers the message boxes that a test scripted, in order, and fails the test on a question
// that nobody scripted (a box with only OK is answered 1). Keeps every error report.
class ScriptedPresenter final : public kpm::MessagePresenter {
public:
    struct Box {
        std::string prompt;
        int32_t buttons = 0;
        int32_t answer = 0;
    };

    ~ScriptedPresenter() override {
        for (const Box& box : m_script) {
            ADD_FAILURE() << "scripted message box never shown: \"" << box.prompt << "\"";
        }
    }

    void script(std::string prompt, int32_t buttons, int32_t answer) {
        m_script.push_back({std::move(prompt), buttons, answer});
    }

    int32_t showMessage(const std::string& prompt, int32_t buttons) override {
        shown.push_back({prompt, buttons, 0});
        if (!m_script.empty()) {
            const Box expected = m_script.front();
            m_script.pop_front();
            EXPECT_EQ(prompt, expected.prompt);
            EXPECT_EQ(buttons, expected.buttons);
            return expected.answer;
        }
        if ((buttons & 0x7) != 0) {
            ADD_FAILURE() << "unscripted question: \"" << prompt << "\"";
            return kpm::mbAnswerNo;
        }
        return kpm::mbAnswerOk;
    }
    void reportError(const std::string& text) override { errors.push_back(text); }

    std::vector<Box> shown;
    std::vector<std::string> errors;

private:
    std::deque<Box> m_script;
};

// A window that answers CloseGUI as told and counts what the window manager asks of it.
class TestWindow final : public kpm::IPrivateGUI {
public:
    bool closeAnswer = true;
    int closes = 0;
    int parameterChanges = 0;
    int parameterSetChanges = 0;
    int validations = 0;

    bool CloseGUI() override {
        ++closes;
        return closeAnswer;
    }
    void LockStateChanged(bool) override {}
    void ParameterChanged(kpm::IPrivateDataElement&) override { ++parameterChanges; }
    void ParameterSetChanged() override { ++parameterSetChanges; }
    void ValidateParameters() override { ++validations; }
    void SetLanguage(int32_t) override {}
};

class DtmFixture : public ::testing::Test {
protected:
    static constexpr const char* systemTag = "FT-101";

    DtmFixture() {
        os::Process::instance().programFolder().set(folder.path());
        loop.setClock(clock);
    }

    ~DtmFixture() override {
        dtm.reset();
        loop.runUntilIdle();
        channel.reset();
        device.reset();
        os::Process::instance().programFolder().reset();
    }

    // A new DTMMain whose messages reach the scripted presenter.
    void create() {
        dtm = std::make_shared<dtm::DTMMain>();
        runtime().setMessagePresenter(&presenter);
    }

    // A new instance of the shipped device type, in the frame's container, in English, for a
    // maintenance user.
    void startNew() {
        create();
        ASSERT_TRUE(dtm->Environment(systemTag, &container));
        ASSERT_TRUE(dtm->InitNew(kpm::buildDeviceTypeDocument(60, 164)));
        ASSERT_TRUE(dtm->SetLanguage(1033));
        ASSERT_TRUE(dtm->Config(kpm::buildUserInformation("maintenance", "Service")));
    }

    // The simulated device behind the frame's channel; its identity comes from the identity
    // file below deviceFolder.
    void makeDevice(const std::filesystem::path& deviceFolder) {
        channel.reset();
        device = std::make_unique<frame::SimulatedMvc340>(deviceFolder);
        channel = std::make_unique<frame::HartChannel>(*device);
    }

    // Hands the DTM the channel and lets the connection it opens complete.
    void connect() {
        if (!device) {
            makeDevice(folder.path());
        }
        ASSERT_TRUE(dtm->SetCommunication(channel.get()));
        loop.runUntilIdle();
    }

    kpm::RuntimeContext& runtime() { return dynamic_cast<kpm::RuntimeContext&>(dtm->DTMContext()); }
    kpm::DTMContext& context() { return dtm->DTMContext(); }
    bool online() { return context().get_CommunicationManager().IsOnline(); }

    // The lines of the trace file.
    std::vector<std::string> traceLines() const {
        std::istringstream in(folder.readFile("TraceInfoFile.txt"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(line);
        }
        return lines;
    }
    // Every text (section, key) exists in English and in German, and none of the look-ups
    // showed an error.
    void
    expectTextsInEnglishAndGerman(const std::vector<std::pair<std::string, std::string>>& keys) {
        for (const int32_t language : {1033, 1031}) {
            ASSERT_TRUE(dtm->SetLanguage(language));
            for (const auto& [section, key] : keys) {
                SCOPED_TRACE(std::to_string(language) + " " + section + "/" + key);
                const vb::Variant found =
                    context().get_Dictionary().Lookup(vb::Variant(section), key, "text");
                ASSERT_EQ(found.type(), vb::VarType::String);
                EXPECT_FALSE(found.asString().empty());
            }
        }
        EXPECT_TRUE(presenter.errors.empty());
    }
    // The trace switched on as in a program loaded anew with it: the shipped configuration's
    // trace mode (Off), once read, holds for the rest of the run.
    void enableTrace() {
        folder.writeFile("Resources/DTM.ini", "[TimeCritical]\r\nTrace=ExternalFile\r\n"
                                              "DeviceBusyRetries=3\r\n");
        dtm::DtmProcess::instance().traceMode.clear();
    }

    testsupport::ProgramFolder folder;
    testsupport::FreshDtmProcess dtmProcess;
    os::MessageLoop& loop = os::MessageLoop::current();
    std::shared_ptr<os::ManualClock> clock = std::make_shared<os::ManualClock>();
    frame::RecordingContainer container;
    ScriptedPresenter presenter;
    std::unique_ptr<frame::SimulatedMvc340> device;
    std::unique_ptr<frame::HartChannel> channel;
    std::shared_ptr<dtm::DTMMain> dtm;
};

} // namespace coretest
