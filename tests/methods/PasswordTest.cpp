// The device password set in an instance reaches none of the files that the device type
// manager writes: data-set files, the analysis dump, the trace file and the project.

#include "MethodsFixture.h"

#include "methods/AnalysisFile.h"
#include "methods/DataSetFiles.h"

#include "frame/ProjectStore.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Password : public methodstest::MethodsFixture {};

TEST_F(Password, aPasswordSetInTheInstanceIsWrittenToNoFile) {
    setConfiguration("DTMFeatures=True\r\n");
    startNew();
    const std::string secret = "703710941";
    {
        kpm::ScopedUserEdit edit(dataSet());
        at(dtm::passwordKey).TransientValue = vb::Variant(int32_t{703710941});
        dataSet().NotifyParameterChanged(at(dtm::passwordKey), "");
    }

    ASSERT_TRUE(dtm::storeDataSetFile(dataSet(), context().get_Locale(),
                                      *dtm::dataSetFilePath("with password")));
    ASSERT_TRUE(dtm::writeAnalysisFile(dtm::analysisFilePath(), dtm::buildAnalysisDump(context())));
    frame::ProjectPropertyBag bag;
    dtm->WriteProperties(bag);
    frame::ProjectStore project(folder / "project.txt");
    project.setInstance(systemTag, bag);
    project.save();

    const auto written = files();
    for (const char* name : {"DataSets/with password", "Analysis.txt", "TraceInfoFile.txt",
                             "project.txt"}) {
        ASSERT_TRUE(written.contains(name)) << name;
    }
    for (const auto& [name, bytes] : written) {
        EXPECT_EQ(bytes.find(secret), std::string::npos) << name;
    }
}

} // namespace
