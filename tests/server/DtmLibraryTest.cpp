/*
 * Loads the built library and checks how a frame gets at its classes: registration, creation by
 * ProgID or class id, and the answer to whether it may be unloaded. The class registry belongs to
 * the process and not to the library object, so the tests share it and each loads the library
 * anew. Objects count against unloading whichever way they were made, and the answer returns to
 * S_OK once they are released.
 */
#include "DtmSession.h"

#include "interfaces/fdt/IDtmActiveXControl.h"
#include "os/Guid.h"
#include "os/Process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using servertest::loadBuiltLibrary;

// Has to agree with the DTMMain row of the table below, which checks it against the registry.
constexpr const char* dtmMainClsid = "{E0E23BCB-C76F-4128-8646-E8D1E60E9E47}";

TEST(DtmLibraryTest, loadingRegistersEveryProgIdWithItsFixedClassId) {
    os::ClassRegistry& registry = os::Process::instance().classes();
    // Loading alone has to register the classes; registerServer() is not called until after the
    // table is checked.
    dtm::DtmLibrary library = loadBuiltLibrary();
    // The class ids are fixed: frames and stored projects know the classes by them.
    const std::string expected[][2] = {
        {"wb63k519_1_00.DTMMain", dtmMainClsid},
        {"wb63k519_1_00.ctlOnlineParam", "{C3AADD72-86BB-4370-83AF-BA27DAFFACA2}"},
        {"wb63k519_1_00.ctlOP", "{C3EBF35C-BA58-4148-8C80-F592A380B3F7}"},
        {"wb63k519_1_00.ctlObserve", "{29DA6088-E357-4A2E-AEDE-83167CCB793A}"},
        {"wb63k519_1_00.ctlDiagnosis", "{09076B96-FD64-43A6-81EC-ABC011B09F4B}"},
        {"wb63k519_1_00.ctlForce", "{C2206F78-63AD-4A05-88A0-F9C0107BE4EA}"},
        {"wb63k519_1_00.ctlCharacteristic", "{F3827BF4-F232-48F1-8330-83D55E7D0A46}"},
        {"wb63k519_1_00.ctlArchiv", "{DAE9F4C8-B887-4318-979A-2E69DF6D5DB2}"},
        {"wb63k519_1_00.ctlMethodZeroTrim", "{02F138B1-6EC2-483E-8709-2DFADC5B8884}"},
        {"wb63k519_1_00.ctlMethodAppliedRerange", "{6E865ED3-B4F4-4CB9-B881-A0E2842D32E2}"},
        {"wb63k519_1_00.ctlMethodTestRange", "{992DC540-3A88-4D5B-ADB5-746B62D2DA10}"},
        {"wb63k519_1_00.ctlMethodProtection", "{C2225E06-26B0-4117-A771-A9893BE87677}"},
        {"wb63k519_1_00.ctlMethodDefaultData", "{F39A997A-AFAC-4D12-B0E2-2D66D00F12E1}"},
        {"wb63k519_1_00.ctlMethodAnalysis", "{BE418EF3-C18D-479B-B7FF-0E956C3FB4FF}"},
        {"wb63k519_1_00.ctlHeadline", "{7B222FF9-BAEC-4F54-8DFB-9B619ABB842C}"},
    };
    for (const auto& [progId, clsidText] : expected) {
        SCOPED_TRACE(progId);
        os::Guid clsid;
        // Fatal, because the comparison below would otherwise use a class id that was never filled
        // in.
        ASSERT_EQ(os::clsidFromProgId(progId, clsid), os::S_OK);
        std::string text;
        os::stringFromClsid(clsid, text);
        EXPECT_EQ(text, clsidText);
    }
    // Equal to the number of rows above, so together with the loop it shows that nothing else is
    // registered. A new class needs a row and a higher count.
    EXPECT_EQ(registry.progIds().size(), 15U);

    EXPECT_EQ(library.unregisterServer(), os::S_OK);
    EXPECT_FALSE(registry.clsidOf("wb63k519_1_00.DTMMain"));
    EXPECT_EQ(library.registerServer(), os::S_OK);
    EXPECT_EQ(library.registerServer(), os::S_OK); // registered again: no conflict
    // The different spelling shows that ProgIDs are looked up without regard to case.
    EXPECT_TRUE(registry.clsidOf("WB63K519_1_00.dtmmain"));
}

