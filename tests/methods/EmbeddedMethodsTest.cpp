// Method windows embedded in a container window of the tests' own, created by their ProgIDs
// through the class registry as the container's layout names them.

#include "MethodWindowFixture.h"

#include "base/Error.h"
#include "core/ProgIdTable.h"
#include "kpm/RuntimeGuiManager.h"
#include "methods/MethodFactories.h"
#include "methods/ctlMethodAnalysis.h"
#include "methods/ctlMethodDefaultData.h"
#include "os/Process.h"
#include "screens/IDDMethod.h"
#include "screens/layouts/LayoutItems.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// Builds small container windows from layouts and checks how the method windows embedded in them
// live and die. A layout names a method by its class, the window's constructor creates it through
// the class registry, and Init then binds the container and its methods under related ids. The
// fixture therefore has to register the classes with their factories before a test builds a
// window. One layout names a class that has no registration, to show how the construction fails.
std::span<const dtm::LayoutItem> hostLayout() {
    using namespace dtm::layout;
    // Static, because the returned span only points at the items. The order of the embedded
    // entries shows in their ids: the first becomes 7.1$, and the second 7.2$ although it sits
    // inside a frame.
    static constexpr std::array items{
        paramSite(),
        control(Kind::Label, "lblNote", onWindow, "note"),
        embedded("ctlMethodAnalysis", "ctlMethodAnalysis1", onWindow),
        dtm::layout::frame("inner", onWindow, "Inner", false),
        embedded("ctlMethodDefaultData", "ctlMethodDefaultData1", Place{"inner"}),
    };
    return items;
}

const dtm::WindowTraits hostTraits{
    .className = "ctlHost", .layout = &hostLayout, .container = true};

class Host final : public dtm::WindowSkeleton {
public:
    Host() : WindowSkeleton(hostTraits) {}
};

std::span<const dtm::LayoutItem> unknownLayout() {
    using namespace dtm::layout;
    static constexpr std::array items{paramSite(), embedded("ctlNothing", "ctlNothing1", onWindow)};
    return items;
}

const dtm::WindowTraits unknownTraits{.className = "ctlUnknown", .layout = &unknownLayout};

class Unknown final : public dtm::WindowSkeleton {
public:
    Unknown() : WindowSkeleton(unknownTraits) {}
};

class EmbeddedMethods : public methodstest::MethodWindowFixture {
protected:
    // The library's classes with the method windows' factories, as the library registers them.
    EmbeddedMethods() : m_classes(dtm::dtmClasses()) {
        // The factories go into the table before it is registered, so that the registered entries
        // already carry them.
        dtm::putMethodFactories(m_classes);
        dtm::registerDtmClasses(os::Process::instance().classes(), m_classes);
    }
    ~EmbeddedMethods() override {
        // The registry belongs to the process and outlives the fixture, so the classes are taken
        // out again before the next test. The same table is needed for this, which is why the
        // fixture keeps it.
        dtm::unregisterDtmClasses(os::Process::instance().classes(), m_classes);
    }
    void SetUp() override { startNew(); }

    kpm::RuntimeGuiManager& windows() {
        return dynamic_cast<kpm::RuntimeGuiManager&>(context().get_GuiManager());
    }
    template <class T> static T& inside(Host& host, const char* name) {
        return ui::controlOf<T>(host, name);
    }

private:
    std::vector<dtm::DtmClass> m_classes;
};

TEST_F(EmbeddedMethods, theContainerCreatesItsMethodsByProgIdAndInitialisesThemAsItsOwn) {
    // On the heap, so that the test can destroy the container midway and look at what is left.
    auto host = std::make_unique<Host>();
    // Both methods can be found before Init: the constructor creates them, and Init only gives
    // them their ids.
    auto& analysis = inside<dtm::ctlMethodAnalysis>(*host, "ctlMethodAnalysis1");
    auto& datasets = inside<dtm::ctlMethodDefaultData>(*host, "ctlMethodDefaultData1");
    EXPECT_EQ(analysis.parent(), host.get());
    EXPECT_EQ(datasets.parent()->name(), "inner");

    ASSERT_TRUE(host->Init("7", "", dtm));
    EXPECT_EQ(analysis.invokeId(), "7.1$");
    EXPECT_EQ(datasets.invokeId(), "7.2$");
    for (const char* id : {"7", "7.1$", "7.2$"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(windows().isRegistered(id));
        // Only the container counts as top level; the embedded methods are registered but must
        // answer false.
        EXPECT_EQ(windows().isTopLevel(id), std::string(id) == "7");
    }
    // Late-bound, as a container asks before the user leaves a running method's page.
    auto* method = dynamic_cast<dtm::IDDMethod*>(host->find("ctlMethodAnalysis1"));
    ASSERT_NE(method, nullptr);
    EXPECT_FALSE(method->IDDMethod_IsMethodRunning());
    ok(analysis);
    EXPECT_TRUE(method->IDDMethod_IsMethodRunning());

    // A running method keeps the container and every embedded window open and bound.
    EXPECT_FALSE(host->PrepareToRelease());
    expectMessage("common_use", "err_cant_terminate_method_in_process", kpm::mbOkOnly);
    for (const char* id : {"7", "7.1$", "7.2$"}) {
        EXPECT_TRUE(windows().isRegistered(id)) << id;
    }
    EXPECT_EQ(analysis.get_MethodState(), 1);

    // Destroying the container destroys its windows: the running method frees its flag.
    host.reset();
    // From here on the references and the pointer to the embedded windows dangle; only the context
    // may be asked.
    EXPECT_FALSE(flag());
    EXPECT_FALSE(context().get_GuiManager().HasOpenGUIs());
}

TEST_F(EmbeddedMethods, anIdleContainerReleasesItsMethodsFirst) {
    Host host;
    ASSERT_TRUE(host.Init("7", "", dtm));
    ASSERT_TRUE(host.PrepareToRelease());
    expectNoMessage();
    // The empty id shows that the method was unbound, while the window itself still exists inside
    // the host.
    EXPECT_EQ(inside<dtm::ctlMethodAnalysis>(host, "ctlMethodAnalysis1").invokeId(), "");
    EXPECT_FALSE(context().get_GuiManager().HasOpenGUIs());
    host.terminate();
}

TEST_F(EmbeddedMethods, aClassThatIsNotRegisteredCannotBePlaced) {
    try {
        Unknown unknown;
        // Reached only if the constructor does not throw. 429 is Visual Basic's error for a
        // component that cannot be created.
        FAIL() << "the window was built";
    } catch (const vb::Error& error) {
        EXPECT_EQ(error.number(), 429);
        EXPECT_NE(std::string(error.what()).find("wb63k519_1_00.ctlNothing"), std::string::npos);
    }
}

} // namespace
