// The device password set in an instance reaches none of the files that the device type
// manager writes: data-set files, the analysis dump, the trace file and the project.

#include "MethodWindowFixture.h"

#include "methods/ctlMethodAnalysis.h"
#include "methods/ctlMethodDefaultData.h"

#include "methods/AnalysisFile.h"
#include "methods/DataSetFiles.h"

#include "frame/ProjectStore.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Password : public methodstest::MethodWindowFixture {};

TEST_F(Password, aPasswordSetInTheInstanceIsWrittenToNoFile) {
    setConfiguration("DTMFeatures=True\r\n");
    startNew();
    const std::string secret = "703710941";
    {
        kpm::ScopedUserEdit edit(dataSet());
        at(dtm::passwordKey).TransientValue = vb::Variant(int32_t{703710941});
        dataSet().NotifyParameterChanged(at(dtm::passwordKey), "");
    }

    // Through the windows, with every trace line they write.
    auto& datasets = open<dtm::ctlMethodDefaultData>("datasets");
    ok(datasets);
    ASSERT_TRUE(datasets.cbChooseAction.userChoose(1));
    ok(datasets);
    ASSERT_TRUE(datasets.txtEnterFile.userType("with password"));
    ok(datasets);
    ok(datasets);
    auto& analysis = open<dtm::ctlMethodAnalysis>("analysis");
    for (int click = 0; click < 5; ++click) {
        ok(analysis);
    }
    ASSERT_EQ(analysis.get_MethodState(), 0);
    ok(datasets);
    ok(datasets);
    ASSERT_TRUE(datasets.FileBox.userChoose(0));
    ok(datasets);
    ok(datasets);
    ASSERT_EQ(datasets.get_MethodState(), 5);
    frame::ProjectPropertyBag bag;
    dtm->WriteProperties(bag);
    frame::ProjectStore project(folder / "project.txt");
    project.setInstance(systemTag, bag);
    project.save();

    const auto written = files();
    for (const char* name :
         {"DataSets/with password", "Analysis.txt", "TraceInfoFile.txt", "project.txt"}) {
        ASSERT_TRUE(written.contains(name)) << name;
    }
    for (const auto& [name, bytes] : written) {
        EXPECT_EQ(bytes.find(secret), std::string::npos) << name;
    }
}

} // namespace