TEST(DtmLibraryTest, objectsAreMadeByProgIdOrClassIdAndKeepTheLibraryFromUnloading) {
    dtm::DtmLibrary library = loadBuiltLibrary();
    testsupport::ProgramFolder folder;
    os::Process::instance().programFolder().set(folder.path());
    EXPECT_EQ(library.canUnloadNow(), os::S_OK);

    auto byProgId = library.create("wb63k519_1_00.dtmmain");
    // The casts in this test each ask for a different interface, though all the objects are of the
    // one main class.
    EXPECT_NE(dynamic_cast<fdt::IDtm*>(byProgId.get()), nullptr);
    EXPECT_EQ(library.canUnloadNow(), dtm::S_FALSE);

    os::ClassRegistry::Factory factory;
    // Gives a factory and not yet an object; the object is made by calling it.
    ASSERT_EQ(library.getClassObject(dtmMainClsid, factory), os::S_OK);
    auto byClassObject = factory();
    EXPECT_NE(dynamic_cast<fdt::IDtmParameter*>(byClassObject.get()), nullptr);
    auto byClsid = library.create(dtmMainClsid);
    // The process's class registry makes the same class.
    auto byRegistry = os::Process::instance().classes().create("wb63k519_1_00.DTMMain");
    EXPECT_NE(dynamic_cast<fdt::IDtmOnlineParameter*>(byRegistry.get()), nullptr);
    EXPECT_NO_THROW(library.contextOf(*byClsid));

    // Three of the four objects go first. The one made through the process's registry must keep
    // the library loaded by itself.
    byProgId.reset();
    byClassObject.reset();
    byClsid.reset();
    EXPECT_EQ(library.canUnloadNow(), dtm::S_FALSE);
    byRegistry.reset();
    // The factory is still in scope here, so holding one does not stop the library from being
    // unloaded; only objects do.
    EXPECT_EQ(library.canUnloadNow(), os::S_OK);
}

TEST(DtmLibraryTest, unknownClassesAndBadArgumentsAreRefusedWithTheirResultCodes) {
    dtm::DtmLibrary library = loadBuiltLibrary();
    os::ClassRegistry::Factory factory;
    EXPECT_EQ(library.getClassObject("{00000000-0000-0000-0000-000000000001}", factory),
              dtm::CLASS_E_CLASSNOTAVAILABLE);
    // A ProgID is refused even though its class exists: getClassObject() takes class ids, while
    // create() accepts both forms.
    EXPECT_EQ(library.getClassObject("wb63k519_1_00.DTMMain", factory),
              dtm::CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_THROW(library.create("wb63k519_1_00.NoSuchClass"), dtm::DtmLibraryError);
    // Every window of the library makes an object that a frame drives as an FDT window.
    for (const char* window :
         {"ctlOP", "ctlObserve", "ctlDiagnosis", "ctlForce", "ctlOnlineParam", "ctlCharacteristic",
          "ctlArchiv", "ctlMethodDefaultData", "ctlMethodAnalysis", "ctlMethodZeroTrim",
          "ctlMethodAppliedRerange", "ctlMethodTestRange", "ctlMethodProtection"}) {
        SCOPED_TRACE(window);
        // The object is a temporary that lives to the end of this statement, long enough for the
        // cast result to be checked. It is gone before the unload check after the loop.
        EXPECT_NE(dynamic_cast<fdt::IDtmActiveXControl*>(
                      library.create(std::string("wb63k519_1_00.") + window).get()),
                  nullptr);
    }
    EXPECT_EQ(library.canUnloadNow(), os::S_OK);

    // A plain object that the library did not make has no context to give, so the call has to
    // throw.
    os::Object notADtm;
    EXPECT_THROW(library.contextOf(notADtm), dtm::DtmLibraryError);
    EXPECT_THROW(dtm::DtmLibrary("/nonexistent/libwb63k519_1_00.so"), dtm::DtmLibraryError);
}

} // namespace
